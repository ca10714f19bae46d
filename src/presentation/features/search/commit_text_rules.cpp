/*
 * Derives the texts that cards and tiles show from an entry's raw fields. The preview is made in
 * stages: the performer lines are removed, attachments are skipped, labels and leading tags are
 * cut from each remaining line, and the joined result is clipped. The performer's name is taken
 * from the same kind of line that the preview drops, so both use one pattern. An absent optional
 * means there is nothing to show.
 */
#include "presentation/features/search/commit_text_rules.h"

#include "domain/entities/commit.h"
#include "presentation/utils/local_day.h"
#include "shared/services/auth/user_records.h"

#include <QRegularExpression>

#include <algorithm>

namespace vemlok {
namespace {

constexpr int previewLimit = 120;

// Group 2 holds the name, which commitPerformedByLabel reads, so the group order matters. Matching
// is case sensitive, unlike that of the labels below.
const QRegularExpression& performedByLine() {
    static const QRegularExpression pattern(QStringLiteral("^(Utförd|Utfört) av:\\s*(.+)$"));
    return pattern;
}

// Labels that open the structured lines of a transcript; the text after them is the content.
const QRegularExpression& structuralLabel() {
    static const QRegularExpression pattern(
        QStringLiteral("^(Utförd|Utfört) av:\\s*|^Intygad av:\\s*|^Åtgärd \\(enligt kortkommando\\):\\s*|"
                       "^Att göra:\\s*|^Verifikat(?:/Bilagor)?(?: \\(bevis\\))?:\\s*|^Kriterie-ID:\\s*|"
                       "^Symbol:\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// "#ovk #tak – " in front of the text.
const QRegularExpression& leadingTagTokens() {
    // The dash is only taken when a space follows, so "#ovk -5 grader" leaves "-5 grader" intact.
    static const QRegularExpression pattern(QStringLiteral("^(?:#[^\\s#]+\\s*)+(?:[-–—]\\s+)?"));
    return pattern;
}

// A line of the attachment section: "- name | url=...".
bool isAttachmentLine(const QString& line) {
    // The bar is what tells an attachment from an ordinary list item, so "- Filter bytt" stays in
    // the preview.
    return line.size() > 1 && (line[0] == u'-' || line[0] == u'•') && line[1].isSpace() &&
           line.contains(u'|');
}

// The label is cut before the tags because tags can follow it: "Att göra: #tak – Byt filter"
// becomes "Byt filter". A line with nothing left gives none, so it adds no stray space when the
// lines are joined.
std::optional<QString> previewLine(const QString& line) {
    QString text = line;
    if (const auto label = structuralLabel().match(text); label.hasMatch()) {
        text = text.mid(label.capturedLength()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
    }
    if (const auto tags = leadingTagTokens().match(text); tags.hasMatch())
        text = text.mid(tags.capturedLength()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString commitDay(const Commit& commit) {
    return localDayText(commit.date);
}

std::optional<QString> commitDateContextLabel(const Commit& commit) {
    if (!commit.dateContext)
        return std::nullopt;
    switch (*commit.dateContext) {
    case CommitDateContext::performed:
        return QStringLiteral("Senast utförd");
    case CommitDateContext::due:
        return QStringLiteral("Senast ska utföras");
    case CommitDateContext::completed:
        break;
    }
    return QStringLiteral("Utförd och avslutad");
}

// The component is preferred to the action type, and blank ones count as missing. With neither,
// the title is "Commit " and the day.
QString commitTitle(const Commit& commit) {
    for (const std::optional<QString>* text : {&commit.component, &commit.actionType})
        if (*text && !(*text)->trimmed().isEmpty())
            return (*text)->trimmed();
    return QStringLiteral("Commit ") + commitDay(commit);
}

std::optional<QString> commitPreviewText(const Commit& commit) {
    const std::optional<QString> body = stripPerformedByLine(commit.transcript);
    if (!body || body->trimmed().isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const QString& rawLine : body->trimmed().split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || isAttachmentLine(line))
            continue;
        // The heading ends the preview: whatever follows it is ignored, even lines that do not
        // look like attachments.
        if (line.startsWith(QLatin1String("Bilagor:"), Qt::CaseInsensitive))
            break;
        if (const auto text = previewLine(line))
            lines.append(*text);
    }
    if (lines.isEmpty())
        return std::nullopt;
    return clipText(lines.join(u' '), previewLimit);
}

// Removes every performer line, not just the first. Missing or blank text comes back unchanged,
// while text made up only of such lines gives none.
std::optional<QString> stripPerformedByLine(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return text;
    QStringList kept = text->split(u'\n');
    kept.removeIf([](const QString& line) { return performedByLine().match(line.trimmed()).hasMatch(); });
    const QString joined = kept.join(u'\n').trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

// Whitespace is collapsed before measuring, so line breaks and double spaces do not use up the
// limit. The dots count towards it: "Bytte filter idag" with a max of 10 becomes "Bytte f...". A
// max of 3 or less leaves no room for dots and just cuts, and a negative one gives empty text.
QString clipText(const QString& text, int max) {
    const QString simple = text.simplified();
    if (simple.size() <= max)
        return simple;
    if (max > 3)
        return simple.left(max - 3) + QStringLiteral("...");
    return simple.left(std::max(max, 0));
}

// Tries the name written in the transcript, then the creator's display name, then the e-mail, and
// last the raw user id. None is returned only when the creator's id is blank too.
std::optional<QString> commitPerformedByLabel(const Commit& commit,
                                              const QHash<QString, AuthUserRecord>& users) {
    if (commit.transcript) {
        for (const QString& line : commit.transcript->trimmed().split(u'\n')) {
            const auto match = performedByLine().match(line);
            if (!match.hasMatch())
                continue;
            if (const QString name = match.captured(2).trimmed(); !name.isEmpty())
                return name;
            // Only the first performer line counts; if its name is blank, the search goes on with
            // the creator.
            break;
        }
    }
    const QString userId = commit.createdBy.value().trimmed();
    if (userId.isEmpty())
        return std::nullopt;
    const auto user = users.constFind(userId);
    if (user == users.constEnd())
        return userId;
    if (const QString name = user->displayName().value_or(QString()).trimmed(); !name.isEmpty())
        return name;
    if (!user->email().trimmed().isEmpty())
        return user->email();
    return userId;
}

// Hides tags with a colon, an "mb_" prefix or the words auto and manual, whatever their case.
// Duplicates are found without regard to case and the first spelling wins: " OVK ", "ovk" and
// "auto" give just "OVK".
QStringList visibleCommitTags(const QStringList& tags) {
    QStringList visible;
    QSet<QString> taken;
    for (const QString& tag : tags) {
        const QString trimmed = tag.trimmed();
        const QString lower = trimmed.toLower();
        if (trimmed.isEmpty() || lower.contains(u':') || lower.startsWith(QLatin1String("mb_")) ||
            lower == QLatin1String("auto") || lower == QLatin1String("manual") || taken.contains(lower))
            continue;
        taken.insert(lower);
        visible.append(trimmed);
    }
    return visible;
}

// The ids are compared exactly as stored, so the set must hold them trimmed. An empty set matches
// nothing, and a caller for whom it means no limit has to test for that first.
bool commitMatchesAnyProperty(const Commit& commit, const QSet<QString>& propertyIds) {
    if (propertyIds.contains(commit.propertyId.value()))
        return true;
    const QStringList related = commit.relatedPropertyIds.value_or(QStringList());
    return std::ranges::any_of(related, [&](const QString& id) { return propertyIds.contains(id); });
}

} // namespace vemlok
