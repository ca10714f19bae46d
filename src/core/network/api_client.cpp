#include "core/network/api_client.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/network/api_interceptor.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QUrl>
#include <QUuid>

#include <cstring>

namespace vemlok {
namespace {

using Outcome = std::variant<ApiResponse, ApiError>;

bool isJsonType(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

nlohmann::ordered_json decodeBody(const QByteArray& body, const QByteArray& contentType) {
    if (body.isEmpty())
        return nullptr;
    if (isJsonType(contentType)) {
        try {
            return parseJson(body);
        } catch (const FormatError&) {
            // Shown as the text it is.
        }
    }
    // Through QString so that a body in broken UTF-8 still makes a valid JSON text.
    return QString::fromUtf8(body).toStdString();
}

QByteArray encodedQuery(const QueryItems& items) {
    QByteArrayList pairs;
    pairs.reserve(items.size());
    for (const auto& [name, value] : items)
        pairs.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return pairs.join('&');
}

// A path segment "." or ".." (plain or percent-encoded) would be resolved away on the way out, so
// that an id such as ".." sends the request to a parent path.
bool hasDotSegment(const QString& path) {
    qsizetype end = path.size();
    for (const QChar stop : {u'?', u'#'})
        if (const qsizetype at = path.indexOf(stop); at >= 0)
            end = std::min(end, at);
    for (const QStringView segment : QStringView(path).left(end).split(u'/')) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toUtf8());
        if (decoded == "." || decoded == "..")
            return true;
    }
    return false;
}

// A request body that the HTTP layer can send only once. Qt's HTTP layer sends a request again, unasked,
// when its connection closes before the answer; a write that the server stored would then be stored
// twice. With a body it cannot rewind once any of it was read, the layer fails the request instead, and
// the caller learns that the answer was lost. A body of which nothing was read (a request that waited
// for a connection the server had just closed) may still go out on a new one. An empty body can never
// tell, so it never goes out twice. The body is a row of pieces: bytes, or devices read to their end.
class OneShotBody final : public QIODevice {
public:
    using Piece = std::variant<QByteArray, std::unique_ptr<QIODevice>>;

    explicit OneShotBody(std::vector<Piece> pieces)
        : m_pieces(std::move(pieces)) {
        for (const Piece& piece : m_pieces)
            m_size += std::holds_alternative<QByteArray>(piece)
                          ? std::get<QByteArray>(piece).size()
                          : std::get<std::unique_ptr<QIODevice>>(piece)->size();
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_size; }
    bool isSequential() const override { return true; }
    bool reset() override { return m_size > 0 && m_read == 0; }
    qint64 bytesAvailable() const override { return m_size - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 size) override {
        qint64 count = 0;
        while (count < size && m_piece < m_pieces.size()) {
            const qint64 taken = readPiece(m_pieces[m_piece], out + count, size - count);
            if (taken < 0)
                return -1;
            if (taken == 0) {
                ++m_piece;
                m_pieceRead = 0;
            }
            count += taken;
        }
        m_read += count;
        return count > 0 || m_read < m_size ? count : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Bytes of the current piece; 0 at its end, -1 when a device fails or ends before its size.
    qint64 readPiece(Piece& piece, char* out, qint64 size) {
        if (auto* bytes = std::get_if<QByteArray>(&piece)) {
            const qint64 count = std::min(size, bytes->size() - m_pieceRead);
            std::memcpy(out, bytes->constData() + m_pieceRead, std::size_t(count));
            m_pieceRead += count;
            return count;
        }
        QIODevice& device = *std::get<std::unique_ptr<QIODevice>>(piece);
        if (m_pieceRead >= device.size())
            return 0;
        const qint64 count = device.read(out, std::min(size, device.size() - m_pieceRead));
        if (count <= 0)
            return -1;
        m_pieceRead += count;
        return count;
    }

    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    std::size_t m_piece = 0;
    qint64 m_pieceRead = 0;
    qint64 m_read = 0;
};

// A name inside a quoted header parameter, encoded as browsers do so it cannot break out.
QByteArray quotedParameter(const QByteArray& value) {
    QByteArray encoded = value;
    return encoded.replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
}

// The pieces of a multipart/form-data body with the boundary; a part's body is in memory or read from
// the device it opens.
std::vector<OneShotBody::Piece> multipartPieces(const MultipartBody& parts, const QByteArray& boundary) {
    std::vector<OneShotBody::Piece> pieces;
    QByteArray head;
    for (const auto& part : parts) {
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quotedParameter(part.name) +
                '"';
        if (!part.fileName.isEmpty())
            head += "; filename=\"" + quotedParameter(part.fileName.toUtf8()) + '"';
        head += "\r\n";
        if (!part.contentType.isEmpty())
            head += "Content-Type: " + part.contentType + "\r\n";
        head += "\r\n";
        if (part.openBody) {
            pieces.emplace_back(std::exchange(head, {}));
            pieces.emplace_back(part.openBody());
        } else {
            head += part.data;
        }
        head += "\r\n";
    }
    head += "--" + boundary + "--\r\n";
    pieces.emplace_back(std::move(head));
    return pieces;
}

// Sends a body that the HTTP layer can never send twice (see OneShotBody).
QNetworkReply* sendOnce(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
                        std::vector<OneShotBody::Piece> pieces) {
    auto* device = new OneShotBody(std::move(pieces));
    request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply* reply = network.sendCustomRequest(request, method, device);
    device->setParent(reply);
    return reply;
}

// Watches one reply: runs the time-outs on the current clock and completes the outcome when the
// reply ends. Dies with the reply.
class ReplyWatch final : public QObject {
public:
    ReplyWatch(QNetworkReply* reply, const ApiClientOptions& options, ApiRequest request,
               TaskSource<Outcome> done)
        : QObject(reply)
        , m_reply(reply)
        , m_connectTimeout(options.connectTimeout)
        , m_receiveTimeout(options.receiveTimeout)
        , m_sendsBody(!std::holds_alternative<std::monostate>(request.body))
        , m_silentUntilAnswered(!m_sendsBody && request.method.toUpper() != "GET" &&
                                request.method.toUpper() != "HEAD")
        , m_request(std::move(request))
        , m_done(std::move(done)) {
        // Only the signals needed: a connected signal makes the reply report it across threads.
        if (reply->url().scheme() == QLatin1String("https")) {
            connect(reply, &QNetworkReply::encrypted, this, &ReplyWatch::onConnected);
            connect(reply, &QNetworkReply::sslErrors, this,
                    [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
        }
        if (m_sendsBody)
            connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
                if (sent > 0)
                    onConnected();
            });
        connect(reply, &QNetworkReply::requestSent, this, &ReplyWatch::startReceiving);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::onDataArrived);
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::onFinished);
        m_phaseStart = Clock::current().steadyNow();
        watchDeadline();
    }

