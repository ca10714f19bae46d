/*
 * Loads the bytes of an attachment, either over HTTP or from a file, with one size limit for both.
 * The attachment is first sorted by where its bytes are, and that together with who asked decides
 * between a download, a background file read and a task that has already failed. A download is
 * watched by a size check, a stall timer and a stop callback, which all end it by aborting the
 * reply; flags kept beside the reply tell afterwards which of them it was. The headers are
 * filtered per address, so that the session token goes to the backend's origin alone.
 */
#include "presentation/utils/attachment_loader.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "core/network/api_error.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/network/commit_api_dio.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <filesystem>

namespace vemlok {
namespace {

const QString tooLargeText = QStringLiteral("Bilagan är för stor att öppna (över 100 MB).");

// Gives the reply up once nothing has arrived for attachmentStallTimeout; dies with the reply.
class StallWatch final : public QObject {
public:
    // Being a child of the reply, the watch and its timers go when the reply goes. The time starts
    // at construction, so a connection that is never answered counts as a stall too.
    explicit StallWatch(QNetworkReply* reply)
        : QObject(reply)
        , m_reply(reply)
        , m_lastProgress(Clock::current().steadyNow()) {
        // An arrival moves the time stamp and leaves the running timer alone; check() makes up for
        // the difference when the timer fires.
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this] { m_lastProgress = Clock::current().steadyNow(); });
        arm(attachmentStallTimeout);
    }

    bool stalled() const { return m_stalled; }

private:
    // One timer, re-armed when it fires early, rather than a new timer for every arrival.
    void arm(Clock::Duration wait) {
        // The timer replaced may be the one firing now: it is kept until the next replacement.
        m_retired = std::move(m_timer);
        m_timer = Clock::current().singleShot(wait, [this] { check(); });
    }

