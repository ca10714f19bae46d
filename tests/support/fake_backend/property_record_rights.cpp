/*
 * Decides whether a caller may take a company's company-wide record from its stored form to a
 * given one. The record is split into three parts, the compliance entries, the default assignee
 * rules and the rest, and each part is compared between the two forms. A part that differs needs
 * the right belonging to it, and a caller limited to some properties may change nothing but rules
 * of those properties. The functions keep no state and read only the caller's context and the
 * records passed in.
 */
#include "fake_backend/property_record_rights.h"

#include "fake_backend/json_collection.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;
// Parts are compared as plain JSON: a client that writes the keys in another order changes nothing.
using Plain = nlohmann::json;

// restPart takes these keys out of the payload, so adding one here moves it from the inventory
// keepers' part to that of the entry writers.
constexpr const char* complianceKeys[] = {"complianceEntries", "complianceDeletedEntries"};
constexpr char rulesKey[] = "defaultAssigneeRules";

// ordered_json compares objects with their key order; the round trip through text yields sorted
// keys at every depth.
Plain plain(const Json& value) {
    return Plain::parse(value.dump());
}

// A missing payload and one that is not an object both count as empty, so the parts can be read
// without further tests.
Json payloadOf(const Json& record) {
    const auto found = record.find("rawPayload");
    return found != record.end() && found->is_object() ? *found : Json::object();
}

// An absent key and an empty list differ here: going from no "complianceEntries" to [] is a
// change.
Plain compliancePart(const Json& record) {
    const Json payload = payloadOf(record);
    Plain part = Plain::object();
    for (const char* key : complianceKeys)
        if (const auto found = payload.find(key); found != payload.end())
            part[key] = plain(*found);
    return part;
}

// Both maps of the rules, an absent one as empty.
Plain rulesPart(const Json& record) {
    // Both keys are always present, which onlyOwnRulesDiffer needs: it reads them with operator[]
    // on const objects, where a missing key is not allowed.
    Plain rules{{"byCategory", Plain::object()}, {"byProperty", Plain::object()}};
    const Json payload = payloadOf(record);
    const auto found = payload.find(rulesKey);
    if (found == payload.end() || !found->is_object())
        return rules;
    for (const char* map : {"byCategory", "byProperty"})
        if (const auto held = found->find(map); held != found->end() && held->is_object())
            rules[map] = plain(*held);
    return rules;
}

Plain restPart(const Json& record) {
    Plain payload = plain(payloadOf(record));
    for (const char* key : complianceKeys)
        payload.erase(key);
    payload.erase(rulesKey);
    // An absent name or sourceUrl is compared as null.
    return Plain{{"name", plain(record.value("name", Json()))},
                 {"sourceUrl", plain(record.value("sourceUrl", Json()))},
                 {"rawPayload", payload}};
}

bool writesEntries(const RbacContext& caller) {
    return can(caller, QStringLiteral("commit.create")) || caller.role == Role::privatkund;
}

// The console's users who also write compliance: the rules name who answers for the checks.
bool keepsRules(const RbacContext& caller) {
    return can(caller, QStringLiteral("integration.manage")) && can(caller, QStringLiteral("commit.create"));
}

// The rules differ only in the rules of the caller's own properties.
bool onlyOwnRulesDiffer(const RbacContext& caller, const Plain& stored, const Plain& given) {
    if (stored["byCategory"] != given["byCategory"])
        return false;
    Plain storedByProperty = stored["byProperty"];
    Plain givenByProperty = given["byProperty"];
    // The caller's own properties are taken out of both sides, and what remains must be equal.
    // With p1 permitted, {p1: x, p2: y} to {p1: z, p2: y} leaves {p2: y} twice and passes; to {p1:
    // z} it leaves {} against {p2: y} and fails.
    for (const QString& property : caller.permittedPropertyIds) {
        storedByProperty.erase(property.toStdString());
        givenByProperty.erase(property.toStdString());
    }
    return storedByProperty == givenByProperty;
}

bool mayChange(const RbacContext& caller, const Json& stored, const Json& given) {
    const bool rulesChanged = rulesPart(stored) != rulesPart(given);
    const bool complianceChanged = compliancePart(stored) != compliancePart(given);
    const bool restChanged = restPart(stored) != restPart(given);
    if (!actsForEveryProperty(caller))
        return !complianceChanged && !restChanged && keepsRules(caller) &&
               onlyOwnRulesDiffer(caller, rulesPart(stored), rulesPart(given));
    return (!rulesChanged || keepsRules(caller)) && (!complianceChanged || writesEntries(caller)) &&
           (!restChanged || keepsInventory(caller));
}

} // namespace

bool keepsInventory(const RbacContext& caller, const AccessTarget& target) {
    if (caller.role == Role::privatkund)
        return can(caller, QStringLiteral("commit.read"), target);
    return std::ranges::any_of(QStringList{QStringLiteral("integration.manage"),
                                           QStringLiteral("onboarding.run"), QStringLiteral("data.import")},
                               [&](const QString& action) { return can(caller, action, target); });
}

// Without a stored record, rules that are both empty count as none and need no keeper. A removal
// is compared with an empty object, so each part that holds something counts as changed: a record
// with a name and one compliance entry but no rules needs both keepsInventory and writesEntries.
bool mayChangeCompanyRecord(const RbacContext& caller, const std::optional<Json>& stored,
                            const std::optional<Json>& given) {
    // A sync for a company that has no company-wide record and is given none ends here.
    if (!stored && !given)
        return true;
    // Whoever writes the first check or rule makes the record.
    if (!stored)
        return actsForEveryProperty(caller) && (writesEntries(caller) || keepsInventory(caller)) &&
               (rulesPart(*given) == rulesPart(Json::object()) || keepsRules(caller));
    // A removal takes every part away.
    return mayChange(caller, *stored, given.value_or(Json::object()));
}

} // namespace vemlok::test
