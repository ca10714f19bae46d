#pragma once

#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "presentation/features/admin/users/document_import/import_texts.h"
#include "shared/rbac/rbac.h"
#include "shared/services/commit/commit_categories.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {
class CommitRepository;
class PropertyInventoryStore;
class ZevivoVervice;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::document_import {

// Everything a confirmation reads, fixed for the whole run.
struct ConfirmationInputs final {
    QString companyId;
    // The signed-in user, who creates the journal entries.
    QString userId;
    // What the user may do: without the right to change the company's compliance entries nothing
    // is written.
    RbacContextPtr access;
    // Every record under review, in the review's order.
    QList<EditablePreviewRecord> records;
    ImportSelection selection;
    DocComplianceImportMode mode = DocComplianceImportMode::CreateAlongsideCommit;
    bool separateEntries = false;
    // The category chosen for the import; it applies to the records of its own kind and to those
    // without a category of their own.
    std::optional<CommitCategoryInfo> category;
    // The selected company's properties as the review knows them.
    QList<PropertyWebsiteRecord> companyProperties;
};

// What a confirmation writes through.
struct ConfirmationServices final {
    std::shared_ptr<ZevivoVervice> commits;
    // Read to find the journal entries an earlier import of the same document made.
    std::shared_ptr<CommitRepository> journal;
    std::shared_ptr<PropertyInventoryStore> inventory;
};

struct ConfirmationResult final {
    // The records whose journal entries were made, in order.
    QList<EditablePreviewRecord> imported;
    // The records under review afterwards: all that were not imported, in their order.
    QList<EditablePreviewRecord> remaining;
    ImportCounts counts;
    // Why the run stopped early: names the record and the failure. None when it ran to the end.
    std::optional<QString> failure;
};

// Whether the user may import documents into the company: an import writes journal entries and
// compliance entries.
bool mayImportDocuments(const RbacContextPtr& access, const QString& companyId);
// What the import says to a user who may not.
QString refusedImportText();

// Imports the selected records paired with one of the company's properties, one after another: a
// journal entry each (unless the property's journal holds the entry of an earlier import of the
// same record) and, unless the mode is Disabled, a compliance entry in the paired property's
// record, applied to the latest copy of that record so that a colleague's change made meanwhile
// stays. An entry that matches the check of the same category is updated, not made again: it keeps
// its own interval and warning days unless the document states them, and an end date of "gäller
// tills vidare" unless the document states one. Only a result that says passed marks the check
// done; a failed or unclear one leaves it not done, due now, with the result first in its notes. A
// row the document repeats is imported once. A journal entry that fails ends the run; what was
// imported before it stays imported and is reported as such, so that a second confirmation never
// makes those entries twice.
Task<ConfirmationResult> confirmDocImport(ConfirmationInputs inputs, ConfirmationServices services);

// Gives each record without one the id its journal entry will be written under.
void assignJournalEntryIds(QList<EditablePreviewRecord>& records);

// The text of a failed analysis or journal entry: the server's "error", else its answer as text,
// else the client's description; any other failure in words for the user (the detail goes to the log).
QString importFailureDetail(std::exception_ptr failure);

} // namespace vemlok::document_import
