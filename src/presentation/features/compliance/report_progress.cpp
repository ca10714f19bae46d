/*
 * Shows a small dialog with a spinner and a text while a report is being made. The constructor
 * builds and opens it, setText changes the message, and close or the destructor takes it down. The
 * dialog ignores ordinary rejection, so it goes away only through close(), which the optional
 * cancel button also uses.
 */
#include "presentation/features/compliance/report_progress.h"

#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/scrim_dialog.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vemlok {
namespace {

// Wide enough for a property name and a file name on their lines; longer ones wrap.
constexpr int cardWidth = 440;

class ProgressDialog final : public ScrimDialog {
public:
    using ScrimDialog::ScrimDialog;

    // Only the report closes it.
    void reject() override {}
    // A longer text may need another line.
    void refit() { placeCard(); }

protected:
    // The label wraps, so the height follows from the width. Subtracting 32 leaves 16 free on each
    // side when the area is tight.
    QRect cardGeometry(QSize area) const override {
        const int width = qMin(cardWidth, area.width() - 32);
        const int height = qMin(area.height() - 32, card()->heightForWidth(width));
        return QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
};

} // namespace

ReportProgress::ReportProgress(const QWidget* context, const QString& text, std::function<void()> cancel) {
    auto* dialog = new ProgressDialog(context);
    dialog->setObjectName(QStringLiteral("reportProgress"));
    QFrame* card = dialog->card();
    card->setProperty("overlay", QStringLiteral("dialog"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(new ProgressCircle(22, 2.5), 0, Qt::AlignTop);
    QLabel* label = makeTextLabel(text, TextStyle::bodyMedium);
    label->setObjectName(QStringLiteral("reportProgressText"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    // Without a cancel function there is no button, and the user cannot dismiss the dialog.
    if (cancel) {
        QPushButton* stop = makeButton(ButtonKind::text, QStringLiteral("Avbryt"));
        stop->setObjectName(QStringLiteral("reportProgressCancel"));
        layout->addWidget(stop, 0, Qt::AlignBottom);
        // The closure uses this object, which must therefore stay in place while the dialog is
        // open. The dialog closes before the callback runs.
        QObject::connect(stop, &QPushButton::clicked, dialog, [this, cancel = std::move(cancel)] {
            close();
            cancel();
        });
    }
    m_dialog = dialog;
    m_text = label;
    dialog->open();
}

ReportProgress::~ReportProgress() {
    close();
}

void ReportProgress::setText(const QString& text) {
    if (m_text)
        m_text->setText(text);
    // New text can change the wrapped height, so the card is placed again. The cast holds because
    // the constructor only ever stores a ProgressDialog here.
    if (m_dialog)
        static_cast<ProgressDialog*>(m_dialog.data())->refit();
}

void ReportProgress::close() {
    // Forgotten first, so that a second call finds nothing to close.
    const QPointer<QDialog> dialog = std::exchange(m_dialog, nullptr);
    // Calls done() directly, because reject() is overridden to do nothing.
    if (dialog)
        dialog->done(QDialog::Rejected);
}

} // namespace vemlok
