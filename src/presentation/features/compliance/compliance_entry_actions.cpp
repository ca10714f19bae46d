/*
 * Carries out what a user does with one compliance entry: completing it, moving its due date,
 * deleting it, and creating or opening the commit that documents it. The rules for a completion
 * work on plain values and lists, and the coroutines wrap them in dialogs, saving and messages. An
 * edit is handed to the save step as a function over the stored entries, so it is applied to the
 * stored list and not to the screen's copy. The linked work order is touched only after that save
 * succeeded, and its failure is merely logged. A completion then goes on to a journal commit,
 * which needs a second save to link the commit to the entry.
 */
#include "presentation/features/compliance/compliance_entry_actions.h"

#include "core/async/task.h"
#include "core/log/log.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit/commit_ownership.h"
#include "presentation/features/commit_detail/commit_detail_sheet.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/local_day.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/commit/commit_tags.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/property/property_inventory_store.h"

#include <chrono>

namespace vemlok {
namespace {

using Days = std::chrono::duration<qint64, std::ratio<86400>>;

const QString miljobyggnadKey = QStringLiteral("miljobyggnad:");

// A missing text and one of only spaces both become an empty string, so the comparisons below
// treat them as the same.
QString trimmedOrEmpty(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

bool nonBlank(const std::optional<QString>& text) {
    return !trimmedOrEmpty(text).isEmpty();
}

// The picker's range: a hundred years either way of this year; the initial day kept inside it.
DatePickerOptions pickerAround(const std::optional<Timestamp>& initial) {
    const int year = QDate::currentDate().year();
    const QDate first(year - 100, 1, 1);
    const QDate last(year + 100, 1, 1);
    const QDate day = initial ? localDay(*initial) : QDate::currentDate();
    // A due date of 9999-12-31, as a finished one-time entry has, lies far outside the range: in
    // 2030 the picker would open at 2130-01-01.
    return {.initialDate = std::clamp(day, first, last), .firstDate = first, .lastDate = last};
}

// The weakest test of whether two entries are the same check, used when no id or key matched.
// Title, category and program ignore case, while the criterion must match exactly. Missing and
// blank fields count as equal.
bool sameCheckFields(const ComplianceEntry& a, const ComplianceEntry& b) {
    const auto lower = [](const std::optional<QString>& text) { return trimmedOrEmpty(text).toLower(); };
    return a.title.trimmed().toLower() == b.title.trimmed().toLower() &&
           lower(a.categoryId) == lower(b.categoryId) && lower(a.programId) == lower(b.programId) &&
           trimmedOrEmpty(a.criterionId) == trimmedOrEmpty(b.criterionId);
}

// Whether the action may go on: an open linked order must be one the user may change. Said when not.
bool mayTouchLinkedOrder(const ComplianceActionEnv& env, const PropertyWebsiteRecord& record,
                         const ComplianceEntry& entry) {
    // The rights are asked for last, and only when there is a linked order that is still active.
    // An entry without an order, or with a finished one, passes at once.
    if (trimmedOrEmpty(entry.taskWorkOrderId).isEmpty() || !entry.hasActiveWorkOrder() ||
        env.container->read(complianceTaskServiceProvider)
            ->rightsOn(linkedWorkOrder(record, entry))
            .mayChange)
        return true;
    env.tell(refusedWorkorderChangeText());
    return false;
}

// The linked order, when there is one and the user may change it.
std::optional<WorkOrder> changeableLinkedOrder(const ComplianceActionEnv& env,
                                               const PropertyWebsiteRecord& record,
                                               const ComplianceEntry& entry) {
    // Rights are checked here without a message: the caller just leaves the order alone. Unlike
    // the check above, this one does not ask whether the order is still active.
    const WorkOrder order = linkedWorkOrder(record, entry);
    if (order.id.value().isEmpty() ||
        !env.container->read(complianceTaskServiceProvider)->rightsOn(order).mayChange)
        return std::nullopt;
    return order;
}

// The private customer completes his checks but keeps no journal: the completion is his record.
bool mayWriteJournalEntry(const ComplianceActionEnv& env, const PropertyWebsiteRecord& record) {
    const RbacContextPtr access = env.container->read(rbacProvider);
    // Without an access context the answer is no, and no journal entry is attempted.
    return access && can(*access, QStringLiteral("commit.create"),
                         {.companyId = record.companyId, .propertyId = record.fingerprint});
}

// Takes the task by value and awaits it inside the try, so that a failing work order update cannot
// undo or stop an action whose entry is already saved. Only exceptions derived from std::exception
// are swallowed.
Task<void> ignoringFailure(Task<void> work) {
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] work order update failed: ") +
                 QString::fromUtf8(error.what()));
    }
}

