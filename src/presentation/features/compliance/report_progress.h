#pragma once

#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QWidget;

namespace vemlok {

// The modal dialog a report shows while it works: a spinner and a changing text. Neither a tap
// outside nor Escape closes it; close() does, once, however often it is called.
class ReportProgress final {
public:
    ReportProgress(const QWidget* context, const QString& text);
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
