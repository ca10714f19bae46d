/*
 * Takes one document from pick or drop through analysis, property matching and review to a
 * confirmed import, and keeps the saved pairing rules in step. The longer operations are
 * coroutines that may outlive the object, so after a wait they test a QPointer before touching
 * members. m_busy holds off a second analysis or import and edits of the review, while
 * m_recordsGeneration lets a matching result be dropped when the record list was replaced during
 * the wait. Review ids, not positions, tie records to open dialogs and to import results.
 */
#include "presentation/features/admin/users/document_import/document_import_state.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/config/server_config.h"
#include "shared/services/ingestion/ingestion_models.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"

#include <QPointer>
#include <QSet>

namespace vemlok::document_import {
namespace {

// Limits dropped files alone: setPendingDocument takes a document without looking at its
// extension, so filtering of picked files has to happen before that call.
const QStringList documentExtensions{QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("json")};

// The pointer form of dynamic_cast gives null for other exceptions instead of throwing. Where this
// is true, the callers reload the rules although the change failed, because the list shown may no
// longer match what is stored.
bool mayBeStored(const std::exception& error) {
    return dynamic_cast<const WriteOutcomeUnknown*>(&error) != nullptr;
}

// The sentence told for a failed change of the rules; where the change may have been stored after all,
// the sentence leads into why that cannot be known.
QString ruleFailureText(QString sentence, const std::exception& error) {
    // A plain failure needs no further reason, so its sentence goes out unchanged.
    if (!mayBeStored(error))
        return sentence;
    // The last character is cut without a look at it, so callers must pass a sentence ending in
    // one full stop: "Kunde inte ta bort regeln." becomes "Kunde inte ta bort regeln: " followed
    // by the failure text.
    sentence.chop(1); // its full stop
    return sentence + QStringLiteral(": ") + failureText(error);
}

} // namespace

// The console and the teller are held by reference and must stay alive while this object uses
// them. The base address is read once here, so the API object keeps it from then on.
DocumentImportState::DocumentImportState(AdminConsole& console, const QWidget& teller,
                                         DeleteAllConfirmation confirmDeleteAll, QObject* parent)
    : QObject(parent)
    , m_console(console)
    , m_teller(teller)
    , m_confirmDeleteAll(std::move(confirmDeleteAll))
    , m_api(console.container().read(commitApiBaseUrlProvider)) {
    // With `this` as context the connection ends together with the object. The detached task has
    // nobody awaiting it, which is why it guards itself with a QPointer.
    connect(&console, &AdminConsole::selectedCompanyChanged, this, [this] { onCompanyChanged().detach(); });
}

// Pairings made against another company's properties must not stay: the records are paired anew
// at once (without the rules, which belong to the company they were loaded for), and again once
// the new company's rules have come.
Task<void> DocumentImportState::onCompanyChanged() {
    const QPointer<DocumentImportState> self(this);
    auto matching = matchRecordsToProperties();
    co_await std::move(matching);
    if (!self)
        co_return;
    auto loading = loadMappingRules();
    co_await std::move(loading);
    // A mismatch means that the load failed or that the selection moved on again. The pairing made
    // without rules then stands, as a second pass would still have no rules to add.
    if (!self || m_rulesCompanyId != m_console.selectedCompanyId())
        co_return;
    auto rematching = matchRecordsToProperties();
    co_await std::move(rematching);
}

DocumentImportState::~DocumentImportState() = default;

void DocumentImportState::tell(const QString& text) const {
    showSnackBar(&m_teller, text);
}

// Looked up at each call rather than kept, so a logout is seen by the next request. Without a
// session the rule methods return silently, while analyzeDocFile tells the user.
std::optional<QString> DocumentImportState::sessionToken() const {
    const auto session = m_console.container().read(authSessionProvider);
    return session ? std::optional(session->token()) : std::nullopt;
}

// Filters the console's inventory afresh and returns copies, which can be handed to a background
// thread or to an import without tying them to the console.
QList<PropertyWebsiteRecord> DocumentImportState::companyProperties() const {
    QList<PropertyWebsiteRecord> properties;
    for (const PropertyWebsiteRecord& property : m_console.inventory()) {
        if (property.companyId == m_console.selectedCompanyId())
            properties += property;
    }
    return properties;
}

// Builds a snapshot by value for the background matching. When the loaded rules belong to another
// company, the candidates and the flag are still filled in, so the records can be matched on
// properties alone.
MatchingInputs DocumentImportState::matchingInputs() const {
    MatchingInputs inputs{.candidates = companyProperties(), .rules = {}, .autoRules = m_autoRules};
    if (m_rulesCompanyId != m_console.selectedCompanyId())
        return inputs;
    // A set keeps the test per rule cheap. With properties A and B in the company, a rule pointing
    // at C is left out.
    QSet<QString> fingerprints;
    for (const PropertyWebsiteRecord& property : inputs.candidates)
        fingerprints.insert(property.fingerprint);
    // A rule pointing at a property the company no longer has pairs nothing.
    for (const ImportMappingRule& rule : m_rules) {
        if (fingerprints.contains(rule.propertyId))
            inputs.rules += rule;
    }
    return inputs;
}

// Announces the start and the end of the load, so a view can show it as running. It does not pair
// the records again: callers that want the new rules applied run matchRecordsToProperties
// afterwards.
Task<void> DocumentImportState::loadMappingRules() {
    const auto token = sessionToken();
    if (!token)
        co_return;
    const QPointer<DocumentImportState> self(this);
    // Copied before the wait to be compared with the selection afterwards: rules asked for company
    // A are discarded if B is selected when they arrive.
    const QString companyId = m_console.selectedCompanyId();
    m_loadingRules = true;
    emit changed();
    try {
        auto loading = m_api.loadRules(*token, companyId);
        QList<ImportMappingRule> rules = co_await std::move(loading);
        if (!self)
            co_return;
        // A load for a company no longer selected is out of date.
        if (companyId == m_console.selectedCompanyId()) {
            m_rules = std::move(rules);
            m_rulesCompanyId = companyId;
        }
    } catch (const std::exception&) {
        // A failed load keeps the rules shown before.
    }
    if (!self)
        co_return;
    // Failed and outdated loads come through here too, because the handler falls through;
    // returning early from it would leave the loading flag set.
    m_loadingRules = false;
    emit changed();
}

// A change that may have been stored reads the rules again, as a done one does.
Task<bool> DocumentImportState::applyRuleChange(Task<void> change, QString failure, bool rematch) {
    const QPointer<DocumentImportState> self(this);
    std::optional<QString> failed;
    bool unknown = false;
    try {
        co_await std::move(change);
    } catch (const std::exception& error) {
        // Both values are worked out inside the handler, since the exception is not at hand after
        // it.
        failed = ruleFailureText(failure, error);
        unknown = mayBeStored(error);
    }
    if (!self)
        co_return false;
    if (failed) {
        tell(*failed);
        // A certain failure changed nothing, so there is nothing to reload. An uncertain one goes
        // on to the reload, which shows what is really stored.
        if (!unknown)
            co_return false;
    }
    auto reloading = loadMappingRules();
    co_await std::move(reloading);
    if (!self)
        co_return false;
    if (rematch) {
        auto matching = matchRecordsToProperties();
        co_await std::move(matching);
    }
    // The matching was awaited as well, so the object is tested once more. An uncertain outcome
    // also gives false, which keeps deleteAllMappingRules from announcing a success.
    co_return self && !failed;
}

// Sends the opposite of the flag in the rule passed in: a rule with autoImport true is set to
// false. The last argument is false, so the pairings under review are left as they are.
Task<void> DocumentImportState::toggleRuleAutoImport(ImportMappingRule rule) {
    const auto token = sessionToken();
    if (!token)
        co_return;
    auto changing = applyRuleChange(m_api.setRuleAutoImport(*token, rule.id, !rule.autoImport),
                                    QStringLiteral("Kunde inte uppdatera regeln."), false);
    co_await std::move(changing);
}

// Asks for a new matching, since a record under review may owe its pairing to the deleted rule.
Task<void> DocumentImportState::deleteMappingRule(QString id) {
    const auto token = sessionToken();
    if (!token)
        co_return;
    auto changing =
        applyRuleChange(m_api.deleteRule(*token, id), QStringLiteral("Kunde inte ta bort regeln."), true);
    co_await std::move(changing);
}

Task<void> DocumentImportState::deleteAllMappingRules() {
    const QPointer<DocumentImportState> self(this);
    auto asking = m_confirmDeleteAll(m_rules.size());
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // Read after the dialog, because the session may have ended while it was open.
    const auto token = sessionToken();
    if (!token)
        co_return;
    auto changing = applyRuleChange(m_api.deleteAllRules(*token, m_console.selectedCompanyId()),
                                    QStringLiteral("Kunde inte ta bort reglerna."), true);
    // True implies that the object is still alive, so tell may use its members here.
    if (co_await std::move(changing))
        tell(QStringLiteral("Alla regler borttagna."));
}

// The rules are stored under the company the import ran for, even if another is selected by now;
// the reload then reads those of the selected one. A failed save is told here and not passed on,
// so the caller can finish its import as usual.
Task<void> DocumentImportState::saveMappingRulesFromImport(QString companyId,
                                                           QList<EditablePreviewRecord> records) {
    const auto token = sessionToken();
    const QList<ImportMappingRule> rules = rulesFromImport(records);
    if (!token || rules.isEmpty())
        co_return;
    const QPointer<DocumentImportState> self(this);
    std::optional<QString> failed;
    bool unknown = false;
    try {
        auto saving = m_api.saveRules(*token, companyId, rules);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failed = ruleFailureText(QStringLiteral("Kunde inte spara importregler."), error);
        unknown = mayBeStored(error);
    }
    if (!self)
        co_return;
    if (failed)
        tell(*failed);
    if (failed && !unknown)
        co_return;
    auto reloading = loadMappingRules();
    co_await std::move(reloading);
}

Task<void> DocumentImportState::matchRecordsToProperties() {
    if (m_records.isEmpty())
        co_return;
    const QPointer<DocumentImportState> self(this);
    // Results are applied by position, which is meaningful only for the list as it is now. If the
    // counter goes from 4 to 5 during the wait, index 0 may be another record, and the matches are
    // dropped.
    const quint64 generation = m_recordsGeneration;
    QList<RecordToMatch> toMatch;
    for (const EditablePreviewRecord& record : m_records)
        toMatch += record.toMatch();
    // The lambda owns copies of the records' data and the inputs, so the worker does not read
    // m_records while the UI thread may change it.
    auto matching =
        runInBackground([toMatch, inputs = matchingInputs()] { return matchRecords(toMatch, inputs); });
    const QList<PropertyMatch> matches = co_await std::move(matching);
    if (!self || generation != m_recordsGeneration)
        co_return;
    for (qsizetype i = 0; i < m_records.size() && i < matches.size(); ++i)
        m_records[i].applyMatch(matches[i]);
    emit changed();
}

Task<void> DocumentImportState::setAutoRules(bool on) {
    // The signal goes out even though nothing changed, so that a switch the user has already
    // flipped can be set back from autoRules().
    if (!reviewEditable()) {
        emit changed();
        co_return;
    }
    m_autoRules = on;
    emit changed();
    auto matching = matchRecordsToProperties();
    co_await std::move(matching);
}

void DocumentImportState::setPendingDocument(PendingDocument document) {
    // A document taken in while an analysis or import runs would change the records under it.
    if (m_busy)
        return;
    m_document = std::move(document);
    m_records.clear();
    // Makes a matching still running for the old records drop its result.
    ++m_recordsGeneration;
    emit changed();
}

Task<void> DocumentImportState::readDroppedFile(DroppedFile file) {
    if (m_busy)
        co_return;
    const QPointer<DocumentImportState> self(this);
    auto reading = readDroppedPlatformFile(file, documentExtensions);
    FileReading read = co_await std::move(reading);
    if (!self)
        co_return;
    // Reading takes time, and setPendingDocument tests m_busy again: if an analysis began
    // meanwhile, the file is dropped without a message.
    if (read.file)
        setPendingDocument(std::move(*read.file));
    else
        tell(read.failure);
}

// Also forgets the quick command and its search text, which setPendingDocument keeps. The
// selection, the mode and the choice of separate entries survive both.
void DocumentImportState::clearPendingDoc() {
    m_document.reset();
    m_records.clear();
    ++m_recordsGeneration;
    m_quickCommand.reset();
    m_quickCommandQuery.clear();
    emit changed();
}

// The flag falls before the signal, so listeners that ask isBusy() already see the idle state.
void DocumentImportState::finishBusy() {
    m_busy = false;
    emit changed();
}

// Builds, numbers and pairs the new records in a local list and moves them into m_records at the
// end, so a failed analysis leaves the former records in place.
Task<void> DocumentImportState::analyzeDocFile() {
    if (!m_document || m_busy)
        co_return;
    const auto token = sessionToken();
    if (!token) {
        tell(QStringLiteral("Du måste vara inloggad för att analysera dokument."));
        co_return;
    }
    const QPointer<DocumentImportState> self(this);
    m_busy = true;
    emit changed();
    try {
        auto analysing =
            m_api.analyze(*token, m_console.selectedCompanyId(), m_document->name, m_document->bytes);
        const std::optional<IngestionUploadPreview> preview = co_await std::move(analysing);
        if (!self)
            co_return;
        // An answer without records counts as a failure. The early return skips the end of the
        // method, so the busy flag has to be released here.
        if (!preview || preview->previews.isEmpty()) {
            tell(QStringLiteral("Kunde inte hitta data i dokumentet."));
            finishBusy();
            co_return;
        }
        QList<EditablePreviewRecord> records;
        QList<RecordToMatch> toMatch;
        for (const IngestionPreviewRecordModel& item : preview->previews) {
            records += EditablePreviewRecord::fromPreview(item);
            // Ids start at 1 and go on counting across analyses: after a first document with
            // records 1 to 3, the next begins at 4. A dialog left open on an old record therefore
            // cannot hit a new one.
            records.last().reviewId = ++m_lastReviewId;
            toMatch += records.last().toMatch();
        }
        auto matching =
            runInBackground([toMatch, inputs = matchingInputs()] { return matchRecords(toMatch, inputs); });
        const QList<PropertyMatch> matches = co_await std::move(matching);
        if (!self)
            co_return;
        // Relies on matchRecords giving one match per record, in the order of its input.
        for (qsizetype i = 0; i < records.size(); ++i)
            records[i].applyMatch(matches[i]);
        m_records = std::move(records);
        ++m_recordsGeneration;
        autoSelectCategoryFromDocs();
    } catch (const std::exception&) {
        if (!self)
            co_return;
        // std::current_exception() refers to the caught error only inside the handler.
        tell(QStringLiteral("Kunde inte analysera dokumentet: ") +
             importFailureDetail(std::current_exception()));
    }
    if (self)
        finishBusy();
}

// The first record's type decides for the whole document; an empty or unrecognised type leaves the
// quick command as it was. m_quickCommand is set directly because m_busy is still on, and
// setQuickCommand would refuse. The caller's finishBusy announces the change.
void DocumentImportState::autoSelectCategoryFromDocs() {
    if (m_records.isEmpty() || m_records.first().documentType.isEmpty())
        return;
    const auto id = EditablePreviewRecord::inferCategoryId(m_records.first().documentType);
    if (!id)
        return;
    for (const CommitCategoryInfo& category : getBuiltInCommitCategories()) {
        if (category.id == *id) {
            m_quickCommand = category;
            return;
        }
    }
}

Task<void> DocumentImportState::confirmDocImport() {
    if (m_records.isEmpty() || m_busy)
        co_return;
    // Tested before anything is marked busy, so a filter that leaves no record ends with a message
    // and no request.
    const bool anySelected =
        std::any_of(m_records.begin(), m_records.end(), [this](const EditablePreviewRecord& r) {
            return matchesDocImportSelection(r, m_selection);
        });
    if (!anySelected) {
        tell(QStringLiteral("Inga poster att importera med vald filtrering."));
        co_return;
    }
    const auto session = m_console.container().read(authSessionProvider);
    if (!session) {
        tell(QStringLiteral("Du måste vara inloggad för att importera."));
        co_return;
    }
    const QPointer<DocumentImportState> self(this);
    // Looked up while the teller is certain to exist. After the wait this object may be gone, and
    // the QPointer turns null if the host has been destroyed too.
    const QPointer<SnackBarHost> host(SnackBarHost::of(&m_teller));
    m_busy = true;
    emit changed();
    ProviderContainer& container = m_console.container();
    const QString companyId = m_console.selectedCompanyId();
    // Kept on the records under review: another try after a lost answer writes the same entries.
    assignJournalEntryIds(m_records);
    // The import works on copies: a company switch can still pair m_records anew while it runs,
    // without altering what is being written.
    ConfirmationInputs inputs{.companyId = companyId,
                              .userId = session->userId(),
                              .access = container.read(rbacProvider),
                              .records = m_records,
                              .selection = m_selection,
                              .mode = m_mode,
                              .separateEntries = m_separateEntries,
                              .category = m_quickCommand,
                              .companyProperties = companyProperties()};
    auto confirming = document_import::confirmDocImport(
        std::move(inputs), {.commits = container.read(zevivoVerviceProvider),
                            .journal = container.read(commitRepositoryProvider),
                            .inventory = container.read(propertyInventoryStoreProvider)});
    ConfirmationResult result = co_await std::move(confirming);
    // Tested apart from result.failure, so an import that stored some records before failing still
    // has the inventories read again.
    if (!result.imported.isEmpty()) {
        container.invalidate(propertyInventoryProvider);
        container.invalidate(unitInventoryProvider);
    }
    // What became of the import is told even when the console was closed meanwhile: by its window.
    const QString outcome = result.failure.value_or(importSummary(result.counts));
    const auto tellWindow = [&host, &outcome] {
        if (host)
            host->showMessage(outcome, std::chrono::seconds(4));
    };
    if (!self) {
        tellWindow();
        co_return;
    }
    if (!result.imported.isEmpty()) {
        // The flag still has its value from the start of the import, because setAutoRules refuses
        // a change while busy.
        if (m_autoRules) {
            auto saving = saveMappingRulesFromImport(companyId, result.imported);
            co_await std::move(saving);
        }
        if (!self) {
            tellWindow();
            co_return;
        }
        // The live records, which a new pairing may have changed meanwhile, lose the imported ones.
        QSet<quint64> imported;
        for (const EditablePreviewRecord& record : result.imported)
            imported.insert(record.reviewId);
        // If records 1, 2 and 3 were under review and 1 and 3 were imported, 2 stays, and with it
        // the document and the quick command for another try.
        m_records.removeIf([&](const EditablePreviewRecord& r) { return imported.contains(r.reviewId); });
        ++m_recordsGeneration;
        if (m_records.isEmpty()) {
            m_document.reset();
            m_quickCommand.reset();
        }
    }
    tell(outcome);
    finishBusy();
    // The company was switched during the import. Removing records advanced the generation, which
    // discards a matching started by that switch, so the remaining records are paired again here.
    if (companyId != m_console.selectedCompanyId()) {
        auto matching = matchRecordsToProperties();
        co_await std::move(matching);
    }
}

// Tells the user as a side effect, so it belongs directly before a change and not in a mere query
// of the state.
bool DocumentImportState::reviewEditable() {
    if (m_busy)
        tell(QStringLiteral("Importen pågår – vänta tills den är klar innan du ändrar posterna."));
    return !m_busy;
}

void DocumentImportState::setQuickCommand(std::optional<CommitCategoryInfo> category) {
    if (!reviewEditable())
        return;
    m_quickCommand = std::move(category);
    if (m_quickCommand) {
        if (const auto id = importCategoryIdOf(*m_quickCommand)) {
            for (EditablePreviewRecord& record : m_records) {
                // Fills gaps only: a record whose type already gave it a category keeps that one,
                // and the others take the command's.
                if (!record.categoryId)
                    record.categoryId = id;
            }
        }
    }
    emit changed();
}

// Not held back while busy, since the search text is not among the inputs of an import.
void DocumentImportState::setQuickCommandQuery(QString query) {
    m_quickCommandQuery = std::move(query);
    emit changed();
}

void DocumentImportState::setSelection(ImportSelection selection) {
    if (!reviewEditable())
        return;
    m_selection = selection;
    emit changed();
}

void DocumentImportState::setMode(DocComplianceImportMode mode) {
    if (!reviewEditable())
        return;
    m_mode = mode;
    emit changed();
}

void DocumentImportState::setSeparateEntries(bool on) {
    if (!reviewEditable())
        return;
    m_separateEntries = on;
    emit changed();
}

qsizetype DocumentImportState::indexOf(quint64 reviewId) const {
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records[i].reviewId == reviewId)
            return i;
    }
    return -1;
}

