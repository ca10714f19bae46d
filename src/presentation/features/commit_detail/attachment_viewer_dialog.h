#pragma once

#include "presentation/utils/export_utils.h"
#include "presentation/widgets/scrim_dialog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QImage;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace vemlok {

template <typename T>
class BoundTask;
template <typename T>
class Task;

class AttachmentImageView;
class PdfDocumentView;

// Opens the entry print dialog for a printable PDF; completes when it has closed.
using PrintPdfHandler =
    std::function<Task<void>(const QWidget* context, QString documentName, QByteArray pdf)>;

// What the viewer shows of one attachment.
struct ViewedAttachment final {
    QString name;
    bool isImage = false;
    bool isPdf = false;
};

// "PDF-dokument" (with " • N sidor" once pages are known), "Bild", "DOCX-fil", or "Fil".
QString attachmentSubtitle(const ViewedAttachment& attachment, std::optional<int> pageCount);

// How an attachment is offered in the save dialog: its trimmed name cut to the base name ("bilaga"
// when nothing remains), with a type group for its extension when it has one.
SaveBytesRequest attachmentSaveRequest(const QString& fileName);

// Saves bytes under an attachment's name through the native save dialog.
Task<void> saveAttachmentBytes(const QWidget* context, QString fileName, QByteArray bytes);

// Shows the attachment: an image, the pages of a PDF or a notice; turns images and PDFs in quarter
// turns and saves or prints them. A plain modal dialog, not counted as an overlay.
class AttachmentViewerDialog final : public ScrimDialog {
    Q_OBJECT

public:
    AttachmentViewerDialog(const QWidget* context, ViewedAttachment attachment, Task<QByteArray> bytes,
                           PrintPdfHandler print);

    int quarterTurns() const { return m_quarterTurns; }
    bool isBusy() const { return m_busy; }
    bool isCompact() const;

    void rotate(int quarterTurnsDelta);
    BoundTask<void> save();
    BoundTask<void> print();

protected:
    QRect cardGeometry(QSize area) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BoundTask<void> load(Task<QByteArray> bytes);
    // The image is the decoded picture of an image attachment (null when it cannot be read).
    void buildBody(const QImage& image);
    void setBusy(bool busy);
    void refresh();
    void applyLayout();

    ViewedAttachment m_attachment;
    PrintPdfHandler m_print;
    std::optional<QByteArray> m_bytes;
    std::optional<QString> m_loadError;
    int m_quarterTurns = 0;
    std::optional<int> m_pageCount;
    bool m_busy = false;
    std::optional<bool> m_compactShown;

    QLabel* m_subtitle;
    QWidget* m_buttons;
    QHBoxLayout* m_wideButtonSlot;
    QHBoxLayout* m_compactButtonSlot;
    QToolButton* m_rotateLeft;
    QToolButton* m_rotateRight;
    QToolButton* m_save;
    QToolButton* m_printButton;
    QProgressBar* m_progress;
    QStackedLayout* m_body;
    AttachmentImageView* m_image = nullptr;
    PdfDocumentView* m_pdf = nullptr;
};

// Opens the viewer over the context; completes when it has closed.
Task<void> showAttachmentViewer(const QWidget* context, ViewedAttachment attachment, Task<QByteArray> bytes,
                                PrintPdfHandler print);

} // namespace vemlok
