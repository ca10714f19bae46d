/*
 * Adds a check to the compliance entries of a property record, or writes it over the entry it
 * matches. addFreeformNote settles the cycle, the dates and the normalised keys, builds the entry
 * as JSON and hands the store a function that makes the new record out of the latest stored one.
 * That function calls payloadWithNote, which merges the entry into the payload and drops its
 * deletion marker, so both changes go into the same save. The keys have to be normalised before
 * the merge, because the merge compares them with stored ones.
 */
#include "shared/services/compliance/compliance_entry_service.h"

#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/time/timestamp_range.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_inventory_store.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// A key of a stored entry that the matching compares: absent and null are empty, text is taken,
// anything else raises TypeError.
QString matchedText(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() || found->is_null() ? QString() : asString(*found);
}

// Leaves id and uniqueKey empty, so that an entry stored with a unique key can still be matched by
// its title, category, programme and criterion.
ComplianceIdentityFields storedIdentity(const Json& entry) {
    return {.title = matchedText(entry, "title"),
            .categoryId = matchedText(entry, "categoryId"),
            .programId = matchedText(entry, "programId"),
            .criterionId = matchedText(entry, "criterionId")};
}

// The record's payload with the entry merged into its compliance entries (over the entry with the same
// unique key or, when asked, the same identity, keeping that entry's id and other keys) and the
// entry's deletion marker cleared.
Json payloadWithNote(const PropertyWebsiteRecord& record, const Json& entry,
                     ComplianceIdentityFields identity, const std::optional<QString>& uniqueKey,
                     bool byIdentity) {
    // Works on a copy, so the record passed in stays as it was. A payload that is absent or not an
    // object starts as an empty object.
    Json payload = record.rawPayload && record.rawPayload->is_object() ? *record.rawPayload : Json::object();
    Json entries = Json::array();
    // Elements that are not objects are left out here and are therefore gone from the list that is
    // written back.
    if (const auto list = payload.find("complianceEntries"); list != payload.end() && list->is_array())
        for (const Json& element : *list)
            if (element.is_object())
                entries.push_back(element);

    // Points into `entries`, so nothing may be added to that array while the pointer is in use;
    // the push below happens only when nothing was found.
    Json* found = nullptr;
    // The unique key is tried first and the first entry holding it wins. The caller has already
    // trimmed its key, so only the stored one is trimmed here.
    if (uniqueKey)
        for (Json& existing : entries)
            if (matchedText(existing, "uniqueKey").trimmed() == *uniqueKey) {
                found = &existing;
                break;
            }
    if (!found && byIdentity) {
        // At this point `identity` carries no unique key, so both sides of the comparison are
        // built from the same four fields.
        const QString key = complianceIdentityKey(identity, ComplianceIdentityRules::Service);
        // An empty key means the entry has no identity; without this test it would match any
        // stored entry that has none either.
        if (!key.isEmpty())
            for (Json& existing : entries)
                if (complianceIdentityKey(storedIdentity(existing), ComplianceIdentityRules::Service) ==
                    key) {
                    found = &existing;
                    break;
                }
    }
    if (!found) {
        entries.push_back(entry);
    } else {
        const auto oldId = found->find("id");
        // Merged in a copy because `oldId` points into the old entry, which must stay intact until
        // the id has been put back. Stored {id: "a", notes: "x"} with a new entry {id: "b", title:
        // "OVK"} becomes {id: "a", notes: "x", title: "OVK"}.
        Json merged = *found;
        for (const auto& [key, value] : entry.items())
            merged[key] = value;
        // An old entry without an id takes the new one from the loop above.
        if (oldId != found->end())
            merged["id"] = *oldId;
        *found = std::move(merged);
    }
    payload["complianceEntries"] = std::move(entries);

    // The unique key is added only now, for the marker comparison; set earlier it would have
    // changed the identity match above.
    identity.uniqueKey = uniqueKey.value_or(QString());
    const QString writtenKey = complianceIdentityKey(identity, ComplianceIdentityRules::Service);
    if (const auto markers = payload.find("complianceDeletedEntries");
        markers != payload.end() && markers->is_array() && !markers->empty()) {
        Json kept = Json::array();
        for (const Json& marker : *markers) {
            const auto key = marker.is_object() ? marker.find("key") : marker.end();
            // A marker that is no object, or whose key is absent or null, cannot be tied to this
            // check and is kept.
            const bool cleared = marker.is_object() && key != marker.end() && !key->is_null() &&
                                 jsonTextForm(*key).trimmed() == writtenKey;
            if (!cleared)
                kept.push_back(marker);
        }
        // The last marker takes the whole list with it, so no empty array is stored.
        if (kept.empty())
            payload.erase("complianceDeletedEntries");
        else
            *markers = std::move(kept);
    }
    return payload;
}

} // namespace