// The stored copies that the completion changed, for the log only.
Task<void> logStoredCompletion(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry) {
    try {
        const auto store = env.container->read(propertyInventoryStoreProvider);
        const QList<PropertyWebsiteRecord> records = co_await store->load(record.companyId);
        // The record passed in is the fallback when the reloaded list holds none with its
        // fingerprint.
        PropertyWebsiteRecord stored = record;
        for (const PropertyWebsiteRecord& candidate : records)
            if (candidate.fingerprint == record.fingerprint)
                stored = candidate;
        // A complaint is matched by its key because a completion also closes its siblings, which
        // have other ids. Several lines are then expected in the log; other entries are matched by
        // id alone.
        const bool complaint = isComplaintTitle(entry.title);
        QStringList lines;
        if (stored.rawPayload && stored.rawPayload->is_object() &&
            stored.rawPayload->contains("complianceEntries"))
            for (const auto& raw : (*stored.rawPayload)["complianceEntries"]) {
                if (!raw.is_object())
                    continue;
                // Strings are taken as they are and other values as their JSON text, so a stored
                // boolean true is logged as "true". A missing key gives an empty text.
                const auto text = [&](const char* key) {
                    return raw.contains(key)
                               ? QString::fromStdString(raw[key].is_string() ? raw[key].get<std::string>()
                                                                             : raw[key].dump())
                               : QString();
                };
                // The raw entry is read here without the model, so the title's fallbacks are tried
                // by hand: title, then label, then type.
                QString title = text("title");
                if (title.isEmpty())
                    title = text("label");
                if (title.isEmpty())
                    title = text("type");
                const bool match =
                    complaint ? isComplaintTitle(title) && complaintKey(title) == complaintKey(entry.title)
                              : text("id") == entry.id;
                if (match)
                    lines.append(
                        QStringLiteral(
                            "[Zezavovazar] stored id=%1 title=\"%2\" status=%3 last=%4 next=%5 repeatable=%6")
                            .arg(text("id"), title, text("taskWorkOrderStatus"), text("lastPerformed"),
                                 text("nextDue"), text("repeatable")));
            }
        logDebug(QStringLiteral("[Zezavovazar] post-save matches=") + QString::number(lines.size()));
        for (const QString& line : lines)
            logDebug(line);
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] post-save verify failed: ") + QString::fromUtf8(error.what()));
    }
}

// Only the very entry goes from the company-wide record: a property's OVK leaves the company's
// own OVK check alone, and a company without that record gets none.
Task<void> removeFromCompanyWide(ComplianceActionEnv env, QString companyId, QString entryId) {
    const auto store = env.container->read(propertyInventoryStoreProvider);
    const QList<PropertyWebsiteRecord> stored = co_await store->load(companyId);
    const auto found = std::find_if(stored.begin(), stored.end(), isCompanyRegelcenterRecord);
    if (found == stored.end())
        co_return;
    const PropertyWebsiteRecord companyWide = *found;
    QList<ComplianceEntry> removed;
    for (const ComplianceEntry& e : extractComplianceEntries(companyWide))
        if (e.id == entryId)
            removed.append(e);
    // Without a match there is nothing to save, so the company-wide record is not written at all.
    if (removed.isEmpty())
        co_return;
    // Matches by id only, not by identity as the deletion on the property's own record does. That
    // keeps a similar check of the company in place.
    const auto removing = [entryId](QList<ComplianceEntry>& list) {
        list.removeIf([&](const ComplianceEntry& e) { return e.id == entryId; });
    };
    co_await env.saveStep->persistEntries(companyWide, removing, removed);
}

} // namespace

