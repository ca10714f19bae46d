#include "shared/services/branding/website_fetcher.h"

#include "core/async/network_reply.h"
#include "core/network/api_error.h"
#include "shared/services/branding/local_address.h"
#include "shared/services/branding/website_import_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <utility>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration idleTimeout = 10s;
constexpr int maxRedirects = 5;
// Qt's network thread stops reading the socket while this much waits unread, so an endless answer
// never piles up faster than it is read.
constexpr qint64 readBufferBytes = 256 * 1024;
const QByteArray userAgent = QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                               "(KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36");

// Only the web's own schemes: a page must not make the program read local files or other sources.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool sameHostAndPort(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); };
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

ApiError connectionError(const QUrl& url, const QString& detail) {
    return ApiError(ApiErrorKind::ConnectionError, ApiRequest{.path = url.toString()}, detail);
}

// The request for a URL sent to one checked address of its host. The host's name goes along as the
// Host header and, for https, as the name the certificate must carry and the name asked for in the
// handshake.
QNetworkRequest requestAt(const QUrl& url, const QHostAddress& address) {
    QUrl direct = url;
    direct.setHost(address.toString());
    QNetworkRequest request(direct);
    request.setRawHeader("host", url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1());
    if (url.scheme().toLower() == u"https")
        request.setPeerVerifyName(url.host());
    // HTTP/2 names the address it connects to as the authority, not the Host header.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// No connection could be made to the address, so another address of the host may still serve.
bool tookNoConnection(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull() &&
           (reply.error() == QNetworkReply::ConnectionRefusedError ||
            reply.error() == QNetworkReply::UnknownNetworkError);
}

// Hands the lookup's answer on, unless the import has ended and answered for it by then.
Task<void> relay(Task<QList<QHostAddress>> lookup, TaskSource<QList<QHostAddress>> answer) {
    try {
        QList<QHostAddress> addresses = co_await std::move(lookup);
        if (!answer.isDone())
            answer.setValue(std::move(addresses));
    } catch (...) {
        if (!answer.isDone())
            answer.setException(std::current_exception());
    }
}

// Reads a reply as it arrives: keeps at most `maxBytes`, and no more than the import's budget allows,
// cutting the reply off beyond; aborts a reply that receives nothing for the idle time-out.
class DocumentReader final : public QObject {
public:
    DocumentReader(QNetworkReply* reply, qint64 maxBytes, qint64& bytesLeft)
        : QObject(reply)
        , m_reply(reply)
        , m_maxBytes(maxBytes)
        , m_bytesLeft(bytesLeft) {
        connect(reply, &QNetworkReply::readyRead, this, &DocumentReader::readAvailable);
        restartTimer();
    }

    bool timedOut() const { return m_timedOut; }
    bool cutOff() const { return m_cutOff; }
    QByteArray take() { return std::exchange(m_bytes, {}); }

private:
    void readAvailable() {
        const qint64 allowed =
            std::max<qint64>(0, std::min<qint64>(m_maxBytes - m_bytes.size(), m_bytesLeft));
        // Straight into the document, and no more than has arrived: a read of the allowed size would
        // take a buffer of up to the whole limit for each few kilobytes.
        const qsizetype before = m_bytes.size();
        m_bytes.resize(before + std::min(allowed, m_reply->bytesAvailable()));
        const qint64 read =
            std::max<qint64>(0, m_reply->read(m_bytes.data() + before, m_bytes.size() - before));
        m_bytes.resize(before + read);
        m_bytesLeft -= read;
        if (m_reply->bytesAvailable() > 0) {
            m_cutOff = true;
            m_timer.reset();
            m_reply->abort();
            return;
        }
        restartTimer();
    }

    void restartTimer() {
        m_timer = Clock::current().singleShot(idleTimeout, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
    }

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    qint64& m_bytesLeft;
    QByteArray m_bytes;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_timedOut = false;
    bool m_cutOff = false;
};

ApiError fetchError(const QUrl& url, QNetworkReply& reply, const DocumentReader& reader) {
    const ApiRequest request{.path = url.toString()};
    if (reader.timedOut())
        return ApiError(ApiErrorKind::ReceiveTimeout, request,
                        QStringLiteral("no data within %1 ms").arg(idleTimeout.count()));
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        return ApiError(ApiErrorKind::BadResponse, request, reply.errorString(),
                        ApiResponse{.statusCode = status, .request = request});
    return ApiError(ApiErrorKind::ConnectionError, request, reply.errorString());
}

} // namespace

WebsiteFetcher::WebsiteFetcher(QNetworkAccessManager& network, HostLookup lookUp, QUrl typed,
                               std::stop_token stop, Limits limits)
    : m_network(network)
    , m_lookUp(std::move(lookUp))
    , m_typed(std::move(typed))
    , m_bytesLeft(limits.bytes) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.wholeTime).count();
    m_deadline = Clock::current().singleShot(limits.wholeTime, [this, seconds] {
        end(std::make_exception_ptr(WebsiteImportError(
            QStringLiteral("webbplatsen blev inte färdig inom %1 sekunder, så importen avbröts")
                .arg(seconds)
                .toStdString())));
    });
    m_stopped.emplace(std::move(stop), [this] {
        end(std::make_exception_ptr(ApiError(ApiErrorKind::Cancelled, ApiRequest{.path = m_typed.toString()},
                                             QStringLiteral("stopped by the user"))));
    });
}

