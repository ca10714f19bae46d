#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QWidget;

namespace vemlok {

// The modal dialog a report shows while it works: a spinner and a changing text, and an "Avbryt"
// button when the report can be cancelled. Neither a tap outside nor Escape closes it; close() does,
// once, however often it is called. "Avbryt" calls `cancel` once and closes the dialog.
class ReportProgress final {
public:
    ReportProgress(const QWidget* context, const QString& text, std::function<void()> cancel = {});
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

    void setText(const QString& text);
    void close();

private:
    QPointer<QDialog> m_dialog;
    QPointer<QLabel> m_text;
};

} // namespace vemlok
