/*
 * Sends both kinds of line to one logging category, unquoted, at info or debug level.
 */
#include "core/log/log.h"

namespace vemlok {

Q_LOGGING_CATEGORY(vemlokLog, "vemlok")

void logNamed(const QString& name, const QString& message) {
    qCInfo(vemlokLog).noquote() << "[" + name + "]" << message;
}

void logDebug(const QString& line) {
    qCDebug(vemlokLog).noquote() << line;
}

} // namespace vemlok
