#pragma once

#include "core/providers/provider_subscription.h"
#include "presentation/features/commit_voice/manual_entry_publisher.h"
#include "shared/services/commit/entry_form_categories.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vemlok {

template <typename T>
class BoundTask;

class CameraPanel;
class CategorySelector;
class DateChoiceTile;
class PropertySelectionTile;
class SnackBarHost;
class ProviderContainer;
class TextField;
class ToggleSwitch;
class WidgetRef;
class WrapRow;

// Records the property (and unit) as the session's selection and remembers it for searching.
Task<void> syncEntrySelection(ProviderContainer& container, QString propertyId,
                              std::optional<QString> unitId);

// The actions of the company's quick commands that the category selector offers an administrator.
struct QuickCommandActions final {
    std::function<void()> manage;
    std::function<void(const QStringList& groupTitles)> create;
};

// The manual entry form: everything the user edits for one journal entry, and "Publicera".
class ManualEntryForm final : public QWidget {
    Q_OBJECT

public:
    ManualEntryForm(ProviderContainer& container, QuickCommandActions quickCommands = {},
                    QWidget* parent = nullptr);
    ~ManualEntryForm() override;

    // The property a private customer's view is locked to; none unlocks.
    void setLockedPropertyId(const std::optional<QString>& lockedPropertyId);

private:
    enum class Which { lastDone, nextDue };

    void scheduleRender();
    void render();
    void renderCategoryParts(const std::optional<CommitCategory>& category);
    // Offers those who may be given the work of the entry's property in `companyId`.
    void renderAssignee(bool show, const QString& companyId);
    QList<PropertyWebsiteRecord> visibleRecords();
    std::optional<PropertyWebsiteRecord> currentRecord(const QList<PropertyWebsiteRecord>& records) const;
    // The company the entry goes under: its property's, else the active one.
    QString entryCompanyId(const std::optional<PropertyWebsiteRecord>& record) const;
    std::optional<CommitCategory> selectedCategory() const;
    void chooseCategory(const std::optional<QString>& id);
    BoundTask<void> selectCompanyRegelcenter(QList<PropertyWebsiteRecord> records);
    BoundTask<void> pickDate(Which which);
    BoundTask<void> pickMainProperty();
    BoundTask<void> pickExtraProperties();
    void renderExtraChips();
    void renderAttachments();
    void addAttachments(const QList<CommitAttachment>& attachments);
    BoundTask<void> pickAttachments(QStringList extensions);
    void publish();
    Task<void> clearAfterPublish();
    void resubscribeQuickCommands();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QuickCommandActions m_quickCommandActions;
    std::shared_ptr<ManualEntryPublisher> m_publisher;
    ProviderSubscription m_quickCommandsSubscription;
    std::optional<QString> m_quickCommandsCompany;

    // What the user edits.
    QString m_propertyText;
    QString m_unitText;
    QString m_categorySearchText;
    std::optional<PropertyWebsiteRecord> m_selectedRecord;
    QList<PropertyWebsiteRecord> m_extraProperties;
    QStringList m_renderedExtraIds;
    std::optional<QString> m_selectedCategoryId;
    bool m_regelcenterSwitch = false;
    bool m_updateExisting = false;
    std::optional<int> m_selectedPoints;
    std::optional<QDate> m_lastDone;
    std::optional<QDate> m_nextDue;
    bool m_lockedApplied = false;
    std::optional<QString> m_lockedPropertyId;
    std::optional<QString> m_assigneeId;
    QList<CommitAttachment> m_attachments;
    QList<CommitAttachment> m_renderedAttachments;

    EntryFormCategories m_categories;
    bool m_quickCommandsLoading = false;
    bool m_hasQuickCommands = false;
    QList<QuickCommandRecord> m_quickCommandRecords;
    bool m_renderQueued = false;
    bool m_publishing = false;
    std::optional<CommitCategory> m_renderedCategory;
    bool m_categoryPartsRendered = false;

    PropertySelectionTile* m_propertyTile;
    QPushButton* m_extraButton;
    WrapRow* m_extraChips;
    QLabel* m_lockNote;
    CategorySelector* m_selector;
    QWidget* m_customTitleBox;
    TextField* m_customTitle;
    QWidget* m_categoryPartsHost;
    QComboBox* m_points = nullptr;
    QPlainTextEdit* m_note;
    QWidget* m_attachmentsBox;
    QLabel* m_attachmentsTitle;
    QList<QWidget*> m_attachmentTiles;
    QLabel* m_intervalLine;
    DateChoiceTile* m_lastDoneTile;
    DateChoiceTile* m_nextDueTile;
    ToggleSwitch* m_switch;
    QLabel* m_switchTitle;
    QLabel* m_switchSubtitle;
    QWidget* m_updateExistingBox;
    QCheckBox* m_updateExistingCheck;
    QWidget* m_assigneeBox;
    QLabel* m_assigneeLoading;
    QLabel* m_assigneeError;
    QWidget* m_assigneeFieldBox;
    QComboBox* m_assigneeField;
    QWidget* m_publishProgress;
    QLabel* m_publishProgressText;
    QPushButton* m_publishButton;
    // What a publish needs from its press once the form may be gone: where its outcome is told, and
    // the note it publishes.
    struct Press {
        QPointer<SnackBarHost> messageHost;
        QString note;
    };
    std::shared_ptr<Press> m_pressed = std::make_shared<Press>();

    CameraPanel* m_cameraPanel = nullptr;
};

} // namespace vemlok
