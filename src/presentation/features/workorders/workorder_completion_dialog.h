#pragma once

#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_completion_rules.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vemlok {

template <typename T>
class BoundTask;

class CameraPanel;
class CameraService;

// Asks when a work order was done, a message, the attestation of a compliance order and the files
// to attach; closes with what was entered ("Markera klar") or nothing ("Avbryt").
class WorkorderCompletionDialog final : public DialogFrame {
public:
    struct Setup {
        WorkOrder order;
        QString propertyLabel;
        QString deadlineText;
        QString initialNote;
        bool isComplianceOrder = false;
        std::optional<QString> instructionText;
        // What an earlier attempt that could not be stored had, offered again.
        std::optional<WorkorderCompletionInput> keptInput;
    };

    WorkorderCompletionDialog(const Setup& setup, std::shared_ptr<CameraService> cameras,
                              OverlayRoute<WorkorderCompletionInput> route, QWidget* parent = nullptr);

    static constexpr QStringView imageExtensions[] = {u"jpg", u"jpeg", u"png", u"heic", u"webp"};

private:
    QWidget* buildAttachmentButtons();
    void addAttachments(const QList<CompletionAttachment>& attachments);
    void renderAttachments();
    void renderPerformedAt();
    BoundTask<void> pickPerformedAt();
    BoundTask<void> pickFiles(QStringList extensions);
    void confirm();

    OverlayRoute<WorkorderCompletionInput> m_route;
    std::optional<QString> m_instructionText;
    Timestamp m_performedAt;
    QList<CompletionAttachment> m_attachments;
    QPushButton* m_performedAtField;
    QLabel* m_performedAtText;
    QPlainTextEdit* m_note;
    QPushButton* m_confirm;
    CameraPanel* m_camera;
    QWidget* m_attachmentSection;
    QLabel* m_attachmentHeading;
    QVBoxLayout* m_attachmentTiles;
    QScrollArea* m_scroll;
    bool m_attested;
};

} // namespace vemlok
