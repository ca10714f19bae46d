#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vemlok::test {

// Collects the lines of the application's log while it lives. One at a time.
class LogCapture final {
public:
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { s_lines.append(line); });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return s_lines; }
    // The lines that contain the text.
    QStringList matching(const QString& text) const { return s_lines.filter(text); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace vemlok::test