// The table is searched in order and each word is looked for in both texts, so an earlier word
// found in the regulation beats a later one found in the title. "Brand och ventilation" holds both
// "vent" and "brand" and gets 1095, because "vent" comes first. A given cycle of 0 or less goes on
// to the search, and no hit at all gives 365.
int resolveCycleDays(std::optional<int> cycleDays, const QString& title,
                     const std::optional<QString>& regulation) {
    if (cycleDays && *cycleDays > 0)
        return *cycleDays;
    static const std::pair<const char16_t*, int> keywords[] = {
        {u"ovk", 1095},      {u"vent", 1095},      {u"ventilation", 1095},
        {u"brand", 365},     {u"brandskydd", 365}, {u"brandkydd", 365},
        {u"brandlarm", 365}, {u"sba", 365},        {u"sprinkler", 365}};
    const QString lowerTitle = title.toLower();
    const QString lowerRegulation = regulation.value_or(QString()).toLower();
    for (const auto& [keyword, days] : keywords)
        if (lowerTitle.contains(QStringView(keyword)) || lowerRegulation.contains(QStringView(keyword)))
            return days;
    return 365;
}

ComplianceEntryService::ComplianceEntryService(std::shared_ptr<PropertyInventoryStore> store)
    : m_store(std::move(store)) {}

