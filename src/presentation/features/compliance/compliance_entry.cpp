/*
 * Reads the raw JSON checks of a property record into ComplianceEntry values, writes them back,
 * and works out from their fields what the screens show, such as severity, missing data and
 * interval. fromRaw and toRaw are a pair: a field that one handles and the other leaves out is
 * lost on the next save. Severity and the open-complaint test both rest on isComplaint,
 * isPermanent and hasActiveWorkOrder. At the end, propertyComplianceProvider waits for the
 * inventory's records, has a worker sort them and extract their entries, and hands out its
 * previous list again when the records are unchanged. That previous list is the one piece of state
 * kept between loads.
 */
#include "presentation/features/compliance/compliance_entry.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/providers/provider.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/providers/property_inventory_provider.h"
#include "shared/services/property/property_inventory_cache.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

// A fixed 24 hours, so warning windows and day counts measure elapsed time, not calendar days;
// across a clock change they end an hour off by the wall clock.
constexpr std::chrono::microseconds day = 24h;

// Absent, null and blank read as absent; anything else as its trimmed text form.
std::optional<QString> textValue(const Json& raw, const char* key) {
    const auto found = raw.find(key);
    if (found == raw.end() || found->is_null())
        return std::nullopt;
    // Going through the text form lets a number stand where a text is expected: an id stored as 42
    // reads as "42".
    QString text = jsonTextForm(*found).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

std::optional<QString> lowerValue(const Json& raw, const char* key) {
    auto text = textValue(raw, key);
    return text ? std::optional<QString>(text->toLower()) : std::nullopt;
}

// Goes through textValue, so a blank date counts as absent and never reaches the parser.
std::optional<Timestamp> timeValue(const Json& raw, const char* key) {
    const auto text = textValue(raw, key);
    return text ? Timestamp::parse(*text) : std::nullopt;
}

std::optional<int> positiveIntValue(const Json& raw, const char* key) {
    const auto found = raw.find(key);
    if (found == raw.end() || found->is_null())
        return std::nullopt;
    const auto value = parsePositiveIntValue(*found);
    // The value is parsed as 64 bits and capped before the cast: 3000000000 becomes 2147483647 and
    // does not wrap to a negative number.
    return value ? std::optional<int>(int(std::min<qint64>(*value, std::numeric_limits<int>::max())))
                 : std::nullopt;
}

// A boolean, a number (true unless 0) or one of the texts true/1/yes and false/0/no.
std::optional<bool> explicitRepeatable(const Json& raw) {
    // Three outcomes matter to fromRaw: true and false are the entry's own word, while nullopt
    // hands the decision to the complaint tests. A text outside the two lists, such as "maybe", or
    // an object counts as not said.
    const auto found = raw.find("repeatable");
    if (found == raw.end() || found->is_null())
        return std::nullopt;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number())
        return found->get<double>() != 0;
    if (!found->is_string())
        return std::nullopt;
    const QString text = asString(*found).trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

// "Energideklaration – Kontor – 2019 (utdrag)" of an old import becomes "Energideklaration – Kontor".
QString normalizeLegacyDocImportTitle(const QString& title) {
    // Cuts at the first bracket, splits on the dash with a space on both sides, and drops the last
    // piece only when more than two remain. One call removes one piece at most, so a second call
    // can shorten further: "A – B – C – D" gives "A – B – C", and that gives "A – B".
    QString text = title.trimmed();
    if (const qsizetype bracket = text.indexOf(QLatin1Char('(')); bracket >= 0) {
        text = text.left(bracket);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
    }
    QStringList pieces;
    for (const QString& piece : text.split(QStringLiteral(" – ")))
        if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty())
            pieces.append(trimmed);
    if (pieces.size() > 2)
        pieces.removeLast();
    const QString result = pieces.join(QStringLiteral(" – "));
    // A title that starts with a bracket leaves nothing after the cut; the original is then kept,
    // so a title does not become empty here.
    return result.isEmpty() ? title : result;
}

