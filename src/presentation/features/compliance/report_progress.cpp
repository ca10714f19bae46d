#include "presentation/features/compliance/report_progress.h"

#include "presentation/theming/text_styles.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>

namespace vemlok {
namespace {

class ProgressDialog final : public QDialog {
public:
    using QDialog::QDialog;

    // Only the report closes it.
    void reject() override {}
};

} // namespace

ReportProgress::ReportProgress(const QWidget* context, const QString& text) {
    QWidget* parent = context ? context->window() : nullptr;
    auto* dialog = new ProgressDialog(parent);
    dialog->setObjectName(QStringLiteral("reportProgress"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(new ProgressCircle(22, 2.5));
    QLabel* label = makeTextLabel(text, TextStyle::bodyMedium);
    label->setObjectName(QStringLiteral("reportProgressText"));
    layout->addWidget(label, 1);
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
}

void ReportProgress::close() {
    // Forgotten first, so that a second call finds nothing to close.
    const QPointer<QDialog> dialog = std::exchange(m_dialog, nullptr);
    if (dialog)
        dialog->done(QDialog::Rejected);
}

} // namespace vemlok
