#pragma once

#include <QLoggingCategory>
#include <QString>

namespace vemlok {

Q_DECLARE_LOGGING_CATEGORY(vemlokLog)

// A named log line: the component's name, then English key=value text. Never pass secrets.
void logNamed(const QString& name, const QString& message);

// A debug line that starts with its own tag in square brackets, such as "[ComplianceTaskService] ...".
void logDebug(const QString& line);

} // namespace vemlok