// The text a map of the original system printed itself as: {key: value, key: value}.
QString printedForm(const Json& value) {
    // Strings come out bare, without quotes, also inside maps and lists: {"a": "x", "b": [1, 2]}
    // prints as {a: x, b: [1, 2]}. stableFallbackId hashes this text, so a change of spacing or
    // brackets changes the ids made from it.
    if (value.is_string())
        return asString(value);
    if (value.is_object()) {
        QStringList pairs;
        for (const auto& [key, member] : value.items())
            pairs.append(QString::fromStdString(key) + QStringLiteral(": ") + printedForm(member));
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList items;
        for (const Json& item : value)
            items.append(printedForm(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return jsonTextForm(value);
}

QDate calendarDate(Timestamp time) {
    return time.toDateTime().date();
}

bool isPermanent(Timestamp due) {
    // A due date in year 9999 stands for "no end". The comparison in milliseconds comes first, so
    // ordinary dates skip the calendar conversion, which is then needed only to settle the days
    // around the turn of that year.
    return mayFallInYear9999(due) && calendarDate(due).year() >= 9999;
}

QString plural(qint64 count, const char* one, const char* many) {
    // The singular text carries its own number and the plural one starts with a space: 1 gives "1
    // månad", 3 gives "3 månader".
    return count == 1 ? QString::fromUtf8(one) : QString::number(count) + QString::fromUtf8(many);
}

QString fallbackIcon(const QString& title) {
    // The first match wins, so the order decides for titles with several words: "Brandventilation"
    // contains both "vent" and "brand" and gets wind_power.
    const QString text = title.toLower();
    if (text.contains(u"ovk") || text.contains(u"vent"))
        return QStringLiteral("wind_power");
    if (text.contains(u"brand"))
        return QStringLiteral("local_fire_department");
    if (text.contains(u"hiss") || text.contains(u"lift"))
        return QStringLiteral("elevator");
    if (text.contains(u"radon"))
        return QStringLiteral("science");
    if (text.contains(u"lek") || text.contains(u"play"))
        return QStringLiteral("park");
    if (text.contains(u"sprinkler") || text.contains(u"vatten"))
        return QStringLiteral("water_drop");
    return QStringLiteral("fact_check");
}

void putText(Json& raw, const char* key, const std::optional<QString>& value) {
    // An unset value leaves its key out and writes no null.
    if (value)
        raw[key] = value->toStdString();
}

void putTime(Json& raw, const char* key, const std::optional<Timestamp>& value) {
    if (value)
        raw[key] = value->toIso8601().toStdString();
}

QList<ComplianceIdentityFields> identitiesOf(const QList<ComplianceEntry>& entries) {
    QList<ComplianceIdentityFields> fields;
    fields.reserve(entries.size());
    for (const ComplianceEntry& entry : entries)
        fields.append(entry.identityFields());
    return fields;
}

} // namespace

QColor colorOf(ComplianceSeverity severity) {
    switch (severity) {
    case ComplianceSeverity::ok:
        return QColor::fromRgba(0xFF43A047);
    case ComplianceSeverity::warning:
        return QColor::fromRgba(0xFFF57C00);
    case ComplianceSeverity::overdue:
        return QColor::fromRgba(0xFFD32F2F);
    case ComplianceSeverity::unknown:
        // Leaves the switch for the grey below, which also serves a value outside the enumerators.
        break;
    }
    return QColor::fromRgba(0xFF78909C);
}

QString severityName(ComplianceSeverity severity) {
    // Indexed by the enumerator's number, so the names must stand in the order in which the enum
    // declares its values. A new severity needs its name here too, or the read runs past the
    // array.
    static const char* names[] = {"ok", "warning", "overdue", "unknown"};
    return QStringLiteral("ComplianceSeverity.") + QLatin1String(names[int(severity)]);
}

QString stableFallbackId(const Json& raw, const QString& fingerprint) {
    // The flag tells whether the value is lowercased before hashing. Order, flags and separator
    // all shape the id, so changing one of them gives entries without a stored id a new one, and
    // ids kept elsewhere stop matching.
    static const std::pair<const char*, bool> keys[] = {
        {"categoryId", true}, {"programId", true}, {"criterionId", false}, {"uniqueKey", false},
        {"sourceUrl", true},  {"title", true},     {"label", true},        {"type", true}};
    QStringList parts;
    for (const auto& [key, lower] : keys)
        if (const auto text = textValue(raw, key))
            parts.append(lower ? text->toLower() : *text);
    // With categoryId "OVK" and title "Hiss" the hashed text is "ovk|hiss". The whole entry is
    // printed only when none of the keys has a value. Two entries of one record that agree in
    // these values get the same id.
    const QString text = parts.isEmpty() ? printedForm(raw) : parts.join(QLatin1Char('|'));
    return fingerprint + QLatin1Char('-') + fnv1aHex(text);
}

ComplianceEntry ComplianceEntry::fromRaw(const Json& raw, const QString& fingerprint) {
    ComplianceEntry entry;
    entry.dataSource = textValue(raw, "dataSource").value_or(QStringLiteral("web"));
    entry.regulation = textValue(raw, "regulation");
    QString title = QStringLiteral("Okänd kontroll");
    // The first key with a non-blank value gives the title; without one the "Okänd kontroll" text
    // stays.
    for (const char* key : {"title", "label", "type"})
        if (const auto text = textValue(raw, key)) {
            title = *text;
            break;
        }
    entry.title = title;
    // Only imported entries without a regulation are shortened. The full title goes to
    // storedTitle, where toRaw finds it again.
    if (entry.dataSource == u"doc_import" && !entry.regulation)
        if (const QString shortened = normalizeLegacyDocImportTitle(title); shortened != title) {
            entry.title = shortened;
            entry.storedTitle = title;
        }
    const auto id = textValue(raw, "id");
    // The fallback is derived from the raw values, not from the entry's fields, so the shortened
    // title does not affect it.
    entry.id = id ? *id : stableFallbackId(raw, fingerprint);
    // Missing or unusable values fall back to 90 days, and larger ones are capped at a year: 400
    // becomes 365.
    entry.warningDays = std::min(positiveIntValue(raw, "warningDays").value_or(90), 365);
    entry.cycleDays = positiveIntValue(raw, "cycleDays").value_or(365);
    entry.categoryId = lowerValue(raw, "categoryId");
    entry.programId = lowerValue(raw, "programId");
    entry.criterionId = textValue(raw, "criterionId");
    entry.uniqueKey = textValue(raw, "uniqueKey");
    entry.points = positiveIntValue(raw, "points");
    // The complaint tests only when the entry does not say.
    const std::optional<bool> repeatable = explicitRepeatable(raw);
    // Needs the title and categoryId set above, so those assignments must stay before this one.
    // The title tested is the shortened one, if it was shortened.
    entry.repeatable = repeatable ? *repeatable
                                  : !(isComplaintTitle(entry.title) ||
                                      (entry.categoryId && isComplaintCategory(*entry.categoryId)));
    entry.lastPerformed = timeValue(raw, "lastPerformed");
    entry.nextDue = timeValue(raw, "nextDue");
    entry.taskWorkOrderCreatedAt = timeValue(raw, "taskWorkOrderCreatedAt");
    entry.taskWorkOrderCompletedAt = timeValue(raw, "taskWorkOrderCompletedAt");
    entry.linkedCommitAt = timeValue(raw, "linkedCommitAt");
    entry.sourceUrl = textValue(raw, "sourceUrl");
    entry.notes = textValue(raw, "notes");
    entry.taskWorkOrderId = textValue(raw, "taskWorkOrderId");
    entry.taskWorkOrderStatus = textValue(raw, "taskWorkOrderStatus");
    entry.taskWorkOrderCompletedBy = textValue(raw, "taskWorkOrderCompletedBy");
    entry.taskWorkOrderCompletionCommitId = textValue(raw, "taskWorkOrderCompletionCommitId");
    entry.taskWorkOrderAssigneeId = textValue(raw, "taskWorkOrderAssigneeId");
    entry.taskWorkOrderAssigneeName = textValue(raw, "taskWorkOrderAssigneeName");
    entry.linkedCommitId = textValue(raw, "linkedCommitId");
    // Kept as raw JSON and written back whole; anything but an object is dropped.
    if (const auto loan = raw.find("greenLoan"); loan != raw.end() && loan->is_object())
        entry.greenLoan = *loan;
    return entry;
}

Json ComplianceEntry::toRaw() const {
    // Starts from an empty object, so keys that fromRaw does not read, or reads only as a
    // substitute, such as "label" and "type", are not carried over.
    Json raw = Json::object();
    // Written even when it was derived, so after the first save the id is read back and no longer
    // follows the title or category.
    raw["id"] = id.toStdString();
    // If the user has not changed the shortened title, the full one is saved. Saving "A – B – C"
    // for a stored "A – B – C – D" would let the next reading shorten it again, to "A – B". An
    // edited title differs from the shortened form and is saved as it stands.
    const bool titleUnchanged = storedTitle && title == normalizeLegacyDocImportTitle(*storedTitle);
    raw["title"] = (titleUnchanged ? *storedTitle : title).toStdString();
    putText(raw, "regulation", regulation);
    putTime(raw, "lastPerformed", lastPerformed);
    putTime(raw, "nextDue", nextDue);
    putText(raw, "sourceUrl", sourceUrl);
    putText(raw, "notes", notes);
    raw["warningDays"] = warningDays;
    raw["dataSource"] = dataSource.toStdString();
    raw["cycleDays"] = cycleDays;
    putText(raw, "categoryId", categoryId);
    putText(raw, "programId", programId);
    putText(raw, "criterionId", criterionId);
    putText(raw, "uniqueKey", uniqueKey);
    if (points)
        raw["points"] = *points;
    putText(raw, "taskWorkOrderId", taskWorkOrderId);
    putText(raw, "taskWorkOrderStatus", taskWorkOrderStatus);
    putTime(raw, "taskWorkOrderCreatedAt", taskWorkOrderCreatedAt);
    putTime(raw, "taskWorkOrderCompletedAt", taskWorkOrderCompletedAt);
    putText(raw, "taskWorkOrderCompletedBy", taskWorkOrderCompletedBy);
    putText(raw, "taskWorkOrderCompletionCommitId", taskWorkOrderCompletionCommitId);
    putText(raw, "taskWorkOrderAssigneeId", taskWorkOrderAssigneeId);
    putText(raw, "taskWorkOrderAssigneeName", taskWorkOrderAssigneeName);
    putText(raw, "linkedCommitId", linkedCommitId);
    putTime(raw, "linkedCommitAt", linkedCommitAt);
    // Saves the decided value, so the complaint tests in fromRaw no longer apply to this entry
    // once it has been written.
    raw["repeatable"] = repeatable;
    if (greenLoan)
        raw["greenLoan"] = *greenLoan;
    return raw;
}

bool ComplianceEntry::isComplaint() const {
    // A one-off Miljöbyggnad entry is not a complaint: it keeps its place among the dated checks,
    // where a missing due date counts as missing.
    return !repeatable && programId.value_or(QString()).trimmed().toLower() != u"miljobyggnad";
}

bool ComplianceEntry::hasActiveWorkOrder() const {
    // An order without a status counts as open; without an order id the status is ignored.
    return taskWorkOrderId && taskWorkOrderStatus.value_or(QStringLiteral("open")).toLower() != u"done";
}

bool ComplianceEntry::isOpenComplaint() const {
    // A completion time closes the complaint only when no order is active. With an old completion
    // time and a new open order, the complaint is open again.
    return isComplaint() && nextDue && !isPermanent(*nextDue) &&
           !(taskWorkOrderCompletedAt && !hasActiveWorkOrder());
}

ComplianceSeverity ComplianceEntry::severity(Timestamp now) const {
    // fromRaw limits only the upper end, and the field can be set elsewhere, so the window is held
    // to 1 to 365 days here as well.
    const auto window = std::clamp(warningDays, 1, 365) * day;
    // Must come before the date tests: a finished complaint stays ok although its due date has
    // passed, and one without a date is ok instead of unknown.
    if (isComplaint() && (!nextDue || (taskWorkOrderCompletedAt && !hasActiveWorkOrder())))
        return ComplianceSeverity::ok;
    if (!nextDue)
        return ComplianceSeverity::unknown;
    if (isPermanent(*nextDue))
        return ComplianceSeverity::ok;
    // Both comparisons are strict. A check due exactly now is a warning, not overdue; with a
    // 90-day window, one due in 89 days is a warning and one due in exactly 90 days is ok.
    if (*nextDue < now)
        return ComplianceSeverity::overdue;
    if (*nextDue < now + window)
        return ComplianceSeverity::warning;
    return ComplianceSeverity::ok;
}

std::optional<QString> ComplianceEntry::effectiveCommitId() const {
    // The commit linked directly goes before the one that completed the work order; a blank id is
    // passed over, so it does not hide the second.
    for (const auto* id : {&linkedCommitId, &taskWorkOrderCompletionCommitId})
        if (*id && !(*id)->trimmed().isEmpty())
            return (*id)->trimmed();
    return std::nullopt;
}

QStringList ComplianceEntry::missingFields() const {
    QStringList missing;
    if (!regulation || regulation->isEmpty())
        missing.append(QStringLiteral("Regel saknas"));
    // A complaint has no recurring schedule, so its missing dates are not reported.
    if (!isComplaint()) {
        if (!lastPerformed)
            missing.append(QStringLiteral("Senast-datum saknas"));
        if (!nextDue)
            missing.append(QStringLiteral("Nästa datum saknas"));
    }
    return missing;
}

QString ComplianceEntry::sourceInfo() const {
    QStringList parts{dataSource == u"manual" ? QStringLiteral("Manuell uppdatering")
                                              : QStringLiteral("Hämtad från webb")};
    if (effectiveCommitId())
        parts.append(QStringLiteral("Kopplad commit finns"));
    if (sourceUrl && !sourceUrl->isEmpty())
        parts.append(*sourceUrl);
    return parts.join(QStringLiteral(" • "));
}

QString ComplianceEntry::intervalLabel() const {
    // The real dates decide when both are set, in order and not permanent; otherwise the nominal
    // cycle does.
    if (lastPerformed && nextDue && !isPermanent(*nextDue) && *nextDue > *lastPerformed) {
        const QDate from = calendarDate(*lastPerformed);
        const QDate to = calendarDate(*nextDue);
        const int months = (to.year() - from.year()) * 12 + to.month() - from.month();
        // The same day of the month means whole months: 15 March 2021 to 15 March 2024 is 36
        // months and reads "3 år", while 18 months stays "18 månader".
        if (from.day() == to.day() && months > 0) {
            if (months % 12 != 0)
                return plural(months, "1 månad", " månader");
            return plural(months / 12, "1 år", " år");
        }
        // Other spans are counted in whole days, with the remainder cut off: 10 January to 9
        // February is 30 days and still reads "1 månad".
        return daysIntervalLabel(int((*nextDue - *lastPerformed) / day));
    }
    return daysIntervalLabel(cycleDays);
}

QString ComplianceEntry::icon() const {
    return complianceIconFor(categoryId, fallbackIcon(title));
}

ComplianceIdentityFields ComplianceEntry::identityFields() const {
    // Absent fields become empty strings, so the identity rules see no difference between the two.
    return {.id = id,
            .title = title,
            .categoryId = categoryId.value_or(QString()),
            .programId = programId.value_or(QString()),
            .criterionId = criterionId.value_or(QString()),
            .uniqueKey = uniqueKey.value_or(QString())};
}

QString complianceIdentityKey(const ComplianceEntry& entry) {
    return complianceIdentityKey(entry.identityFields(), ComplianceIdentityRules::Screen);
}

bool sameComplianceIdentity(const ComplianceEntry& first, const ComplianceEntry& second) {
    return sameComplianceIdentity(first.identityFields(), second.identityFields());
}

Json mergeComplianceDeletionMarkers(const Json* oldMarkers, const QList<ComplianceEntry>& live,
                                    const QList<ComplianceEntry>& deleted, Timestamp nowUtc) {
    // Reduces both lists to their identity fields and leaves the merging to the overload that
    // takes those.
    return mergeComplianceDeletionMarkers(oldMarkers, identitiesOf(live), identitiesOf(deleted), nowUtc);
}

QList<ComplianceEntry> extractComplianceEntries(const PropertyWebsiteRecord& record) {
    QList<ComplianceEntry> entries;
    // A record without a payload, or with one of another shape, gives an empty list and no error;
    // list items that are not objects are skipped one by one below.
    if (!record.rawPayload || !record.rawPayload->is_object())
        return entries;
    const auto list = record.rawPayload->find("complianceEntries");
    if (list == record.rawPayload->end() || !list->is_array())
        return entries;
    // Exactly as many as there are: an entry is large, and thousands of records hold their lists.
    entries.reserve(qsizetype(list->size()));
    for (const Json& raw : *list)
        if (raw.is_object())
            entries.append(ComplianceEntry::fromRaw(raw, record.fingerprint));
    return entries;
}

QString daysIntervalLabel(int days) {
    // Years are tried before months, which decides for multiples of both: 2190 days reads "6 år",
    // not "73 månader". Examples: 730 gives "2 år", 90 gives "3 månader" and 45 gives "45 dagar".
    if (days % 365 == 0)
        return plural(days / 365, "1 år", " år");
    if (days % 30 == 0)
        return plural(days / 30, "1 månad", " månader");
    return QString::number(days) + QStringLiteral(" dagar");
}

bool mayFallInYear9999(Timestamp time) {
    // No zone is more than 14 hours ahead of UTC.
    static const qint64 earliest = QDateTime(QDate(9998, 12, 31), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // A coarse lower bound that may say yes too early but does not miss a date: at 14 hours ahead,
    // year 9999 begins at 10:00 UTC on 31 December 9998, ten hours after the limit. isPermanent
    // does the exact test.
    return time.millisecondsSinceEpoch() >= earliest;
}

Timestamp dateOnly(Timestamp time) {
    const QDate date = calendarDate(time);
    return Timestamp::local(date.year(), date.month(), date.day());
}

QString formatAddress(const std::optional<PropertyAddress>& address, bool includeLocality) {
    if (!address)
        return {};
    // Blank parts are left out before joining, so no stray comma or space remains: a street with
    // only a city gives "Storgatan 1, Malmö".
    QStringList parts;
    if (const QString street = address->street.value_or(QString()).trimmed(); !street.isEmpty())
        parts.append(street);
    if (includeLocality) {
        QStringList locality;
        for (const auto* part : {&address->postalCode, &address->city})
            if (const QString text = part->value_or(QString()).trimmed(); !text.isEmpty())
                locality.append(text);
        if (!locality.isEmpty())
            parts.append(locality.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(", "));
}

QString repairMojibake(const QString& text) {
    // Ã and Â are what the UTF-8 lead bytes C3 and C2 look like when read as Latin-1, and those
    // two bytes begin the characters U+0080 to U+00FF, among them å, ä and ö. Text without either
    // is left as it is.
    if (text.isEmpty() || !(text.contains(u'Ã') || text.contains(u'Â')))
        return text;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // A character above 0xFF cannot have come from a single Latin-1 byte, so the text was not
        // misread as a whole and is returned untouched.
        if (c.unicode() > 0xFF)
            return text;
        bytes.append(char(c.unicode()));
    }
    // Each character is turned back into its byte and the bytes are decoded again: "FÃ¶rskola"
    // holds C3 B6, which becomes "ö" and gives "Förskola".
    const QString repaired = QString::fromUtf8(bytes);
    return repaired.trimmed().isEmpty() ? text : repaired;
}

bool isLinkedWorkOrderDone(const std::optional<QString>& status) {
    static const QStringList done{QStringLiteral("done"), QStringLiteral("completed"),
                                  QStringLiteral("complete"), QStringLiteral("klar")};
    // A missing status counts as open, hence not done. The whole word must match after trimming
    // and lowercasing.
    return done.contains(status.value_or(QStringLiteral("open")).trimmed().toLower());
}

QString linkedWorkOrderStatusLabel(const std::optional<QString>& status) {
    if (isLinkedWorkOrderDone(status))
        return QStringLiteral("klar");
    const QString text = status.value_or(QStringLiteral("open")).trimmed().toLower();
    // These words may stand anywhere in the status, so "in_progress" matches "progress". The done
    // words have been ruled out above.
    for (const char16_t* word : {u"progress", u"pågår", u"pagar", u"ongoing"})
        if (text.contains(QStringView(word)))
            return QStringLiteral("håller på");
    return QStringLiteral("ej klar");
}

namespace {

QList<PropertyComplianceModel> complianceModelsOf(QList<PropertyWebsiteRecord> records) {
    // Code units, so that Å, Ä and Ö follow z.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.name.toLower() < b.name.toLower(); });
    QList<PropertyComplianceModel> models;
    models.reserve(records.size());
    for (PropertyWebsiteRecord& record : records) {
        // The entries must be read before the next line moves the record away.
        QList<ComplianceEntry> entries = extractComplianceEntries(record);
        models.append({std::move(record), std::move(entries)});
    }
    return models;
}

// The entries are read from the record, so the records decide.
bool sameModels(const QList<PropertyComplianceModel>& a, const QList<PropertyComplianceModel>& b) {
    // Given both ends, std::equal also returns false for lists of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return sameRecord(x.record, y.record); });
}

// The list the compliance provider gave last, while it is in use.
struct LastComplianceModels final {
    QList<PropertyComplianceModel> models;
};

// The provider's value is the pointer, so storing a new list in the holder does not change that
// value. Watching it from propertyComplianceProvider keeps the holder alive along with that
// provider.
const Provider<std::shared_ptr<LastComplianceModels>> lastComplianceModelsProvider =
    Provider<std::shared_ptr<LastComplianceModels>>(QStringLiteral("lastComplianceModelsProvider"), [](Ref&) {
        return std::make_shared<LastComplianceModels>();
    }).autoDispose();

} // namespace

const FutureProvider<QList<PropertyComplianceModel>> propertyComplianceProvider =
    FutureProvider<QList<PropertyComplianceModel>>(
        QStringLiteral("propertyComplianceProvider"),
        [](Ref& ref) -> Task<QList<PropertyComplianceModel>> {
            const std::shared_ptr<LastComplianceModels> last = ref.watch(lastComplianceModelsProvider);
            auto loading = ref.watch(propertyInventoryProvider.future());
            QList<PropertyWebsiteRecord> records = co_await std::move(loading);
            // Reading thousands of records takes longer than a frame: a worker does it. The reload
            // every few seconds mostly brings the same content; then the very list of before stays,
            // so that whoever shows it sees at a glance that nothing changed.
            auto reading = runInBackground(
                recurringPassPool(), [records = std::move(records), previous = last->models]() mutable {
                    QList<PropertyComplianceModel> models = complianceModelsOf(std::move(records));
                    // QList shares its data between copies, so returning the previous list hands
                    // out the same storage, and the newly built models are dropped.
                    return sameModels(models, previous) ? previous : models;
                });
            QList<PropertyComplianceModel> models = co_await std::move(reading);
            // Stored only after the worker has finished; if the load or the reading throws, the
            // holder keeps the list of before.
            last->models = models;
            co_return models;
        })
        .autoDispose();

} // namespace vemlok
