/*
 * Writes changed compliance entries into property records through the property store, and moves
 * company-wide entries onto one shared record per company. A save starts in persistEntries, which
 * turns a change of an entry list into a change of a whole record. saveChanged then checks the
 * user's right, runs that change inside the store's update, invalidates the visible records and
 * turns a backend failure into an exception. The work on the company-wide record finds or makes
 * that record first and then takes the same path. The step must be owned by a shared_ptr, because
 * its coroutines call shared_from_this to stay alive while they wait.
 */
#include "presentation/features/compliance/compliance_save_step.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/providers/provider_container.h"
#include "presentation/features/compliance/compliance_entry_edit.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/utils/failure_text.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// Gives a copy that the caller can change without touching the record. A missing payload, or one
// that is not an object, becomes {}, because setting a string key on a JSON array or number
// throws.
Json payloadOf(const PropertyWebsiteRecord& record) {
    return record.rawPayload && record.rawPayload->is_object() ? *record.rawPayload : Json::object();
}

// Starting from an array makes an empty list come out as [] and not as null.
Json rawEntries(const QList<ComplianceEntry>& entries) {
    Json list = Json::array();
    for (const ComplianceEntry& entry : entries)
        list.push_back(entry.toRaw());
    return list;
}

// The first matching record wins; nullopt tells the caller to look elsewhere or to make one.
std::optional<PropertyWebsiteRecord> companyRecordAmong(const QList<PropertyWebsiteRecord>& records,
                                                        const QString& companyId) {
    for (const PropertyWebsiteRecord& record : records)
        if (record.companyId == companyId && isCompanyRegelcenterRecord(record))
            return record;
    return std::nullopt;
}

// Builds the record in memory only. The fixed fingerprint gives a company's record the same store
// key each time, so the update in getOrCreateCompanyRegelcenterRecord can find one that exists
// already.
PropertyWebsiteRecord newCompanyRegelcenterRecord(const QString& companyId) {
    PropertyWebsiteRecord record;
    record.companyId = companyId;
    record.fingerprint = QString::fromLatin1(companyRegelcenterFingerprint);
    record.name = QStringLiteral("Gäller samtliga fastigheter");
    record.sourceUrl = QStringLiteral("company://regelcenter");
    record.rawPayload =
        makeRawPayload(Json{{"companyRegelcenter", true}, {"complianceEntries", Json::array()}});
    return record;
}

// The same criterion, or else the same id, is held among the entries.
bool heldAmong(const QList<ComplianceEntry>& held, const ComplianceEntry& entry) {
    // Criteria are compared without surrounding spaces, and an empty one matches nothing: two
    // entries with no criterion and the ids "a" and "b" count as different, while " 4 " and "4"
    // are the same criterion.
    const QString criterion = entry.criterionId.value_or(QString()).trimmed();
    return std::ranges::any_of(held, [&](const ComplianceEntry& other) {
        return (!criterion.isEmpty() && other.criterionId.value_or(QString()).trimmed() == criterion) ||
               other.id == entry.id;
    });
}

} // namespace

ComplianceChangeNotAllowed::ComplianceChangeNotAllowed()
    : Error(QStringLiteral("Ditt konto saknar behörighet att ändra compliance-poster.")) {}

ComplianceSaveNotReceived::ComplianceSaveNotReceived()
    : Error(QStringLiteral("Servern tog inte emot ändringen.")) {}

void requireTakenByBackend(const SavedPropertyRecord& saved) {
    if (!saved.backendFailed)
        return;
    // The backend can refuse even after requireChangeAllowed let the change through, since that
    // check knows only the rights held on this side.
    if (isRefusedForWantOfRight(saved.backendFailure))
        throw ComplianceChangeNotAllowed();
    throw ComplianceSaveNotReceived();
}

