/*
 * Runs the branding import against the company pages of a seeded fake backend and compares the
 * colours and logo it finds with those expected for each company; a page that does not exist must
 * end in an exception.
 */
#include "await.h"
#include "core/async/task.h"
#include "demo_world/demo_world.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_import_service.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(DemoWebsites, EachCompanysSiteGivesItsOwnColoursAndLogo) {
    test::FakeBackend backend;
    test::seedDemoWorld(backend);
    SimpleBrandingImportService service;
    struct Case {
        const char* company;
        const char* primary;
        const char* accent;
        const char* logo;
    };
    for (const Case& c : {Case{"strandvik", "#1f4e79", "#f2a541", "/demo/bilder/logo-strandvik.png"},
                          Case{"bjorkhaga", "#2e5e4e", "#d9a441", "/demo/bilder/logo-bjorkhaga.png"}}) {
        const BrandingImportResult result =
            test::awaitResult(service.fromWebsite(backend.baseUrl() + "/demo/webb/" + c.company));
        // A failed assertion leaves the whole test, so the second company is then not tried.
        ASSERT_FALSE(result.colors.isEmpty()) << c.company;
        // Dark brand blues and greens count as near-neutral, so they need not lead.
        EXPECT_TRUE(result.colors.contains(c.primary)) << c.company;
        EXPECT_TRUE(result.colors.contains(c.accent)) << c.company;
        // The expected logo address is absolute, so a path left relative to the page fails.
        EXPECT_EQ(result.logoUrl, backend.baseUrl() + c.logo) << c.company;
    }
    EXPECT_THROW(test::awaitResult(service.fromWebsite(backend.baseUrl() + "/demo/webb/okand")),
                 std::exception);
}

} // namespace
} // namespace vemlok
