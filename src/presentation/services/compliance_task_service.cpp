#include "presentation/services/compliance_task_service.h"

#include "core/async/serial_queue.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/default_assignee_rules.h"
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

constexpr std::chrono::microseconds day = 24h;
constexpr int defaultWarningDays = 90;
constexpr int largestWarningDays = 365;
constexpr int defaultCycleDays = 365;
constexpr const char* permanentDueText = "9999-12-31T00:00:00.000Z";
const QString miljobyggnad = QStringLiteral("miljobyggnad");

constexpr std::array<const char*, 6> linkKeys{"taskWorkOrderId",          "taskWorkOrderStatus",
                                              "taskWorkOrderCreatedAt",   "taskWorkOrderCompletedAt",
                                              "taskWorkOrderCompletedBy", "taskWorkOrderCompletionCommitId"};

void logLine(const QString& text) {
    logDebug(QStringLiteral("[ComplianceTaskService] ") + text);
}

// Every pass of the run, the inventory's and the work-order list's, waits for the one before.
SerialQueue& passTurns() {
    static SerialQueue queue;
    return queue;
}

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

std::optional<Timestamp> parseDate(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return Timestamp::parse(asString(*found));
}

QString lowerString(const Json& entry, const char* key) {
    return readString(entry, key).value_or(QString()).toLower();
}

bool isComplaintLike(const Json& entry) {
    return isComplaintCategory(lowerString(entry, "categoryId")) ||
           isComplaintTitle(readString(entry, "title").value_or(QString()));
}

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

int sanitizeWarningDays(const Json& entry) {
    return int(std::min<qint64>(readPositiveInt(entry, "warningDays").value_or(defaultWarningDays),
                                largestWarningDays));
}

Timestamp plusDays(Timestamp from, qint64 days) {
    return from + days * day;
}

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

// Calendar days, so that a change to summer time makes nothing due a day early.
DueState dueStateOf(Timestamp due, int warningDays, Timestamp now) {
    const qint64 daysToDue = now.toDateTime().date().daysTo(due.toDateTime().date());
    return {daysToDue < 0, daysToDue < 0 || daysToDue <= warningDays};
}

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
    thread_local const QRegularExpression tag(QStringLiteral(R"(\[_compliance:([^\]]+)\])"));
    const auto match = tag.match(description->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString id = match.captured(1).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(std::move(id));
}

bool isCompletedTaskStatus(const std::optional<QString>& status) {
    if (!status)
        return false;
    const QString text = status->trimmed().toLower();
    return text == u"done" || text == u"completed" || text == u"complete" || text == u"klar";
}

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
    QSet<QString> knownIds;
    QHash<QString, WorkOrder> byId;
    // Open tagged orders, within the company of the order.
    QHash<EntryKey, QString> openByEntry;
    QHash<QString, DefaultAssigneeRules> rulesByCompany;
    bool assigneeSet = false;
};

Task<QString> createWorkOrder(PassState& pass, const PropertyWebsiteRecord& record, const EntryFacts& entry) {
    const Timestamp now = Timestamp::now();
    WorkOrder order = automaticWorkOrder(
        record, entry, record.fingerprint + QLatin1Char('_') + QString::number(now.microsecondsSinceEpoch()),
        QStringLiteral("open"), now);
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
    const QString id = isUuid(linkedId) ? linkedId
                                        : record.fingerprint + QLatin1Char('_') +
                                              QString::number(createdAt.microsecondsSinceEpoch());
    facts.assigneeId = orOther(readString(entry, "taskWorkOrderAssigneeId"), facts.assigneeId);
    facts.assigneeName = orOther(readString(entry, "taskWorkOrderAssigneeName"), facts.assigneeName);
    WorkOrder order = automaticWorkOrder(
        record, facts, id, readString(entry, "taskWorkOrderStatus").value_or(QStringLiteral("open")),
        createdAt);
    try {
        auto creating = pass.workOrders->create(std::move(order));
        const WorkOrder stored = co_await std::move(creating);
        pass.knownIds.insert(stored.id.value());
        logLine(QStringLiteral("Recreated missing work order %1 for %2 (%3)")
                    .arg(stored.id.value(), record.name, facts.title));
        co_return stored.id.value();
    } catch (...) {
        co_return linkedId;
    }
}

