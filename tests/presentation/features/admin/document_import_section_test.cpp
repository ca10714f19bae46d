#include "admin_console_test_support.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "screenshots.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using document_import::DocumentImportState;

Json preview(const char* fingerprint, const char* name, const char* street, const char* date) {
    Json property{{"fingerprint", fingerprint}, {"name", name}};
    if (street)
        property["address"] = {{"street", street}};
    return {{"property", property},
            {"raw", {{"documentType", "OVK"}, {"inspectionDate", date}, {"systemtyp", "FTX"}}}};
}

class DocumentImportSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.signInAdmin();
        for (const auto& [fingerprint, name, street] :
             {std::tuple{"p-kvarnen", "Kvarnen 2", "Kvarngatan 12"},
              std::tuple{"p-svart", "Svartbäcken 8:3", "Salagatan 18"}})
            harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                                    {"fingerprint", fingerprint},
                                                                    {"name", name},
                                                                    {"address", {{"street", street}}},
                                                                    {"sourceUrl", "https://example.se"}});
        harness.backend.state<test::DocumentImportState>().answer(
            "ovk.pdf", {{"previews",
                         {preview("d1", "Kvarnen", "Kvarngatan 12", "2024-09-12"),
                          preview("d2", "Svartbäcken", nullptr, "2024-09-12"),
                          preview("d3", "Okänd fastighet", "Industrivägen 99", "")}}});
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->console().inventory().size() == 2; }, 10000));
        section =
            harness.find<document_import::DocumentImportSection>(QStringLiteral("documentImportSection"));
    }
    DocumentImportState& state() { return section->state(); }
    QString text(const char* name) { return harness.find<QLabel>(QString::fromLatin1(name))->text(); }
    bool analysed() {
        state().setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 1536, .bytes = "%PDF-1.4"});
        harness.find<QPushButton>(QStringLiteral("docAnalyzeButton"))->click();
        return QTest::qWaitFor([this] { return state().records().size() == 3 && !state().isBusy(); }, 10000);
    }

    test::SignedInHarness harness;
    document_import::DocumentImportSection* section = nullptr;
};

TEST_F(DocumentImportSectionTest, AnAnalysedDocumentIsReviewedWithEachRecordsStatus) {
    state().setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 1536, .bytes = "%PDF-1.4"});
    EXPECT_EQ(text("docFileSize"), "1.5 kB");
    ASSERT_TRUE(analysed());
    EXPECT_EQ(text("docBannerTitle"), "Granska data innan import (3 poster)");
    EXPECT_EQ(text("docCountMatched"), "✓ 1 matchade");
    EXPECT_EQ(text("docCountUncertain"), "? 1 osäkra");
    EXPECT_EQ(text("docCountUnmatched"), "✗ 1 utan match");
    EXPECT_EQ(text("docCountUndated"), "🗓 1 utan datum");
    EXPECT_EQ(text("docBannerHint"),
              "Poster utan match (röda) måste kopplas till en fastighet innan import.");
    EXPECT_EQ(text("docSummaryLine"),
              "2 poster importeras, 2 med Zezavovazar-kategori, 1 hoppas över (röda ligger kvar)");
    ASSERT_TRUE(state().quickCommand());
    EXPECT_EQ(state().quickCommand()->id, "ovk");

    test::Screenshots shots;
    if (shots.enabled()) {
        harness.find<QPushButton>(QStringLiteral("docDetailsToggle"))->click();
        QCoreApplication::processEvents();
        shots.save(section, QStringLiteral("document_import_review"));
    }
}

TEST_F(DocumentImportSectionTest, ConfirmingImportsThePairedRecordsAndKeepsTheRedOne) {
    ASSERT_TRUE(analysed());
    // A drop while the import runs must not replace the records under it.
    harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
    state().setPendingDocument({.name = "annan.pdf", .path = {}, .size = 1, .bytes = "x"});
    ASSERT_TRUE(harness.waitForSnackBar(
        "2 zevivov skapade, 2 regelcenter-poster skapade från dokumentet. 1 post kvar (kräver fastighet)."));
    ASSERT_EQ(state().records().size(), 1);
    EXPECT_EQ(state().records()[0].name, "Okänd fastighet");
    EXPECT_EQ(state().pendingDocument()->name, "ovk.pdf");
    EXPECT_EQ(harness.backend.state<test::ZevivovState>().all().size(), 2);
    // The pairings are saved as rules of the company.
    EXPECT_TRUE(QTest::qWaitFor([this] { return state().rules().size() == 3; }, 8000));
}

} // namespace
} // namespace vemlok
