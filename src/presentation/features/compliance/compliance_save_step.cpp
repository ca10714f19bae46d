#include "presentation/features/compliance/compliance_save_step.h"

#include "core/async/serial_queue.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/providers/provider_container.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/providers/property_inventory_provider.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

QString keyOf(const PropertyWebsiteRecord& record) {
    return record.companyId + QLatin1Char('\n') + record.fingerprint;
}

Json payloadOf(const PropertyWebsiteRecord& record) {
    return record.rawPayload && record.rawPayload->is_object() ? *record.rawPayload : Json::object();
}

Json rawEntries(const QList<ComplianceEntry>& entries) {
    Json list = Json::array();
    for (const ComplianceEntry& entry : entries)
        list.push_back(entry.toRaw());
    return list;
}

std::optional<PropertyWebsiteRecord> companyRecordAmong(const QList<PropertyWebsiteRecord>& records,
                                                        const QString& companyId) {
    for (const PropertyWebsiteRecord& record : records)
        if (record.companyId == companyId && isCompanyRegelcenterRecord(record))
            return record;
    return std::nullopt;
}

} // namespace

ComplianceSaveStep::ComplianceSaveStep(std::shared_ptr<PropertyInventoryStore> store,
                                       VisibleRecords visibleRecords, std::function<void()> invalidateRecords)
    : m_store(std::move(store))
    , m_visibleRecords(std::move(visibleRecords))
    , m_invalidateRecords(std::move(invalidateRecords)) {}

ComplianceSaveStep::~ComplianceSaveStep() = default;

std::shared_ptr<ComplianceSaveStep> ComplianceSaveStep::forContainer(ProviderContainer& container) {
    return std::make_shared<ComplianceSaveStep>(
        container.read(propertyInventoryStoreProvider),
        [&container] { return container.read(propertyInventoryProvider.future()); },
        [&container] {
            container.invalidate(propertyInventoryProvider);
            container.invalidate(propertyComplianceProvider);
        });
}

SerialQueue& ComplianceSaveStep::queueOf(const PropertyWebsiteRecord& record) {
    auto& queue = m_queues[keyOf(record)];
    if (!queue)
        queue = std::make_shared<SerialQueue>();
    return *queue;
}