Task<std::optional<PropertyWebsiteRecord>> ensureForRecord(PassState& pass,
                                                           const PropertyWebsiteRecord& record) {
    if (!record.rawPayload || !record.rawPayload->is_object())
        co_return std::nullopt;
    const auto listed = record.rawPayload->find("complianceEntries");
    if (listed == record.rawPayload->end() || !listed->is_array() || listed->empty())
        co_return std::nullopt;

    const Timestamp now = Timestamp::now();
    const QString nowText = now.toIso8601();
    static const DefaultAssigneeRules noRules;
    const auto rulesFound = pass.rulesByCompany.constFind(record.companyId);
    const DefaultAssigneeRules& rules = rulesFound == pass.rulesByCompany.cend() ? noRules : *rulesFound;
    Json entries = Json::array();
    bool changed = false;
    int index = -1;
    for (const Json& element : *listed) {
        ++index;
        if (!element.is_object()) {
            entries.push_back(element);
            continue;
        }
        Json entry = element;
        const auto set = [&](const char* key, Json value) {
            entry[key] = std::move(value);
            changed = true;
        };
        const auto erase = [&](const char* key) {
            if (entry.erase(key) > 0)
                changed = true;
        };

        if (!readString(entry, "id"))
            set("id", stableComplianceEntryId(entry, record.fingerprint, index).toStdString());
        const QString entryId = readString(entry, "id").value_or(QString());
        const bool complaintLike = isComplaintLike(entry);

        std::optional<Timestamp> nextDue = parseDate(entry, "nextDue");
        if (!nextDue && !complaintLike)
            if (const auto last = parseDate(entry, "lastPerformed")) {
                nextDue = plusDays(*last, readPositiveInt(entry, "cycleDays").value_or(defaultCycleDays));
                set("nextDue", nextDue->toIso8601().toStdString());
            }

        const int warningDays = sanitizeWarningDays(entry);
        if (const auto stored = entry.find("warningDays");
            stored == entry.end() || !stored->is_number() || stored->get<double>() != warningDays)
            set("warningDays", warningDays);

        if (lowerString(entry, "categoryId") == miljobyggnad ||
            lowerString(entry, "programId") == miljobyggnad) {
            if (lowerString(entry, "programId") != miljobyggnad)
                set("programId", miljobyggnad.toStdString());
            const QString criterionId = mbidCriterionIdFromEntryMap(entry, *pass.criteria);
            if (!readString(entry, "criterionId") && !criterionId.isEmpty())
                set("criterionId", criterionId.toStdString());
            if (!criterionId.isEmpty() && !readString(entry, "uniqueKey"))
                set("uniqueKey", (QStringLiteral("miljobyggnad:") + criterionId).toStdString());
        }
        if (lowerString(entry, "programId") == miljobyggnad)
            if (const QString criterionId = mbidCriterionIdFromEntryMap(entry, *pass.criteria);
                !criterionId.isEmpty())
                if (const MbidCriterionFacts* criterion = pass.criteria->byId(criterionId)) {
                    const QString note = mbidSuggestedNote(*criterion);
                    if (readString(entry, "notes").value_or(QString()) != note)
                        set("notes", note.toStdString());
                    if (const auto& interval = criterion->interval) {
                        if (readPositiveInt(entry, "cycleDays") != interval->cycleDays)
                            set("cycleDays", interval->cycleDays);
                        if (const auto stored = entry.find("repeatable");
                            stored == entry.end() || !stored->is_boolean() ||
                            stored->get<bool>() != interval->repeatable)
                            set("repeatable", interval->repeatable);
                        if (!interval->repeatable && (readString(entry, "taskWorkOrderCompletionCommitId") ||
                                                      parseDate(entry, "taskWorkOrderCompletedAt"))) {
                            if (entry.value("nextDue", Json()) != Json(permanentDueText))
                                set("nextDue", permanentDueText);
                            nextDue = Timestamp::parse(QString::fromLatin1(permanentDueText));
                        }
                    }
                }

        const DueState due = nextDue ? dueStateOf(*nextDue, warningDays, now) : DueState{};

        const auto marker = readString(entry, "taskWorkOrderDeletedForNextDue");
        const bool markerMatches = marker && nextDue && *marker == nextDue->toIso8601();
        const bool blocked = markerMatches && !due.dueSoon;
        if (marker && (!markerMatches || due.dueSoon)) {
            erase("taskWorkOrderDeletedForNextDue");
            erase("taskWorkOrderDeletedAt");
        }

        if (due.dueSoon && isCompletedTaskStatus(readString(entry, "taskWorkOrderStatus")))
            for (const char* key : linkKeys)
                erase(key);

        const std::optional<DefaultAssignee> defaultAssignee =
            readString(entry, "taskWorkOrderAssigneeId")
                ? std::nullopt
                : rules.resolve(readString(entry, "categoryId"), record.fingerprint);

        const EntryKey entryKey{record.companyId, entryId};
        if (!blocked)
            if (const auto open = pass.openByEntry.constFind(entryKey);
                open != pass.openByEntry.cend() && *open != readString(entry, "taskWorkOrderId")) {
                // An order made earlier in this pass is not in the listing.
                const auto order = pass.byId.constFind(*open);
                const bool listed = order != pass.byId.cend();
                const auto status = listed && order->status ? order->status->trimmed() : QString();
                set("taskWorkOrderId", open->toStdString());
                set("taskWorkOrderStatus", status.isEmpty() ? std::string("open") : status.toStdString());
                set("taskWorkOrderCreatedAt",
                    (listed && order->createdAt ? order->createdAt->toIso8601() : nowText).toStdString());
            }

        const EntryFacts facts{
            .entryId = entryId,
            .title = readString(entry, "title").value_or(QStringLiteral("Compliancekontroll")),
            .nextDue = nextDue.value_or(Timestamp()),
            .assigneeId = defaultAssignee ? std::optional(defaultAssignee->id) : std::nullopt,
            .assigneeName = defaultAssignee ? defaultAssignee->name : std::nullopt};
        const auto linked = readString(entry, "taskWorkOrderId");
        if (linked && blocked) {
            erase("taskWorkOrderId");
            erase("taskWorkOrderStatus");
            erase("taskWorkOrderCreatedAt");
        } else if (linked && nextDue) {
            auto ensuring = ensureLocalWorkOrder(pass, *linked, record, entry, facts);
            const QString id = co_await std::move(ensuring);
            if (id != *linked) {
                set("taskWorkOrderId", id.toStdString());
                if (!readString(entry, "taskWorkOrderCreatedAt"))
                    set("taskWorkOrderCreatedAt", nowText.toStdString());
                pass.openByEntry.insert(entryKey, id);
            }
        }
        if (linked && !blocked && defaultAssignee)
            if (const auto current = readString(entry, "taskWorkOrderId"))
                if (const auto order = pass.byId.find(*current);
                    order != pass.byId.end() && !isCompletedTaskStatus(order->status) &&
                    (!order->assigneeId || order->assigneeId->value().trimmed().isEmpty())) {
                    pass.assigneeSet = true;
                    try {
                        auto assigning = pass.workOrders->updateAssignee(
                            order->id, UniqueId(defaultAssignee->id), defaultAssignee->name);
                        co_await std::move(assigning);
                        order->assigneeId = UniqueId(defaultAssignee->id);
                    } catch (...) {
                        // The next pass tries again.
                    }
                }

        if (nextDue && !linked && !blocked && due.dueSoon) {
            EntryFacts made = facts;
            made.assigneeId = orOther(readString(entry, "taskWorkOrderAssigneeId"), facts.assigneeId);
            made.assigneeName = orOther(readString(entry, "taskWorkOrderAssigneeName"), facts.assigneeName);
            auto creating = createWorkOrder(pass, record, made);
            const QString id = co_await std::move(creating);
            set("taskWorkOrderId", id.toStdString());
            set("taskWorkOrderStatus", "open");
            set("taskWorkOrderCreatedAt", nowText.toStdString());
            pass.knownIds.insert(id);
            pass.openByEntry.insert(entryKey, id);
            logLine(QStringLiteral("Created work order %1 for %2 (%3)")
                        .arg(id, record.name, readString(entry, "title").value_or(QString())));
        }
        entries.push_back(std::move(entry));
    }
    if (!changed)
        co_return std::nullopt;

    Json payload = *record.rawPayload;
    payload["complianceEntries"] = std::move(entries);
    PropertyWebsiteRecord saved = record.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
    auto saving = pass.store->saveRecord(saved.companyId, saved);
    co_await std::move(saving);
    co_return saved;
}

} // namespace