// A work order with nothing but its ids, enough for the rights check and for addressing an update.
// It is not loaded, so its other fields say nothing about the real order. The id is empty when the
// entry has no link, which callers must test before using it.
WorkOrder linkedWorkOrder(const PropertyWebsiteRecord& record, const ComplianceEntry& entry) {
    return {.id = UniqueId(trimmedOrEmpty(entry.taskWorkOrderId)),
            .companyId = UniqueId(record.companyId),
            .propertyId = UniqueId(record.fingerprint)};
}

// The due date that stands for "never again". As midnight UTC it falls on 30 or 31 December 9999
// in every time zone, so its local year stays 9999.
Timestamp permanentNextDue() {
    return Timestamp::utc(9999, 12, 31);
}

// Tells a complaint by its category or, failing that, by its title. The entry's own repeatable
// flag is not consulted; completedEntry checks that separately.
bool isNonRepeatableEntry(const ComplianceEntry& entry) {
    return (entry.categoryId && isComplaintCategory(*entry.categoryId)) || isComplaintTitle(entry.title);
}

// Builds the completed form of an entry without saving anything. The result has a next due date in
// every case, which the logging in completeEntry relies on when it dereferences it.
ComplianceEntry completedEntry(const ComplianceEntry& entry, Timestamp performed,
                               const MbidCriteriaIndex& criteria) {
    const bool nonRepeatable = isNonRepeatableEntry(entry);
    std::optional<QString> criterionId;
    if (isMiljobyggnadEntry(entry))
        criterionId = mbidCriterionIdFromEntry(entry, criteria);

    ComplianceEntry done = entry;
    // A one-time entry gets the permanent date. Otherwise the cycle counts from the day performed,
    // not from the old due date: done on 2025-01-15 with 365 days gives 2026-01-15, however late
    // it was. A cycle of zero or less makes it due on the day performed.
    if (nonRepeatable || !entry.repeatable)
        done.nextDue = permanentNextDue();
    else if (entry.cycleDays > 0)
        done.nextDue = performed + Days(entry.cycleDays);
    else
        done.nextDue = performed;
    done.lastPerformed = performed;
    // A criterion already stored wins; the derived one only fills a blank.
    if (!nonBlank(entry.criterionId))
        done.criterionId = criterionId ? criterionId : entry.criterionId;
    // The key is rebuilt from the derived criterion, even when the entry keeps its own stored one.
    // A derived "12" gives "miljobyggnad:12". Without a derived criterion the old key stays.
    if (isMiljobyggnadEntry(entry) && criterionId)
        done.uniqueKey = miljobyggnadKey + criterionId->trimmed();
    done.taskWorkOrderStatus = QStringLiteral("done");
    // A completion time that is already there is kept, while lastPerformed above is overwritten
    // each time.
    if (!entry.taskWorkOrderCompletedAt)
        done.taskWorkOrderCompletedAt = performed;
    // A complaint may still carry the default flag of true, so it is cleared here to agree with
    // the permanent due date.
    if (nonRepeatable)
        done.repeatable = false;
    return done;
}

