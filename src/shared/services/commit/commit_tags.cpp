/*
 * Cleans tag text in two independent ways: one forces a value into a fixed character set, the
 * other tidies a whole list without changing case or characters.
 */
#include "shared/services/commit/commit_tags.h"

#include <QRegularExpression>

namespace vemlok {

QString sanitizeTag(const std::optional<QString>& value) {
    if (!value)
        return QString();
    static const QRegularExpression foreign(QStringLiteral("[^a-z0-9åäöéü:_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    // Lower case comes first, since the pattern accepts only small letters. "A _ b!" becomes
    // "a___b_", then "a_b_" and finally "a_b".
    QString tag = value->toLower();
    tag.replace(foreign, QStringLiteral("_"));
    tag.replace(underscores, QStringLiteral("_"));
    qsizetype start = 0;
    qsizetype end = tag.size();
    while (start < end && tag[start] == QLatin1Char('_'))
        ++start;
    while (end > start && tag[end - 1] == QLatin1Char('_'))
        --end;
    return tag.mid(start, end - start);
}

QStringList normalizeCommitTags(const QStringList& tags) {
    QStringList normalized;
    for (const QString& tag : tags) {
        // Repeats are compared after the cut, so tags sharing their first 50 characters count as
        // one.
        const QString cut = tag.trimmed().left(50);
        if (!cut.isEmpty() && !normalized.contains(cut))
            normalized += cut;
        if (normalized.size() == 20)
            break;
    }
    return normalized;
}

} // namespace vemlok
