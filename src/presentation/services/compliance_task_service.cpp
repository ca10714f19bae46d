/*
 * Keeps the compliance entries, held as JSON in property records, and the work orders made for
 * them in step. A pass lists the orders once, then walks the permitted records: it completes each
 * entry's fields, works out whether it is due, and links, recreates, assigns or creates its order
 * before saving the changes as edits. The calls on a single order go the other way and write a
 * status or deletion into the entries that name it. Passes share one queue, and each write to an
 * order checks the caller's right first.
 */
#include "presentation/services/compliance_task_service.h"

#include "core/async/clock.h"
#include "core/async/next_turn.h"
#include "core/async/serial_queue.h"
#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "core/time/timestamp_range.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/work_order.h"
#include "domain/entities/work_order_id.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/default_assignee_rules.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

constexpr int defaultWarningDays = 90;
constexpr int largestWarningDays = 365;
constexpr int defaultCycleDays = 365;
// Stands for an entry that does not fall due again. A pass compares it with the stored value as
// text, so another spelling of the same date would be rewritten.
constexpr const char* permanentDueText = "9999-12-31T00:00:00.000Z";
const QString miljobyggnad = QStringLiteral("miljobyggnad");

// The keys that are dropped together when an entry lets go of its order. The assignee keys are
// left out, so a person chosen on the entry carries over to its next order.
constexpr std::array<const char*, 6> linkKeys{"taskWorkOrderId",          "taskWorkOrderStatus",
                                              "taskWorkOrderCreatedAt",   "taskWorkOrderCompletedAt",
                                              "taskWorkOrderCompletedBy", "taskWorkOrderCompletionCommitId"};

void logLine(const QString& text) {
    logDebug(QStringLiteral("[ComplianceTaskService] ") + text);
}

// Every pass of the run, the inventory's and the work-order list's, waits for the one before.
SerialQueue& passTurns() {
    // Shared by every instance of the service, so one rebuilt by the provider still waits for a
    // pass its predecessor started.
    static SerialQueue queue;
    return queue;
}

