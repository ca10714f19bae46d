/*
 * Turns one filled-in draft into a journal entry per company involved, and then into compliance
 * entries on each chosen property. Control goes from publish, which refuses overlapping calls, to
 * run, which checks the draft, uploads the files, stores the entries and passes one request per
 * property to addRegelcenterEntry. Finished uploads and stored entries are kept in the shared
 * UnfinishedManualEntry, so pressing again after a failure picks up where the last attempt
 * stopped. The hooks to the form are optional and are tested before use. The publisher must be
 * owned by a shared_ptr, because its coroutines hold shared_from_this while they wait.
 */
#include "presentation/features/commit_voice/manual_entry_publisher.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "domain/entities/commit.h"
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/utils/failure_text.h"
#include "shared/rbac/property_company.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/commit/mbid_criteria.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/compliance/compliance_entry_service.h"
#include "shared/services/property/property_inventory_store.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

// The property id that stands for a company as a whole. A company-wide entry is filed under it,
// and addRegelcenterEntry compares against it to tell such an entry from one on a single property.
const QString companyFingerprint = QString::fromLatin1(companyRegelcenterFingerprint);

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

// A picked date has no time of day, so it becomes 00:00 local time on that day, the same kind of
// timestamp as now() gives. No date stays none rather than turning into a default day.
std::optional<Timestamp> midnight(const std::optional<QDate>& date) {
    if (!date)
        return std::nullopt;
    return Timestamp::local(date->year(), date->month(), date->day());
}

// Case and surrounding spaces are ignored, so " Miljobyggnad " matches as well. The same test
// serves both program ids and category ids.
bool isMiljobyggnadId(const std::optional<QString>& id) {
    return id && id->trimmed().toLower() == QLatin1String("miljobyggnad");
}

// Blank text counts as none, so an assignee's id or name is either real text or absent in the
// request, never an empty string.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// One company's part of an entry: its own journal entry on its first property, with its other
// properties related, and a check on each of them.
struct CompanyShare final {
    QString companyId;
    QString propertyId;
    // None when the main property was typed rather than picked, or when the share is company-wide.
    // addRegelcenterEntry then looks the record up by its id.
    std::optional<PropertyWebsiteRecord> record;
    Records extras;
};

// The main property's company first, then each further company in the order its first extra
// property was chosen. A company-wide entry stays in the main company alone.
QList<CompanyShare> companyShares(const ManualEntryDraft& draft, const QString& propertyText,
                                  bool companyWide) {
    // The list starts with the main company's share, so it is never empty and index 0 is always
    // the main company, even when there are no extra properties.
    QList<CompanyShare> shares{{.companyId = draft.companyId,
                                .propertyId = companyWide ? companyFingerprint : propertyText,
                                .record = companyWide ? std::nullopt : draft.selectedRecord}};
    if (companyWide)
        return shares;
    for (const PropertyWebsiteRecord& extra : draft.extraProperties) {
        const QString companyId = filingCompanyId(extra.companyId, draft.companyId);
        // Example: with main property A1 and extras B1, A2 and B2, where the letter is the
        // company, the result is A with A1 and extra A2, then B with B1 and extra B2. A further
        // company's first property becomes its main one, and the later ones join its extras.
        const auto share = std::ranges::find(shares, companyId, &CompanyShare::companyId);
        if (share != shares.end())
            share->extras.append(extra);
        else
            shares.append({.companyId = companyId, .propertyId = extra.fingerprint, .record = extra});
    }
    return shares;
}

QStringList fingerprints(const Records& records) {
    QStringList ids;
    for (const PropertyWebsiteRecord& record : records)
        ids.append(record.fingerprint);
    return ids;
}

// The assignee, where the orders of the property's checks could go to them; none elsewhere, so that
// another company's orders never name someone who cannot see them.
std::optional<AuthUserRecord> assigneeOn(const std::optional<AuthUserRecord>& assignee,
                                         const QString& companyId, const QString& propertyId) {
    // The check runs the shared assignee filter on a list of one person: an empty result means
    // this person may not get orders for that property in that company.
    if (!assignee || workorderAssignees({*assignee}, companyId, propertyId).isEmpty())
        return std::nullopt;
    return assignee;
}

