#pragma once

#include "shared/services/commit/attachment_section.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

class AuthUserRecord;
struct Commit;
struct PropertyWebsiteRecord;

// What the entry detail view shows of an entry; the view only lays these out.

// An attachment as the detail view and the edit dialog know it.
using TranscriptAttachment = SectionAttachment;

// The attachments of the transcript's section, read with the detail view's rules (names repaired,
// ".bmp" no image).
QList<TranscriptAttachment> extractAttachmentsFromTranscript(const std::optional<QString>& transcript);

// The name trimmed and, when it holds "Ã" or "Â", taken as UTF-8 that was once read as Latin-1 and
// decoded again (kept as it is when it cannot be, or when nothing would remain).
QString normalizeAttachmentName(const QString& name);

// "url:", "path:" or "name:" and the value: attachments with one key share one download and preview.
QString attachmentCacheKey(const TranscriptAttachment& attachment);

// The component when there is one (also an empty one), else the action type, else "Commit".
QString commitDetailTitle(const Commit& commit);

// The record's name, else its street, else the entry's property id.
QString commitPropertyLabel(const Commit& commit, const QList<PropertyWebsiteRecord>& inventory);

// The name on the transcript's performed-by line, else the creator's name or e-mail, else the id;
// "-" without a creator.
QString commitCreatedByLabel(const Commit& commit, const QHash<QString, AuthUserRecord>& users);

// "Senast utförd: 2025-03-04 10:15" and the like, by date context.
QString commitDateHeadline(const Commit& commit);

// The transcript without its attachment section and performed-by lines; "Ingen anteckning" for a
// simple event and "Ingen transkript" otherwise when nothing remains.
QString commitShownText(const Commit& commit);

} // namespace vemlok
