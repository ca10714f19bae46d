/*
 * Percent-encodes the value's UTF-8 bytes: "a/b" becomes "a%2Fb".
 */
#include "core/network/api_request.h"

#include <QUrl>

namespace vemlok {

QString pathSegment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace vemlok
