/*
 * Makes three PDF reports for a compliance screen and hands the finished bytes with a file name to
 * a sink: an evidence package, a Miljöbyggnad report and a summary. The package run goes from a
 * choice dialog through collecting, optional retries and building, while a shared image budget and
 * a stop source follow it throughout. The other two collect and build in one pass, without
 * cancelling. Because the screen can be destroyed while a coroutine waits, each run holds it in a
 * QPointer and tests that after waiting before it shows anything more. The install functions
 * connect the reports to the screen's callbacks.
 */
#include "presentation/features/compliance/compliance_reports.h"

#include "core/async/next_turn.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/compliance_summary_pdf.h"
#include "presentation/features/compliance/evidence_left_out_dialog.h"
#include "presentation/features/compliance/evidence_package.h"
#include "presentation/features/compliance/evidence_package_dialog.h"
#include "presentation/features/compliance/miljobyggnad_report.h"
#include "presentation/features/compliance/report_progress.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/print_pdf_dialog.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/config/server_config.h"

#include <QPointer>

#include <stop_token>

namespace vemlok {

namespace {

// The journal entries of a property, added to those already known; a failure adds nothing.
Task<void> addCommitsOf(const std::shared_ptr<CommitRepository>& repository,
                        const PropertyWebsiteRecord& record, QHash<QString, Commit>& commits) {
    // The whole listing is awaited before the first insert, so a failed fetch leaves the map as it
    // was. The report then goes on without these journal entries, using what the compliance
    // entries' own notes refer to. An id already in the map gets the newer copy.
    try {
        auto listing = repository->byProperty(UniqueId(record.fingerprint), UniqueId(record.companyId));
        const QList<Commit> listed = co_await std::move(listing);
        for (const Commit& commit : listed)
            commits.insert(commit.id.value(), commit);
    } catch (const std::exception&) {
    }
}

// The key is built from the record and the entry together, so the keys must come from the same
// models. An empty result tells the caller to leave the property out altogether.
QList<ComplianceEntry> chosenEntries(const PropertyComplianceModel& model, const QSet<QString>& keys) {
    QList<ComplianceEntry> chosen;
    for (const ComplianceEntry& entry : model.entries)
        if (keys.contains(evidenceEntryKey(model.record, entry)))
            chosen.append(entry);
    // The sort is stable, so entries whose titles compare equal keep the order they have in the
    // model.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return lowerCaseLess(a.title, b.title); });
    return chosen;
}

// A file left out of the package for a failure, by its place, for another try.
struct FailedEvidenceFile {
    // Both numbers are zero-based: the first indexes CollectedEvidence::properties, the second
    // that property's attachments.
    qsizetype property = 0;
    qsizetype attachment = 0;
    AttachmentRef ref;
};

// The indexes in the failed list point into the properties list, so nothing may be removed or
// reordered there while failures are outstanding; a retry overwrites an element in its place.
struct CollectedEvidence {
    QList<EvidencePackageProperty> properties;
    QList<FailedEvidenceFile> failed;
};

// Pairs each reference with its loaded result by position, so it needs exactly the list that was
// loaded, in the same order, already appended from firstAttachment on. With 3 attachments there
// before and the second of the new references failing, i is 1 and the stored attachment index is
// 4.
void noteFailures(CollectedEvidence& evidence, qsizetype property, qsizetype firstAttachment,
                  const QList<AttachmentRef>& refs) {
    const QList<EvidencePackageAttachment>& attachments = evidence.properties[property].attachments;
    for (qsizetype i = 0; i < refs.size(); ++i) {
        if (attachments[firstAttachment + i].failed)
            evidence.failed.append({property, firstAttachment + i, refs[i]});
    }
}

// Collects the evidence of the chosen entries; once `stop` is requested, no further file is loaded.
Task<CollectedEvidence> collectEvidence(ProviderContainer& container,
                                        QList<PropertyComplianceModel> candidates, QSet<QString> keys,
                                        std::shared_ptr<ReportProgress> progress,
                                        std::shared_ptr<ReportImageBudget> budget, std::stop_token stop) {
    // Read once for the whole collection, so every file in it is loaded with the same session
    // headers and base address.
    const ReportAttachmentBackend source = reportAttachmentBackend(container);
    const auto repository = container.read(commitRepositoryProvider);
    // One map serves all properties, keyed by commit id, and grows as their journals are fetched.
    QHash<QString, Commit> commits;
    CollectedEvidence evidence;
    for (const PropertyComplianceModel& model : candidates) {
        const QList<ComplianceEntry> entries = chosenEntries(model, keys);
        // After a stop the remaining models are merely passed over, and the evidence gathered so
        // far is returned; the caller tests the stop itself before using it.
        if (entries.isEmpty() || stop.stop_requested())
            continue;
        const QString name = evidencePropertyName(model.record);
        // The journal is fetched only when at least one chosen entry has an effective commit,
        // which saves a request for properties whose evidence is all in the notes.
        if (std::any_of(entries.begin(), entries.end(),
                        [](const auto& e) { return e.effectiveCommitId().has_value(); })) {
            progress->setText(QStringLiteral("Hämtar händelser för ") + name + QStringLiteral("…"));
            co_await addCommitsOf(repository, model.record, commits);
        }
        // Appended before any file is loaded, so that last() and size() - 1 below mean this
        // property. It stays in the list even if its entries turn out to have no files.
        evidence.properties.append({name, {}});
        for (const ComplianceEntry& entry : entries) {
            // References from the entry's notes come first, then those in the linked commit's
            // transcript. A commit that is not in the map, for instance because its journal could
            // not be fetched, adds none.
            QList<AttachmentRef> refs = evidenceAttachmentRefs(entry.notes);
            if (const auto commitId = entry.effectiveCommitId())
                if (const auto commit = commits.constFind(*commitId); commit != commits.cend())
                    refs += evidenceAttachmentRefs(commit->transcript);
            // Repeats must go before loading, since the same list is later matched with the
            // results by position.
            refs = withoutRepeatedRefs(refs);
            const QString title = entry.title;
            // The progress callback holds its own copies of the name and title and a share of the
            // progress object, so it does not depend on references into the loop.
            auto loading = loadEvidenceAttachments(
                refs, source, budget,
                [progress, name, title](const QString& file) {
                    progress->setText(name + QStringLiteral(" – ") + title + QStringLiteral("\nHämtar ") +
                                      file);
                },
                stop);
            QList<EvidencePackageAttachment> loaded = co_await std::move(loading);
            // When the stop came during this load, its results are dropped rather than appended,
            // and no failures are noted for them.
            if (stop.stop_requested())
                co_return evidence;
            EvidencePackageProperty& property = evidence.properties.last();
            // The offset where this entry's files begin, taken before the append because earlier
            // entries of the same property may already have put files there.
            const qsizetype first = property.attachments.size();
            property.attachments += std::move(loaded);
            noteFailures(evidence, evidence.properties.size() - 1, first, refs);
        }
    }
    co_return evidence;
}

// Loads the files that failed once more, each into its place; those that fail again stay listed.
Task<void> retryFailed(CollectedEvidence& evidence, ReportAttachmentBackend source,
                       std::shared_ptr<ReportProgress> progress, std::shared_ptr<ReportImageBudget> budget,
                       std::stop_token stop) {
    QList<FailedEvidenceFile> stillFailed;
    // The list is taken out and left empty while the loop runs over the old contents. A stop
    // therefore returns with no failures listed, which ends the caller's retry loop, and its next
    // test ends the run.
    for (const FailedEvidenceFile& file : std::exchange(evidence.failed, {})) {
        if (stop.stop_requested())
            co_return;
        // This reference is held across the wait below, which works because a retry replaces
        // single attachments and never adds or removes properties.
        EvidencePackageProperty& property = evidence.properties[file.property];
        auto loading = loadShownReportAttachment(
            file.ref, source, budget, evidencePdfPages,
            [progress, name = property.name](const QString& fileName) {
                progress->setText(name + QStringLiteral("\nHämtar ") + fileName);
            },
            stop);
        ReportAttachment loaded = co_await std::move(loading);
        // Overwriting the old element keeps the order of the evidence and the indexes of the other
        // failures. A file that fails again also gets its latest label and note, which the next
        // question to the user then shows.
        property.attachments[file.attachment] = {std::move(loaded.images), std::move(loaded.label),
                                                 std::move(loaded.note), loaded.failed};
        if (loaded.failed)
            stillFailed.append(file);
    }
    evidence.failed = std::move(stillFailed);
}

// Gives one line per failure in the form "property – label: note", with nothing after the colon
// when the attachment has no note.
QStringList failedFileLines(const CollectedEvidence& evidence) {
    QStringList lines;
    for (const FailedEvidenceFile& file : evidence.failed) {
        const EvidencePackageProperty& property = evidence.properties[file.property];
        const EvidencePackageAttachment& attachment = property.attachments[file.attachment];
        lines.append(property.name + QStringLiteral(" – ") + attachment.label + QStringLiteral(": ") +
                     attachment.note.value_or(QString()));
    }
    return lines;
}

// The remaining budget decides which cause is named: 3 skipped files with budget left are put down
// to file type or failed loading, while 3 with a budget of 0 or less are put down to the size of
// the package.
QString skippedFilesMessage(int skipped, int budgetLeft) {
    if (budgetLeft > 0)
        return QStringLiteral(
                   "%1 fil(er) kunde inte läggas in i underlaget (filtypen går inte att skriva ut eller "
                   "kunde inte hämtas).")
            .arg(skipped);
    return QStringLiteral(
               "Underlaget blev mycket stort – %1 fil(er) kom inte med. Välj färre fastigheter för att få "
               "med allt.")
        .arg(skipped);
}

} // namespace

// Reads the session at each call, so a later call picks up the token held at that time. Without a
// session the headers are made from no token.
ReportAttachmentBackend reportAttachmentBackend(ProviderContainer& container) {
    const AuthSessionPtr session = container.read(authSessionProvider);
    return {attachmentHeaders(session ? std::optional<QString>(session->token()) : std::nullopt),
            container.read(commitApiBaseUrlProvider)};
}

namespace {

// The package of the chosen entries, from the progress dialog to the sink. The progress dialog can
// cancel the run; files left out for a failure are named, and may be tried again, before the package
// is saved.
Task<void> makeEvidencePackage(QPointer<QWidget> self, ProviderContainer& container,
                               QList<PropertyComplianceModel> candidates, QSet<QString> keys,
                               ReportPdfSink sink) {
    // Copies of a stop source share one state, so the cancel action of each progress dialog made
    // here stops the same run, including one opened again after a question to the user.
    std::stop_source cancel;
    const auto showProgress = [&self, &cancel](const QString& text) {
        return std::make_shared<ReportProgress>(self, text, [cancel]() mutable { cancel.request_stop(); });
    };
    // Declared outside the try block so that the handler at the end can close whichever dialog is
    // current.
    auto progress = showProgress(QStringLiteral("Förbereder underlaget…"));
    // Gives up one turn before the work begins, to let the dialog appear first.
    co_await NextTurn();
    try {
        const Timestamp runDate = Timestamp::now();
        // Shared between the first collection and the retries, so a retry draws on what is left
        // instead of starting with a full budget.
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{evidenceImageBudget});
        auto collecting = collectEvidence(container, candidates, keys, progress, budget, cancel.get_token());
        CollectedEvidence evidence = co_await std::move(collecting);
        // Asks again after each retry that leaves failures. The loop ends when none remain, when
        // the run is cancelled, or when the user chooses to save without them.
        while (!evidence.failed.isEmpty() && !cancel.stop_requested()) {
            progress->close();
            if (!self)
                co_return;
            auto asking = askAboutLeftOutFiles(self, failedFileLines(evidence));
            const LeftOutChoice choice = co_await std::move(asking);
            if (!self || choice == LeftOutChoice::cancel)
                co_return;
            // Opened before the choice is examined because saving anyway also needs a dialog for
            // the building step. The earlier one was closed to make way for the question.
            progress = showProgress(QStringLiteral("Förbereder underlaget…"));
            if (choice == LeftOutChoice::saveAnyway)
                break;
            // Only the failed files are loaded again; pages already collected are kept. The
            // backend is read anew, so a session renewed while the question was open is used.
            auto retrying = retryFailed(evidence, reportAttachmentBackend(container), progress, budget,
                                        cancel.get_token());
            co_await std::move(retrying);
        }
        if (cancel.stop_requested()) {
            progress->close();
            co_return;
        }
        int skipped = 0;
        bool anyPage = false;
        // Counting must come before the properties are moved into the builder. Every attachment
        // without page images counts as skipped, whether or not it is marked as failed: three
        // attachments with 2, 0 and 1 images give skipped = 1.
        for (const EvidencePackageProperty& property : evidence.properties) {
            anyPage = anyPage || property.evidencePageCount() > 0;
            for (const EvidencePackageAttachment& attachment : property.attachments)
                skipped += attachment.pageImages.isEmpty();
        }
        // Stays empty when no property has an evidence page; no PDF is built then, and the user
        // gets a message instead of a file.
        std::optional<QByteArray> bytes;
        if (anyPage) {
            progress->setText(QStringLiteral("Bygger PDF…"));
            co_await NextTurn();
            auto building = buildEvidencePackagePdf(std::move(evidence.properties));
            bytes = co_await std::move(building);
        }
        progress->close();
        // Cancelling still works while the PDF is being built: the finished bytes are then
        // discarded and never reach the sink.
        if (!self || cancel.stop_requested())
            co_return;
        if (!bytes) {
            showSnackBar(self, QStringLiteral("Det finns inga uppladdade bevis för de valda kontrollerna."));
            co_return;
        }
        if (skipped > 0)
            showSnackBar(self, skippedFilesMessage(skipped, budget->remaining));
        // Uses the time taken at the start of the run, so waiting for downloads or answers does
        // not change the date in the name.
        const QString fileName =
            QStringLiteral("Underlag-Zezavovazar-") + complianceDate(runDate) + QStringLiteral(".pdf");
        auto offering = sink(*bytes, self.data(), fileName);
        co_await std::move(offering);
    } catch (const std::exception& error) {
        // The dialog may already be closed here, for example when the sink throws, so close must
        // tolerate a second call.
        progress->close();
        if (self)
            showSnackBar(self, QStringLiteral("Kunde inte skapa underlaget: ") + failureText(error));
    }
}

} // namespace