ComplianceSaveStep::ComplianceSaveStep(std::shared_ptr<PropertyInventoryStore> store,
                                       VisibleRecords visibleRecords, std::function<void()> invalidateRecords,
                                       MayChange mayChange)
    : m_store(std::move(store))
    , m_visibleRecords(std::move(visibleRecords))
    , m_invalidateRecords(std::move(invalidateRecords))
    , m_mayChange(std::move(mayChange)) {}

ComplianceSaveStep::~ComplianceSaveStep() = default;

// The callbacks keep a reference to the container, so it must outlive the step. They read the
// providers at each call, so a check made later follows the rights that hold then.
std::shared_ptr<ComplianceSaveStep> ComplianceSaveStep::forContainer(ProviderContainer& container) {
    return std::make_shared<ComplianceSaveStep>(
        container.read(propertyInventoryStoreProvider),
        [&container] { return container.read(propertyInventoryProvider.future()); },
        [&container] {
            container.invalidate(propertyInventoryProvider);
            container.invalidate(propertyComplianceProvider);
        },
        [&container](const QString& companyId, const QString& fingerprint) {
            // Without an access context the change is refused.
            const RbacContextPtr context = container.read(rbacProvider);
            return context && mayChangeComplianceRecord(*context, companyId, fingerprint);
        });
}

void ComplianceSaveStep::requireChangeAllowed(const QString& companyId, const QString& fingerprint) const {
    if (m_mayChange && !m_mayChange(companyId, fingerprint))
        throw ComplianceChangeNotAllowed();
}

Task<PropertyWebsiteRecord>
ComplianceSaveStep::saveChanged(PropertyWebsiteRecord record,
                                std::function<PropertyWebsiteRecord(PropertyWebsiteRecord)> change) {
    requireChangeAllowed(record.companyId, record.fingerprint);
    // Keeps the step alive until the store answers, even if the screen that started the save has
    // dropped it.
    auto self = shared_from_this();
    auto saving = m_store->updateRecord(record.companyId, record.fingerprint,
                                        [record, change](const std::optional<PropertyWebsiteRecord>& latest) {
                                            // The copy passed in is used only when the store has
                                            // none, so a stale copy on the screen does not
                                            // overwrite newer entries. The change always yields a
                                            // record, which is why the result below is
                                            // dereferenced without a check.
                                            return std::optional(change(latest.value_or(record)));
                                        });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    // Comes before the failure check, so that the screens read the records again after a refused
    // save too.
    self->m_invalidateRecords();
    requireTakenByBackend(*saved);
    co_return saved->record;
}

Task<PropertyWebsiteRecord> ComplianceSaveStep::persistEntries(PropertyWebsiteRecord record,
                                                               EntriesChange change,
                                                               QList<ComplianceEntry> deletedEntries) {
    // Taken once, when the save is asked for, so that waiting for a turn in the store does not
    // shift the deletion time.
    const Timestamp deletedAt = Timestamp::now().toUtc();
    return saveChanged(std::move(record), [change = std::move(change),
                                           deletedEntries = std::move(deletedEntries),
                                           deletedAt](PropertyWebsiteRecord latest) {
        QList<ComplianceEntry> entries = extractComplianceEntries(latest);
        change(entries);
        Json payload = payloadOf(latest);
        // Only the entry list and the deletion markers are replaced; the payload's other keys are
        // carried over from the latest copy.
        payload["complianceEntries"] = rawEntries(entries);
        const auto oldMarkers = payload.find("complianceDeletedEntries");
        Json markers = mergeComplianceDeletionMarkers(oldMarkers == payload.end() ? nullptr : &*oldMarkers,
                                                      entries, deletedEntries, deletedAt);
        // With no markers left the key is removed, so the payload does not keep an empty value.
        if (markers.empty())
            payload.erase("complianceDeletedEntries");
        else
            payload["complianceDeletedEntries"] = std::move(markers);
        return latest.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
    });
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
    // Checked only now, so that a user without the right to make the record can still get one that
    // exists.
    self->requireChangeAllowed(companyId, QString::fromLatin1(companyRegelcenterFingerprint));
    // Made in the store's turn, so that two callers at once make one record.
    std::optional<PropertyWebsiteRecord> existing;
    auto making = self->m_store->updateRecord(
        companyId, QString::fromLatin1(companyRegelcenterFingerprint),
        [&existing, companyId](const std::optional<PropertyWebsiteRecord>& latest) {
            // Runs inside the store's update. A record found there is kept in `existing`, and
            // nullopt tells the store to write nothing; `made` is then empty and the found record
            // is returned.
            existing = latest;
            return latest ? std::nullopt : std::optional(newCompanyRegelcenterRecord(companyId));
        });
    const std::optional<SavedPropertyRecord> made = co_await std::move(making);
    if (!made)
        co_return *existing;
    self->m_invalidateRecords();
    co_return made->record;
}

