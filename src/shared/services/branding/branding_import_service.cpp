#include "shared/services/branding/branding_import_service.h"

#include "core/async/background.h"
#include "core/async/outside_input_pool.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "core/json/json_errors.h"
#include "shared/services/branding/branding_page_worker.h"
#include "shared/services/branding/branding_palette.h"
#include "shared/services/branding/website_fetcher.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// The bounds of one import. A real company page and its sheets stay well inside them.
constexpr Clock::Duration wholeImportTime = 30s;
constexpr qint64 maxPageBytes = 2 * 1024 * 1024;
constexpr qint64 maxSheetBytes = 1024 * 1024;
constexpr qsizetype maxSheets = 20;
constexpr qint64 maxImportBytes = 8 * 1024 * 1024;

// Hands the work's result on, unless the import has ended and answered for it by then.
template <typename R>
Task<void> relay(Task<R> work, TaskSource<R> answer) {
    try {
        R result = co_await std::move(work);
        if (!answer.isDone())
            answer.setValue(std::move(result));
    } catch (...) {
        if (!answer.isDone())
            answer.setException(std::current_exception());
    }
}

// Reads what the site sent on the pool kept for outside input. The import goes on without the
// reading as soon as it ends (its time, the user's stop).
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> readOutsideInput(WebsiteFetcher& fetcher, Fn read) {
    TaskSource<R> answer;
    fetcher.onEnd([answer](std::exception_ptr reason) {
        if (!answer.isDone())
            answer.setException(std::move(reason));
    });
    relay(runInBackground(outsideInputPool(), std::move(read)), answer).detach();
    return answer.task();
}

// The colours of one linked style sheet; none when it cannot be fetched, which only means fewer
// colours.
Task<std::optional<ChunkColors>> readSheet(WebsiteFetcher& fetcher, QUrl address) {
    try {
        auto fetching = fetcher.fetch(address, maxSheetBytes);
        QByteArray css = co_await std::move(fetching);
        // Decoded on a worker too: a large sheet would hold up the UI thread.
        // Its bytes go as soon as they are decoded: many sheets are read at once.
        auto reading =
            readOutsideInput(fetcher, [css = std::move(css), address = address.toString()]() mutable {
                return findChunkColors(
                    {QString::fromUtf8(std::exchange(css, {})), SourceContext::linkedStylesheet, address});
            });
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The first candidate that resolves to a web address that may be reached.
Task<std::optional<QString>> pickLogo(WebsiteFetcher& fetcher, QUrl pageUrl, QStringList candidates) {
    for (const QString& candidate : candidates) {
        const std::optional<QUrl> logo = resolveUrl(pageUrl, candidate);
        if (!logo)
            continue;
        auto checking = fetcher.mayReach(*logo);
        if (co_await std::move(checking))
            co_return logo->toString();
    }
    co_return std::nullopt;
}

} // namespace

SimpleBrandingImportService::SimpleBrandingImportService(HostLookup lookUp)
    : m_network(std::make_unique<QNetworkAccessManager>())
    , m_lookUp(std::move(lookUp)) {}

SimpleBrandingImportService::~SimpleBrandingImportService() = default;

Task<BrandingImportResult> SimpleBrandingImportService::fromWebsite(QString websiteUrl,
                                                                    std::stop_token stop) {
    const QUrl pageUrl(websiteUrl, QUrl::StrictMode);
    if (!pageUrl.isValid())
        throw FormatError(QStringLiteral("Invalid web address: ") + websiteUrl);
    WebsiteFetcher fetcher(*m_network, m_lookUp, pageUrl, std::move(stop), {wholeImportTime, maxImportBytes});
    auto fetchingPage = fetcher.fetch(pageUrl, maxPageBytes);
    QByteArray html = co_await std::move(fetchingPage);

    // The page is parsed in a worker process, which the import's end stops whatever the page; its
    // colours are read meanwhile, and the colours of its style parts once it is parsed.
    auto parsing = parseBrandingPageApart(fetcher, html);
    auto readingWholePage = readOutsideInput(fetcher, [html = std::move(html), host = pageUrl.host()]() {
        return findChunkColors({QString::fromUtf8(html), SourceContext::rawHtml, host});
    });
    BrandingPage page = co_await std::move(parsing);
    fetcher.throwIfEnded();
    auto readingPage = readOutsideInput(fetcher, [chunks = std::exchange(page.chunks, {})]() {
        QList<ChunkColors> found;
        found.reserve(chunks.size());
        for (const SourceChunk& chunk : chunks)
            found += findChunkColors(chunk);
        return found;
    });
    std::vector<Task<std::optional<ChunkColors>>> readingSheets;
    for (const QString& href : page.styleSheetHrefs.first(std::min(page.styleSheetHrefs.size(), maxSheets))) {
        if (const std::optional<QUrl> sheet = resolveUrl(pageUrl, href))
            readingSheets.push_back(readSheet(fetcher, *sheet));
    }
    auto allSheets = whenAll(std::move(readingSheets));
    std::vector<std::optional<ChunkColors>> sheetsFound = co_await std::move(allSheets);
    ChunkColors wholePage = co_await std::move(readingWholePage);
    QList<ChunkColors> found = co_await std::move(readingPage);
    found.prepend(std::move(wholePage));
    for (std::optional<ChunkColors>& sheet : sheetsFound) {
        if (sheet)
            found += std::move(*sheet);
    }
    auto picking = pickLogo(fetcher, pageUrl, page.logoCandidates);
    std::optional<QString> logoUrl = co_await std::move(picking);
    fetcher.throwIfEnded();

    auto ranking = readOutsideInput(fetcher, [found = std::move(found), themeColor = page.themeColor]() {
        return withThemeColor(rankPalette(found), themeColor);
    });
    QStringList colors = co_await std::move(ranking);
    fetcher.throwIfEnded();
    co_return BrandingImportResult{.colors = std::move(colors), .logoUrl = std::move(logoUrl)};
}

const Provider<std::shared_ptr<BrandingImportService>>
    brandingImportServiceProvider(QStringLiteral("brandingImportServiceProvider"),
                                  [](Ref&) -> std::shared_ptr<BrandingImportService> {
                                      return std::make_shared<SimpleBrandingImportService>();
                                  });

} // namespace vemlok