// The model list, sink and busy callback are taken by value and thus live in the coroutine across
// its waits; the screen is a reference and is reached through the QPointer after the first lines.
Task<void> createEvidencePackage(QWidget& screen, ProviderContainer& container,
                                 QList<PropertyComplianceModel> models, ReportPdfSink sink,
                                 std::function<void(bool)> markBusy) {
    QPointer<QWidget> self(&screen);
    const QList<PropertyComplianceModel> candidates = evidenceCandidates(models);
    if (candidates.isEmpty()) {
        showSnackBar(self, QStringLiteral("Det finns inga kontroller i Zezavovazar att skapa underlag för."));
        co_return;
    }
    auto choosing = showEvidencePackageDialog(self, candidates, Timestamp::now());
    const std::optional<QSet<QString>> keys = co_await std::move(choosing);
    // No value means the dialog gave no choice. An empty set does go on, but matches no entry and
    // ends with the message that there is no uploaded evidence.
    if (!keys || !self)
        co_return;
    // Busy from the choice on: a run cancelled in the dialog never was.
    if (markBusy)
        markBusy(true);
    // Standard exceptions are handled inside this step, so a failed run also comes back here and
    // the busy state is cleared. That is done only while the screen exists, because the callback
    // may refer to it.
    auto making = makeEvidencePackage(self, container, candidates, *keys, std::move(sink));
    co_await std::move(making);
    if (self && markBusy)
        markBusy(false);
}