// The pointer leads into m_records and is good only until that list next changes, so look the
// record up again by id after a wait.
const EditablePreviewRecord* DocumentImportState::record(quint64 reviewId) const {
    const qsizetype index = indexOf(reviewId);
    return index < 0 ? nullptr : &m_records[index];
}

void DocumentImportState::editRecord(quint64 reviewId,
                                     const std::function<void(EditablePreviewRecord&)>& edit) {
    // The record is looked up first, so an edit of one that is already gone ends silently instead
    // of with the message about a running import.
    const qsizetype index = indexOf(reviewId);
    if (index < 0 || !reviewEditable())
        return;
    edit(m_records[index]);
    emit recordChanged(reviewId);
}

// Goes through editRecord and is thus refused during an import. The fingerprint serves as property
// id, the same key matchingInputs compares the rules with.
void DocumentImportState::chooseProperty(quint64 reviewId, const PropertyWebsiteRecord& property) {
    editRecord(reviewId, [&property](EditablePreviewRecord& record) {
        // The user's choice is the one pairing that may teach its name as a rule.
        record.applyMatch({.propertyId = property.fingerprint,
                           .propertyName = property.name,
                           .confidence = MatchConfidence::Perfect,
                           .teaches = Teaches::NameAndStreet});
    });
}

} // namespace vemlok::document_import