// Finds the stored counterpart of an entry, or -1. The tests run from strongest to weakest, and
// each is tried only when the ones before found nothing; within a test the first match wins. The
// weaker ones matter because an entry stored without an id gets one computed from its content,
// which can differ once that content has changed.
qsizetype indexOfStoredEntry(const QList<ComplianceEntry>& stored, const ComplianceEntry& entry) {
    const auto find = [&](const auto& test) -> qsizetype {
        for (qsizetype i = 0; i < stored.size(); ++i)
            if (test(stored[i]))
                return i;
        return -1;
    };
    qsizetype index = find([&](const ComplianceEntry& e) { return e.id == entry.id; });
    const QString uniqueKey = trimmedOrEmpty(entry.uniqueKey);
    if (index < 0 && !uniqueKey.isEmpty())
        index = find([&](const ComplianceEntry& e) { return trimmedOrEmpty(e.uniqueKey) == uniqueKey; });
    if (index < 0 && isNonRepeatableEntry(entry) && isComplaintTitle(entry.title)) {
        const QString key = complaintKey(entry.title);
        // A bare complaint title has an empty key, which would match any other bare one, so this
        // test is skipped for it.
        if (!key.isEmpty())
            index = find([&](const ComplianceEntry& e) {
                return isComplaintTitle(e.title) && complaintKey(e.title) == key;
            });
    }
    if (index < 0)
        index = find([&](const ComplianceEntry& e) { return sameCheckFields(e, entry); });
    return index;
}

// Puts the completed entry in place of the old one, or appends it when no counterpart is found,
// and then closes the other entries for the same complaint. The old entry must not be a reference
// into the list: its slot is overwritten, and the old title is still read afterwards.
void applyCompletion(QList<ComplianceEntry>& stored, const ComplianceEntry& old,
                     const ComplianceEntry& completed) {
    const qsizetype index = indexOfStoredEntry(stored, old);
    if (index >= 0)
        stored[index] = completed;
    else
        stored.append(completed);
    if (!isNonRepeatableEntry(old))
        return;
    // A bare complaint title names no complaint: it must not close every other one.
    const QString key = complaintKey(old.title);
    if (key.isEmpty())
        return;
    for (qsizetype i = stored.size() - 1; i >= 0; --i) {
        ComplianceEntry& sibling = stored[i];
        const QString title = sibling.title.trimmed().toLower();
        // The entry just written is skipped by id. A sibling needs both a complaint title and the
        // same key, so an ordinary check is never closed along with it.
        if (sibling.id == completed.id || title.isEmpty() || !isComplaintTitle(title) ||
            complaintKey(sibling.title) != key)
            continue;
        // Only the completion's own fields are copied. The sibling keeps its id, notes and commit
        // links, but its completion time is replaced even when it had one.
        sibling.lastPerformed = completed.lastPerformed;
        sibling.nextDue = completed.nextDue;
        sibling.taskWorkOrderStatus = QStringLiteral("done");
        sibling.taskWorkOrderCompletedAt = completed.taskWorkOrderCompletedAt;
        sibling.repeatable = false;
    }
}

QStringList composeComplianceTags(const ComplianceEntry& entry) {
    QStringList tags{QStringLiteral("compliance")};
    const auto addTag = [&](const QString& prefix, const std::optional<QString>& value,
                            const std::optional<QString>& fallback = std::nullopt) {
        // The fallback applies to a missing or blank value. Only the source has one, so an entry
        // without a regulation passes nothing on to be cleaned.
        const QString cleaned = sanitizeTag(nonBlank(value) ? value : fallback);
        // The limit of 50 characters includes the prefix: "component:" takes 10, which leaves 40
        // for the title. A value that is empty after cleaning gives no tag.
        if (!cleaned.isEmpty())
            tags.append((prefix + cleaned).left(50));
    };
    addTag(QStringLiteral("component:"), entry.title);
    addTag(QStringLiteral("reg:"), entry.regulation);
    addTag(QStringLiteral("source:"), entry.dataSource, QStringLiteral("manual"));
    return tags;
}

