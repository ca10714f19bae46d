/*
 * Splits a route pattern and a request path at every slash and compares them segment by segment,
 * collecting the values of the named segments on the way.
 */
#include "fake_backend/route_pattern.h"

#include <QUrl>

namespace vemlok::test {
namespace {

bool isParameter(const QString& segment) {
    return segment.startsWith(u':');
}

} // namespace

// The count reads m_segments, so that member must stay declared before m_literalSegmentCount.
// "/api/users/:id" splits into "", "api", "users" and ":id", which makes three literal segments.
RoutePattern::RoutePattern(const QString& pattern)
    : m_text(pattern)
    , m_segments(pattern.split(u'/'))
    , m_literalSegmentCount(std::count_if(m_segments.cbegin(), m_segments.cend(),
                                          [](const QString& segment) { return !isParameter(segment); })) {}

std::optional<QHash<QString, QString>> RoutePattern::match(const QString& path) const {
    const QStringList segments = path.split(u'/');
    if (segments.size() != m_segments.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (isParameter(m_segments[i])) {
            // "/api/users/" has as many segments as "/api/users/:id" but names no id, so it does
            // not match.
            if (segments[i].isEmpty())
                return std::nullopt;
            params.insert(m_segments[i].mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
        } else if (segments[i] != m_segments[i]) {
            return std::nullopt;
        }
    }
    return params;
}

} // namespace vemlok::test