PropertyWebsiteRecord ComplianceSaveStep::latestOf(const PropertyWebsiteRecord& record) const {
    const auto saved = m_latest.constFind(keyOf(record));
    return saved != m_latest.cend() && saved->updatedAt >= record.updatedAt ? *saved : record;
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::save(PropertyWebsiteRecord record) {
    auto self = shared_from_this();
    auto saving = m_store->saveRecord(record.companyId, record);
    co_await std::move(saving);
    self->m_latest.insert(keyOf(record), record);
    self->m_invalidateRecords();
    co_return record;
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::persistEntries(PropertyWebsiteRecord record,
                                                               EntriesChange change,
                                                               QList<ComplianceEntry> deletedEntries) {
    auto self = shared_from_this();
    auto job = [self, record, change = std::move(change), deletedEntries = std::move(deletedEntries)] {
        return self->persistInTurn(record, change, deletedEntries);
    };
    auto turn = queueOf(record).run(std::move(job));
    co_return co_await std::move(turn);
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::persistInTurn(PropertyWebsiteRecord record,
                                                              EntriesChange change,
                                                              QList<ComplianceEntry> deletedEntries) {
    const PropertyWebsiteRecord base = latestOf(record);
    QList<ComplianceEntry> entries = extractComplianceEntries(base);
    change(entries);
    Json payload = payloadOf(base);
    payload["complianceEntries"] = rawEntries(entries);
    const auto oldMarkers = payload.find("complianceDeletedEntries");
    Json markers = mergeComplianceDeletionMarkers(oldMarkers == payload.end() ? nullptr : &*oldMarkers,
                                                  entries, deletedEntries, Timestamp::now().toUtc());
    if (markers.empty())
        payload.erase("complianceDeletedEntries");
    else
        payload["complianceDeletedEntries"] = std::move(markers);
    auto saving = save(base.copyWith({.rawPayload = makeRawPayload(std::move(payload))}));
    co_return co_await std::move(saving);
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::writeEntries(PropertyWebsiteRecord record,
                                                             QList<ComplianceEntry> entries) {
    auto self = shared_from_this();
    auto job = [self, record, entries = std::move(entries)]() {
        Json payload = payloadOf(self->latestOf(record));
        payload["complianceEntries"] = rawEntries(entries);
        return self->save(
            self->latestOf(record).copyWith({.rawPayload = makeRawPayload(std::move(payload))}));
    };
    auto turn = queueOf(record).run(std::move(job));
    co_return co_await std::move(turn);
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::getOrCreateCompanyRegelcenterRecord(QString companyId) {
    auto self = shared_from_this();
    auto listing = m_visibleRecords();
    if (auto visible = companyRecordAmong(co_await std::move(listing), companyId))
        co_return *visible;
    // A user limited to some properties does not see the company's record, yet it may exist.
    auto loading = self->m_store->load(companyId);
    if (auto stored = companyRecordAmong(co_await std::move(loading), companyId))
        co_return *stored;
    PropertyWebsiteRecord record;
    record.companyId = companyId;
    record.fingerprint = QString::fromLatin1(companyRegelcenterFingerprint);
    record.name = QStringLiteral("Gäller samtliga fastigheter");
    record.sourceUrl = QStringLiteral("company://regelcenter");
    record.rawPayload =
        makeRawPayload(Json{{"companyRegelcenter", true}, {"complianceEntries", Json::array()}});
    auto saving = self->save(std::move(record));
    co_return co_await std::move(saving);
}

Task<PropertyWebsiteRecord>
ComplianceSaveStep::persistEntryToCompanyRegelcenter(ComplianceEntry entry, PropertyWebsiteRecord record) {
    auto self = shared_from_this();
    auto finding = getOrCreateCompanyRegelcenterRecord(record.companyId);
    const PropertyWebsiteRecord company = co_await std::move(finding);
    auto saving = self->persistEntries(company, [entry](QList<ComplianceEntry>& entries) {
        auto found =
            std::ranges::find_if(entries, [&](const ComplianceEntry& e) { return e.id == entry.id; });
        if (found == entries.end())
            found = std::ranges::find_if(
                entries, [&](const ComplianceEntry& e) { return sameComplianceIdentity(e, entry); });
        if (found == entries.end())
            entries.append(entry);
        else
            *found = entry;
    });
    co_return co_await std::move(saving);
}

Task<bool>
ComplianceSaveStep::normalizeCompanyWideMbidEntries(QString companyId, QList<PropertyComplianceModel> models,
                                                    std::shared_ptr<const MbidCriteriaIndex> criteria) {
    auto self = shared_from_this();
    auto finding = getOrCreateCompanyRegelcenterRecord(companyId);
    const PropertyWebsiteRecord company = co_await std::move(finding);
    QList<ComplianceEntry> companyEntries = extractComplianceEntries(company);
    // The same criterion, or else the same id, is already held.
    const auto alreadyInCompany = [&](const ComplianceEntry& entry) {
        const QString criterion = entry.criterionId.value_or(QString()).trimmed();
        return std::ranges::any_of(companyEntries, [&](const ComplianceEntry& held) {
            return (!criterion.isEmpty() && held.criterionId.value_or(QString()).trimmed() == criterion) ||
                   held.id == entry.id;
        });
    };

    QList<std::pair<PropertyWebsiteRecord, QList<ComplianceEntry>>> remaining;
    for (const PropertyComplianceModel& model : models) {
        if (model.record.companyId != companyId || isCompanyRegelcenterRecord(model.record))
            continue;
        QList<ComplianceEntry> kept;
        bool moved = false;
        for (const ComplianceEntry& entry : model.entries) {
            if (!isCompanyWideMbidEntry(entry, *criteria)) {
                kept.append(entry);
                continue;
            }
            moved = true;
            if (!alreadyInCompany(entry))
                companyEntries.append(entry);
        }
        if (moved)
            remaining.append({model.record, std::move(kept)});
    }
    if (remaining.isEmpty())
        co_return false;
    // The company-wide record first: a later failure then loses no moved entry.
    auto writingCompany = self->writeEntries(company, companyEntries);
    co_await std::move(writingCompany);
    for (auto& [record, entries] : remaining) {
        auto writing = self->writeEntries(record, entries);
        co_await std::move(writing);
    }
    co_return true;
}

} // namespace vemlok