// Joins the filled-in facts into one line, with the property's name and the entry's title first.
// Empty fields are left out, label and all. The guard runs on the joined text, so it covers the
// name and the title as well as the notes.
QString composeCommitTranscript(const PropertyWebsiteRecord& record, const ComplianceEntry& entry) {
    QStringList parts{QStringLiteral("Complianceuppdatering för ") + record.name, entry.title};
    if (entry.regulation && !entry.regulation->isEmpty())
        parts.append(QStringLiteral("Regel: ") + *entry.regulation);
    if (entry.lastPerformed)
        parts.append(QStringLiteral("Senast: ") + complianceDate(*entry.lastPerformed));
    if (entry.nextDue)
        parts.append(QStringLiteral("Nästa: ") + complianceDate(*entry.nextDue));
    if (entry.notes && !entry.notes->isEmpty())
        parts.append(QStringLiteral("Notering: ") + *entry.notes);
    // The notes are typed, and may even hold another entry's section: here they are only text.
    return guardTypedSectionHeaders(parts.join(QStringLiteral(" • ")));
}

QString savingFailedText(const std::exception& error) {
    return QStringLiteral("Kunde inte spara Zezavovazar: ") + failureText(error);
}

ComplianceActionEnv ComplianceActionEnv::forScreen(ProviderContainer& container, QWidget* context,
                                                   std::shared_ptr<ComplianceSaveStep> saveStep) {
    // The message host is looked up now, while the widget is at hand, and kept beside it. A caller
    // that passes no save step gets the one belonging to the container.
    return {.container = &container,
            .context = context,
            .host = SnackBarHost::of(context),
            .saveStep = saveStep ? std::move(saveStep) : ComplianceSaveStep::forContainer(container),
            .pickDate = [](QWidget* at, DatePickerOptions options) {
                return showAppDatePicker(at, std::move(options));
            }};
}

// Says nothing when there is no widget to show the message at.
void ComplianceActionEnv::tell(const QString& message) const {
    if (context)
        showSnackBar(context, message);
}

// Goes through the host kept at creation and does not need the widget. Failed saves are told this
// way, so the user can learn of them after the view is gone.
void ComplianceActionEnv::report(const QString& message) const {
    if (host)
        host->showMessage(message, std::chrono::seconds(4));
}