ComplianceTaskService::ComplianceTaskService() = default;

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
    auto turn = passTurns().run([this, &records] { return runPass(records); });
    co_return co_await std::move(turn);
}

Task<bool> ComplianceTaskService::runPass(QList<PropertyWebsiteRecord>& records) {
    QList<qsizetype> permitted;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (m_access && can(*m_access, QStringLiteral("workorder.create"),
                            {.companyId = records[i].companyId, .propertyId = records[i].fingerprint}))
            permitted.append(i);
    if (permitted.isEmpty())
        co_return false;

    PassState pass{.workOrders = m_workOrders, .store = m_store, .criteria = m_criteria};
    auto listing = m_workOrders->listAll();
    const QList<WorkOrder> orders = co_await std::move(listing);
    for (const WorkOrder& order : orders) {
        pass.knownIds.insert(order.id.value());
        pass.byId.insert(order.id.value(), order);
        if (const auto entryId = complianceEntryIdOf(order.description);
            entryId && !isCompletedTaskStatus(order.status))
            pass.openByEntry.insert({order.companyId.value(), *entryId}, order.id.value());
    }
    for (const PropertyWebsiteRecord& record : records)
        if (!pass.rulesByCompany.contains(record.companyId) && isCompanyRegelcenterRecord(record))
            pass.rulesByCompany.insert(record.companyId,
                                       DefaultAssigneeRules::fromPayload(record.rawPayload));

    bool changed = false;
    for (const qsizetype i : permitted) {
        auto step = ensureForRecord(pass, records[i]);
        if (std::optional<PropertyWebsiteRecord> saved = co_await std::move(step)) {
            records[i] = std::move(*saved);
            changed = true;
        }
    }
    co_return changed || pass.assigneeSet;
}

