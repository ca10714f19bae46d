#pragma once

#include "core/error.h"
#include "core/network/http_headers.h"
#include "shared/services/commit/attachment_section.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>

namespace vemlok {

template <typename T>
class Task;

// An attachment named in the "Bilagor:" section of an entry's text, read with the loader's rules.
using AttachmentRef = SectionAttachment;

// The attachments of the transcript's section, in order; none without a section.
QList<AttachmentRef> parseTranscriptAttachments(const std::optional<QString>& transcript);

// The largest attachment that is opened: a file or a download beyond it would fill the memory.
inline constexpr qint64 maxOpenedAttachmentBytes = 100 * 1024 * 1024;

// Why an attachment could not be loaded; the message is the user's text.
class AttachmentLoadError final : public Error {
public:
    explicit AttachmentLoadError(QString message, QString source = {}, int status = 0);

    // The address or local path the load was about; empty when there was none.
    const QString& source() const { return m_source; }
    // The HTTP status of a refused download, else 0.
    int status() const { return m_status; }

private:
    QString m_source;
    int m_status;
};

// A download that receives nothing for this long is given up.
inline constexpr std::chrono::milliseconds attachmentStallTimeout = std::chrono::seconds(30);

// Where the bytes of an attachment come from.
enum class AttachmentSource {
    address,         // downloaded from its address
    localFile,       // a file on this computer
    networkLocation, // a share on another computer: "\\host\share\…", "//host/…", "file://host/…"
    none,
};
// An address wins over a path; a blank one counts as none.
AttachmentSource attachmentSourceOf(const AttachmentRef& attachment);

// Who asked for an attachment's file. A path in an entry's text is data that anyone who can write an
// entry chooses: its file is read only when the user asks for that attachment, and a network location
// is never opened from it (opening one connects to that host with the user's credentials).
enum class LocalFileAccess {
    notAsked,   // loading on its own: only an address is fetched
    userAsked,  // the user chose this attachment of an entry: its local file too
    userPicked, // the user picked the file itself on this computer: any path
};

// An attachment address made absolute: "http://" and "https://" addresses stand as they are, others
// are appended to the base URL (after a "/" unless they begin with one).
QUrl resolveAttachmentUrl(const QString& address, const QString& baseUrl);

// The bytes of the attachment: downloaded when it has an address (never read from its path then),
// else read from its local path as `access` allows, which must be a regular file (links are followed).
// A download with no progress for attachmentStallTimeout on Clock::current() is given up. The headers go
// with the download, but "Authorization" only to the base URL's own origin, and only a refusal by that
// origin is reported to the session expiry. Fails with AttachmentLoadError for a refused download
// ("HTTP <status> vid hämtning av bilagan"), a stalled download, a missing source, a path that may not be
// read, a missing or unreadable file and anything over maxOpenedAttachmentBytes; a failed connection
// fails with an ApiError of kind ConnectionError. Once `stop` is requested a download is given up at
// once and fails with an ApiError of kind Cancelled.
Task<QByteArray> loadAttachmentBytes(AttachmentRef attachment, HttpHeaders headers, QString baseUrl,
                                     LocalFileAccess access = LocalFileAccess::notAsked,
                                     std::stop_token stop = {});

// The headers of attachment downloads for a session token: "Authorization: Bearer <token>" for a
// token that is not blank once trimmed, else none.
HttpHeaders attachmentHeaders(const std::optional<QString>& token);

} // namespace vemlok