// Unlike the evidence package, this run has no cancel action and does not ask about files that
// failed. The company's entries are passed separately from the property's model.
Task<void> exportMiljobyggnadReport(QWidget& screen, ProviderContainer& container,
                                    PropertyComplianceModel model, QList<ComplianceEntry> companyEntries,
                                    ReportPdfSink sink) {
    QPointer<QWidget> self(&screen);
    auto progress = std::make_shared<ReportProgress>(self, QStringLiteral("Förbereder underlaget…"));
    co_await NextTurn();
    try {
        const Timestamp now = Timestamp::now();
        const auto repository = container.read(commitRepositoryProvider);
        QHash<QString, Commit> commits;
        // Without a fingerprint there is no property to list the journal for, so the report relies
        // on the entries alone.
        if (!model.record.fingerprint.isEmpty())
            co_await addCommitsOf(repository, model.record, commits);
        // Journal entries are listed by the record's fingerprint, so those of the company's
        // entries need the company-wide record and not the property's. An exception while getting
        // that record ends the report with the failure message, whereas a failed journal listing
        // only leaves the map smaller.
        if (!companyEntries.isEmpty() && !model.record.companyId.isEmpty()) {
            const PropertyWebsiteRecord companyRecord =
                co_await ComplianceSaveStep::forContainer(container)->getOrCreateCompanyRegelcenterRecord(
                    model.record.companyId);
            co_await addCommitsOf(repository, companyRecord, commits);
        }
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{miljobyggnadImageBudget});
        auto collecting = collectMiljobyggnadReportData(
            model, companyEntries, commits, reportAttachmentBackend(container), budget, now,
            [progress](const QString& text) { progress->setText(text); });
        const MiljobyggnadReportData data = co_await std::move(collecting);
        progress->setText(QStringLiteral("Bygger PDF…"));
        co_await NextTurn();
        auto building = buildMiljobyggnadReportPdf(data);
        const QByteArray bytes = co_await std::move(building);
        progress->close();
        if (!self)
            co_return;
        auto offering = sink(bytes, self.data(), miljobyggnadReportFileName(data.propertyName, now));
        co_await std::move(offering);
    } catch (const std::exception& error) {
        progress->close();
        if (self)
            showSnackBar(self, QStringLiteral("Kunde inte skapa underlaget: ") + failureText(error));
    }
}