    void check() {
        const auto quiet =
            std::chrono::duration_cast<Clock::Duration>(Clock::current().steadyNow() - m_lastProgress);
        // With a limit of 30 s and the last arrival at 20 s, the timer fires at 30 s, finds 10 s
        // of quiet and waits 20 s more. If nothing has come by 50 s, the quiet time is 30 s and
        // the download is given up.
        if (quiet < attachmentStallTimeout) {
            arm(attachmentStallTimeout - quiet);
            return;
        }
        // Set before the abort, because abort() finishes the reply and the waiting download then
        // reads this flag.
        m_stalled = true;
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::unique_ptr<ClockTimer> m_timer;
    std::unique_ptr<ClockTimer> m_retired;
    bool m_stalled = false;
};

// A coroutine that takes its arguments by value, since they must outlive the caller's expression
// while the download is suspended.
Task<QByteArray> download(QUrl url, HttpHeaders headers, QString baseUrl, std::stop_token stop) {
    const bool toBackend = sameOrigin(url, QUrl(baseUrl));
    QNetworkRequest request(url);
    // A redirect keeps the headers; with the token it may not leave the backend's origin.
    if (toBackend)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    // Keeps the headers that were really put on the request, so that a refusal is reported
    // together with the credentials it was given for.
    HttpHeaders sent;
    for (const auto& [name, value] : headers.fields()) {
        // The session's token is for the backend only, whatever address a stored entry names.
        if (!toBackend && name.compare("authorization", Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(name, value);
        sent.set(name, value);
    }
    // A client of its own, gone with its connections once this load ends.
    const auto network = std::make_unique<QNetworkAccessManager>();
    // The reply is a child of the manager, so it is not deleted by hand: it goes when the manager
    // does, at the end of the coroutine.
    QNetworkReply* reply = network->get(request);
    // An aborted reply shows the same cancelled error whoever aborted it, so the reason is kept
    // here, shared with the slot that sets it.
    const auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge](qint64 received, qint64 total) {
                         // The announced total stops an oversized download before its body has
                         // arrived. It is -1 when the server gives no length, and then the
                         // received count is what trips the limit.
                         if (received > maxOpenedAttachmentBytes || total > maxOpenedAttachmentBytes) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    // Owned by the reply through its parent, so the pointer holds for the checks below.
    const auto* stall = new StallWatch(reply);
    {
        // The callback runs on the thread that requests the stop, so that has to be the reply's
        // own thread. The inner scope removes the callback as soon as the reply has finished.
        const std::stop_callback abortOnStop(stop, [reply] { reply->abort(); });
        co_await awaitFinished(reply);
    }
    // The reasons for an abort are tested before the reply's own error, which would otherwise turn
    // a stop, an oversized file or a stall into a plain connection error. A requested stop wins
    // over the others.
    if (stop.stop_requested())
        throw ApiError(ApiErrorKind::Cancelled, ApiRequest{.path = url.toString()},
                       QStringLiteral("download stopped"));

    if (*tooLarge)
        throw AttachmentLoadError(tooLargeText, url.toString());
    if (stall->stalled())
        throw AttachmentLoadError(
            QStringLiteral("Hämtningen av bilagan avbröts: inget kom fram på %1 sekunder.")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(attachmentStallTimeout).count()),
            url.toString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP answer came, and is left to the error check below. A redirect
    // that was not followed ends here as a refusal, since 3xx lies outside 200 to 299.
    if (status != 0 && (status < 200 || status > 299)) {
        if (toBackend)
            SessionExpiry::reportStatus(status, sent);
        throw AttachmentLoadError(QStringLiteral("HTTP %1 vid hämtning av bilagan").arg(status),
                                  url.toString(), status);
    }
    // The transport's own text is English and technical: the user reads the client's Swedish one.
    if (reply->error() != QNetworkReply::NoError)
        throw ApiError(ApiErrorKind::ConnectionError, ApiRequest{.path = url.toString()},
                       reply->errorString());
    co_return reply->readAll();
}

QByteArray readRegularFile(const QString& path) {
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::error_code error;
    // Only a regular file: a device or a pipe could block the read or never end.
    if (!std::filesystem::is_regular_file(native, error))
        throw AttachmentLoadError(QStringLiteral("Filen hittades inte: ") + path, path);
    // A failed measurement returns the largest possible number, so the size is trusted only when
    // no error was set; the limited read below holds in either case.
    const auto size = std::filesystem::file_size(native, error);
    if (!error && size > static_cast<std::uintmax_t>(maxOpenedAttachmentBytes))
        throw AttachmentLoadError(tooLargeText, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AttachmentLoadError(QStringLiteral("Filen kunde inte läsas: ") + path, path);
    // The file may have grown since it was measured.
    QByteArray bytes = file.read(maxOpenedAttachmentBytes + 1);
    // The read asks for one byte more than the limit: a file of exactly the limit passes, and a
    // longer one shows itself by that extra byte without being read in full.
    if (bytes.size() > maxOpenedAttachmentBytes)
        throw AttachmentLoadError(tooLargeText, path);
    return bytes;
}

bool isNetworkLocation(const QString& path) {
    const auto isSlash = [](QChar c) { return c == u'/' || c == u'\\'; };
    if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1]))
        return true;
    // "file:///x" names this computer; "file://host/x" another one.
    if (!path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return false;
    const QString rest = path.mid(5);
    return rest.size() >= 3 && isSlash(rest[0]) && isSlash(rest[1]) && !isSlash(rest[2]);
}

} // namespace

AttachmentLoadError::AttachmentLoadError(QString message, QString source, int status)
    : Error(std::move(message))
    , m_source(std::move(source))
    , m_status(status) {}

QList<AttachmentRef> parseTranscriptAttachments(const std::optional<QString>& transcript) {
    return readAttachmentSection(transcript.value_or(QString()), attachmentLoaderPolicy());
}

// The base URL is expected without a slash at its end: "a.pdf" gets one put between, while
// "/a.pdf" is joined as it stands.
QUrl resolveAttachmentUrl(const QString& address, const QString& baseUrl) {
    const QString trimmed = address.trimmed();
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return QUrl(trimmed);
    if (trimmed.startsWith(u'/'))
        return QUrl(baseUrl + trimmed);
    return QUrl(baseUrl + u'/' + trimmed);
}

AttachmentSource attachmentSourceOf(const AttachmentRef& attachment) {
    if (!attachment.url.value_or(QString()).trimmed().isEmpty())
        return AttachmentSource::address;
    const QString path = attachment.path.value_or(QString()).trimmed();
    if (path.isEmpty())
        return AttachmentSource::none;
    return isNetworkLocation(path) ? AttachmentSource::networkLocation : AttachmentSource::localFile;
}

// Not a coroutine itself: it picks the task to hand back. Refusals come as failed tasks instead of
// being thrown from the call, so the caller meets them where it awaits the result.
Task<QByteArray> loadAttachmentBytes(AttachmentRef attachment, HttpHeaders headers, QString baseUrl,
                                     LocalFileAccess access, std::stop_token stop) {
    const QString path = attachment.path.value_or(QString()).trimmed();
    switch (attachmentSourceOf(attachment)) {
    case AttachmentSource::address: {
        // The source is an address only when the url holds text, so the dereference is valid. The
        // URL is resolved in a statement of its own because the next one moves baseUrl away.
        QUrl url = resolveAttachmentUrl(*attachment.url, baseUrl);
        return download(std::move(url), std::move(headers), std::move(baseUrl), std::move(stop));
    }
    case AttachmentSource::none:
        return makeFailedTask<QByteArray>(AttachmentLoadError(QStringLiteral("Bilagan saknar filkälla")));
    case AttachmentSource::networkLocation:
        // A stricter test than for a local file: asking for the attachment is not enough here, the
        // user must have picked the file itself.
        if (access != LocalFileAccess::userPicked)
            return makeFailedTask<QByteArray>(AttachmentLoadError(
                QStringLiteral("Filer på nätverksplatser öppnas inte från en post: ") + path, path));
        break;
    case AttachmentSource::localFile:
        if (access == LocalFileAccess::notAsked)
            return makeFailedTask<QByteArray>(AttachmentLoadError(
                QStringLiteral("En lokal fil öppnas först när du väljer den: ") + path, path));
        break;
    }
    return runInBackground([path] { return readRegularFile(path); });
}

HttpHeaders attachmentHeaders(const std::optional<QString>& token) {
    const QString trimmed = token.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};
    return {{"Authorization", "Bearer " + trimmed.toUtf8()}};
}

} // namespace vemlok