// Completes an entry in a fixed order: pick the day, save, update the linked order, tell the user,
// then write the journal commit. The arguments are taken by value because the coroutine outlives
// the call, and the edit function refers to them while the save is awaited. Unlike setNextDueDate,
// it does not refuse when the linked order may not be changed; that order is simply left as it is.
Task<void> completeEntry(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry) {
    const auto around = pickerAround(entry.lastPerformed ? entry.lastPerformed : entry.nextDue);
    const std::optional<QDate> picked = co_await env.pickDate(env.context, around);
    if (!picked)
        co_return;
    const Timestamp performed = Timestamp::local(picked->year(), picked->month(), picked->day());
    // A first result from the screen's copy, used for the log line. The edit below replaces it
    // with one built from the stored copy.
    ComplianceEntry done = completedEntry(entry, performed, *MbidCriteriaIndex::current());
    logDebug(
        QStringLiteral("[Zezavovazar] complete entry id=%1 title=\"%2\" repeatable=%3 cycleDays=%4 picked=%5 "
                       "nextDue=%6 nonRepeatable=%7")
            .arg(entry.id, entry.title, entry.repeatable ? "true" : "false", QString::number(entry.cycleDays),
                 performed.toIso8601(), done.nextDue->toIso8601(),
                 isNonRepeatableEntry(entry) ? "true" : "false"));

    PropertyWebsiteRecord saved;
    // Kept as an exception pointer so that a failure of any type, not just std::exception, can be
    // turned into text after the catch block.
    std::exception_ptr failure;
    try {
        // The stored copy is completed, so that what others saved in the entry meanwhile stays.
        saved = co_await env.saveStep->persistEntries(record, [&](QList<ComplianceEntry>& stored) {
            const qsizetype index = indexOfStoredEntry(stored, entry);
            // Must be a copy: applyCompletion overwrites this slot and may grow the list, and it
            // still reads the old entry after that.
            const ComplianceEntry latest = index >= 0 ? stored[index] : entry;
            // If someone changed the cycle from 365 to 180 days meanwhile, the next date is now
            // 180 days after the day performed. Assigning to the outer variable also lets the
            // commit describe what was stored.
            done = completedEntry(latest, performed, *MbidCriteriaIndex::current());
            applyCompletion(stored, latest, done);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        env.report(QStringLiteral("Kunde inte spara Zezavovazar: ") + failureText(failure));
        co_return;
    }
    if (const auto order = changeableLinkedOrder(env, record, entry))
        co_await ignoringFailure(env.container->read(workOrderRepositoryProvider)
                                     ->updateStatus(order->id, QStringLiteral("done")));
    // The screen may have closed during the awaits. In that case the message, the log check and
    // the journal commit are all skipped, while the save and the order update stand.
    if (!env.shown())
        co_return;
    env.tell(QStringLiteral("Markerad som utförd ") + complianceDate(performed));
    co_await logStoredCompletion(env, record, entry);
    // The commit starts from the record returned by the save, not the one the action began with,
    // and from the entry as it was completed in the store.
    if (mayWriteJournalEntry(env, record))
        co_await createCommitFromEntry(env, saved, done);
}

Task<void> setNextDueDate(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry) {
    // Asked before the picker opens, so the user does not choose a date that would then be
    // refused.
    if (!mayTouchLinkedOrder(env, record, entry))
        co_return;
    const std::optional<QDate> picked = co_await env.pickDate(env.context, pickerAround(entry.nextDue));
    if (!picked)
        co_return;
    const Timestamp next = Timestamp::local(picked->year(), picked->month(), picked->day());
    try {
        // Only the date changes in the stored copy: what others saved in the entry meanwhile stays.
        co_await env.saveStep->persistEntries(record, [&](QList<ComplianceEntry>& stored) {
            // Only the id counts here, without the weaker matches that a completion uses, and the
            // first hit ends the edit.
            for (ComplianceEntry& e : stored)
                if (e.id == entry.id) {
                    e.nextDue = next;
                    return;
                }
            // An entry that is not in the stored list is added whole, with the new date.
            ComplianceEntry changed = entry;
            changed.nextDue = next;
            stored.append(changed);
        });
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] set next due failed: ") + QString::fromUtf8(error.what()));
        env.report(savingFailedText(error));
        co_return;
    }
    if (const auto order = changeableLinkedOrder(env, record, entry))
        co_await ignoringFailure(
            env.container->read(complianceTaskServiceProvider)->updateDueDate(*order, next));
    env.tell(QStringLiteral("Nästa datum satt till ") + complianceDate(next));
}

// Removes an entry from its record and then, by id, from the company-wide record too. The target
// is looked up first because its identity is needed to find copies stored under other ids.
Task<void> deleteEntry(ComplianceActionEnv env, PropertyWebsiteRecord record, QString entryId) {
    const QList<ComplianceEntry> entries = extractComplianceEntries(record);
    std::optional<ComplianceEntry> target;
    for (const ComplianceEntry& e : entries)
        if (e.id == entryId) {
            target = e;
            break;
        }
    QList<ComplianceEntry> deleted;
    // When the record passed in does not hold the entry, this list stays empty and the stored list
    // is searched by id alone.
    if (target)
        deleted.append(*target);
    try {
        co_await env.saveStep->persistEntries(
            record,
            [&](QList<ComplianceEntry>& stored) {
                stored.removeIf([&](const ComplianceEntry& e) {
                    return e.id == entryId || (target && sameComplianceIdentity(*target, e));
                });
            },
            deleted);
        // When the record is itself the company-wide one, the first save has already done the
        // work.
        if (!isCompanyRegelcenterRecord(record))
            co_await removeFromCompanyWide(env, record.companyId, entryId);
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] delete entry failed: ") + QString::fromUtf8(error.what()));
        env.report(savingFailedText(error));
        co_return;
    }
    env.tell(QStringLiteral("Compliancepost borttagen"));
}

