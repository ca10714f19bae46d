/*
 * Works out what the detail view shows of a journal entry: its attachments, title, labels, date
 * line and text. The functions keep no state and touch no widgets, so the view can call them again
 * whenever the entry, the property list or the user list changes. The transcript feeds two of them
 * separately, one reading its attachment section and the other showing what is left without it.
 * Missing data leads to a fallback text or id, not to an error.
 */
#include "presentation/features/commit_detail/commit_detail_rules.h"

#include "domain/entities/commit.h"
#include "presentation/features/events/simple_event_sheet.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

namespace vemlok {

QList<TranscriptAttachment> extractAttachmentsFromTranscript(const std::optional<QString>& transcript) {
    return readAttachmentSection(transcript.value_or(QString()), entryViewAttachmentPolicy());
}

QString normalizeAttachmentName(const QString& name) {
    const QString trimmed = name.trimmed();
    // U+00C3 and U+00C2 are the UTF-8 lead bytes for U+0080 to U+00FF, the range that holds å, ä
    // and ö. "BlÃ¥.pdf" carries U+00C3 U+00A5, which become the bytes C3 A5 below and decode to
    // "Blå.pdf".
    if (trimmed.isEmpty() || (!trimmed.contains(QChar(0xC3)) && !trimmed.contains(QChar(0xC2))))
        return trimmed;
    QByteArray bytes;
    for (const QChar c : trimmed) {
        // A character above 0xFF cannot stand for one Latin-1 byte, and the cast to char would cut
        // it short, so the name is left as it was.
        if (c.unicode() > 0xFF)
            return trimmed;
        bytes.append(char(c.unicode()));
    }
    const QString repaired = QString::fromUtf8(bytes).trimmed();
    return repaired.isEmpty() ? trimmed : repaired;
}

QString attachmentCacheKey(const TranscriptAttachment& attachment) {
    // The prefixes keep equal values of different kinds apart: a path "a.png" gives "path:a.png",
    // a bare name "name:a.png". A blank url or path counts as missing.
    if (const QString url = attachment.url.value_or(QString()).trimmed(); !url.isEmpty())
        return QStringLiteral("url:") + url;
    if (const QString path = attachment.path.value_or(QString()).trimmed(); !path.isEmpty())
        return QStringLiteral("path:") + path;
    return QStringLiteral("name:") + attachment.name;
}

QString commitDetailTitle(const Commit& commit) {
    if (commit.component)
        return *commit.component;
    return commit.actionType.value_or(QStringLiteral("Commit"));
}

QString commitPropertyLabel(const Commit& commit, const QList<PropertyWebsiteRecord>& inventory) {
    const QString propertyId = commit.propertyId.value();
    const auto record =
        std::find_if(inventory.begin(), inventory.end(),
                     [&propertyId](const auto& candidate) { return candidate.fingerprint == propertyId; });
    // Also the case while the property list is still empty, so the label shows the id until the
    // list arrives.
    if (record == inventory.end())
        return propertyId;
    if (!record->name.isEmpty())
        return record->name;
    if (const QString street = formatPropertyAddress(record->address).trimmed(); !street.isEmpty())
        return street;
    return propertyId;
}

QString commitCreatedByLabel(const Commit& commit, const QHash<QString, AuthUserRecord>& users) {
    return commitPerformedByLabel(commit, users).value_or(QStringLiteral("-"));
}

QString commitDateHeadline(const Commit& commit) {
    QString label = QStringLiteral("Datum");
    if (commit.dateContext) {
        switch (*commit.dateContext) {
        case CommitDateContext::performed:
            label = QStringLiteral("Senast utförd");
            break;
        case CommitDateContext::due:
            label = QStringLiteral("Senast ska utföras");
            break;
        case CommitDateContext::completed:
            label = QStringLiteral("Slutförd arbetsorder");
            break;
        }
    }
    // Local time of the machine: 09:15 UTC reads 10:15 where the offset is one hour.
    return label + QStringLiteral(": ") +
           commit.date.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString commitShownText(const Commit& commit) {
    std::optional<QString> text;
    if (commit.transcript) {
        const QString stripped = stripAttachmentsSection(*commit.transcript);
        if (!stripped.trimmed().isEmpty())
            text = stripPerformedByLine(stripped);
    }
    // Checked a second time because a transcript holding just a performed-by line passes the first
    // test and is empty once that line is removed.
    if (text && !text->trimmed().isEmpty())
        return *text;
    return isSimpleEventCommit(commit) ? QStringLiteral("Ingen anteckning")
                                       : QStringLiteral("Ingen transkript");
}

} // namespace vemlok