// An absent key, null and blank text all read as none, so callers need not tell them apart. Values
// of other kinds go through their text form.
std::optional<QString> readString(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return std::nullopt;
    QString text = jsonTextForm(*found).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

std::optional<QString> orOther(std::optional<QString> first, const std::optional<QString>& second) {
    return first ? first : second;
}

std::optional<qint64> readPositiveInt(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() || found->is_null() ? std::nullopt : parsePositiveIntValue(*found);
}

// A value that is not a string, such as a number, counts as no date.
std::optional<Timestamp> parseDate(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return Timestamp::parse(asString(*found));
}

QString lowerString(const Json& entry, const char* key) {
    return readString(entry, key).value_or(QString()).toLower();
}

bool isComplaintLike(const QString& lowerCategory, const Json& entry) {
    return isComplaintCategory(lowerCategory) ||
           isComplaintTitle(readString(entry, "title").value_or(QString()));
}

bool isComplaintLike(const Json& entry) {
    return isComplaintLike(lowerString(entry, "categoryId"), entry);
}

// A boolean, a number or a known word in the entry decides; "Yes" repeats and 0 does not. With
// anything else, such as "maybe" or a missing key, the entry repeats unless its category or title
// marks it as a complaint.
bool isEntryRepeatable(const Json& entry) {
    if (const auto found = entry.find("repeatable"); found != entry.end()) {
        if (found->is_boolean())
            return found->get<bool>();
        if (found->is_number())
            return found->get<double>() != 0;
        if (found->is_string()) {
            const QString text = asString(*found).trimmed().toLower();
            if (text == u"true" || text == u"1" || text == u"yes")
                return true;
            if (text == u"false" || text == u"0" || text == u"no")
                return false;
        }
    }
    return !isComplaintLike(entry);
}

// Gives 90 when no positive number is stored and cuts 400 to 365. The cut is made in 64 bits,
// before the value is narrowed to int.
int sanitizeWarningDays(const Json& entry) {
    return int(std::min<qint64>(readPositiveInt(entry, "warningDays").value_or(defaultWarningDays),
                                largestWarningDays));
}

// Tries the most explicit source first: the criterion id, then the unique key, then the title
// through the index. "miljobyggnad:abc" gives "abc", while a key holding "MBiD:" further in gives
// the text from there on with that mark kept. The result may be empty, which callers must test.
QString mbidCriterionIdFromEntryMap(const Json& entry, const MbidCriteriaIndex& criteria) {
    if (const auto criterion = readString(entry, "criterionId"))
        return *criterion;
    if (const auto unique = readString(entry, "uniqueKey")) {
        static const QLatin1String prefix("miljobyggnad:");
        if (unique->startsWith(prefix))
            if (const QString rest = unique->mid(prefix.size()).trimmed(); !rest.isEmpty())
                return rest;
        if (const qsizetype at = unique->indexOf(QLatin1String("MBiD:")); at >= 0)
            if (const QString rest = unique->mid(at).trimmed(); !rest.isEmpty())
                return rest;
    }
    return criteria.idByNormalizedName(normalizeMbidName(readString(entry, "title").value_or(QString())));
}

struct DueState {
    bool overdue = false;
    bool dueSoon = false;
};

// The calendar day of the value in its own zone.
QDate dayOf(Timestamp time) {
    if (!time.isUtc())
        return time.toDateTime().date();
    // Division rounds towards zero, so a time before 1970 that is not on midnight needs one day
    // less: -1 microsecond gives day -1, which is 1969-12-31. 2440588 is the Julian day of
    // 1970-01-01.
    constexpr qint64 microsecondsPerDay = 86400LL * 1000 * 1000;
    const qint64 us = time.microsecondsSinceEpoch();
    const qint64 days = us / microsecondsPerDay - (us % microsecondsPerDay < 0 ? 1 : 0);
    return QDate::fromJulianDay(2440588 + days);
}

// The day of a plain local date or date-time text ("2025-06-01", "2025-06-01T10:00:00.000"), read
// without converting it to an instant; none for any other form, which the full reader then takes.
std::optional<QDate> plainLocalDay(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    // Gives -1 for a character that is not a digit and also past the end of the text, so callers
    // need no length check of their own.
    const auto digits = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
    // The signs are tested as well because QDate accepts negative years, so a -1 from unreadable
    // digits could pass as a year.
    if (!day.isValid() || digits(0, 4) < 0 || digits(5, 2) < 0 || digits(8, 2) < 0)
        return std::nullopt;
    if (text.size() == 10)
        return day;
    // "THH:MM", then ":SS" and ".fraction" when present, and nothing more.
    if (text.size() < 16 || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || digits(11, 2) < 0 ||
        digits(11, 2) > 23 || digits(14, 2) < 0 || digits(14, 2) > 59)
        return std::nullopt;
    // Whatever follows the minutes must be seconds, so "2025-06-01T10:00Z" stops at the "Z" and
    // gives none. Text with a zone thus goes to the full reader, where its day may differ from the
    // one written.
    std::size_t at = 16;
    if (at < text.size()) {
        if (text[at] != ':' || digits(at + 1, 2) < 0 || digits(at + 1, 2) > 59)
            return std::nullopt;
        at += 3;
        if (at < text.size()) {
            if (text[at] != '.' || at + 1 == text.size())
                return std::nullopt;
            for (++at; at < text.size(); ++at)
                if (text[at] < '0' || text[at] > '9')
                    return std::nullopt;
        }
    }
    return day;
}

// Calendar days, so that a change to summer time makes nothing due a day early.
DueState dueStateOf(QDate dueDay, int warningDays, QDate today) {
    const qint64 daysToDue = today.daysTo(dueDay);
    // An overdue entry counts as due soon too, and the last day of the window is included. With 90
    // warning days, a due day of 2025-04-01 is due soon from 2025-01-01 on.
    return {daysToDue < 0, daysToDue < 0 || daysToDue <= warningDays};
}

// Accepts versions 1 to 5 with the standard variant digit. Other ids count as foreign, and
// ensureLocalWorkOrder then replaces them.
bool isUuid(const QString& text) {
    thread_local const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

std::optional<UniqueId> idOrNone(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty() ? std::optional<UniqueId>(UniqueId(text->trimmed()))
                                              : std::nullopt;
}

// An entry of the record being worked on, with what the work order made for it needs.
struct EntryFacts {
    QString entryId;
    QString title; // "Compliancekontroll" when the entry has none
    Timestamp nextDue;
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
};

// Builds the order for an entry without storing it. The fingerprint becomes the property id, by
// which recordsOfOrder finds the record again, and the description ends with a tag such as
// "[_compliance:e7]". complianceEntryIdOf reads that tag back, so the two must keep the same form.
WorkOrder automaticWorkOrder(const PropertyWebsiteRecord& record, const EntryFacts& entry, QString id,
                             QString status, Timestamp createdAt) {
    const QString title = entry.title;
    const QString due = entry.nextDue.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return WorkOrder{.id = UniqueId(std::move(id)),
                     .companyId = UniqueId(record.companyId),
                     .propertyId = UniqueId(record.fingerprint),
                     .unitId = std::nullopt,
                     .title = QStringLiteral("Kontroll: ") + title,
                     .description = QStringLiteral("Automatisk complianceuppgift för ") + record.name +
                                    QStringLiteral(": ") + title + QStringLiteral(" ska vara klar senast ") +
                                    due + QStringLiteral(" [_compliance:") + entry.entryId + QLatin1Char(']'),
                     .status = std::move(status),
                     .dueDate = entry.nextDue,
                     .createdAt = createdAt,
                     .assigneeId = idOrNone(entry.assigneeId),
                     .assigneeName = entry.assigneeName};
}

using EntryKey = std::pair<QString, QString>; // company id, entry id

} // namespace

std::optional<QString> complianceEntryIdOf(const std::optional<QString>& description) {
    if (!description)
        return std::nullopt;
    // The first "[_compliance:" followed by at least one character before a "]"; read by hand, as
    // every listed order goes through here at the start of a pass.
    static const QLatin1String opening("[_compliance:");
    const QString& text = *description;
    // In "[_compliance:][_compliance:a1]" the first tag is empty and skipped, and the second gives
    // "a1". A tag holding just blanks ends the search with none, and so does an opening without a
    // closing bracket, as no later one could have it either.
    for (qsizetype at = text.indexOf(opening); at >= 0; at = text.indexOf(opening, at + 1)) {
        const qsizetype start = at + opening.size();
        const qsizetype end = text.indexOf(QLatin1Char(']'), start);
        if (end < 0)
            return std::nullopt;
        if (end == start)
            continue;
        QString id = text.mid(start, end - start).trimmed();
        return id.isEmpty() ? std::nullopt : std::optional<QString>(std::move(id));
    }
    return std::nullopt;
}

// Case and surrounding blanks play no part, and a missing status counts as open. Passes use this
// wider test; writeStatusIntoEntries completes an entry on "done" alone.
bool isCompletedTaskStatus(const std::optional<QString>& status) {
    if (!status)
        return false;
    const QString text = status->trimmed().toLower();
    return text == u"done" || text == u"completed" || text == u"complete" || text == u"klar";
}

// Hashes the fields that identify an entry together with its position, so an entry without an id
// gets the same one in each pass while these stay as they are. Missing fields keep an empty place
// between the bars, so a value cannot pass for its neighbour's. The position tells apart entries
// whose fields are equal.
QString stableComplianceEntryId(const Json& entry, const QString& fingerprint, int index) {
    QStringList parts{QStringLiteral("v1"), fingerprint.trimmed().toLower()};
    for (const char* key :
         {"categoryId", "programId", "criterionId", "uniqueKey", "sourceUrl", "regulation", "title"}) {
        const auto found = entry.find(key);
        parts.append(found == entry.end() || found->is_null() ? QString()
                                                              : jsonTextForm(*found).trimmed().toLower());
    }
    parts.append(QString::number(index));
    return fingerprint + QStringLiteral("_ce_") + fnv1aHex(parts.join(QLatin1Char('|')));
}

namespace {

// What one pass knows of the work orders, from its one listing.
struct PassState {
    std::shared_ptr<WorkOrderRepository> workOrders;
    std::shared_ptr<PropertyInventoryStore> store;
    std::shared_ptr<const MbidCriteriaIndex> criteria;
    // Grows as the pass makes orders, while `orders` and `byId` stay as listed. An id can
    // therefore be known here and have no position there.
    QSet<QString> knownIds;
    QList<WorkOrder> orders;
    // Position in `orders`; a later order with the same id wins.
    QHash<QString, qsizetype> byId;
    // Open tagged orders, within the company of the order.
    QHash<EntryKey, QString> openByEntry;
    // Filled before the first record is worked on and left alone after that; ensureForRecord keeps
    // a pointer into it across its waits.
    QHash<QString, DefaultAssigneeRules> rulesByCompany;
    bool assigneeSet = false;
};

// Returns the id of the order as stored, which need not be the one sent. An error is not caught
// here: it ends the pass, unlike one in ensureLocalWorkOrder.
Task<QString> createWorkOrder(PassState& pass, const PropertyWebsiteRecord& record, const EntryFacts& entry) {
    const Timestamp now = Timestamp::now();
    WorkOrder order =
        automaticWorkOrder(record, entry, newWorkOrderId().value(), QStringLiteral("open"), now);
    auto creating = pass.workOrders->create(std::move(order));
    const WorkOrder stored = co_await std::move(creating);
    co_return stored.id.value();
}

// The linked order, made again when the listing lacks it; the old id when that fails.
Task<QString> ensureLocalWorkOrder(PassState& pass, const QString& linkedId,
                                   const PropertyWebsiteRecord& record, const Json& entry, EntryFacts facts) {
    if (pass.knownIds.contains(linkedId))
        co_return linkedId;
    const Timestamp createdAt = parseDate(entry, "taskWorkOrderCreatedAt").value_or(Timestamp::now());
    // An id of another form is replaced by the fingerprint and the creation time in microseconds:
    // "p1" with one second past 1970 gives "p1_1000000". With a creation time stored in the entry,
    // each attempt arrives at the same id.
    const QString id = isUuid(linkedId) ? linkedId
                                        : record.fingerprint + QLatin1Char('_') +
                                              QString::number(createdAt.microsecondsSinceEpoch());
    // A person set on the entry goes before the one from the company's default rules.
    facts.assigneeId = orOther(readString(entry, "taskWorkOrderAssigneeId"), facts.assigneeId);
    facts.assigneeName = orOther(readString(entry, "taskWorkOrderAssigneeName"), facts.assigneeName);
    WorkOrder order = automaticWorkOrder(
        record, facts, id, readString(entry, "taskWorkOrderStatus").value_or(QStringLiteral("open")),
        createdAt);
    try {
        auto creating = pass.workOrders->create(std::move(order));
        const WorkOrder stored = co_await std::move(creating);
        // Another entry linked to the same id then finds it known and makes no second request.
        pass.knownIds.insert(stored.id.value());
        logLine(QStringLiteral("Recreated missing work order %1 for %2 (%3)")
                    .arg(stored.id.value(), record.name, facts.title));
        co_return stored.id.value();
    } catch (...) {
        // The caller sees the id unchanged and leaves the link alone, so a later pass can try
        // again if its listing still lacks the order.
        co_return linkedId;
    }
}

// What the pass changed in one key of an entry: the value it read and the one it wants; none for an
// absent key.
struct KeyEdit {
    std::string key;
    // None means the key was absent, which is not the same as a key holding null.
    std::optional<Json> read;
    std::optional<Json> wanted;
};
using EntryEdits = std::vector<KeyEdit>;

std::optional<Json> valueOf(const Json& entry, const std::string& key) {
    const auto found = entry.find(key);
    return found == entry.end() ? std::nullopt : std::optional<Json>(*found);
}

// The keys whose values differ between the entry as read and as the pass left it.
EntryEdits editsBetween(const Json& read, const Json& edited) {
    EntryEdits edits;
    // The first walk finds added and changed keys, the second the removed ones. From {a:1, b:2} to
    // {a:1, c:3} it gives c from none to 3 and b from 2 to none.
    for (const auto& [key, value] : edited.items())
        if (const std::optional<Json> before = valueOf(read, key); before != value)
            edits.push_back({key, before, value});
    for (const auto& [key, value] : read.items())
        if (!edited.contains(key))
            edits.push_back({key, value, std::nullopt});
    return edits;
}

// The entry's id, or the one the pass gives an entry without.
QString passEntryId(const Json& entry, const QString& fingerprint, int index) {
    if (std::optional<QString> id = readString(entry, "id"))
        return *std::move(id);
    return stableComplianceEntryId(entry, fingerprint, index);
}

// The record with the pass's edits made to the entries it holds now, matched by id; none when that
// changes nothing. Entries that left the record meanwhile take no edit, entries that came keep
// theirs, and a key whose value changed since the pass read it keeps the newer value: a save made
// while the pass waited, or before a pass over an older list, is never undone or written again.
std::optional<PropertyWebsiteRecord> withEntryEdits(const PropertyWebsiteRecord& record,
                                                    const QHash<QString, EntryEdits>& edits) {
    if (!record.rawPayload || !record.rawPayload->is_object())
        return std::nullopt;
    // Works on a copy, as the record passed in must keep its payload as it was.
    Json payload = *record.rawPayload;
    const auto listed = payload.find("complianceEntries");
    if (listed == payload.end() || !listed->is_array())
        return std::nullopt;
    bool changed = false;
    int index = -1;
    for (Json& entry : *listed) {
        // Counted for each element, objects or not, just as in ensureForRecord. The position is
        // part of the id given to an entry without one, so counting differently would match edits
        // to the wrong entry or to none.
        ++index;
        if (!entry.is_object())
            continue;
        const auto found = edits.constFind(passEntryId(entry, record.fingerprint, index));
        if (found == edits.cend())
            continue;
        Json edited = entry;
        for (const KeyEdit& edit : *found) {
            // Tested key by key, so one value changed meanwhile costs its own edit and the others
            // are still made. A key the pass wanted to add is left alone when someone else has
            // added it.
            if (valueOf(edited, edit.key) != edit.read)
                continue;
            if (edit.wanted)
                edited[edit.key] = *edit.wanted;
            else
                edited.erase(edit.key);
        }
        if (edited != entry) {
            entry = std::move(edited);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return record.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
}

// Brings one record's entries and their orders in line and returns the record as saved, or none
// when nothing was saved. For each entry the fields are completed first, then the due state is
// worked out, then the order is dealt with, as each stage reads what the one before wrote. Orders
// are made before the record is saved, and the tag in their description lets a later pass find
// them should that save fail. The record must outlive the task, since its entries are read in
// place across the waits.
Task<std::optional<PropertyWebsiteRecord>> ensureForRecord(PassState& pass,
                                                           const PropertyWebsiteRecord& record) {
    if (!record.rawPayload || !record.rawPayload->is_object())
        co_return std::nullopt;
    const auto listed = record.rawPayload->find("complianceEntries");
    if (listed == record.rawPayload->end() || !listed->is_array() || listed->empty())
        co_return std::nullopt;

    // One moment serves the whole record, so its entries are judged against the same day and new
    // links carry the same time.
    const Timestamp now = Timestamp::now();
    // Written only when an order is linked, which most passes over a record never do.
    std::optional<QString> nowTextOnce;
    const auto nowText = [&]() -> const QString& {
        if (!nowTextOnce)
            nowTextOnce = now.toIso8601();
        return *nowTextOnce;
    };
    const auto rulesFound = pass.rulesByCompany.constFind(record.companyId);
    const DefaultAssigneeRules* rules = rulesFound == pass.rulesByCompany.cend() ? nullptr : &*rulesFound;
    const QDate today = now.toDateTime().date();
    // Entries are copied only when the pass changes them; what it changes is kept as edits.
    QHash<QString, EntryEdits> edits;
    int index = -1;
    for (const Json& element : *listed) {
        ++index;
        if (!element.is_object())
            continue;
        std::optional<Json> copy;
        // Points at the stored entry until the first write and at the copy from then on. Reads
        // must go through it to see earlier changes, and an iterator taken before the first write
        // still belongs to the stored entry.
        const Json* view = &element;
        const QString entryId = passEntryId(element, record.fingerprint, index);
        const auto writable = [&]() -> Json& {
            if (!copy) {
                copy = element;
                view = &*copy;
            }
            return *copy;
        };
        const auto set = [&](const char* key, Json value) { writable()[key] = std::move(value); };
        const auto erase = [&](const char* key) {
            // An absent key is left alone so that erasing it does not force a copy.
            if (view->contains(key))
                writable().erase(key);
        };

        if (!readString(*view, "id"))
            set("id", entryId.toStdString());
        // Read once: nothing below changes the category, and the programme only as noted.
        const QString category = lowerString(*view, "categoryId");
        QString program = lowerString(*view, "programId");

        // The day decides the due test; the instant is read only when an order or a marker needs it.
        std::optional<Timestamp> nextDue;
        std::optional<QDate> dueDay = plainLocalDay(*view, "nextDue");
        if (!dueDay)
            if ((nextDue = parseDate(*view, "nextDue")))
                dueDay = dayOf(*nextDue);
        // Reads the instant on first use and keeps it. It is called where a due day is known; the
        // empty Timestamp covers a day whose text the full reader does not accept.
        const auto dueInstant = [&] {
            if (!nextDue)
                nextDue = parseDate(*view, "nextDue");
            return nextDue.value_or(Timestamp());
        };
        // A cycle that ends beyond the years a date can hold gives no next due date.
        if (!dueDay && !isComplaintLike(category, *view))
            if (const auto last = parseDate(*view, "lastPerformed"))
                if ((nextDue =
                         plusDays(*last, readPositiveInt(*view, "cycleDays").value_or(defaultCycleDays)))) {
                    set("nextDue", nextDue->toIso8601().toStdString());
                    // The due test reads the day alone, so it must follow each change of the
                    // instant.
                    dueDay = dayOf(*nextDue);
                }

        // The stored value is brought in line with the one used: a missing one becomes 90, and 400
        // becomes 365.
        const int warningDays = sanitizeWarningDays(*view);
        if (const auto stored = view->find("warningDays");
            stored == view->end() || !stored->is_number() || stored->get<double>() != warningDays)
            set("warningDays", warningDays);

        // Either the category or the programme is enough to place the entry here, and the other
        // keys are then filled in from what is known. A criterion id or unique key already present
        // is kept.
        if (category == miljobyggnad || program == miljobyggnad) {
            if (program != miljobyggnad) {
                set("programId", miljobyggnad.toStdString());
                program = miljobyggnad;
            }
            const QString criterionId = mbidCriterionIdFromEntryMap(*view, *pass.criteria);
            if (!readString(*view, "criterionId") && !criterionId.isEmpty())
                set("criterionId", criterionId.toStdString());
            if (!criterionId.isEmpty() && !readString(*view, "uniqueKey"))
                set("uniqueKey", (QStringLiteral("miljobyggnad:") + criterionId).toStdString());
        }
        if (program == miljobyggnad)
            if (const QString criterionId = mbidCriterionIdFromEntryMap(*view, *pass.criteria);
                !criterionId.isEmpty())
                if (const MbidCriterionFacts* criterion = pass.criteria->byId(criterionId)) {
                    // For a criterion found in the index, the index decides: notes, and with an
                    // interval also cycle and repeatability, are put back to its values on each
                    // pass. Other values entered for these keys do not last.
                    const QString note = mbidSuggestedNote(*criterion);
                    if (readString(*view, "notes").value_or(QString()) != note)
                        set("notes", note.toStdString());
                    if (const auto& interval = criterion->interval) {
                        if (readPositiveInt(*view, "cycleDays") != interval->cycleDays)
                            set("cycleDays", interval->cycleDays);
                        if (const auto stored = view->find("repeatable");
                            stored == view->end() || !stored->is_boolean() ||
                            stored->get<bool>() != interval->repeatable)
                            set("repeatable", interval->repeatable);
                        // A check that is done once and has been completed gets the permanent
                        // date. The local day and instant are moved along with it, so the due test
                        // below sees year 9999 and asks for no new order.
                        if (!interval->repeatable && (readString(*view, "taskWorkOrderCompletionCommitId") ||
                                                      parseDate(*view, "taskWorkOrderCompletedAt"))) {
                            if (view->value("nextDue", Json()) != Json(permanentDueText))
                                set("nextDue", permanentDueText);
                            nextDue = Timestamp::parse(QString::fromLatin1(permanentDueText));
                            dueDay = dayOf(*nextDue);
                        }
                    }
                }

        // Without a due day neither flag is set, so such an entry gets no new order and keeps a
        // completed one.
        const DueState due = dueDay ? dueStateOf(*dueDay, warningDays, today) : DueState{};

        const auto marker = readString(*view, "taskWorkOrderDeletedForNextDue");
        // The marker says that the order for this very due date was deleted, and it holds back a
        // new one until the warning window opens. Deleted for 2025-12-01 with 90 warning days, the
        // entry stays without an order until 2025-09-02. From then on, or once the due date
        // changes, the marker is removed.
        const bool markerMatches = marker && dueDay && *marker == dueInstant().toIso8601();
        const bool blocked = markerMatches && !due.dueSoon;
        if (marker && (!markerMatches || due.dueSoon)) {
            erase("taskWorkOrderDeletedForNextDue");
            erase("taskWorkOrderDeletedAt");
        }

        // A completed order belongs to the cycle before. Dropping the link here, before it is read
        // below, is what lets a new order be made for the coming due date.
        if (due.dueSoon && isCompletedTaskStatus(readString(*view, "taskWorkOrderStatus")))
            for (const char* key : linkKeys)
                erase(key);

        // No default is looked up for an entry that names its own assignee or for a company
        // without rules.
        const std::optional<DefaultAssignee> defaultAssignee =
            !rules || rules->isEmpty() || readString(*view, "taskWorkOrderAssigneeId")
                ? std::nullopt
                : rules->resolve(category, record.fingerprint);

        const EntryKey entryKey{record.companyId, entryId};
        // An open order tagged with this entry is taken over, even when the entry has no link or
        // names another order. This also catches an order that was made in a pass whose record was
        // not saved, which would otherwise be made twice.
        if (!blocked)
            if (const auto open = pass.openByEntry.constFind(entryKey);
                open != pass.openByEntry.cend() && *open != readString(*view, "taskWorkOrderId")) {
                // The entry keeps its own status and link time; a new link starts "open", now.
                set("taskWorkOrderId", open->toStdString());
                set("taskWorkOrderStatus",
                    readString(*view, "taskWorkOrderStatus").value_or(QStringLiteral("open")).toStdString());
                set("taskWorkOrderCreatedAt",
                    readString(*view, "taskWorkOrderCreatedAt").value_or(nowText()).toStdString());
            }

        // Called after the edits above, so the title and due date it gives are the current ones.
        const auto factsOf = [&] {
            return EntryFacts{
                .entryId = entryId,
                .title = readString(*view, "title").value_or(QStringLiteral("Compliancekontroll")),
                .nextDue = dueInstant(),
                .assigneeId = defaultAssignee ? std::optional(defaultAssignee->id) : std::nullopt,
                .assigneeName = defaultAssignee ? defaultAssignee->name : std::nullopt};
        };
        // Read after a possible take-over and kept as a copy; the steps below still go by it when
        // the stored link has been changed or erased.
        const auto linked = readString(*view, "taskWorkOrderId");
        if (linked && blocked) {
            // Unlinks an entry whose order was deleted for this due date. The creation step below
            // is skipped, as it asks for an entry that is not blocked.
            erase("taskWorkOrderId");
            erase("taskWorkOrderStatus");
            erase("taskWorkOrderCreatedAt");
        } else if (linked && dueDay && !pass.knownIds.contains(*linked)) {
            auto ensuring = ensureLocalWorkOrder(pass, *linked, record, *view, factsOf());
            const QString id = co_await std::move(ensuring);
            if (id != *linked) {
                set("taskWorkOrderId", id.toStdString());
                if (!readString(*view, "taskWorkOrderCreatedAt"))
                    set("taskWorkOrderCreatedAt", nowText().toStdString());
                // A later entry with the same id in this company then takes over this order.
                pass.openByEntry.insert(entryKey, id);
            }
        }
        if (linked && !blocked && defaultAssignee)
            if (const auto current = readString(*view, "taskWorkOrderId"))
                if (const auto position = pass.byId.constFind(*current);
                    position != pass.byId.cend() && !isCompletedTaskStatus(pass.orders[*position].status) &&
                    (!pass.orders[*position].assigneeId ||
                     pass.orders[*position].assigneeId->value().trimmed().isEmpty())) {
                    // Stays valid across the wait because the list of orders keeps its size during
                    // the pass. Orders made in this pass are not in the list, but they were given
                    // the default when created.
                    WorkOrder* order = &pass.orders[*position];
                    // Set before the request, so the pass reports a change whether or not the
                    // backend accepts it.
                    pass.assigneeSet = true;
                    try {
                        auto assigning = pass.workOrders->updateAssignee(
                            order->id, UniqueId(defaultAssignee->id), defaultAssignee->name);
                        co_await std::move(assigning);
                        // Keeps another entry linked to the same order from assigning it again.
                        order->assigneeId = UniqueId(defaultAssignee->id);
                    } catch (...) {
                        // The next pass tries again.
                    }
                }

        if (dueDay && !linked && !blocked && due.dueSoon) {
            const EntryFacts facts = factsOf();
            EntryFacts made = facts;
            // As with a recreated order, the person named on the entry goes before the default.
            made.assigneeId = orOther(readString(*view, "taskWorkOrderAssigneeId"), facts.assigneeId);
            made.assigneeName = orOther(readString(*view, "taskWorkOrderAssigneeName"), facts.assigneeName);
            auto creating = createWorkOrder(pass, record, made);
            const QString id = co_await std::move(creating);
            set("taskWorkOrderId", id.toStdString());
            set("taskWorkOrderStatus", "open");
            set("taskWorkOrderCreatedAt", nowText().toStdString());
            // Both are updated at once, so that a later entry with the same id in this pass links
            // to this order instead of making a second one.
            pass.knownIds.insert(id);
            pass.openByEntry.insert(entryKey, id);
            logLine(QStringLiteral("Created work order %1 for %2 (%3)")
                        .arg(id, record.name, readString(*view, "title").value_or(QString())));
        }
        if (copy)
            if (EntryEdits entryEdits = editsBetween(element, *copy); !entryEdits.empty())
                edits.insert(entryId, std::move(entryEdits));
    }
    if (edits.isEmpty())
        co_return std::nullopt;
    // Made to the record as stored now: the orders were made while other saves could land. Each edit
    // is applied only where the copy still holds what the pass read, so the cached copy will do.
    auto saving = pass.store->updateRecord(
        record.companyId, record.fingerprint,
        [&record, &edits](const std::optional<PropertyWebsiteRecord>& latest) {
            // Runs while this coroutine waits for the save, so the references to its locals hold.
            // A record missing from the cache is replaced by the one the pass started from.
            return withEntryEdits(latest.value_or(record), edits);
        },
        PropertyInventoryStore::LatestFrom::cache);
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    if (!saved)
        co_return std::nullopt;
    // The stored record can hold saves made by others meanwhile, so it, and not the one passed in,
    // goes back into the caller's list.
    co_return saved->record;
}

} // namespace

ComplianceTaskService::ComplianceTaskService() = default;

// Without criteria the current index is used. A pass dereferences the index unchecked, so it must
// not be null. Without access no record is permitted and each write is refused.
ComplianceTaskService::ComplianceTaskService(std::shared_ptr<PropertyInventoryStore> store,
                                             std::shared_ptr<WorkOrderRepository> workOrders,
                                             RbacContextPtr access,
                                             std::shared_ptr<const MbidCriteriaIndex> criteria)
    : m_store(std::move(store))
    , m_workOrders(std::move(workOrders))
    , m_access(std::move(access))
    , m_criteria(criteria ? std::move(criteria) : MbidCriteriaIndex::current()) {}

ComplianceTaskService::~ComplianceTaskService() = default;

Task<bool> ComplianceTaskService::ensureUpcomingTasks(QList<PropertyWebsiteRecord>& records) {
    // The list is changed in place and captured by reference, so both it and the service must live
    // until the task is done, including the time spent waiting for earlier passes.
    auto turn = passTurns().run([this, &records] { return runPass(records); });
    co_return co_await std::move(turn);
}

Task<bool> ComplianceTaskService::runPass(QList<PropertyWebsiteRecord>& records) {
    // Both walks over the records give the event loop a turn now and then; records that need no
    // request are handled without a wait.
    TurnSlices slices(8ms);
    // Positions, not copies, are kept across the waits, so the caller must not add or remove
    // records while the pass runs.
    QList<qsizetype> permitted;
    for (qsizetype i = 0; i < records.size(); ++i) {
        co_await slices.next();
        if (m_access && can(*m_access, QStringLiteral("workorder.create"),
                            {.companyId = records[i].companyId, .propertyId = records[i].fingerprint}))
            permitted.append(i);
    }
    // Returns before asking for the work orders, so a user without the right causes no request.
    if (permitted.isEmpty())
        co_return false;

    PassState pass{.workOrders = m_workOrders, .store = m_store, .criteria = m_criteria};
    auto listing = m_workOrders->listAll();
    pass.orders = co_await std::move(listing);
    pass.knownIds.reserve(pass.orders.size());
    pass.byId.reserve(pass.orders.size());
    for (qsizetype i = 0; i < pass.orders.size(); ++i) {
        const WorkOrder& order = pass.orders[i];
        pass.knownIds.insert(order.id.value());
        pass.byId.insert(order.id.value(), i);
        // Completed orders are left out, so an entry does not take over a finished one and a new
        // cycle can get its own.
        if (const auto entryId = complianceEntryIdOf(order.description);
            entryId && !isCompletedTaskStatus(order.status))
            pass.openByEntry.insert({order.companyId.value(), *entryId}, order.id.value());
    }
    // Looks through all the records, permitted or not, since the company's rules may lie in one
    // the user cannot make orders for. The first such record of a company counts.
    for (const PropertyWebsiteRecord& record : records)
        if (!pass.rulesByCompany.contains(record.companyId) && isCompanyRegelcenterRecord(record))
            pass.rulesByCompany.insert(record.companyId,
                                       DefaultAssigneeRules::fromPayload(record.rawPayload));

    bool changed = false;
    for (const qsizetype i : permitted) {
        co_await slices.next();
        // One record at a time, as each step reads and extends the shared state of the pass.
        auto step = ensureForRecord(pass, records[i]);
        if (std::optional<PropertyWebsiteRecord> saved = co_await std::move(step)) {
            records[i] = std::move(*saved);
            changed = true;
        }
    }
    // An assignment changes an order but no record, so it is reported separately.
    co_return changed || pass.assigneeSet;
}

namespace {

// The records of the order's company that hold its entries: those of its property, then those
// holding an entry with the tagged id.
QList<qsizetype> recordsOfOrder(const QList<PropertyWebsiteRecord>& records, const WorkOrder& order,
                                const std::optional<QString>& tagged) {
    // A property's records are taken even when they hold no linked entry; withLinkedEntriesChanged
    // then gives none for them. The second walk finds entries kept in a record with another
    // fingerprint.
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records[i].fingerprint == order.propertyId.value())
            positions.append(i);
    if (!tagged)
        return positions;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (positions.contains(i) || !records[i].rawPayload || !records[i].rawPayload->is_object())
            continue;
        const auto list = records[i].rawPayload->find("complianceEntries");
        if (list != records[i].rawPayload->end() && list->is_array() &&
            std::ranges::any_of(*list, [&](const Json& entry) {
                return entry.is_object() && readString(entry, "id") == tagged;
            }))
            positions.append(i);
    }
    return positions;
}

// The record with `change` made to the entries linked to the order; none when it holds none.
template <typename Change>
std::optional<PropertyWebsiteRecord>
withLinkedEntriesChanged(const PropertyWebsiteRecord& record, const WorkOrder& order,
                         const std::optional<QString>& tagged, const Change& change) {
    if (!record.rawPayload || !record.rawPayload->is_object())
        return std::nullopt;
    const auto list = record.rawPayload->find("complianceEntries");
    if (list == record.rawPayload->end() || !list->is_array())
        return std::nullopt;
    Json entries = Json::array();
    bool changed = false;
    // Each element is carried over in its place, linked or not, because the position is part of
    // the id given to an entry without one.
    for (const Json& element : *list) {
        Json entry = element;
        const auto linkedId = entry.is_object() ? entry.find("taskWorkOrderId") : entry.end();
        // The link or the tag is enough: an order tagged "e7" changes the entry with id "e7" even
        // when that entry names no order. Testing for an object first keeps the iterator from
        // being read on other elements.
        const bool linked = entry.is_object() && ((linkedId != entry.end() && !linkedId->is_null() &&
                                                   jsonTextForm(*linkedId) == order.id.value()) ||
                                                  (tagged && readString(entry, "id") == tagged));
        if (linked) {
            change(entry);
            changed = true;
        }
        entries.push_back(std::move(entry));
    }
    if (!changed)
        return std::nullopt;
    Json payload = *record.rawPayload;
    payload["complianceEntries"] = std::move(entries);
    return record.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
}

// Each record is changed as stored at its save, so that saves made meanwhile stay. False when the
// backend refused a save: that record and the ones after it are not on the backend.
template <typename Change>
Task<bool> changeLinkedEntries(std::shared_ptr<PropertyInventoryStore> store, WorkOrder order,
                               Change change) {
    // The store, order and change are held by value in this coroutine, but the change may refer to
    // its caller's variables, so the caller must await the task.
    auto loading = store->load(order.companyId.value());
    const QList<PropertyWebsiteRecord> records = co_await std::move(loading);
    const std::optional<QString> tagged = complianceEntryIdOf(order.description);
    for (const qsizetype i : recordsOfOrder(records, order, tagged)) {
        const PropertyWebsiteRecord& record = records[i];
        auto saving = store->updateRecord(
            record.companyId, record.fingerprint, [&](const std::optional<PropertyWebsiteRecord>& latest) {
                return withLinkedEntriesChanged(latest.value_or(record), order, tagged, change);
            });
        // None means the record held nothing to change, and the loop goes on. A refused save stops
        // it, and the records saved before stay as they are.
        if (const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
            saved && saved->backendFailed)
            co_return false;
    }
    co_return true;
}

// Refuses a write that the permission table does not grant, whichever screen asks for it.
void requireWorkorderRight(const RbacContextPtr& access, const WorkOrder& order, bool WorkorderRights::*right,
                           const QString& refusal) {
    // The member pointer picks the right to test. Missing access refuses as well, and since each
    // public change calls this first, a refusal leaves everything as it was.
    if (!access || !(workorderRights(*access, order).*right))
        throw Error(refusal);
}

} // namespace

Task<void> ComplianceTaskService::updateStatus(WorkOrder order, QString status,
                                               std::optional<Timestamp> performedAt) {
    requireWorkorderRight(m_access, order, &WorkorderRights::mayChange, refusedWorkorderChangeText());
    // The order is saved first. When its entries then fail to save, the new status stands, and the
    // error thrown by writeStatusIntoEntries says exactly that.
    auto updating = m_workOrders->updateStatus(order.id, status);
    co_await std::move(updating);
    auto writing = writeStatusIntoEntries(std::move(order), std::move(status), performedAt);
    co_await std::move(writing);
}

Task<void> ComplianceTaskService::writeStatusIntoEntries(WorkOrder order, QString status,
                                                         std::optional<Timestamp> performedAt) {
    // Tests the right itself and does not rely on the caller having done so.
    requireWorkorderRight(m_access, order, &WorkorderRights::mayChange, refusedWorkorderChangeText());
    auto writing = changeLinkedEntries(m_store, order, [&](Json& entry) {
        // Only "done" completes; "klar" and the like are kept as text.
        if (status.toLower() != u"done") {
            entry["taskWorkOrderStatus"] = status.toStdString();
            return;
        }
        // Completion is stamped with the present moment, while the next cycle counts from when the
        // work was done. Work done on 2025-03-01 with a 30-day cycle is due again on 2025-03-31,
        // even if it is registered some days later.
        const Timestamp now = Timestamp::now();
        const Timestamp performed = performedAt.value_or(now);
        entry["taskWorkOrderStatus"] = "done";
        entry["taskWorkOrderCompletedAt"] = now.toIso8601().toStdString();
        entry["lastPerformed"] = performed.toIso8601().toStdString();
        // There are three outcomes: a repeating entry gets its next date, or none if that lies
        // beyond the range; a complaint that does not repeat loses its due date; any other gets
        // the permanent date. An explicit repeat setting wins over the complaint test.
        if (isEntryRepeatable(entry)) {
            if (const auto next =
                    plusDays(performed, readPositiveInt(entry, "cycleDays").value_or(defaultCycleDays)))
                entry["nextDue"] = next->toIso8601().toStdString();
            else
                entry.erase("nextDue");
        } else if (isComplaintLike(entry))
            entry.erase("nextDue");
        else
            entry["nextDue"] = permanentDueText;
    });
    if (!co_await std::move(writing))
        throw LinkedEntriesNotSaved(QStringLiteral("Arbetsuppgiftens status är sparad, men den kopplade "
                                                   "complianceposten kunde inte sparas på servern."));
}

Task<void> ComplianceTaskService::deleteWorkOrder(WorkOrder order) {
    requireWorkorderRight(m_access, order, &WorkorderRights::mayDelete, refusedWorkorderDeletionText());
    const std::string deletedAt = Timestamp::now().toUtc().toIso8601().toStdString();
    auto writing = changeLinkedEntries(m_store, order, [&](Json& entry) {
        const auto nextDue = parseDate(entry, "nextDue");
        for (const char* key : linkKeys)
            entry.erase(key);
        // Written in the same text form that ensureForRecord compares with the entry's due date.
        // Without a due date there is nothing to hold back, so an older marker is removed.
        if (nextDue)
            entry["taskWorkOrderDeletedForNextDue"] = nextDue->toIso8601().toStdString();
        else
            entry.erase("taskWorkOrderDeletedForNextDue");
        entry["taskWorkOrderDeletedAt"] = deletedAt;
    });
    // An order removed while its entries still name it on the backend would be made again.
    if (!co_await std::move(writing))
        throw Error(QStringLiteral("Den kopplade complianceposten kunde inte sparas på servern; "
                                   "arbetsuppgiften är inte borttagen."));
    // Comes last, once no entry on the backend names the order any more.
    auto removing = m_workOrders->remove(order.id);
    co_await std::move(removing);
}

// Moves the date of the order alone; the due date of the linked entry stays, and passes go by that
// one.
Task<void> ComplianceTaskService::updateDueDate(WorkOrder order, Timestamp due) {
    requireWorkorderRight(m_access, order, &WorkorderRights::mayChange, refusedWorkorderChangeText());
    auto updating = m_workOrders->updateDueDate(order.id, due);
    co_await std::move(updating);
}

Task<void> ComplianceTaskService::updateAssignee(WorkOrder order, std::optional<QString> assigneeId,
                                                 std::optional<QString> assigneeName) {
    requireWorkorderRight(m_access, order, &WorkorderRights::mayChange, refusedWorkorderChangeText());
    std::optional<UniqueId> assignee;
    // A missing or blank id clears the assignee, while the name is passed on as given.
    if (assigneeId && !assigneeId->trimmed().isEmpty())
        assignee = UniqueId(assigneeId->trimmed());
    auto updating = m_workOrders->updateAssignee(order.id, assignee, assigneeName);
    co_await std::move(updating);
}

WorkorderRights ComplianceTaskService::rightsOn(const WorkOrder& order) const {
    return m_access ? workorderRights(*m_access, order) : WorkorderRights();
}

const Provider<std::shared_ptr<ComplianceTaskService>>
    complianceTaskServiceProvider(QStringLiteral("complianceTaskServiceProvider"), [](Ref& ref) {
        // The three are watched, so a change of store, repository or role makes a new service.
        // Passes of the old and the new one still take turns, as their queue is shared.
        return std::make_shared<ComplianceTaskService>(ref.watch(propertyInventoryStoreProvider),
                                                       ref.watch(workOrderRepositoryProvider),
                                                       ref.watch(rbacProvider));
    });

} // namespace vemlok