// Publishes a journal commit for the entry and then links it. The order is forced: the link needs
// the id and date that only the published commit has.
Task<void> createCommitFromEntry(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                 ComplianceEntry entry) {
    const AuthSessionPtr session = env.container->read(authSessionProvider);
    if (!session) {
        env.tell(QStringLiteral("Logga in för att registrera commits."));
        co_return;
    }
    // The date and its context are chosen by the same rule, so a due date is not presented as the
    // day the work was done. With neither date, both stay empty.
    std::optional<Timestamp> date = entry.lastPerformed ? entry.lastPerformed : entry.nextDue;
    std::optional<CommitDateContext> dateContext;
    if (entry.lastPerformed)
        dateContext = CommitDateContext::performed;
    else if (entry.nextDue)
        dateContext = CommitDateContext::due;
    std::exception_ptr failure;
    try {
        // A journal entry is made only where its link may be saved.
        env.saveStep->requireChangeAllowed(record.companyId, record.fingerprint);
        const Commit commit =
            co_await env.container->read(zevivoVerviceProvider)
                ->publishManual(record.companyId, record.fingerprint, composeCommitTranscript(record, entry),
                                QStringLiteral("compliance"), date, entry.title, session->userId(),
                                dateContext, composeComplianceTags(entry));
        co_await env.saveStep->persistEntries(record, [&](QList<ComplianceEntry>& stored) {
            // The entry is found by id and never appended: if it was deleted meanwhile, the list
            // stays as it is.
            for (ComplianceEntry& e : stored)
                if (e.id == entry.id) {
                    // Only empty fields are filled, so an earlier completion time or commit link
                    // survives. After completeEntry the time is normally set already, and just the
                    // commit id is new.
                    if (!e.taskWorkOrderCompletedAt)
                        e.taskWorkOrderCompletedAt = commit.date;
                    if (!e.taskWorkOrderCompletionCommitId)
                        e.taskWorkOrderCompletionCommitId = commit.id.value();
                    return;
                }
        });
        // Reached only when both the publishing and the linking succeeded.
        env.container->read(commitOwnershipProvider.notifier())->add(commit.id.value());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        env.report(QStringLiteral("Kunde inte skapa commit: ") + failureText(failure));
    else
        env.tell(QStringLiteral("Commit skapad för ") + record.name + QLatin1Char('.'));
}

Task<void> openCompletionCommit(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                ComplianceEntry entry) {
    const std::optional<QString> id = entry.effectiveCommitId();
    // An entry without a commit ends the action without a message.
    if (!id)
        co_return;
    std::optional<Commit> found;
    std::exception_ptr failure;
    try {
        const QList<Commit> commits =
            co_await env.container->read(commitRepositoryProvider)
                ->byProperty(UniqueId(record.fingerprint), UniqueId(record.companyId));
        // The property's commits are loaded and searched by id here, so a commit belonging to
        // another property is reported as not found.
        for (const Commit& commit : commits)
            if (commit.id.value() == *id) {
                found = commit;
                break;
            }
        // When the commit is found but the screen has closed, neither the sheet nor a message
        // appears.
        if (found && env.shown())
            co_await showCommitDetailSheet(env.context, *found, nullptr, nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        env.tell(QStringLiteral("Kunde inte öppna commit: ") + failureText(failure));
    else if (!found)
        env.tell(QStringLiteral("Hittade inte commit för bilagor."));
}

} // namespace vemlok
