#pragma once

#include "core/providers/provider_subscription.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vemlok {
class AdminConsole;
class PickedFileCard;
class ToggleSwitch;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::document_import {

class DocumentImportState;
class MappingRulesTable;
class ReviewOverviewTable;

// The console's document import: pick or drop a document, have it analysed, review and edit the
// records, and confirm the import; below it the saved mapping rules.
class DocumentImportSection final : public QWidget {
    Q_OBJECT

public:
    explicit DocumentImportSection(AdminConsole& console, QWidget* parent = nullptr);
    ~DocumentImportSection() override;

    DocumentImportState& state() const { return *m_state; }

private:
    // A record card as built, with what an edit of the record's texts changes in place: the title,
    // each text's line and value, and where the lines of the texts that may be empty begin.
    struct RecordCard final {
        QWidget* widget = nullptr;
        EditablePreviewRecord shown;
        QLabel* title = nullptr;
        QVBoxLayout* layout = nullptr;
        int optionalStart = 0;
        QHash<RecordField, QWidget*> lines;
        QHash<RecordField, QLabel*> values;
    };

    void render();
    void subscribeQuickCommands();
    void renderQuickCommands();
    void renderReview();
    void renderDetails();
    void renderRecord(quint64 reviewId);
    void renderRules();
    QWidget* buildBanner();
    QWidget* buildOptions();
    // `index` is the record's position in the review, counted from 0.
    RecordCard buildRecordCard(const EditablePreviewRecord& record, qsizetype index);
    // Shows the texts of a record that changed in its texts alone on its card, adding and removing
    // the lines of texts that became filled or empty.
    void updateTexts(RecordCard& card, const EditablePreviewRecord& record, qsizetype index);
    QWidget* editableLine(RecordCard& card, qsizetype index, RecordField field, const QString& label);
    BoundTask<void> pickFile();
    // The dialogs name the record by its id: the list may change while they are open.
    BoundTask<void> choosePropertyFor(quint64 reviewId);
    BoundTask<void> editText(quint64 reviewId, RecordField field, QString label);

    AdminConsole& m_console;
    std::unique_ptr<WidgetRef> m_ref;
    DocumentImportState* m_state;
    ToggleSwitch* m_autoRules;
    QLabel* m_autoRulesLabel;
    QLabel* m_description;
    QPushButton* m_pick;
    QPushButton* m_analyze;
    QPushButton* m_clear;
    // Choosing, dropping and analysing a document: offered only to a user who may import it.
    QWidget* m_importControls;
    QLabel* m_importRefused;
    PickedFileCard* m_fileBox;
    QWidget* m_review;
    QWidget* m_quickCommandBlock;
    QLabel* m_quickCommandHeading;
    QLabel* m_quickCommandExplanation;
    QLineEdit* m_quickCommandSearch;
    QWidget* m_quickCommandChips = nullptr;
    ProviderSubscription m_quickCommandsSubscription;
    std::optional<QString> m_quickCommandsCompany;
    QList<QuickCommandRecord> m_companyQuickCommands;
    bool m_quickCommandsLoading = false;
    QWidget* m_reviewBody = nullptr;
    QWidget* m_banner = nullptr;
    ReviewOverviewTable* m_overview = nullptr;
    QLabel* m_summaryLine = nullptr;
    // The open record cards by the record's id.
    QHash<quint64, RecordCard> m_cards;
    QPushButton* m_detailsToggle = nullptr;
    QWidget* m_details = nullptr;
    bool m_detailsOpen = false;
    QWidget* m_rulesBox;
    QPushButton* m_rulesToggle;
    QPushButton* m_deleteAllRules;
    QWidget* m_rulesBody;
    MappingRulesTable* m_rulesTable;
    QLabel* m_rulesLoading;
    QLabel* m_rulesHint;
};

} // namespace vemlok::document_import