// Resets the running flag of a publish however it ends.
class RunningScope final {
public:
    // The flag is held by reference, so its owner must outlive the scope. The callback is copied,
    // so the closing call does not depend on the hook still being in place.
    RunningScope(bool& running, const std::function<void(bool)>& changed)
        : m_running(running)
        , m_changed(changed) {
        m_running = true;
        if (m_changed)
            m_changed(true);
    }
    // Runs on every way out of the coroutine, early returns and exceptions included, so a failed
    // publish cannot leave the form stuck as running.
    ~RunningScope() {
        m_running = false;
        if (m_changed)
            m_changed(false);
    }
    // A copy would clear the flag when it was destroyed, while the first scope was still in use.
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& m_running;
    std::function<void(bool)> m_changed;
};

} // namespace

// The object is handed out as a shared pointer, so finished uploads and entries can outlive a
// single publisher and be found by the next one that is given the same object.
const Provider<std::shared_ptr<UnfinishedManualEntry>>
    unfinishedManualEntryProvider(QStringLiteral("unfinishedManualEntryProvider"),
                                  [](Ref&) { return std::make_shared<UnfinishedManualEntry>(); });

ManualEntryPublisher::ManualEntryPublisher(ManualEntryServices services, ManualEntryPublisherHooks hooks)
    : m_services(std::move(services))
    , m_hooks(std::move(hooks)) {
    // Guarantees the pointer is set, because the upload and store steps dereference it without a
    // check. A private object still lets repeated presses on this publisher resume.
    if (!m_services.unfinished)
        m_services.unfinished = std::make_shared<UnfinishedManualEntry>();
}

// An injected clock wins over the current one, so every default date and record timestamp made
// here follows the clock the services supply.
Timestamp ManualEntryPublisher::now() const {
    return Timestamp::fromTimePoint((m_services.clock ? *m_services.clock : Clock::current()).now(),
                                    Timestamp::Kind::Local);
}

// Without a hook the form counts as shown, so a publisher used without a screen runs to the end
// instead of stopping halfway.
bool ManualEntryPublisher::shown() const {
    return !m_hooks.isShown || m_hooks.isShown();
}

void ManualEntryPublisher::say(const QString& message) const {
    if (m_hooks.showMessage)
        m_hooks.showMessage(message);
}

void ManualEntryPublisher::tellProgress(const QString& step) const {
    if (m_hooks.progress)
        m_hooks.progress(step);
}

Task<void> ManualEntryPublisher::publish(ManualEntryDraft draft) {
    // A second press while the first runs would store the entry twice.
    if (m_running)
        co_return;
    // Keeps the publisher alive if the form lets go of it during a wait. It is declared before the
    // running scope and so destroyed after it, which matters because that scope's destructor
    // writes to m_running.
    const auto self = shared_from_this();
    const RunningScope running(m_running, m_hooks.runningChanged);
    auto work = run(std::move(draft));
    co_await std::move(work);
}

