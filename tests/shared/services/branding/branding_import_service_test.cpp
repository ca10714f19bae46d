#include "await.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_import_service.h"
#include "test_clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using test::FakeBackend;
using test::Fault;
using test::Reply;

Reply page(QByteArray html) {
    return Reply::raw(std::move(html), "text/html");
}

Reply sheet(QByteArray css) {
    return Reply::raw(std::move(css), "text/css");
}

TEST(WebsiteBrandingImport, RanksThePageItsStylesAndSheetsAndPicksTheLogo) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<html><head><meta name="theme-color" content="0, 128, 255">
            <link rel="stylesheet" href="/main.css"><link rel="icon" href="favicon.ico">
            <style>.hero { background: var(--brand) }</style></head>
            <body><div class="btn" style="color:#E30613">Boka</div>
            <img src="/img/photo.jpg" alt="Kontor"><img src="/img/logo.svg" alt="Logo"></body></html>)");
    });
    site.route("GET", "/main.css",
               [](const auto&) { return sheet(":root { --brand: #00aa00; } p { color: #777777 }"); });

    SimpleBrandingImportService service;
    const BrandingImportResult result = awaitResult(service.fromWebsite(site.baseUrl() + "/"));

    EXPECT_EQ(result.colors, QStringList({"#0080ff", "#00aa00", "#e30613", "#777777"}));
    EXPECT_EQ(result.logoUrl, site.baseUrl() + "/img/logo.svg");
}

TEST(WebsiteBrandingImport, TheIconLinkIsTheLogoWhenNoImageNamesOne) {
    FakeBackend site;
    site.route("GET", "/a/start", [](const auto&) {
        return page(R"(<link rel="shortcut icon" href="fav.png"><img src="/x.png" alt="Bild">)");
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/a/start")).logoUrl,
              site.baseUrl() + "/a/fav.png");
}

TEST(WebsiteBrandingImport, SendsTheBrowserUserAgentAndNoCredentials) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page(R"(<link rel="stylesheet" href="/s.css">)"); });
    site.route("GET", "/s.css", [](const auto&) { return sheet(""); });
    SimpleBrandingImportService service;
    awaitResult(service.fromWebsite(site.baseUrl() + "/"));

    ASSERT_EQ(site.requestCount(), 2);
    for (const auto& request : site.requests()) {
        EXPECT_TRUE(request.header("user-agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        EXPECT_TRUE(request.header("user-agent").endsWith("Chrome/119.0.0.0 Safari/537.36"));
        EXPECT_TRUE(request.header("authorization").isEmpty());
    }
}

TEST(WebsiteBrandingImport, FollowsFiveRedirectsAndFailsOnTheSixth) {
    FakeBackend site;
    site.route("GET", "/hop/:n", [](const auto& request) {
        const int n = request.pathParams.value("n").toInt();
        return n == 0 ? page("<p style='color:#e30613'>")
                      : Reply::redirect("/hop/" + QByteArray::number(n - 1));
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/hop/5")).colors, QStringList({"#e30613"}));
    EXPECT_THROW(awaitResult(service.fromWebsite(site.baseUrl() + "/hop/6")), ApiError);
}

TEST(WebsiteBrandingImport, RelativeSheetsResolveAgainstTheTypedAddressAfterARedirect) {
    FakeBackend site;
    site.route("GET", "/old/", [](const auto&) { return Reply::redirect("/new/page"); });
    site.route("GET", "/new/page",
               [](const auto&) { return page(R"(<link rel="stylesheet" href="s.css">)"); });
    site.route("GET", "/old/s.css", [](const auto&) { return sheet(".a{color:#e30613}"); });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/old/")).colors, QStringList({"#e30613"}));
}

TEST(WebsiteBrandingImport, APageThatCannotBeFetchedFails) {
    FakeBackend site;
    site.route("GET", "/gone", [](const auto&) { return page("#e30613"); });
    site.addFault("GET", "/gone", Fault::withStatus(410));
    SimpleBrandingImportService service;
    try {
        awaitResult(service.fromWebsite(site.baseUrl() + "/gone"));
        FAIL() << "a 410 page was read";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::BadResponse);
        EXPECT_EQ(error.statusCode(), 410);
    }
    EXPECT_THROW(awaitResult(service.fromWebsite("www.example.com")), ApiError);
    EXPECT_THROW(awaitResult(service.fromWebsite("file:///etc/hostname")), ApiError);
    EXPECT_THROW(awaitResult(service.fromWebsite("http://exa mple.com/%zz")), FormatError);
}

TEST(WebsiteBrandingImport, APageOverTenMegabytesFails) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page(QByteArray(10 * 1024 * 1024 + 1, 'a')); });
    SimpleBrandingImportService service;
    EXPECT_THROW(awaitResult(service.fromWebsite(site.baseUrl() + "/"), 60s), ApiError);
}

TEST(WebsiteBrandingImport, SheetsThatFailAreSkippedAndLocalOnesNeverRead) {
    QTemporaryDir dir;
    QFile local(dir.filePath("local.css"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(".x{color:#aa00aa}");
    local.close();

    FakeBackend site;
    const QByteArray html = R"(<link rel="stylesheet" href="/missing.css">
        <link rel="stylesheet" href="file://)" +
                            local.fileName().toUtf8() + R"(">
        <link rel="stylesheet" href="data:text/css,.y%7Bcolor:%23ff8800%7D">
        <link rel="stylesheet" href="/ok.css">)";
    site.route("GET", "/", [html](const auto&) { return page(html); });
    site.route("GET", "/ok.css", [](const auto&) { return sheet(".z{color:#e30613}"); });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/")).colors, QStringList({"#e30613"}));
}

TEST(WebsiteBrandingImport, ASheetThatTimesOutIsSkippedAndTheOthersStillCount) {
    test::TestClock clock;
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<link rel="stylesheet" href="/1.css"><link rel="stylesheet" href="/2.css">
                       <link rel="stylesheet" href="/3.css"><link rel="stylesheet" href="/4.css">)");
    });
    const QByteArray colours[] = {"#e30613", "#0080ff", "#00aa00", "#aa00aa"};
    for (int i = 0; i < 4; ++i)
        site.route("GET", QStringLiteral("/%1.css").arg(i + 1),
                   [css = ".a{color:" + colours[i] + "}"](const auto&) { return sheet(css); });
    site.addFault("GET", "/2.css", Fault::delayed(60s));

    SimpleBrandingImportService service;
    auto importing = service.fromWebsite(site.baseUrl() + "/");
    ASSERT_TRUE(site.waitForRequests(3, 30s));
    clock.advance(9s);
    EXPECT_EQ(site.requestCount(), 3); // still waiting for the second sheet
    clock.advance(1s);
    EXPECT_EQ(awaitResult(std::move(importing), 30s).colors, QStringList({"#e30613", "#00aa00", "#aa00aa"}));
}

} // namespace
} // namespace vemlok