Task<PropertyWebsiteRecord>
ComplianceSaveStep::persistEntryToCompanyRegelcenter(ComplianceEntryEdit edit, PropertyWebsiteRecord record) {
    auto self = shared_from_this();
    auto finding = getOrCreateCompanyRegelcenterRecord(record.companyId);
    const PropertyWebsiteRecord company = co_await std::move(finding);
    auto saving = self->persistEntries(
        company, [edit, fingerprint = company.fingerprint](QList<ComplianceEntry>& entries) {
            // The edit can be applied more than once removed from the screen's copy: whether the
            // entry is already there is decided on the entries the store hands in, not on those
            // the user saw.
            const ComplianceEntry& entry = edit.saved();
            // The entry moved there already (from another computer, say): only the user's changes go onto it.
            if (std::ranges::any_of(entries, [&](const ComplianceEntry& e) { return e.id == entry.id; })) {
                edit.applyTo(entries, fingerprint);
                return;
            }
            const auto found = std::ranges::find_if(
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
    const auto companyWide = [criteria](const ComplianceEntry& entry) {
        return isCompanyWideMbidEntry(entry, *criteria);
    };
    QList<PropertyWebsiteRecord> holders;
    QList<ComplianceEntry> moving;
    for (const PropertyComplianceModel& model : models) {
        // The company-wide record is the target of the move, so it must not count as a source;
        // other companies' records stay untouched.
        if (model.record.companyId != companyId || isCompanyRegelcenterRecord(model.record))
            continue;
        // Shows whether this record added anything: if `moving` grows from 2 to 4, the record
        // becomes a holder once, though it gave two entries.
        const qsizetype before = moving.size();
        for (const ComplianceEntry& entry : model.entries)
            if (companyWide(entry))
                moving.append(entry);
        if (moving.size() > before)
            holders.append(model.record);
    }
    // Returns before the company-wide record is looked up, so a company with nothing to move does
    // not get one made.
    if (holders.isEmpty())
        co_return false;
    auto finding = getOrCreateCompanyRegelcenterRecord(companyId);
    const PropertyWebsiteRecord company = co_await std::move(finding);
    // The company-wide record first: a later failure then loses no moved entry.
    auto writingCompany = self->persistEntries(company, [moving](QList<ComplianceEntry>& entries) {
        // Entries appended here count in the next comparison. If two properties hold the same
        // criterion, the first entry is appended, the second is found held, and both properties
        // give up theirs below.
        for (const ComplianceEntry& entry : moving)
            if (!heldAmong(entries, entry))
                entries.append(entry);
    });
    const QList<ComplianceEntry> held = extractComplianceEntries(co_await std::move(writingCompany));
    for (const PropertyWebsiteRecord& record : holders) {
        // `held` comes from the saved copy, not from `moving`, so an entry leaves its property
        // only if the company-wide record really has it. Taking it by reference works because each
        // write is awaited before the next begins.
        auto writing = self->persistEntries(record, [&held, companyWide](QList<ComplianceEntry>& entries) {
            entries.removeIf(
                [&](const ComplianceEntry& entry) { return companyWide(entry) && heldAmong(held, entry); });
        });
        co_await std::move(writing);
    }
    co_return true;
}

} // namespace vemlok