// The order of the stages carries the guarantees: all checks first, then all uploads, then all
// journal entries, then the compliance entries. Each stage begins only when the one before it has
// finished for every company.
Task<void> ManualEntryPublisher::run(ManualEntryDraft draft) {
    const QString propertyText = draft.propertyText.trimmed();
    if (propertyText.isEmpty()) {
        say(QStringLiteral("Fyll i fastighet eller välj från listan."));
        co_return;
    }
    // This category has no usable title of its own, so the user's text is required here and
    // becomes the title further down.
    if (draft.selectedCategoryId == QStringLiteral("ovrigt") && draft.customTitle.trimmed().isEmpty()) {
        say(QStringLiteral("Ange en titel för kategorin Övrigt."));
        co_return;
    }
    const QString note = draft.note.trimmed();
    if (note.isEmpty()) {
        say(QStringLiteral("Skriv en åtgärdstext innan publicering."));
        co_return;
    }
    // The id is dereferenced without a check when the entries are stored, so this test has to stay
    // ahead of that.
    if (!draft.userId) {
        say(QStringLiteral("Sessionen har gått ut, logga in igen."));
        co_return;
    }
    // Refused dates are checked with the other checks, so that a refused press uploads nothing.
    const std::optional<int> interval = selectedIntervalDays(draft.lastDone, draft.nextDue);
    // Only a pair of dates can be refused. With a single date there is no interval to compute, and
    // the missing value is accepted.
    if (draft.lastDone && draft.nextDue && !interval) {
        say(QStringLiteral("Senast ska utföras måste ligga efter senast utförd."));
        co_return;
    }

    const std::optional<CommitCategory>& category = draft.category;
    // With no category chosen the entry is never company-wide and stays on the property in the
    // draft.
    const bool companyWide = category && category->companyScope;
    const QList<CompanyShare> shares = companyShares(draft, propertyText, companyWide);

    // Every company's files are uploaded before any entry is stored: a failed upload publishes nothing.
    std::exception_ptr uploadFailure;
    // Keyed by company, because each company gets its own uploads and its text therefore refers to
    // its own files. The store step and the compliance step both read the finished text from here.
    QHash<QString, QString> composedNotes;
    try {
        for (const CompanyShare& share : shares) {
            // The files are sent once per company: three new files and two companies make six
            // uploads, and the progress count starts again at 1 for the second company.
            auto uploading = uploadAttachments(share.companyId, draft.attachments);
            const QList<CommitAttachment> uploaded = co_await std::move(uploading);
            QList<AttachmentSectionItem> items;
            for (const CommitAttachment& attachment : uploaded)
                items.append({attachment.name, attachment.urlPath.value_or(QString()),
                              attachment.localPath.value_or(QString())});
            composedNotes.insert(share.companyId, manualEntryText(note, items));
        }
    } catch (...) {
        uploadFailure = std::current_exception();
    }
    if (uploadFailure) {
        say(QStringLiteral("Kunde inte ladda upp bilagor: ") + failureText(uploadFailure));
        co_return;
    }

    // Without a category the entry is treated as repeatable with no required follow-up, which
    // leaves the decision to the switch and the dates.
    const bool repeatable = category ? category->repeatable : true;
    const bool requiresRegelcenter = category ? category->requiresRegelcenter : false;
    // The switch only matters for a repeatable category that doesn't require follow-up; in the
    // other cases the compliance entry is written whatever the switch says.
    const bool enabled = !repeatable || requiresRegelcenter || draft.regelcenterSwitch;
    const bool hasExplicitSchedule = draft.lastDone || draft.nextDue;
    // A date alone is enough. With no category, the switch off and a last-done date set, enabled
    // is false but handling is true, so a compliance entry is still written.
    const bool handling = enabled || hasExplicitSchedule;
    const std::optional<Timestamp> lastPerformed = midnight(draft.lastDone);
    const std::optional<Timestamp> nextDue = midnight(draft.nextDue);

    std::exception_ptr failure;
    try {
        if (!companyWide) {
            const QString unit = draft.unitText.trimmed();
            // Skipped for company-wide entries, which have no single property to select. A blank
            // unit is passed as none, not as an empty string.
            if (m_hooks.sync) {
                auto syncing =
                    m_hooks.sync(propertyText, unit.isEmpty() ? std::nullopt : std::optional(unit));
                co_await std::move(syncing);
            }
        }
        // The last point where a closed form stops the publish. Nothing is stored yet, and the
        // uploads stay remembered in the unfinished entry.
        if (!shown())
            co_return;

        logDebug(QStringLiteral("[Zezavovazar][publish] categoryId=%1 isRepeatable=%2 requiresRegelcenter=%3 "
                                "regelcenterEnabled=%4 hasExplicitSchedule=%5 => handling=%6 last=%7 next=%8 "
                                "interval=%9")
                     .arg(orNull(draft.selectedCategoryId), flag(repeatable), flag(requiresRegelcenter),
                          flag(enabled), flag(hasExplicitSchedule), flag(handling),
                          lastPerformed ? lastPerformed->toIso8601() : QStringLiteral("null"),
                          nextDue ? nextDue->toIso8601() : QStringLiteral("null"),
                          interval ? QString::number(*interval) : QStringLiteral("null")));

        // Stays none when no category is chosen; addRegelcenterEntry then derives a title from the
        // note.
        std::optional<QString> title;
        if (draft.selectedCategoryId == QStringLiteral("ovrigt") && !draft.customTitle.trimmed().isEmpty())
            title = draft.customTitle.trimmed();
        else if (category)
            title = category->title;
        // When both dates are given, the performed date decides the context. The date sent with
        // the entry is chosen by the same precedence, so the two must be changed together.
        const std::optional<CommitDateContext> dateContext =
            draft.lastDone  ? std::optional(CommitDateContext::performed)
            : draft.nextDue ? std::optional(CommitDateContext::due)
                            : std::nullopt;
        tellProgress(QStringLiteral("Sparar åtgärden…"));
        // Every company's entry is stored before any check: a check links its company's entry.
        const std::optional<QString> actionType =
            category ? std::optional(category->actionType) : std::nullopt;
        const std::optional<Timestamp> date = lastPerformed ? lastPerformed : nextDue;
        const QStringList tags = composeCommitTags(category);
        QList<Commit> entries;
        for (const CompanyShare& share : shares) {
            // None for a company-wide entry, as distinct from the list a normal entry gets from
            // its extra properties.
            std::optional<QStringList> related;
            if (!companyWide)
                related = normalizedRelatedPropertyIds(share.propertyId, fingerprints(share.extras));
            const QString text = composedNotes.value(share.companyId);
            // The key joins every value passed to publishManual, so an entry is reused only if it
            // would be stored identically. If companies A and B are published and B fails, an
            // unchanged second press finds A here and sends only B; an edited note gives a new key
            // and a new entry. Any parameter added to the call belongs in this list too.
            const QString content = QStringList{share.companyId,
                                                share.propertyId,
                                                text,
                                                actionType.value_or(QString()),
                                                date ? date->toIso8601() : QString(),
                                                title.value_or(QString()),
                                                *draft.userId,
                                                dateContext ? QString::number(int(*dateContext)) : QString(),
                                                tags.join(QLatin1Char(',')),
                                                related.value_or(QStringList()).join(QLatin1Char(','))}
                                        .join(QLatin1Char('\n'));
            if (const auto earlier = m_services.unfinished->published.constFind(content);
                earlier != m_services.unfinished->published.cend()) {
                // A reused entry still takes its place in the list, because entries and shares are
                // later matched by index.
                entries.append(*earlier);
                continue;
            }
            auto storing =
                m_services.commits->publishManual(share.companyId, share.propertyId, text, actionType, date,
                                                  title, *draft.userId, dateContext, tags, related);
            const Commit stored = co_await std::move(storing);
            // Recorded straight after the store answers, so a failure on the next company cannot
            // lose track of this one.
            m_services.unfinished->published.insert(content, stored);
            entries.append(stored);
        }
        // The uploads now belong to the stored entries; the next entry has its own.
        *m_services.unfinished = {};

        // From here on the entries exist: their compliance entries are written also when the screen is gone.
        bool regelcenterDone = true;
        if (handling) {
            const bool miljobyggnad = category && isMiljobyggnadCategory(*category);
            // Holds what is the same for every property. Below it is copied once per company to
            // add the entry's link and text, and then once per property to add the record and
            // assignee.
            RegelcenterEntryRequest common;
            common.availableRecords = draft.availableRecords;
            common.enabled = enabled;
            common.repeatable = repeatable;
            common.manualTitle = title;
            common.lastPerformed = lastPerformed;
            common.nextDue = nextDue;
            common.updateExisting = draft.updateExisting;
            if (category) {
                common.regulation = category->regulation;
                common.warningDays = category->warningDays();
                // All variants of this kind are filed under one fixed category id, which
                // addRegelcenterEntry also recognises; other categories keep their own id.
                common.categoryId = miljobyggnad ? QStringLiteral("miljobyggnad") : category->id;
                // The user's points count only where the category allows at least two. With a
                // maximum of 3 and 2 chosen, 2 is used; with a maximum of 1 or none, the
                // category's own points apply whatever was chosen.
                common.points = category->maxPoints.value_or(0) >= 2
                                    ? (draft.selectedPoints ? draft.selectedPoints : category->points)
                                    : category->points;
                common.programId = category->programId;
                common.criterionId = category->criterionId;
                // The interval between the two picked dates outranks the category's standard one.
                common.cycleDaysOverride = interval ? *interval : category->intervalDays;
            } else if (interval) {
                common.cycleDaysOverride = interval;
            }
            // The key is built from the criterion and not from the journal entry, so later entries
            // for the same criterion carry the same key. A blank criterion falls back to the
            // category id.
            if (miljobyggnad) {
                const QString criterion = category->criterionId.value_or(QString()).trimmed();
                common.uniqueKey = QStringLiteral("miljobyggnad:") +
                                   (criterion.isEmpty() ? category->id.trimmed() : criterion);
            }

            QList<RegelcenterEntryRequest> targets;
            for (qsizetype i = 0; i < shares.size(); ++i) {
                const CompanyShare& share = shares.at(i);
                // Safe to pair by index because the store loop appends exactly one entry per
                // share, whether newly stored or reused.
                const Commit& entry = entries.at(i);
                RegelcenterEntryRequest base = common;
                base.companyId = share.companyId;
                base.note = composedNotes.value(share.companyId);
                base.linkedCommitId = entry.id.value();
                base.linkedCommitAt = entry.date;
                // Ties the compliance entry to its own journal entry; all properties of one
                // company share that key. When the user asked to update an existing entry no such
                // key is set, and updateExisting is passed on to the compliance service instead.
                if (!miljobyggnad && !draft.updateExisting)
                    base.uniqueKey = QStringLiteral("commit:") + entry.id.value();
                // The share's main property comes first with whatever record it has; each extra
                // brings the record it was chosen from, so it needs no lookup.
                QList<std::pair<QString, std::optional<PropertyWebsiteRecord>>> properties{
                    {share.propertyId, share.record}};
                for (const PropertyWebsiteRecord& extra : share.extras)
                    properties.append({extra.fingerprint, extra});
                for (const auto& [propertyId, record] : properties) {
                    RegelcenterEntryRequest target = base;
                    target.propertyId = propertyId;
                    target.selectedRecord = record;
                    // Decided for each property, so one publish can name the assignee on some
                    // properties and leave others without one.
                    if (const std::optional<AuthUserRecord> assignee =
                            assigneeOn(draft.assignee, share.companyId, propertyId)) {
                        target.taskAssigneeId = trimmedOrNone(assignee->id());
                        target.taskAssigneeName = trimmedOrNone(userDisplayName(*assignee));
                    }
                    targets.append(std::move(target));
                }
            }
            // A target that returns false doesn't stop the rest: every property is tried, and one
            // failure is enough to change the closing message. An exception, such as a new record
            // that could not be stored, does end the loop.
            for (RegelcenterEntryRequest& target : targets) {
                auto adding = addRegelcenterEntry(std::move(target));
                if (!co_await std::move(adding))
                    regelcenterDone = false;
            }
        }
        if (handling && regelcenterDone && m_hooks.inventoryChanged)
            m_hooks.inventoryChanged();
        QStringList ids;
        // Reported after the compliance step and for every entry, including those reused from an
        // earlier attempt.
        for (const Commit& entry : entries) {
            ids.append(entry.id.value());
            if (m_hooks.commitStored)
                m_hooks.commitStored(entry);
        }

        // If a compliance entry failed, its reason has already been shown by addRegelcenterEntry,
        // so this falls back to confirming the journal entries by id.
        if (handling && regelcenterDone)
            say(repeatable ? QStringLiteral("Commit + Zezavovazar uppdaterade")
                           : QStringLiteral("Zezavovazar uppdaterat (klagomål ligger kvar tills klart)"));
        else
            say(QStringLiteral("Publicerat: ") + ids.join(QStringLiteral(", ")));
        // The form is cleared even when a compliance entry failed, since the journal entries are
        // stored by now.
        if (shown() && m_hooks.clearForm) {
            auto clearing = m_hooks.clearForm();
            co_await std::move(clearing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        say(QStringLiteral("Kunde inte publicera: ") + failureText(failure));
}

// Returns the attachments in their original order, with the new ones replaced by their uploaded
// form. An upload error isn't caught here: it reaches run, which stops before storing anything.
Task<QList<CommitAttachment>> ManualEntryPublisher::uploadAttachments(QString companyId,
                                                                      QList<CommitAttachment> attachments) {
    QList<CommitAttachment> result;
    if (attachments.isEmpty())
        co_return result;
    const auto self = shared_from_this();
    // Only a file with a local path and no address is sent. One that already has an address, or
    // has neither, passes through unchanged.
    const auto needsUpload = [](const CommitAttachment& attachment) {
        return attachment.urlPath.value_or(QString()).trimmed().isEmpty() &&
               !attachment.localPath.value_or(QString()).trimmed().isEmpty();
    };
    const auto total = std::ranges::count_if(attachments, needsUpload);
    int number = 0;
    for (const CommitAttachment& attachment : attachments) {
        if (!needsUpload(attachment)) {
            result.append(attachment);
            continue;
        }
        // Counted before the lookup of earlier uploads, so the number matches the file's place: if
        // the first of two was sent last time, the retry shows 2 of 2.
        ++number;
        const QString path = attachment.localPath->trimmed();
        // The company is part of the key because an upload belongs to one company; the same file
        // for another company has to be sent again.
        const QString key = QStringList{companyId, path, attachment.name}.join(QLatin1Char('\n'));
        const QHash<QString, CommitAttachment>& earlierUploads = m_services.unfinished->uploaded;
        if (const auto earlier = earlierUploads.constFind(key); earlier != earlierUploads.cend()) {
            result.append(*earlier);
            continue;
        }
        tellProgress(QStringLiteral("Laddar upp bilaga %1 av %2…").arg(number).arg(total));
        auto uploading = m_services.attachments->uploadAttachment(companyId, path, attachment.name);
        const UploadedCommitAttachment answer = co_await std::move(uploading);
        // An answer without a name keeps the name of the file that was sent.
        const QString name =
            answer.displayName.trimmed().isEmpty()
                ? (attachment.name.trimmed().isEmpty() ? QFileInfo(path).fileName() : attachment.name)
                : answer.displayName;
        const CommitAttachment uploaded{name, std::nullopt, answer.urlPath, answer.contentType};
        // Stored after each file, so when the third upload fails, the first two are not sent again
        // on the next press.
        m_services.unfinished->uploaded.insert(key, uploaded);
        result.append(uploaded);
    }
    co_return result;
}

// A failed load is logged and answered as not found, so the caller goes on to its next way of
// finding the record instead of giving up.
Task<std::optional<PropertyWebsiteRecord>> ManualEntryPublisher::visibleRecord(QString fingerprint) {
    std::optional<PropertyWebsiteRecord> found;
    if (!m_services.visibleRecords)
        co_return found;
    try {
        auto loading = m_services.visibleRecords();
        found = findRecordByFingerprint(co_await std::move(loading), fingerprint);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("ManualEntryPublisher"),
                 QStringLiteral("Failed to load the visible records error=%1")
                     .arg(QString::fromUtf8(error.what())));
    }
    co_return found;
}

// A failed load also gives none here, which leads the caller to create a record. That is why
// saveNewRecord checks again for an existing one before it writes.
Task<std::optional<PropertyWebsiteRecord>> ManualEntryPublisher::storedRecord(QString companyId,
                                                                              QString fingerprint) {
    // The company's whole list: a record hidden from the visible list must be found, never replaced.
    std::optional<PropertyWebsiteRecord> found;
    try {
        auto loading = m_services.inventory->load(companyId);
        found = findRecordByFingerprint(co_await std::move(loading), fingerprint);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("ManualEntryPublisher"),
                 QStringLiteral("Failed to load records companyId=%1 error=%2")
                     .arg(companyId, QString::fromUtf8(error.what())));
    }
    co_return found;
}

Task<PropertyWebsiteRecord> ManualEntryPublisher::saveNewRecord(QString companyId,
                                                                PropertyWebsiteRecord record) {
    // Whether the company holds the fingerprint by now is read in the store's turn, just before the
    // write: a record someone else made meanwhile (the company-wide one with their checks) is used as
    // it is, never replaced by an empty one.
    std::optional<PropertyWebsiteRecord> existing;
    // The callback fills existing by reference, which works because the local lives in this
    // coroutine's frame until the save has been awaited. Returning none tells the store to write
    // nothing.
    auto saving = m_services.inventory->updateRecord(
        companyId, record.fingerprint,
        [record, &existing](const std::optional<PropertyWebsiteRecord>& latest) {
            existing = latest;
            return latest ? std::nullopt : std::optional(record);
        });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    // Must come before saved is dereferenced: when a record was already there, nothing was offered
    // for writing and saved may hold no value.
    if (existing)
        co_return *existing;
    // A record the backend did not take is not kept: the entry written into it next says so.
    if (!saved->backendFailed && m_hooks.inventoryChanged)
        m_hooks.inventoryChanged();
    co_return saved->record;
}

// Tries the cheapest source first: the list passed in, then the company's stored list, and only
// then a new record. An empty company id gives none, and a failed save reaches the caller as an
// exception.
Task<std::optional<PropertyWebsiteRecord>>
ManualEntryPublisher::ensureCompanyRegelcenterRecord(QString companyId,
                                                     QList<PropertyWebsiteRecord> visibleRecords) {
    const auto self = shared_from_this();
    if (companyId.isEmpty())
        co_return std::nullopt;
    if (auto visible = findRecordByFingerprint(visibleRecords, companyFingerprint))
        co_return visible;
    auto looking = storedRecord(companyId, companyFingerprint);
    if (auto stored = co_await std::move(looking))
        co_return stored;
    auto saving = saveNewRecord(companyId, makeCompanyRegelcenterRecord(companyId, now()));
    co_return co_await std::move(saving);
}

// True means nothing went wrong, including when there was nothing to add. False means the user has
// already been told why. An exception comes only from creating a missing record and is left for
// the caller.
Task<bool> ManualEntryPublisher::addRegelcenterEntry(RegelcenterEntryRequest request) {
    const auto self = shared_from_this();
    const bool hasExplicitSchedule = request.lastPerformed || request.nextDue;
    // Repeats the test run has made, so a direct call follows the same rule: a repeatable request
    // with enabled off and no dates returns true without writing.
    const bool shouldAdd = request.enabled || !request.repeatable || hasExplicitSchedule;
    logDebug(
        QStringLiteral("[Zezavovazar][add] propertyId=%1 enabled=%2 repeatable=%3 hasExplicitSchedule=%4 "
                       "shouldAdd=%5 title=%6")
            .arg(request.propertyId, flag(request.enabled), flag(request.repeatable),
                 flag(hasExplicitSchedule), flag(shouldAdd), orNull(request.manualTitle)));
    if (!shouldAdd)
        co_return true;

    // Either id is enough, since a request may carry only one of them. The result changes how
    // missing dates are filled in below.
    const bool miljobyggnad = isMiljobyggnadId(request.programId) || isMiljobyggnadId(request.categoryId);
    const QString criterionId = request.criterionId.value_or(QString()).trimmed();
    const std::optional<MbIdControlInterval> control =
        criterionId.isEmpty() ? std::nullopt : mbidControlIntervals().value(criterionId);
    // Checked before any lookup, so a refused company-wide control doesn't leave a new record
    // behind.
    if (miljobyggnad && control && control->scope == MbIdScope::company &&
        request.propertyId != companyFingerprint) {
        say(QStringLiteral(
            "Den här Miljöbyggnad-kontrollen är företagsövergripande och kan inte läggas på en "
            "specifik fastighet."));
        co_return false;
    }

    // A failure to store a new record reaches the caller, as any failure of publishing does.
    std::optional<PropertyWebsiteRecord> record = request.selectedRecord;
    if (!record)
        record = findRecordByFingerprint(request.availableRecords, request.propertyId);
    if (!record) {
        // The form's list may not have loaded yet: the property can belong to any company in scope.
        auto looking = visibleRecord(request.propertyId);
        record = co_await std::move(looking);
    }
    if (!record) {
        auto looking = storedRecord(request.companyId, request.propertyId);
        record = co_await std::move(looking);
    }
    if (!record) {
        // The id decides which kind of record is made: the company-wide one or a placeholder for a
        // typed property. Without a company id neither is made, and the user is asked to choose
        // from the list.
        if (request.propertyId == companyFingerprint) {
            if (!request.companyId.isEmpty()) {
                auto saving =
                    saveNewRecord(request.companyId, makeCompanyRegelcenterRecord(request.companyId, now()));
                record = co_await std::move(saving);
            }
        } else if (!request.companyId.isEmpty() && !request.propertyId.isEmpty()) {
            auto saving = saveNewRecord(
                request.companyId, makeManualPlaceholderRecord(request.companyId, request.propertyId, now()));
            record = co_await std::move(saving);
        }
    }
    if (!record) {
        say(QStringLiteral("Välj fastighet via listan för att spara i Zezavovazar."));
        co_return false;
    }

    std::exception_ptr failure;
    try {
        FreeformNote entry;
        entry.title = request.manualTitle && !request.manualTitle->isEmpty()
                          ? *request.manualTitle
                          : deriveComplianceTitle(request.note);
        entry.lastPerformed = request.lastPerformed;
        // An ordinary repeatable entry without a performed date counts as done now, also when only
        // a due date was given. The other kinds keep the date empty.
        if (!entry.lastPerformed && !miljobyggnad && request.repeatable)
            entry.lastPerformed = now();
        entry.warningDays = request.warningDays.value_or(90);
        entry.nextDue = request.nextDue;
        // The due date is counted from now with the first value available: the request's interval,
        // the control's cycle, or 365 days. With neither of the first two, it lands 365 days
        // ahead.
        if (!entry.nextDue && miljobyggnad && request.repeatable) {
            const int days = request.cycleDaysOverride ? *request.cycleDaysOverride
                             : control                 ? control->cycleDays
                                                       : 365;
            entry.nextDue = now() + std::chrono::days(days);
        }
        entry.categoryId = request.categoryId;
        // Only the request's own interval is kept as the cycle; a fallback used for the due date
        // above is not stored here.
        entry.cycleDays = request.cycleDaysOverride;
        entry.dataSource = request.isVoice ? QStringLiteral("voice") : QStringLiteral("manual");
        entry.linkedCommitAt = request.linkedCommitAt;
        entry.linkedCommitId = request.linkedCommitId;
        entry.notes = request.note;
        entry.regulation = request.regulation;
        entry.repeatable = request.repeatable;
        entry.uniqueKey = request.uniqueKey;
        entry.points = request.points;
        entry.programId = request.programId;
        entry.criterionId = request.criterionId;
        // True in exactly the cases where the performed date was not filled in above, so the two
        // conditions must be kept as opposites.
        entry.allowNullLastPerformed = miljobyggnad || !request.repeatable;
        entry.taskAssigneeId = request.taskAssigneeId;
        entry.taskAssigneeName = request.taskAssigneeName;
        entry.updateExistingByIdentity = request.updateExisting;
        auto adding = m_services.compliance->addFreeformNote(*record, std::move(entry));
        co_await std::move(adding);
    } catch (...) {
        // A failed write becomes a message and false, which lets the remaining properties of the
        // same publish go ahead.
        failure = std::current_exception();
    }
    if (failure) {
        say(QStringLiteral("Kunde inte spara i Zezavovazar: ") + failureText(failure));
        co_return false;
    }
    co_return true;
}

// Used when a typed property id matches no known record, so its compliance entry still has
// something to be written into.
PropertyWebsiteRecord makeManualPlaceholderRecord(const QString& companyId, const QString& propertyId,
                                                  Timestamp now) {
    PropertyWebsiteRecord record;
    record.companyId = companyId;
    record.fingerprint = propertyId;
    // The typed id is all that is known, so it serves as fingerprint, alias and part of the name:
    // "12" becomes "Objekt 12".
    record.name = QStringLiteral("Objekt ") + propertyId;
    record.sourceUrl = QStringLiteral("manual://regelcenter");
    record.aliases = QStringList{propertyId};
    record.rawPayload =
        makeRawPayload({{"createdManually", true}, {"complianceEntries", nlohmann::ordered_json::array()}});
    record.discoveredAt = now;
    record.updatedAt = now;
    return record;
}

// Differs from the placeholder by its fixed fingerprint and the companyRegelcenter mark in its
// payload, and it has no aliases. Both kinds start with an empty list of compliance entries.
PropertyWebsiteRecord makeCompanyRegelcenterRecord(const QString& companyId, Timestamp now) {
    PropertyWebsiteRecord record;
    record.companyId = companyId;
    record.fingerprint = companyFingerprint;
    record.name = QStringLiteral("Företagsövergripande kontroller");
    record.sourceUrl = QStringLiteral("company://regelcenter");
    record.rawPayload = makeRawPayload({{"createdManually", true},
                                        {"companyRegelcenter", true},
                                        {"complianceEntries", nlohmann::ordered_json::array()}});
    record.discoveredAt = now;
    record.updatedAt = now;
    return record;
}

} // namespace vemlok