    ~ReplyWatch() override {
        if (!m_handedOff && !m_done.isDone())
            m_done.setValue(ApiError(ApiErrorKind::Cancelled, m_request, QStringLiteral("reply destroyed")));
    }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class Phase { Connecting, Sending, Receiving, Done };

    // When the current phase runs out of time: connecting counts from the start, receiving from the
    // last data, so that a long answer that keeps coming is not cut. Uploading has no limit. A write
    // without a body shows no sign of going out before its answer: it is given both limits at once.
    std::optional<TimePoint> deadline() const {
        if (m_phase == Phase::Connecting && m_silentUntilAnswered && (m_connectTimeout || m_receiveTimeout))
            return m_phaseStart + m_connectTimeout.value_or(Clock::Duration(0)) +
                   m_receiveTimeout.value_or(Clock::Duration(0));
        if (m_phase == Phase::Connecting && m_connectTimeout && !m_silentUntilAnswered)
            return m_phaseStart + *m_connectTimeout;
        if (m_phase == Phase::Receiving && m_receiveTimeout)
            return m_phaseStart + *m_receiveTimeout;
        return std::nullopt;
    }

    // One timer at a time, due no later than the deadline; one that fires early looks again.
    void watchDeadline() {
        const std::optional<TimePoint> due = deadline();
        if (!due || (m_timer && m_timerDue <= *due))
            return;
        // The timer replaced may be the one firing now: it is kept until the next replacement.
        if (m_timer)
            m_retiredTimer = std::move(m_timer);
        m_timerDue = *due;
        const auto wait = std::chrono::ceil<Clock::Duration>(*due - Clock::current().steadyNow());
        m_timer = Clock::current().singleShot(std::max(wait, Clock::Duration(0)), [this] { onTimer(); });
    }

    void onTimer() {
        m_retiredTimer = std::move(m_timer);
        const std::optional<TimePoint> due = deadline();
        if (!due)
            return;
        if (Clock::current().steadyNow() < *due) {
            watchDeadline();
            return;
        }
        // Such a silent write may have gone out and be waiting for its answer: it is late, not unconnected.
        m_timedOutAs = m_phase == Phase::Connecting && !m_silentUntilAnswered
                           ? ApiErrorKind::ConnectionTimeout
                           : ApiErrorKind::ReceiveTimeout;
        m_reachedServer = m_reachedServer || m_silentUntilAnswered;
        m_limitPassed = std::chrono::duration_cast<Clock::Duration>(*due - m_phaseStart);
        m_phase = Phase::Done;
        m_reply->abort();
    }

