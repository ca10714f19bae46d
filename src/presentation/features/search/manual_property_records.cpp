/*
 * Builds inventory records from the text of a form, and merges a user's edit into a copy of the
 * record that may have changed meanwhile. Optional text and numbers pass through the small helpers
 * first, so blank or unparsable input becomes an absent value instead of an empty one. For an
 * edit, editedPropertyParts lines up what was typed, shown and held for each form part, and both
 * the conflict check and the merge work from that list. Nothing here writes to the store;
 * companyHasFingerprint only reads from it.
 */
#include "presentation/features/search/manual_property_records.h"

#include "core/async/task.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Makes blank and absent text interchangeable: "  " gives none and " Lund " gives "Lund".
std::optional<QString> nonBlank(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// The whole trimmed text has to be a base-10 integer: "72" gives 72, while "", "72 m" and "72,5"
// give none.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A decimal comma counts as a point; "inf" and "nan" are no amounts.
std::optional<double> decimalNumber(const QString& text) {
    // "8500,50" becomes "8500.50" and parses to 8500.5. Text with a space between the digits, such
    // as "8 500", gives none.
    QString normalised = text.trimmed();
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// nlohmann::json expects its strings in UTF-8, so user text goes through here before it enters a
// payload.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// The comparison is case sensitive, so "Zeta" comes before "alfa". The stable sort leaves records
// with the same name in the order they came.
void sortByName(QList<PropertyWebsiteRecord>& records) {
    std::ranges::stable_sort(records, [](const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
}

} // namespace

std::optional<PropertyAddress> addressFromFields(const AddressFields& fields) {
    PropertyAddress address{.street = nonBlank(fields.street),
                            .postalCode = nonBlank(fields.postalCode),
                            .city = nonBlank(fields.city),
                            .region = nonBlank(fields.region),
                            .country = nonBlank(fields.country)};
    // Without this, a form left blank would yield an address object with five absent parts instead
    // of no address.
    if (!address.street && !address.postalCode && !address.city && !address.region && !address.country)
        return std::nullopt;
    return address;
}

// Company "c1" at 1700000000000 gives "manual_c1_1700000000000". The time is what tells two
// generated IDs of one company and prefix apart.
QString generateManualFingerprint(const QString& companyId, qint64 epochMilliseconds, const QString& prefix) {
    return prefix + QLatin1Char('_') + companyId + QLatin1Char('_') + QString::number(epochMilliseconds);
}

PropertyWebsiteRecord buildManualPropertyRecord(const QString& companyId, const ManualPropertyInput& input,
                                                qint64 epochMilliseconds, ManualPropertyOrigin origin) {
    const QString name = input.name.trimmed();
    // The fingerprint is settled before the record is put together because the generated source
    // address ends with it. A typed ID is stored trimmed.
    const QString fingerprint =
        nonBlank(input.fingerprint).value_or(generateManualFingerprint(companyId, epochMilliseconds));
    const bool fromSearch = origin == ManualPropertyOrigin::searchScreen;
    Json payload{{"createdManually", true}, {fromSearch ? "createdFromSearch" : "createdFromAdmin", true}};
    if (const auto notes = nonBlank(input.notes))
        payload["notes"] = utf8(*notes);
    return PropertyWebsiteRecord{
        .companyId = companyId,
        .fingerprint = fingerprint,
        .name = name,
        .aliases = fromSearch ? QStringList{name} : QStringList{},
        .sourceUrl = nonBlank(input.sourceUrl)
                         .value_or(QStringLiteral("manual://") + companyId + QLatin1Char('/') + fingerprint),
        .address = addressFromFields(input.address),
        .rawPayload = makeRawPayload(std::move(payload))};
}

Task<bool> companyHasFingerprint(std::shared_ptr<PropertyInventoryStore> store, QString companyId,
                                 QString fingerprint) {
    // The fingerprints are compared exactly, case included, so the caller has to pass the trimmed
    // value that it would save.
    auto loading = store->load(companyId);
    const QList<PropertyWebsiteRecord> existing = co_await std::move(loading);
    co_return std::ranges::find(existing, fingerprint, &PropertyWebsiteRecord::fingerprint) != existing.end();
}

PropertyWebsiteRecord buildManualApartmentRecord(const PropertyWebsiteRecord& parent,
                                                 const ManualApartmentInput& input,
                                                 qint64 epochMilliseconds) {
    const QString unit = input.unitNumber.trimmed();
    const QString fingerprint =
        generateManualFingerprint(parent.companyId, epochMilliseconds, QStringLiteral("manual_unit"));
    // An ordered_json keeps its keys in the order they are added. These first entries are what
    // ties the apartment to its parent.
    Json payload{{"type", "apartment"},
                 {"parentFingerprint", utf8(parent.fingerprint)},
                 {"parentName", utf8(parent.name)},
                 {"unitIdentifier", utf8(unit)}};
    if (const auto floor = wholeNumber(input.floor))
        payload["floor"] = *floor;
    // The size takes whole numbers only, so "72,5" leaves the key out, whereas the rent below
    // accepts it as 72.5.
    if (const auto size = wholeNumber(input.sizeSqm))
        payload["sizeSqm"] = *size;
    if (const auto rent = decimalNumber(input.rent))
        payload["rentAmount"] = *rent;
    if (const auto currency = nonBlank(input.currency))
        payload["currency"] = utf8(*currency);
    if (const auto notes = nonBlank(input.notes))
        payload["notes"] = utf8(*notes);
    payload["createdManually"] = true;
    payload["createdFromSearch"] = true;
    // Parent "Eken" and unit "1201" give the name "Eken – Lgh 1201". The parent's fingerprint is
    // part of the source address, between the company and the apartment's own fingerprint.
    return PropertyWebsiteRecord{.companyId = parent.companyId,
                                 .fingerprint = fingerprint,
                                 .name = parent.name + QStringLiteral(" \u2013 Lgh ") + unit,
                                 .aliases = {unit, parent.name, QStringLiteral("lägenhet")},
                                 .sourceUrl = QStringLiteral("manual-unit://") + parent.companyId +
                                              QLatin1Char('/') + parent.fingerprint + QLatin1Char('/') +
                                              fingerprint,
                                 .address = parent.address,
                                 .rawPayload = makeRawPayload(std::move(payload))};
}

// Carries the copy in which the conflict was found, so the edit sheet can switch to those values
// without loading again.
PropertyEditConflict::PropertyEditConflict(QList<PropertyFieldConflict> conflicts,
                                           PropertyWebsiteRecord latest)
    : Error(QStringLiteral("Någon annan har ändrat samma uppgifter sedan formuläret öppnades."))
    , m_conflicts(std::move(conflicts))
    , m_latest(std::move(latest)) {}

// Both sides are trimmed first, so an added space, or a blank field for an absent value, is no
// change.
bool EditedPropertyPart::changedHere() const {
    return nonBlank(typed) != nonBlank(shown.value_or(QString()));
}

bool EditedPropertyPart::changedThere() const {
    return nonBlank(held.value_or(QString())) != nonBlank(shown.value_or(QString()));
}

// Clearing a field that had a value counts as a change and stores none. An untouched part returns
// the held value exactly as it is, untrimmed.
std::optional<QString> EditedPropertyPart::saved() const {
    return changedHere() ? nonBlank(typed) : held;
}

// The order is relied on by position: applyPropertyEdit reads indexes 0 to 5, and the edit sheet
// pairs them with its fields. The labels also serve as keys in keptOverOthers, so they must stay
// distinct.
QList<EditedPropertyPart> editedPropertyParts(const PropertyEdit& edit, const PropertyWebsiteRecord& latest) {
    const PropertyAddress shown = edit.shown.address.value_or(PropertyAddress{});
    const PropertyAddress held = latest.address.value_or(PropertyAddress{});
    return {{QStringLiteral("Gatuadress"), edit.address.street, shown.street, held.street},
            {QStringLiteral("Postnummer"), edit.address.postalCode, shown.postalCode, held.postalCode},
            {QStringLiteral("Stad"), edit.address.city, shown.city, held.city},
            {QStringLiteral("Region / län"), edit.address.region, shown.region, held.region},
            {QStringLiteral("Land"), edit.address.country, shown.country, held.country},
            {QStringLiteral("Bild-URL"), edit.imageUrl, edit.shown.imageUrl, latest.imageUrl}};
}

QList<PropertyFieldConflict> propertyEditConflicts(const PropertyEdit& edit,
                                                   const PropertyWebsiteRecord& latest) {
    QList<PropertyFieldConflict> conflicts;
    for (const EditedPropertyPart& part : editedPropertyParts(edit, latest)) {
        // Shown "A", typed "B" and held "C" conflict. With held "B" both users made the same
        // change, and with held "A" only this user changed the part, so neither is reported.
        const std::optional<QString> ours = nonBlank(part.typed);
        const std::optional<QString> theirs = nonBlank(part.held.value_or(QString()));
        if (part.changedHere() && part.changedThere() && ours != theirs &&
            !edit.keptOverOthers.contains(part.label))
            conflicts.append({part.label, theirs.value_or(QString()), ours.value_or(QString())});
    }
    return conflicts;
}

PropertyWebsiteRecord applyPropertyEdit(const PropertyEdit& edit, const PropertyWebsiteRecord& latest) {
    const QList<EditedPropertyPart> parts = editedPropertyParts(edit, latest);
    const auto saved = [&parts](qsizetype index) { return parts[index].saved().value_or(QString()); };
    // Starting from the latest copy keeps the parts of the record that the form does not offer,
    // such as its name and payload.
    PropertyWebsiteRecord edited = latest;
    edited.address = addressFromFields({saved(0), saved(1), saved(2), saved(3), saved(4)});
    edited.imageUrl = parts[5].saved();
    edited.updatedAt = Timestamp::now();
    return edited;
}

std::optional<QString> manualPropertyCompany(const RbacContext& context) {
    QStringList companies;
    // The active company may also be among the permitted ones, so empty and repeated IDs are left
    // out.
    for (const QString& id : QStringList{context.companyId} + context.companyIds)
        if (!id.isEmpty() && !companies.contains(id))
            companies.append(id);
    if (companies.isEmpty())
        return std::nullopt;
    if (!context.companyId.isEmpty())
        return context.companyId;
    std::ranges::sort(companies,
                      [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    return companies.first();
}

QList<PropertyWebsiteRecord> apartmentParentCandidates(QList<PropertyWebsiteRecord> records) {
    // The list was passed by value, so removing and sorting leave the caller's records untouched.
    records.removeIf(isApartmentRecord);
    sortByName(records);
    return records;
}

QList<PropertyWebsiteRecord>
filterRecordsByText(const QList<PropertyWebsiteRecord>& records, const QString& query,
                    const std::function<QString(const PropertyWebsiteRecord&)>& textOf) {
    // Both sides are lowercased, and the query is sought as one run of characters, not word by
    // word.
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return records;
    QList<PropertyWebsiteRecord> matching;
    for (const PropertyWebsiteRecord& record : records)
        if (textOf(record).toLower().contains(wanted))
            matching.append(record);
    return matching;
}

QList<PropertyWebsiteRecord> filterPickerRecords(const QList<PropertyWebsiteRecord>& records,
                                                 const QString& query) {
    // Joining name and address with a space lets one query run across the two, as "eken stor" does
    // for a property "Eken" whose address starts with "Storgatan".
    return filterRecordsByText(records, query, [](const PropertyWebsiteRecord& record) {
        return record.name + QLatin1Char(' ') + formatPropertyAddress(record.address, true);
    });
}

} // namespace vemlok