namespace {

// The records of the order's company that hold its entries: those of its property, then those
// holding an entry with the tagged id.
QList<qsizetype> recordsOfOrder(const QList<PropertyWebsiteRecord>& records, const WorkOrder& order,
                                const std::optional<QString>& tagged) {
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

template <typename Change>
Task<void> changeLinkedEntries(std::shared_ptr<PropertyInventoryStore> store, WorkOrder order,
                               Change change) {
    auto loading = store->load(order.companyId.value());
    const QList<PropertyWebsiteRecord> records = co_await std::move(loading);
    const std::optional<QString> tagged = complianceEntryIdOf(order.description);
    for (const qsizetype i : recordsOfOrder(records, order, tagged)) {
        const PropertyWebsiteRecord& record = records[i];
        if (!record.rawPayload || !record.rawPayload->is_object())
            continue;
        const auto list = record.rawPayload->find("complianceEntries");
        if (list == record.rawPayload->end() || !list->is_array())
            continue;
        Json entries = Json::array();
        bool changed = false;
        for (const Json& element : *list) {
            Json entry = element;
            const auto linkedId = entry.is_object() ? entry.find("taskWorkOrderId") : entry.end();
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
            continue;
        Json payload = *record.rawPayload;
        payload["complianceEntries"] = std::move(entries);
        auto saving = store->saveRecord(record.companyId,
                                        record.copyWith({.rawPayload = makeRawPayload(std::move(payload))}));
        co_await std::move(saving);
    }
}

} // namespace

Task<void> ComplianceTaskService::updateStatus(WorkOrder order, QString status,
                                               std::optional<Timestamp> performedAt) {
    auto updating = m_workOrders->updateStatus(order.id, status);
    co_await std::move(updating);
    auto writing = changeLinkedEntries(m_store, order, [&](Json& entry) {
        // Only "done" completes; "klar" and the like are kept as text.
        if (status.toLower() != u"done") {
            entry["taskWorkOrderStatus"] = status.toStdString();
            return;
        }
        const Timestamp now = Timestamp::now();
        const Timestamp performed = performedAt.value_or(now);
        entry["taskWorkOrderStatus"] = "done";
        entry["taskWorkOrderCompletedAt"] = now.toIso8601().toStdString();
        entry["lastPerformed"] = performed.toIso8601().toStdString();
        if (isEntryRepeatable(entry))
            entry["nextDue"] =
                plusDays(performed, readPositiveInt(entry, "cycleDays").value_or(defaultCycleDays))
                    .toIso8601()
                    .toStdString();
        else if (isComplaintLike(entry))
            entry.erase("nextDue");
        else
            entry["nextDue"] = permanentDueText;
    });
    co_await std::move(writing);
}

Task<void> ComplianceTaskService::deleteWorkOrder(WorkOrder order) {
    const std::string deletedAt = Timestamp::now().toUtc().toIso8601().toStdString();
    auto writing = changeLinkedEntries(m_store, order, [&](Json& entry) {
        const auto nextDue = parseDate(entry, "nextDue");
        for (const char* key : linkKeys)
            entry.erase(key);
        if (nextDue)
            entry["taskWorkOrderDeletedForNextDue"] = nextDue->toIso8601().toStdString();
        else
            entry.erase("taskWorkOrderDeletedForNextDue");
        entry["taskWorkOrderDeletedAt"] = deletedAt;
    });
    co_await std::move(writing);
    auto removing = m_workOrders->remove(order.id);
    co_await std::move(removing);
}

const Provider<std::shared_ptr<ComplianceTaskService>>
    complianceTaskServiceProvider(QStringLiteral("complianceTaskServiceProvider"), [](Ref& ref) {
        return std::make_shared<ComplianceTaskService>(ref.watch(propertyInventoryStoreProvider),
                                                       ref.watch(workOrderRepositoryProvider),
                                                       ref.watch(rbacProvider));
    });

} // namespace vemlok