    void enter(Phase phase) {
        m_phase = phase;
        m_reachedServer = true;
        m_phaseStart = Clock::current().steadyNow();
        watchDeadline();
    }

    void onConnected() {
        if (m_phase == Phase::Connecting)
            enter(m_sendsBody ? Phase::Sending : Phase::Receiving);
    }

    void startReceiving() {
        if (m_phase == Phase::Connecting || m_phase == Phase::Sending)
            enter(Phase::Receiving);
    }

    void onDataArrived() {
        if (m_phase == Phase::Receiving)
            m_phaseStart = Clock::current().steadyNow();
        else
            startReceiving();
        // Taken as it comes: gathering an answer of megabytes at the end would hold up the thread.
        m_body += m_reply->readAll();
    }

    void onFinished() {
        // The timer may be the caller (abort from a time-out): it is released with the reply.
        m_phase = Phase::Done;
        if (!m_done.isDone())
            settle();
        m_reply->deleteLater();
    }

    void settle() {
        QByteArray body = std::exchange(m_body, {});
        body += m_reply->readAll();
        const QByteArray contentType = m_reply->rawHeader("Content-Type");
        Outcome result = outcome(nullptr);
        auto* response = std::get_if<ApiResponse>(&result);
        // Only a failure's short text is read here: every answer is decoded on a worker, so that
        // none holds up the calling thread, however large.
        if (!response || body.isEmpty()) {
            m_done.setValue(outcome(decodeBody(body, contentType)));
            return;
        }
        if (!m_request.decodeAnswer) {
            response->body = body;
            m_done.setValue(std::move(result));
            return;
        }
        m_handedOff = true;
        runInBackground([done = m_done, response = std::move(*response), body, contentType]() mutable {
            response.data = decodeBody(body, contentType);
            done.setValue(Outcome(std::move(response)));
        }).detach();
    }

    Outcome outcome(nlohmann::ordered_json data) const {
        Outcome result = classify(std::move(data));
        // A connection that the server closed on the request was made: the request may have arrived.
        const bool closedOnUs = m_reply->error() == QNetworkReply::RemoteHostClosedError ||
                                m_reply->error() == QNetworkReply::ContentReSendError;
        if (auto* error = std::get_if<ApiError>(&result))
            error->setReachedServer(m_reachedServer || closedOnUs);
        return result;
    }

    Outcome classify(nlohmann::ordered_json data) const {
        if (m_timedOutAs == ApiErrorKind::ConnectionTimeout)
            return ApiError(*m_timedOutAs, m_request,
                            QStringLiteral("no connection within %1 ms").arg(m_limitPassed.count()));
        if (m_timedOutAs == ApiErrorKind::ReceiveTimeout)
            return ApiError(*m_timedOutAs, m_request,
                            QStringLiteral("no data within %1 ms").arg(m_limitPassed.count()));
        switch (m_reply->error()) {
        case QNetworkReply::NoError:
            break;
        case QNetworkReply::OperationCanceledError:
            return ApiError(ApiErrorKind::Cancelled, m_request, {});
        case QNetworkReply::TimeoutError:
            return ApiError(ApiErrorKind::ConnectionTimeout, m_request, m_reply->errorString());
        case QNetworkReply::SslHandshakeFailedError:
            if (!m_sslErrors.isEmpty())
                return ApiError(ApiErrorKind::BadCertificate, m_request, m_sslErrors.first().errorString());
            return ApiError(ApiErrorKind::ConnectionError, m_request, m_reply->errorString());
        case QNetworkReply::ContentReSendError: // the connection closed before the answer
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::UnknownProxyError:
            return ApiError(ApiErrorKind::ConnectionError, m_request, m_reply->errorString());
        default:
            break; // the other errors stand for an answer's status
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return ApiError(ApiErrorKind::Unknown, m_request, m_reply->errorString());
        ApiResponse response{
            .statusCode = status.toInt(),
            .headers = HttpHeaders(m_reply->rawHeaderPairs()),
            .data = std::move(data),
            .request = m_request,
        };
        if (response.statusCode >= 200 && response.statusCode < 300)
            return response;
        const QString detail = QStringLiteral("status %1").arg(response.statusCode);
        return ApiError(ApiErrorKind::BadResponse, m_request, detail, std::move(response));
    }

    QNetworkReply* m_reply;
    std::optional<Clock::Duration> m_connectTimeout;
    std::optional<Clock::Duration> m_receiveTimeout;
    bool m_sendsBody;
    bool m_silentUntilAnswered; // a write without a body: nothing tells when it went out
    ApiRequest m_request;
    TaskSource<Outcome> m_done;
    Phase m_phase = Phase::Connecting;
    TimePoint m_phaseStart;
    std::unique_ptr<ClockTimer> m_timer;
    TimePoint m_timerDue;
    std::unique_ptr<ClockTimer> m_retiredTimer;
    std::optional<ApiErrorKind> m_timedOutAs;
    Clock::Duration m_limitPassed{0};
    QList<QSslError> m_sslErrors;
    QByteArray m_body;            // what arrived so far
    bool m_handedOff = false;     // a worker completes the outcome
    bool m_reachedServer = false; // the request began to go out
};

} // namespace