// Works from the models alone, with no files or journal to load, and therefore needs neither the
// container nor a progress dialog.
Task<void> createComplianceSummary(QWidget& screen, QList<PropertyComplianceModel> models,
                                   ReportPdfSink sink) {
    QPointer<QWidget> self(&screen);
    try {
        // One time serves both the data and the file name, so they cannot fall on different days.
        const Timestamp now = Timestamp::now();
        auto building = buildComplianceSummaryPdf(buildComplianceSummaryData(models, now));
        const QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        auto offering = sink(bytes, self.data(), complianceSummaryFileName(now));
        co_await std::move(offering);
    } catch (const std::exception& error) {
        if (self)
            showSnackBar(self, QStringLiteral("Kunde inte skapa sammanfattning: ") + failureText(error));
    }
}

// The container is captured by reference and must outlive the callbacks set on the screen, while
// each callback keeps its own copy of the sink. The lambdas are not coroutines: they pass their
// arguments on and return the task, which holds its own copies of the values.
void installComplianceReports(ComplianceScreen& screen, ProviderContainer& container, ReportPdfSink sink) {
    screen.createEvidencePackage = [&container, sink](ComplianceScreen& s,
                                                      QList<PropertyComplianceModel> models) {
        // The busy callback refers to the screen directly, which is why createEvidencePackage
        // tests that the screen still exists before calling it.
        return createEvidencePackage(s, container, std::move(models), sink,
                                     [&s](bool busy) { s.setCreatingEvidence(busy); });
    };
    screen.exportMiljobyggnadReport = [&container, sink](ComplianceScreen& s, PropertyComplianceModel model,
                                                         QList<ComplianceEntry> companyEntries) {
        return exportMiljobyggnadReport(s, container, std::move(model), std::move(companyEntries), sink);
    };
    screen.createComplianceSummary = [sink](ComplianceScreen& s, QList<PropertyComplianceModel> models) {
        return createComplianceSummary(s, std::move(models), sink);
    };
}

// Uses the print dialog as the sink; the overload above accepts another destination for the
// finished PDF.
void installComplianceReports(ComplianceScreen& screen, ProviderContainer& container) {
    installComplianceReports(screen, container, showPrintPdfDialog);
}

} // namespace vemlok
