#include "await.h"
#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_errors.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_import_service.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using test::FakeBackend;
using test::Reply;

Reply page(const char* html) {
    return Reply::raw(html, "text/html");
}

TEST(SimpleBrandingImport, ColoursOfThePageAndItsStyleSheetsInOrderOfAppearance) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<html><head>
            <link rel="stylesheet" href="/main.css"><LINK REL='Stylesheet' HREF=missing.css>
            <link rel="icon" href="/x.css"><style>.a { color: #E30613 }</style></head>
            <body style="background:#FFF; border-color:#12345678; color:#e30613">x</body></html>)");
    });
    site.route("GET", "/main.css", [](const auto&) {
        return Reply::raw(".b{color:#00aa00}.c{color:#abcd}.d{color:#0a0b0c}", "text/css");
    });
    site.route("GET", "/x.css", [](const auto&) { return Reply::raw(".e{color:#999999}", "text/css"); });

    SimpleBrandingImportService service;
    const BrandingImportResult result = awaitResult(service.fromWebsite(site.baseUrl() + "/"));

    EXPECT_EQ(result.colors, QStringList({"#e30613", "#ffffff", "#00aa00", "#0a0b0c"}));
    EXPECT_EQ(result.logoUrl, std::nullopt);
}

TEST(SimpleBrandingImport, AtMostTenColours) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(
            "#000001 #000002 #000003 #000004 #000005 #000006 #000007 #000008 #000009 #00000a #00000b");
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl())).colors.size(), 10);
}

TEST(SimpleBrandingImport, FailsWhenThePageCannotBeFetched) {
    FakeBackend site;
    SimpleBrandingImportService service;
    EXPECT_THROW(awaitResult(service.fromWebsite(site.baseUrl() + "/missing")), Error);
    EXPECT_THROW(awaitResult(service.fromWebsite("www.example.com")), Error);
    EXPECT_THROW(awaitResult(service.fromWebsite("http://exa mple.com/%zz")), FormatError);
}

} // namespace
} // namespace vemlok
