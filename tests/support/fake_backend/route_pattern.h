#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok::test {

// A path pattern such as "/api/users/:id": a segment ":name" matches any one segment, every other
// segment only itself.
class RoutePattern final {
public:
    explicit RoutePattern(const QString& pattern);

    // The decoded values of the named segments when the path, as sent (percent-encoded), matches: an
    // encoded "/" stays inside its segment.
    std::optional<QHash<QString, QString>> match(const QString& path) const;
    // Of two patterns that match one path, the one with more literal segments is the more specific.
    qsizetype literalSegmentCount() const { return m_literalSegmentCount; }
    const QString& text() const { return m_text; }

private:
    QString m_text;
    QStringList m_segments;
    qsizetype m_literalSegmentCount = 0;
};

} // namespace vemlok::test
