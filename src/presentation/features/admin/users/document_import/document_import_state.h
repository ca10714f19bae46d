#pragma once

#include "presentation/features/admin/users/document_import/document_import_api.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "presentation/features/admin/users/document_import/import_texts.h"
#include "presentation/features/admin/users/picked_file.h"
#include "shared/services/commit/commit_categories.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace vemlok {
class AdminConsole;
class DroppedFile;
} // namespace vemlok

namespace vemlok::document_import {

// The document waiting for analysis.
using PendingDocument = PickedFile;

// The state of the console's document import: the pending document, the records under review
// with their settings, and the saved mapping rules. Every change is announced by changed().
class DocumentImportState final : public QObject {
    Q_OBJECT

public:
    // Asks whether all `count` rules may be deleted.
    using DeleteAllConfirmation = std::function<Task<bool>(qsizetype count)>;

    // Short messages to the user are shown over `teller`.
    DocumentImportState(AdminConsole& console, const QWidget& teller, DeleteAllConfirmation confirmDeleteAll,
                        QObject* parent = nullptr);
    ~DocumentImportState() override;

    const std::optional<PendingDocument>& pendingDocument() const { return m_document; }
    bool isBusy() const { return m_busy; }
    const QList<EditablePreviewRecord>& records() const { return m_records; }
    bool hasRecords() const { return !m_records.isEmpty(); }
    const QList<ImportMappingRule>& rules() const { return m_rules; }
    bool isLoadingRules() const { return m_loadingRules; }
    bool autoRules() const { return m_autoRules; }
    const std::optional<CommitCategoryInfo>& quickCommand() const { return m_quickCommand; }
    const QString& quickCommandQuery() const { return m_quickCommandQuery; }
    const ImportSelection& selection() const { return m_selection; }
    DocComplianceImportMode mode() const { return m_mode; }
    bool separateEntries() const { return m_separateEntries; }
    // The selected company's properties, the candidates of every pairing.
    QList<PropertyWebsiteRecord> companyProperties() const;

    Task<void> loadMappingRules();
    Task<void> toggleRuleAutoImport(ImportMappingRule rule);
    Task<void> deleteMappingRule(QString id);
    Task<void> deleteAllMappingRules();

    // Pairs every record anew, off the UI thread, and applies the result in one change.
    Task<void> matchRecordsToProperties();
    Task<void> setAutoRules(bool on);

    // A picked document; a drop is read first. Both are ignored while busy.
    void setPendingDocument(PendingDocument document);
    Task<void> readDroppedFile(DroppedFile file);
    void clearPendingDoc();
    Task<void> analyzeDocFile();
    Task<void> confirmDocImport();

    void setQuickCommand(std::optional<CommitCategoryInfo> category);
    void setQuickCommandQuery(QString query);
    void setSelection(ImportSelection selection);
    void setMode(DocComplianceImportMode mode);
    void setSeparateEntries(bool on);
    // The record under review with this id; none once it is gone.
    const EditablePreviewRecord* record(quint64 reviewId) const;
    // Changes one record in place; a chosen property is a certain match. While an import runs the
    // review is read-only: the change is refused and the user told so.
    void editRecord(quint64 reviewId, const std::function<void(EditablePreviewRecord&)>& edit);
    void chooseProperty(quint64 reviewId, const PropertyWebsiteRecord& property);

signals:
    void changed();
    // One record changed and nothing else.
    void recordChanged(quint64 reviewId);

private:
    void tell(const QString& text) const;
    std::optional<QString> sessionToken() const;
    MatchingInputs matchingInputs() const;
    Task<void> saveMappingRulesFromImport(QString companyId, QList<EditablePreviewRecord> records);
    // Awaits one change of the rules; then the rules reload (and, when asked, the records match again),
    // or the failure is reported. False when the change failed or the state is gone.
    Task<bool> applyRuleChange(Task<void> change, QString failure, bool rematch);
    void autoSelectCategoryFromDocs();
    void finishBusy();
    // Whether the review may change now; tells the user when not.
    bool reviewEditable();
    qsizetype indexOf(quint64 reviewId) const;
    Task<void> onCompanyChanged();

    AdminConsole& m_console;
    const QWidget& m_teller;
    DeleteAllConfirmation m_confirmDeleteAll;
    DocumentImportApi m_api;
    std::optional<PendingDocument> m_document;
    bool m_busy = false;
    QList<EditablePreviewRecord> m_records;
    // Counts the changes of the record list, so that a matching started before one is dropped.
    quint64 m_recordsGeneration = 0;
    quint64 m_lastReviewId = 0;
    QList<ImportMappingRule> m_rules;
    // The company the rules were loaded for.
    QString m_rulesCompanyId;
    bool m_loadingRules = false;
    bool m_autoRules = true;
    std::optional<CommitCategoryInfo> m_quickCommand;
    QString m_quickCommandQuery;
    ImportSelection m_selection;
    DocComplianceImportMode m_mode = DocComplianceImportMode::CreateAlongsideCommit;
    bool m_separateEntries = false;
};

} // namespace vemlok::document_import