std::shared_ptr<ApiClient> ApiClient::create(ApiClientOptions options) {
    return std::make_shared<ApiClient>(Passkey{}, std::move(options));
}

ApiClient::ApiClient(Passkey, ApiClientOptions options)
    : m_options(std::move(options))
    , m_network(std::make_unique<QNetworkAccessManager>()) {
    // The bearer token must never follow a redirect to another host.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiClient::~ApiClient() = default;

void ApiClient::addInterceptor(std::shared_ptr<ApiInterceptor> interceptor) {
    m_interceptors.push_back(std::move(interceptor));
}

QUrl ApiClient::urlOf(const ApiRequest& request) const {
    const bool absolute = request.path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                          request.path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QUrl url(absolute ? request.path : m_options.baseUrl + request.path);
    if (!request.query.isEmpty()) {
        const QByteArray existing = url.query(QUrl::FullyEncoded).toLatin1();
        const QByteArray added = encodedQuery(request.query);
        url.setQuery(QString::fromLatin1(existing.isEmpty() ? added : existing + '&' + added),
                     QUrl::StrictMode);
    }
    return url;
}

Task<ApiResponse> ApiClient::fetch(ApiRequest request) {
    const auto self = shared_from_this();
    if (hasDotSegment(request.path))
        throw ApiError(ApiErrorKind::Unknown, std::move(request),
                       QStringLiteral("path segment . or .. refused"));
    // Interceptors added while this request runs apply from the next one on.
    const auto interceptors = m_interceptors;
    const ApiRequest source = request;
    for (const auto& [name, value] : m_options.headers.fields())
        if (!request.headers.contains(name))
            request.headers.set(name, value);

    for (const auto& interceptor : interceptors) {
        auto step = co_await interceptor->onRequest(std::move(request), *this);
        if (step.isResolved())
            co_return std::move(step.response());
        if (step.isRejected())
            throw std::move(step.error());
        request = std::move(step.value());
    }

    Outcome outcome = co_await transmit(request);

    if (auto* answer = std::get_if<ApiResponse>(&outcome)) {
        ApiResponse response = std::move(*answer);
        for (const auto& interceptor : interceptors) {
            auto step = co_await interceptor->onResponse(std::move(response), *this);
            if (step.isRejected())
                throw std::move(step.error());
            if (step.isResolved())
                co_return std::move(step.response());
            response = std::move(step.value());
        }
        co_return response;
    }

    ApiError error = std::get<ApiError>(std::move(outcome));
    error.setSourceRequest(source);
    for (const auto& interceptor : interceptors) {
        auto step = co_await interceptor->onError(std::move(error), *this);
        if (step.isResolved())
            co_return std::move(step.response());
        if (step.isRejected())
            throw std::move(step.error());
        error = std::move(step.value());
    }
    throw error;
}

Task<ApiClient::Outcome> ApiClient::transmit(const ApiRequest& request) {
    QNetworkRequest networkRequest(urlOf(request));
    for (const auto& [name, value] : request.headers.fields())
        networkRequest.setRawHeader(name, value);

    const QByteArray method = request.method.toUpper();
    QNetworkReply* reply = nullptr;
    std::vector<OneShotBody::Piece> body;
    if (const auto* json = std::get_if<nlohmann::ordered_json>(&request.body)) {
        if (!request.headers.contains("Content-Type"))
            networkRequest.setRawHeader("Content-Type", "application/json");
        body.emplace_back(QByteArray::fromStdString(json->dump()));
    } else if (const auto* parts = std::get_if<MultipartBody>(&request.body)) {
        const QByteArray boundary = "boundary_" + QUuid::createUuid().toByteArray(QUuid::Id128);
        networkRequest.setRawHeader("Content-Type", "multipart/form-data; boundary=\"" + boundary + '"');
        body = multipartPieces(*parts, boundary);
    }
    if (method == "GET" && body.empty())
        reply = m_network->get(networkRequest);
    else if (method == "HEAD" && body.empty())
        reply = m_network->head(networkRequest);
    else
        // A write without a body still goes out with its length, so that the server does not wait for one.
        reply = sendOnce(*m_network, networkRequest, method, std::move(body));

    TaskSource<Outcome> done;
    new ReplyWatch(reply, m_options, request, done);
    return done.task();
}

} // namespace vemlok