// Absent dates are filled in from the kind of check. A repeatable one without dates gets now as
// last performed and now plus the cycle as next due; with allowNullLastPerformed it gets no last
// date and is due now. A one-off outside the programme "miljobyggnad" gets neither date unless the
// note gives it.
Task<PropertyWebsiteRecord> ComplianceEntryService::addFreeformNote(PropertyWebsiteRecord record,
                                                                    FreeformNote note) {
    const QString title = note.title.trimmed();
    const int cycle = resolveCycleDays(note.cycleDays, title, note.regulation);
    const bool complaintLike =
        !note.repeatable && note.programId.value_or(QString()).trimmed().toLower() != u"miljobyggnad";
    const Timestamp now = Timestamp::now();

    std::optional<Timestamp> lastPerformed = note.lastPerformed;
    if (!lastPerformed && !note.allowNullLastPerformed && !complaintLike)
        lastPerformed = now;
    std::optional<Timestamp> nextDue = note.nextDue;
    // A cycle that ends beyond the years a date can hold gives no next due date.
    if (!nextDue && !complaintLike)
        nextDue = lastPerformed ? plusDays(*lastPerformed, cycle) : now;

    // Gives none for text that is empty before or after the conversion, so the entry never gets an
    // empty key field. With `trim` off, surrounding spaces are kept: " Brand" becomes " brand".
    const auto nonEmpty = [](std::optional<QString> text, bool lower, bool trim) -> std::optional<QString> {
        if (!text || text->isEmpty())
            return std::nullopt;
        QString value = trim ? text->trimmed() : *text;
        if (lower)
            value = value.toLower();
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    const auto categoryId = nonEmpty(note.categoryId, true, false);
    const auto programId = nonEmpty(note.programId, true, false);
    const auto criterionId = nonEmpty(note.criterionId, false, true);
    // Has to be trimmed, since payloadWithNote compares it with trimmed stored keys.
    const auto uniqueKey = nonEmpty(note.uniqueKey, false, true);

    Json entry = Json::object();
    // A new id such as "compliance_manual_1700000000000"; it is lost again when the entry is
    // merged over one that already has an id.
    entry["id"] =
        QStringLiteral("compliance_%1_%2").arg(note.dataSource).arg(uniqueEpochMilliseconds()).toStdString();
    entry["title"] = title.toStdString();
    // An absent value writes no key, here and in the conditional fields below. In a merge the
    // stored value therefore stays: an update without a regulation does not clear the old one.
    if (note.regulation && !note.regulation->isEmpty())
        entry["regulation"] = note.regulation->toStdString();
    if (lastPerformed)
        entry["lastPerformed"] = lastPerformed->toIso8601().toStdString();
    if (nextDue)
        entry["nextDue"] = nextDue->toIso8601().toStdString();
    entry["updatedAt"] = now.toUtc().toIso8601().toStdString();
    if (note.notes && !note.notes->isEmpty())
        entry["notes"] = note.notes->toStdString();
    entry["warningDays"] = note.warningDays;
    entry["dataSource"] = note.dataSource.toStdString();
    entry["cycleDays"] = cycle;
    for (const auto& [key, value] :
         {std::pair{"categoryId", &categoryId}, std::pair{"programId", &programId},
          std::pair{"criterionId", &criterionId}, std::pair{"uniqueKey", &uniqueKey}})
        if (*value)
            entry[key] = (*value)->toStdString();
    if (note.points && *note.points > 0)
        entry["points"] = *note.points;
    entry["repeatable"] = note.repeatable;
    if (!isBlank(note.taskAssigneeId))
        entry["taskWorkOrderAssigneeId"] = note.taskAssigneeId->trimmed().toStdString();
    if (!isBlank(note.taskAssigneeName))
        entry["taskWorkOrderAssigneeName"] = note.taskAssigneeName->trimmed().toStdString();
    if (!isBlank(note.linkedCommitId))
        entry["linkedCommitId"] = note.linkedCommitId->trimmed().toStdString();
    if (note.linkedCommitAt)
        entry["linkedCommitAt"] = note.linkedCommitAt->toIso8601().toStdString();

    const ComplianceIdentityFields identity{.title = title,
                                            .categoryId = categoryId.value_or(QString()),
                                            .programId = programId.value_or(QString()),
                                            .criterionId = criterionId.value_or(QString())};
    // Put onto the latest copy of the record, so that what others saved meanwhile stays.
    auto saving = m_store->updateRecord(
        record.companyId, record.fingerprint,
        [record, entry = std::move(entry), identity, uniqueKey,
         byIdentity = note.updateExistingByIdentity](const std::optional<PropertyWebsiteRecord>& latest) {
            // The caller's copy serves only when the store holds no record under this company and
            // fingerprint.
            const PropertyWebsiteRecord& base = latest ? *latest : record;
            return std::optional(base.copyWith({.rawPayload = makeRawPayload(payloadWithNote(
                                                    base, entry, identity, uniqueKey, byIdentity))}));
        });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    // A refused save becomes an error with a Swedish text, so the caller never gets a refused
    // record back as if it were stored.
    if (saved->backendFailed)
        throw Error(QStringLiteral("servern tog inte emot ändringen."));
    co_return saved->record;
}

const Provider<std::shared_ptr<ComplianceEntryService>>
    complianceEntryServiceProvider(QStringLiteral("complianceEntryServiceProvider"), [](Ref& ref) {
        return std::make_shared<ComplianceEntryService>(ref.watch(propertyInventoryStoreProvider));
    });

} // namespace vemlok