WebsiteFetcher::~WebsiteFetcher() = default;

Task<QByteArray> WebsiteFetcher::fetch(QUrl url, qint64 maxBytes) {
    for (int redirects = 0;; ++redirects) {
        if (!isWebAddress(url))
            throw connectionError(url,
                                  QStringLiteral("only http and https addresses with a host are fetched"));
        auto checking = mayReach(url);
        if (!co_await std::move(checking))
            throw WebsiteImportError(
                QStringLiteral(
                    "adressen %1 leder till den här datorn eller ett lokalt nätverk och hämtas inte")
                    .arg(url.host())
                    .toStdString());
        auto resolving = addressesOf(url.host());
        QList<QHostAddress> addresses = co_await std::move(resolving);
        auto fetching = fetchOnce(url, std::move(addresses), maxBytes);
        Answer answer = co_await std::move(fetching);
        if (!answer.redirect)
            co_return std::move(answer.body);
        if (redirects == maxRedirects)
            throw connectionError(url, QStringLiteral("more than %1 redirects").arg(maxRedirects));
        if (url.scheme().toLower() == u"https" && answer.redirect->scheme().toLower() != u"https")
            throw connectionError(url, QStringLiteral("redirect to a less safe scheme"));
        url = *answer.redirect;
    }
}

Task<bool> WebsiteFetcher::mayReach(QUrl url) {
    if (!isWebAddress(url))
        co_return false;
    if (sameHostAndPort(url, m_typed))
        co_return true;
    auto resolving = addressesOf(url.host());
    const QList<QHostAddress> addresses = co_await std::move(resolving);
    co_return std::none_of(addresses.begin(), addresses.end(), isLocalAddress);
}

void WebsiteFetcher::throwIfEnded() const {
    if (m_ended)
        std::rethrow_exception(m_ended);
}

Task<WebsiteFetcher::Answer> WebsiteFetcher::fetchOnce(QUrl url, QList<QHostAddress> addresses,
                                                       qint64 maxBytes) {
    if (addresses.isEmpty())
        throw connectionError(url, QStringLiteral("the host name %1 has no address").arg(url.host()));
    for (qsizetype tried = 0;; ++tried) {
        throwIfEnded();
        QNetworkRequest request = requestAt(url, addresses[tried]);
        request.setRawHeader("user-agent", userAgent);
        // Pages are read plain: Qt's streaming brotli decoder fails now and then depending on how the
        // bytes arrive, which left a reply with an error that never finished.
        request.setRawHeader("accept-encoding", "identity");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        const OwnedReply reply(m_network.get(request));
        reply->setReadBufferSize(readBufferBytes);
        m_replies.emplace_back(reply.get());
        auto* reader = new DocumentReader(reply.get(), maxBytes, m_bytesLeft);
        co_await awaitFinished(reply.get());
        throwIfEnded();
        if (tried + 1 < addresses.size() && tookNoConnection(*reply.get()))
            continue;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool success = status >= 200 && status <= 299;
        if (status >= 300 && status <= 399) {
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!target.isEmpty())
                co_return Answer{{}, url.resolved(target)};
        }
        if (success && (reader->cutOff() || reply->error() == QNetworkReply::NoError))
            co_return Answer{reader->take(), std::nullopt};
        throw fetchError(url, *reply.get(), *reader);
    }
}

Task<QList<QHostAddress>> WebsiteFetcher::addressesOf(const QString& host) {
    throwIfEnded();
    const QString name = host.toLower();
    auto known = m_addresses.find(name);
    if (known == m_addresses.end())
        known = m_addresses.emplace(name, SharedTask(lookUp(name))).first;
    return known->second.get();
}

Task<QList<QHostAddress>> WebsiteFetcher::lookUp(const QString& name) {
    if (const QHostAddress literal(name); !literal.isNull())
        return makeReadyTask(QList{literal});
    TaskSource<QList<QHostAddress>> answer;
    m_lookups.push_back(answer);
    relay(m_lookUp(name), answer).detach();
    return answer.task();
}

void WebsiteFetcher::onEnd(std::function<void(std::exception_ptr)> react) {
    if (m_ended)
        react(m_ended);
    else
        m_onEnd.push_back(std::move(react));
}

void WebsiteFetcher::end(std::exception_ptr reason) {
    if (m_ended)
        return;
    m_ended = reason;
    for (const QPointer<QNetworkReply>& reply : m_replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
    for (const TaskSource<QList<QHostAddress>>& answer : m_lookups) {
        if (!answer.isDone())
            answer.setException(reason);
    }
    for (const auto& react : std::exchange(m_onEnd, {}))
        react(reason);
}

} // namespace vemlok
