#include "shared/services/branding/branding_import_service.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/network_reply.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "shared/services/branding/branding_page.h"
#include "shared/services/branding/branding_palette.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration fetchTimeout = 10s;
constexpr int maxRedirects = 5;
// A page or sheet beyond this is cut off rather than held in memory whole.
constexpr qint64 maxDocumentBytes = 10 * 1024 * 1024;
const QByteArray userAgent = QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                               "(KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36");

// Only the web's own schemes: a page must not make the program read local files or other sources.
bool isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Aborts a reply that neither connects nor receives anything for the time-out, or grows too large.
class FetchGuard final : public QObject {
public:
    explicit FetchGuard(QNetworkReply* reply)
        : QObject(reply)
        , m_reply(reply) {
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > maxDocumentBytes) {
                m_tooLarge = true;
                m_reply->abort();
                return;
            }
            restartTimer();
        });
        restartTimer();
    }

    bool timedOut() const { return m_timedOut; }
    bool tooLarge() const { return m_tooLarge; }

private:
    void restartTimer() {
        m_timer = Clock::current().singleShot(fetchTimeout, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
    }

    QNetworkReply* m_reply;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};

ApiError fetchError(const QUrl& url, QNetworkReply& reply, const FetchGuard& guard) {
    const ApiRequest request{.path = url.toString()};
    if (guard.timedOut())
        return ApiError(ApiErrorKind::ReceiveTimeout, request,
                        QStringLiteral("no data within %1 ms").arg(fetchTimeout.count()));
    if (guard.tooLarge())
        return ApiError(ApiErrorKind::Unknown, request, QStringLiteral("document larger than 10 MB"));
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        return ApiError(ApiErrorKind::BadResponse, request, reply.errorString(),
                        ApiResponse{.statusCode = status, .request = request});
    return ApiError(ApiErrorKind::ConnectionError, request, reply.errorString());
}

} // namespace

SimpleBrandingImportService::SimpleBrandingImportService()
    : m_network(std::make_unique<QNetworkAccessManager>()) {
    // Never to a less safe scheme (https to http); Qt follows only http and https redirects.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

SimpleBrandingImportService::~SimpleBrandingImportService() = default;

Task<BrandingImportResult> SimpleBrandingImportService::fromWebsite(QString websiteUrl) {
    const QUrl pageUrl(websiteUrl, QUrl::StrictMode);
    if (!pageUrl.isValid())
        throw FormatError(QStringLiteral("Invalid web address: ") + websiteUrl);
    auto fetchingPage = fetchBytes(pageUrl);
    QByteArray html = co_await std::move(fetchingPage);

    // The colours of each document are read on a worker while the next one is fetched; the fetches
    // stay one after another.
    auto parsing = runInBackground([html = std::move(html), host = pageUrl.host()] {
        return parseBrandingPage(QString::fromUtf8(html), host);
    });
    BrandingPage page = co_await std::move(parsing);
    auto readingPage = runInBackground([chunks = std::exchange(page.chunks, {})] {
        QList<ChunkColors> found;
        found.reserve(chunks.size());
        for (const SourceChunk& chunk : chunks)
            found += findChunkColors(chunk);
        return found;
    });
    QList<ChunkColors> sheetsFound;
    std::optional<Task<ChunkColors>> reading;
    for (const QString& href : page.styleSheetHrefs) {
        const std::optional<QUrl> sheet = resolveUrl(pageUrl, href);
        if (!sheet)
            continue;
        std::optional<QByteArray> content;
        try {
            auto fetchingSheet = fetchBytes(*sheet);
            content = co_await std::move(fetchingSheet);
        } catch (const std::exception&) {
            continue; // a style sheet that cannot be fetched only means fewer colours
        }
        if (reading) {
            ChunkColors previous = co_await std::move(*reading);
            sheetsFound += std::move(previous);
        }
        // Decoded on the worker too: a large sheet would hold up the UI thread.
        reading = runInBackground([bytes = std::move(*content), address = sheet->toString()] {
            return findChunkColors({QString::fromUtf8(bytes), SourceContext::linkedStylesheet, address});
        });
    }
    if (reading) {
        ChunkColors last = co_await std::move(*reading);
        sheetsFound += std::move(last);
    }
    QList<ChunkColors> found = co_await std::move(readingPage);
    found += std::move(sheetsFound);

    auto ranking = runInBackground([found = std::move(found), themeColor = page.themeColor,
                                    logoCandidates = page.logoCandidates, pageUrl] {
        BrandingImportResult result;
        result.colors = withThemeColor(rankPalette(found), themeColor);
        for (const QString& candidate : logoCandidates) {
            if (const std::optional<QUrl> logo = resolveUrl(pageUrl, candidate)) {
                result.logoUrl = logo->toString();
                break;
            }
        }
        return result;
    });
    co_return co_await std::move(ranking);
}

Task<QByteArray> SimpleBrandingImportService::fetchBytes(QUrl url) {
    if (!isFetchable(url))
        throw ApiError(ApiErrorKind::ConnectionError, ApiRequest{.path = url.toString()},
                       QStringLiteral("only http and https addresses with a host are fetched"));
    QNetworkRequest request(url);
    request.setRawHeader("user-agent", userAgent);
    request.setMaximumRedirectsAllowed(maxRedirects);
    const OwnedReply reply(m_network->get(request));
    const auto* guard = new FetchGuard(reply.get());
    co_await awaitFinished(reply.get());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        throw fetchError(url, *reply.get(), *guard);
    co_return reply->readAll();
}

const Provider<std::shared_ptr<BrandingImportService>>
    brandingImportServiceProvider(QStringLiteral("brandingImportServiceProvider"),
                                  [](Ref&) -> std::shared_ptr<BrandingImportService> {
                                      return std::make_shared<SimpleBrandingImportService>();
                                  });

} // namespace vemlok
