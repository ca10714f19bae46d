/*
 * Converts default-assignee rules between the record's JSON payload and two insertion-ordered
 * maps, and looks up the assignee for a category or property. Reading normalises keys and drops
 * unusable entries, and the lookups normalise their argument the same way, so both sides must stay
 * in step. Each map pairs a key list, which holds the order, with a hash, which holds the values;
 * set and remove keep the two in agreement.
 */
#include "presentation/services/default_assignee_rules.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// A missing key and a JSON null both give an empty string, so callers need only one emptiness
// test.
QString trimmedText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? QString() : jsonTextForm(*found).trimmed();
}

DefaultAssigneeMap readRules(const Json& rules, const char* key, bool lowerKeys) {
    DefaultAssigneeMap result;
    const auto section = rules.find(key);
    if (section == rules.end() || !section->is_object())
        return result;
    for (const auto& [name, rule] : section->items()) {
        if (!rule.is_object())
            continue;
        const QString id = trimmedText(rule, "id");
        // With lowerKeys, " Fire " is stored as "fire". If "Fire" and "fire" both occur, they fold
        // into one rule with the later one's assignee at the earlier one's place.
        QString ruleKey = QString::fromStdString(name).trimmed();
        if (lowerKeys)
            ruleKey = ruleKey.toLower();
        // Dropping entries without an id here is what keeps a blank id out of the parsed rules.
        if (id.isEmpty() || ruleKey.isEmpty())
            continue;
        const QString assigneeName = trimmedText(rule, "name");
        result.set(ruleKey,
                   {id, assigneeName.isEmpty() ? std::nullopt : std::optional<QString>(assigneeName)});
    }
    return result;
}

std::optional<DefaultAssignee> lookUp(const DefaultAssigneeMap& rules, const QString& key) {
    const DefaultAssignee* found = key.isEmpty() ? nullptr : rules.find(key);
    return found ? std::optional<DefaultAssignee>(*found) : std::nullopt;
}

Json encoded(const DefaultAssigneeMap& rules) {
    Json object = Json::object();
    for (const QString& key : rules.keys()) {
        const DefaultAssignee& assignee = *rules.find(key);
        Json rule{{"id", assignee.id.toStdString()}};
        // The name is left out rather than written as null or empty; reading the rule back gives
        // no name again.
        if (assignee.name)
            rule["name"] = assignee.name->toStdString();
        object[key.toStdString()] = std::move(rule);
    }
    return object;
}

} // namespace

void DefaultAssigneeMap::set(const QString& key, DefaultAssignee assignee) {
    // The test must come before the insert, or a new key would never reach m_keys and toJson would
    // omit its rule.
    if (!m_rules.contains(key))
        m_keys.append(key);
    m_rules.insert(key, std::move(assignee));
}

void DefaultAssigneeMap::remove(const QString& key) {
    if (m_rules.remove(key))
        m_keys.removeOne(key);
}

// The pointer refers into the hash, so use or copy it before the map is changed.
const DefaultAssignee* DefaultAssigneeMap::find(const QString& key) const {
    const auto found = m_rules.constFind(key);
    return found == m_rules.cend() ? nullptr : &*found;
}

Json DefaultAssigneeRules::toJson() const {
    return Json{{"byCategory", encoded(m_byCategory)}, {"byProperty", encoded(m_byProperty)}};
}

DefaultAssigneeRules DefaultAssigneeRules::fromPayload(const RawPayload& payload) {
    DefaultAssigneeRules rules;
    if (!payload || !payload->is_object())
        return rules;
    const auto found = payload->find("defaultAssigneeRules");
    if (found == payload->end() || !found->is_object())
        return rules;
    rules.m_byCategory = readRules(*found, "byCategory", true);
    rules.m_byProperty = readRules(*found, "byProperty", false);
    return rules;
}

std::optional<DefaultAssignee>
DefaultAssigneeRules::resolveCategory(const std::optional<QString>& categoryId) const {
    // A missing category becomes an empty key, which lookUp answers with no rule.
    return lookUp(m_byCategory, categoryId.value_or(QString()).trimmed().toLower());
}

std::optional<DefaultAssignee> DefaultAssigneeRules::resolveProperty(const QString& fingerprint) const {
    return lookUp(m_byProperty, fingerprint.trimmed());
}

std::optional<DefaultAssignee> DefaultAssigneeRules::resolve(const std::optional<QString>& categoryId,
                                                             const QString& fingerprint) const {
    // The property's rule is consulted only if the category has none; the two are never merged.
    if (auto byCategory = resolveCategory(categoryId))
        return byCategory;
    return resolveProperty(fingerprint);
}

} // namespace vemlok
