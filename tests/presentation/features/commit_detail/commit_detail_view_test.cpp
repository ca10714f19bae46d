/*
 * Drives the commit detail view, the sheet that hosts it and the edit dialog opened from it, all
 * against a fake HTTP backend and a clock the tests move by hand. Three fixtures build on each
 * other: the first shows the bare view, the second opens it in a sheet over a page, the third goes
 * on to the edit dialog. A test builds an entry, shows it, polls with waitUntil until the
 * asynchronous part has happened, then checks widgets, snack bar texts and the requests the
 * backend recorded. Helpers read the shared view pointer, so a view must be shown or opened before
 * they are called.
 */
#include "../../window_width_check.h"
#include "../search/commit_search_fixture.h"
#include "../search/sheet_test_support.h"
#include "data/repositories/remote_commit_repository.h"
#include "fake_backend/properties_routes.h"
#include "pdf_fixtures.h"
#include "png_bytes.h"
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"
#include "presentation/features/commit_detail/commit_detail_sheet.h"
#include "presentation/features/commit_detail/commit_detail_view.h"
#include "presentation/features/commit_detail/in_view_load_queue.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/cropped_image_box.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/text_field.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeBackend;
using test::Reply;
using test::waitUntil;

// A small solid image, enough for a preview to decode.
QByteArray pngBytes(QColor color) {
    return test::pngBytes(QSize(64, 48), color);
}

// The ids here tie in with the fixture: "house" is the fingerprint of the stored property and "u1"
// counts as the signed-in user's own entry. Cost and related property are not shown in the view's
// labels that are tested, but the edit test checks that they survive a save.
Commit entry(const QString& transcript, const QString& createdBy = "u1") {
    return Commit{.id = UniqueId(QStringLiteral("e1")),
                  .companyId = UniqueId(QStringLiteral("c1")),
                  .createdBy = UniqueId(createdBy),
                  .propertyId = UniqueId(QStringLiteral("house")),
                  .relatedPropertyIds = QStringList{"p2"},
                  .source = ZevivoVource::manual,
                  .dateContext = CommitDateContext::performed,
                  .date = Timestamp::local(2025, 3, 4, 10, 15, 42),
                  .actionType = QStringLiteral("ovk"),
                  .component = QStringLiteral("OVK-besiktning"),
                  .cost = 1200,
                  .tags = QStringList{"ovk", "category:ovk"},
                  .transcript = transcript};
}

// Base fixture: a signed-in user of company c1, one known property and three attachment addresses
// that the backend answers.
class CommitDetailViewTest : public ::testing::Test {
protected:
    // Tests that need more addresses or slow answers add them before the view is shown, since its
    // previews start to download once they are in view.
    CommitDetailViewTest() {
        harness.backend.state<test::PropertiesState>().put(
            Json{{"companyId", "c1"}, {"fingerprint", "house"}, {"name", "Storgatan 1"}, {"sourceUrl", ""}});
        harness.backend.route("GET", "/files/a.png",
                              [](const auto&) { return Reply::raw(pngBytes(Qt::red), "image/png"); });
        harness.backend.route("GET", "/files/b.pdf",
                              [](const auto&) { return Reply::raw(test::makePdf(2), "application/pdf"); });
        // The download itself goes through and claims to be a PDF, so the failure only arises when
        // the bytes are read as one.
        harness.backend.route("GET", "/files/broken.pdf",
                              [](const auto&) { return Reply::raw("junk", "application/pdf"); });
        harness.signIn(Role::forvaltare, "c1", {"c1"});
    }

    // A second call points the helpers at the new view. The two empty arguments stand where a
    // caller would pass callbacks.
    CommitDetailView* show(const Commit& commit) {
        view = new CommitDetailView(harness.container(), commit, {}, {});
        harness.show(view, {900, 900});
        return view;
    }
    QString text(const QString& name) const {
        auto* label = view->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The list is kept in a local so that begin and end belong to the same container.
    qsizetype manyRequests() const {
        const auto requests = harness.backend.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& r) { return r.path.startsWith("/files/many/"); });
    }
    qsizetype requestsFor(const QString& path) const {
        const auto requests = harness.backend.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
    }
    QList<CroppedImageBox*> previews() const { return view->findChildren<CroppedImageBox*>(); }
    // Failed previews count as settled too, and so does a view without previews, because all_of is
    // true for an empty list. Tests that rely on tiles therefore check their number or state as
    // well.
    bool previewsSettled() const {
        const auto boxes = previews();
        return std::all_of(boxes.begin(), boxes.end(),
                           [](auto* box) { return box->state() != CroppedImageBox::State::loading; });
    }

    // Declared before the harness, so it is constructed first and destroyed last.
    test::TestClock clock;
    test::CommitSearchHarness harness;
    // Not cleared when the widget is destroyed, so it must not be used after the view has closed.
    CommitDetailView* view = nullptr;
};

// One transcript feeds several labels: the performer line and the attachment section are taken out
// of it, which leaves "Bytte filter." as the text.
TEST_F(CommitDetailViewTest, ShowsTheEntrysLabelsAndText) {
    show(entry("Bytte filter.\nUtförd av: Karin Berg\n\nBilagor:\n- a.png | url=/files/a.png"));
    // The property's name comes from the backend, so it appears some time after the view does.
    ASSERT_TRUE(waitUntil([&] { return text("commitDetailProperty") == "Fastighet: Storgatan 1"; }));
    EXPECT_EQ(text("commitDetailTitle"), "OVK-besiktning");
    EXPECT_EQ(text("commitDetailPerformer"), "Utförd av: Karin Berg");
    // The seconds are dropped: 10:15:42 is shown as 10:15.
    EXPECT_EQ(text("commitDetailDate"), "Senast utförd: 2025-03-04 10:15");
    EXPECT_EQ(text("commitDetailText"), "Bytte filter.");
    EXPECT_EQ(text("commitDetailAttachmentsHeading"), "Bilagor");
    QStringList chips;
    for (auto* chip : view->findChildren<QLabel*>("commitDetailTag"))
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{"ovk", "category:ovk"}));
    // Lets the image download finish before the fixture is torn down.
    ASSERT_TRUE(waitUntil([&] { return previewsSettled(); }));
}

// A backend may send a title and a text of megabytes, which the entry keeps whole for its editor: the
// sheet lays out only their beginnings, cut with an ellipsis, and opens as any other.
TEST_F(CommitDetailViewTest, AHugeTitleAndTextAreShownCut) {
    Commit commit = entry(QString(5'000'000, u't'));
    commit.component = QString(5'000'000, u'x');
    show(commit);
    ASSERT_TRUE(waitUntil([&] { return text("commitDetailProperty") == "Fastighet: Storgatan 1"; }));
    const struct {
        const char* name;
        QChar start;
        qsizetype longest;
    } shown[] = {{"commitDetailTitle", u'x', longestShownLine}, {"commitDetailText", u't', longestShownText}};
    for (const auto& label : shown) {
        SCOPED_TRACE(label.name);
        // Zero-width spaces are taken out first, so that only characters a reader sees count
        // against the limit.
        const QString laidOut = text(label.name).remove(QChar(0x200B));
        EXPECT_LE(laidOut.size(), label.longest);
        // Guards against cutting far too much: with a limit of 1000, between 901 and 1000
        // characters pass.
        EXPECT_GT(laidOut.size(), label.longest * 9 / 10);
        // All but the last character must be the original letter, and the last one is the
        // ellipsis, which counts towards the limit.
        EXPECT_EQ(laidOut, QString(laidOut.size() - 1, label.start) + QChar(0x2026));
    }
    test::saveScreenshot(harness, "commit_detail_huge_title");
}

TEST_F(CommitDetailViewTest, AnUnknownPropertyAndNoCreatorFallBack) {
    Commit commit = entry("");
    commit.propertyId = UniqueId(QStringLiteral("p-okand"));
    commit.createdBy = UniqueId(QString());
    commit.actionType = QStringLiteral("handelse");
    commit.component.reset();
    commit.tags.reset();
    show(commit);
    // Read without waiting, so the fallbacks must be in place as soon as show() returns.
    EXPECT_EQ(text("commitDetailProperty"), "Fastighet: p-okand");
    EXPECT_EQ(text("commitDetailPerformer"), "Utförd av: -");
    EXPECT_EQ(text("commitDetailTitle"), "handelse");
    EXPECT_EQ(text("commitDetailText"), "Ingen anteckning");
    // Sections with nothing in them are left out altogether, not shown empty.
    EXPECT_EQ(view->findChild<QWidget*>("commitDetailAttachmentsHeading"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("commitDetailTags"), nullptr);
}

TEST_F(CommitDetailViewTest, OnlyTheCreatorOrAnAdminGetsMoreThanSharing) {
    struct Case {
        Role role;
        const char* createdBy;
        bool modifies;
    };
    // A manager gets the changing actions on an entry of their own but not on that of "u2", while
    // an admin gets them on the entry of "u2" as well.
    const Case cases[] = {
        {Role::forvaltare, "u2", false}, {Role::forvaltare, "u1", true}, {Role::admin, "u2", true}};
    for (const Case& c : cases) {
        // The role has to be set before the view is built, so each round signs in again and shows
        // a new view.
        harness.signIn(c.role, "c1", {"c1"});
        show(entry("", c.createdBy));
        EXPECT_NE(view->findChild<QPushButton*>("commitDetailShare"), nullptr);
        for (const char* name : {"commitDetailCompliance", "commitDetailEdit", "commitDetailDelete"})
            EXPECT_EQ(view->findChild<QPushButton*>(name) != nullptr, c.modifies)
                << name << " " << c.createdBy;
    }
}

TEST_F(CommitDetailViewTest, AnAddressIsDownloadedOnceAlsoOverInventoryRefreshes) {
    // Two attachments with different names share one address, which gives two previews but must
    // give one request.
    show(entry("Text\n\nBilagor:\n- a.png | url=/files/a.png\n- kopia.png | url=/files/a.png"));
    ASSERT_TRUE(waitUntil([&] { return previews().size() == 2 && previewsSettled(); }));
    for (auto* box : previews())
        EXPECT_EQ(box->state(), CroppedImageBox::State::loaded);
    // The first load of the properties has to be counted before the loop, or it would pass for a
    // refresh.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/api/properties") > 0; }));
    // Each round notes the number of loads and advances the clock a second per poll until that
    // number grows, so three separate refreshes reach the backend.
    for (int i = 0; i < 3; ++i) {
        const qsizetype loads = requestsFor("/api/properties");
        // A tick while the last reload still runs is skipped, so time keeps moving until one starts.
        ASSERT_TRUE(waitUntil([&] {
            if (requestsFor("/api/properties") > loads)
                return true;
            clock.advance(1s);
            return false;
        })) << "no refresh "
            << i;
    }
    // Handles events already queued by the last refresh, so that a repeated download they set off
    // would have a chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsFor("/files/a.png"), 1);
    ASSERT_EQ(harness.backend.requests().size() > 0, true);
    // Attachment requests must carry the session's token like other calls to the backend.
    for (const auto& request : harness.backend.requests()) {
        if (request.path == "/files/a.png") {
            EXPECT_EQ(request.header("Authorization"),
                      "Bearer " + harness.container().read(authSessionProvider)->token().toUtf8());
        }
    }
}

TEST_F(CommitDetailViewTest, PdfTilesShowTheFirstPageOrSayThePreviewIsMissing) {
    show(entry("Bilagor:\n- b.pdf | url=/files/b.pdf\n- trasig.pdf | url=/files/broken.pdf\n- data.csv | "
               "url=/files/c.csv"));
    // Three attachments but two previews: the CSV has nothing to preview and becomes a plain file
    // tile, which is why its address is never requested.
    ASSERT_TRUE(waitUntil([&] { return previews().size() == 2 && previewsSettled(); }));
    EXPECT_EQ(previews()[0]->state(), CroppedImageBox::State::loaded);
    EXPECT_NE(previews()[0]->findChild<QWidget*>("commitTilePdfBadge"), nullptr);
    EXPECT_EQ(previews()[1]->state(), CroppedImageBox::State::failed);
    EXPECT_EQ(requestsFor("/files/c.csv"), 0);
    EXPECT_NE(view->findChild<QWidget*>("commitTileFile"), nullptr);
}

TEST_F(CommitDetailViewTest, ADownloadThatStallsEndsInTheTilesFailureState) {
    // Ten minutes is far beyond the time the clock is moved, so the answer cannot arrive first and
    // hide the time limit.
    harness.backend.addFault("GET", "/files/a.png", test::Fault::delayed(10min));
    show(entry("Bilagor:\n- a.png | url=/files/a.png"));
    // The clock may only move once the request is under way, or the time would pass before the
    // download had begun to count it.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/files/a.png") == 1; }));
    // The limit is pinned between two points: still loading after 29 seconds, failed after 29 + 2
    // = 31.
    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_EQ(previews()[0]->state(), CroppedImageBox::State::loading);
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return previewsSettled(); }));
    EXPECT_EQ(previews()[0]->state(), CroppedImageBox::State::failed);
}

TEST_F(CommitDetailViewTest, PathsFromTheTextAreReadOnlyWhenTheUserTapsThem) {
    const QString photo = harness.folder.filePath("foto.png");
    const QString drawing = harness.folder.filePath("ritning.pdf");
    // The files really exist, so a preview that read local paths unasked would succeed and be
    // noticed in the counts below.
    for (const auto& [path, bytes] :
         {std::pair{photo, pngBytes(Qt::blue)}, std::pair{drawing, test::makePdf(1)}}) {
        // The file object ends with each round, which closes it and writes out its buffer before
        // the view is shown.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // "//" before a local path names the same file on this system, yet is a network location elsewhere.
    show(entry("Bilagor:\n- foto.png | path=" + photo + "\n- " + drawing +
               "\n- \\\\server\\delad\\plan.pdf\n- bild.png | path=/" + photo +
               "\n- fjarr.png | path=file://server/delad/fjarr.png\n- a.png | url=/files/a.png"));
    // Of six attachments only the one with a url gets a preview; the five given as paths become
    // file tiles.
    ASSERT_TRUE(waitUntil([&] { return previews().size() == 1 && previewsSettled(); }));
    EXPECT_EQ(previews()[0]->state(), CroppedImageBox::State::loaded);
    QStringList fileTiles;
    for (auto* tile : view->findChildren<QWidget*>("commitTileFile"))
        fileTiles.append(tile->findChild<QLabel*>("commitDetailTileName")->text());
    // Where a line holds a bare path, the tile is named after its last part, also when the
    // separators are backslashes.
    EXPECT_EQ(fileTiles, (QStringList{"foto.png", "ritning.pdf", "plan.pdf", "bild.png", "fjarr.png"}));

    struct Tap {
        int tile;
        const char* shown;
    };
    // The two plain local paths open as image and PDF. The backslash share, the path starting with
    // two slashes and the file address with a host all end in the load error.
    const Tap taps[] = {{0, "viewerImage"},
                        {1, "pdfDocumentPage"},
                        {2, "viewerLoadError"},
                        {3, "viewerLoadError"},
                        {4, "viewerLoadError"}};
    // This list holds all six tiles in the order of the text, so the indexes 0 to 4 match the file
    // tiles and the preview comes last.
    const auto tiles = view->findChildren<QWidget*>("commitDetailTile");
    for (const Tap& tap : taps) {
        QTest::mouseClick(tiles[tap.tile], Qt::LeftButton, {}, QPoint(20, 20));
        AttachmentViewerDialog* viewer = nullptr;
        // The assignment inside the condition is meant: it polls for the viewer and keeps the
        // pointer once found.
        ASSERT_TRUE(
            waitUntil([&] { return (viewer = harness.window()->findChild<AttachmentViewerDialog*>()); }));
        EXPECT_TRUE(waitUntil([&] { return viewer->findChild<QWidget*>(tap.shown) != nullptr; })) << tap.tile;
        viewer->findChild<QToolButton*>("viewerClose")->click();
        // The closed viewer must be gone before the next tap, or findChild would return it instead
        // of the new one.
        ASSERT_TRUE(
            waitUntil([&] { return harness.window()->findChild<AttachmentViewerDialog*>() == nullptr; }));
    }
}

// Covers both limits on loading: how many downloads run at once, and that only tiles in view are
// fetched.
TEST_F(CommitDetailViewTest, ManyAttachmentsLoadAsTheyComeIntoViewAFewAtATime) {
    harness.backend.route("GET", "/files/many/:name",
                          [](const auto&) { return Reply::raw(pngBytes(Qt::green), "image/png"); });
    harness.backend.addFault("GET", "/files/many/:name", test::Fault::delayed(1500ms), 3);
    QString transcript = QStringLiteral("Bilagor:");
    const int count = 60;
    for (int i = 0; i < count; ++i)
        transcript += QStringLiteral("\n- bild%1.png | url=/files/many/%1.png").arg(i);
    // Built by hand rather than with show(), because the view has to sit inside a scroll area
    // smaller than its content.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    view = new CommitDetailView(harness.container(), entry(transcript), {}, {});
    scroll->setWidget(view);
    harness.show(scroll, {800, 600});
    ASSERT_TRUE(waitUntil([&] { return manyRequests() == 3; }));
    // The first three are held by the backend: no fourth starts meanwhile.
    test::giveTimeToAppear(300ms); // nothing marks a fetch that never starts
    EXPECT_EQ(manyRequests(), 3);
    // Waits until no visible tile is loading, so the count taken next covers everything the first
    // screen needs.
    ASSERT_TRUE(waitUntil([&] {
        const auto boxes = previews();
        return std::none_of(boxes.begin(), boxes.end(), [](auto* box) {
            return isInView(box) && box->state() == CroppedImageBox::State::loading;
        });
    }));
    test::giveTimeToAppear(300ms); // nothing marks a fetch that never starts
    const auto inView = manyRequests();
    EXPECT_LT(inView, count / 2) << "tiles out of view were fetched";

    // Jumps straight to the end, so the tiles between are in view at most in passing.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The last tile must still get its turn. The total staying under 60 shows that the skipped
    // ones were not queued ahead of it.
    ASSERT_TRUE(waitUntil([&] { return previews().last()->state() == CroppedImageBox::State::loaded; }));
    EXPECT_LT(manyRequests(), count) << "tiles between were fetched when scrolled past";
}

// Here nothing scrolls: the view keeps its place inside the panel and only an ancestor moves,
// which must be enough to start the download.
TEST_F(CommitDetailViewTest, TilesLoadWhenTheirWholePanelMovesIntoTheWindow) {
    auto* page = new QWidget;
    auto* panel = new QScrollArea(page);
    panel->setWidgetResizable(true);
    view = new CommitDetailView(harness.container(), entry("Bilagor:\n- a.png | url=/files/a.png"), {}, {});
    panel->setWidget(view);
    // Below the window's edge, as a sheet before it slides in.
    panel->setGeometry(0, 700, 800, 500);
    harness.show(page, {800, 600});
    // The property request shows that the view is up and running, so the absence of an image
    // request means something.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/api/properties") > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsFor("/files/a.png"), 0);
    // From y = 700, below the 600 high window, to y = 100, where the tiles come into it.
    panel->move(0, 100);
    ASSERT_TRUE(waitUntil([&] { return previewsSettled(); }));
    EXPECT_EQ(previews()[0]->state(), CroppedImageBox::State::loaded);
}

TEST_F(CommitDetailViewTest, SharingCopiesTheText) {
    show(entry("Text"));
    view->findChild<QPushButton*>("commitDetailShare")->click();
    // Three parts, one per line: the id, then component and action type, then the text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Commit e1\nOVK-besiktning / ovk\nText");
    EXPECT_EQ(harness.snackBar(), "Texten är kopierad.");
}

TEST_F(CommitDetailViewTest, AddingToTheComplianceCentreSavesTheRecordWithTheEntrysKey) {
    show(entry("Text"));
    // The record is saved on the property, so the button is pressed only once the property is
    // loaded.
    ASSERT_TRUE(waitUntil([&] { return text("commitDetailProperty") == "Fastighet: Storgatan 1"; }));
    view->findChild<QPushButton*>("commitDetailCompliance")->click();
    ASSERT_TRUE(waitUntil([&] { return harness.snackBar() == "Tillagd i Zezavovazar"; }));
    // Keeps the last matching PUT. If none was sent the value stays null, contains() is false and
    // the assertion stops the test.
    Json saved;
    for (const auto& request : harness.backend.requests())
        if (request.method == "PUT" && request.path == "/api/properties/house")
            saved = request.json();
    ASSERT_TRUE(saved.contains("rawPayload")) << saved.dump();
    // The new record is added at the end of the list. Its key is built from the entry's id, here
    // "commit:" and "e1".
    const Json& added = saved["rawPayload"]["complianceEntries"].back();
    EXPECT_EQ(added["uniqueKey"], "commit:e1");
    EXPECT_EQ(added["linkedCommitId"], "e1");
    EXPECT_EQ(added["categoryId"], "ovk");
}

TEST_F(CommitDetailViewTest, AddingAnEntryOfAnUnknownPropertySaysSo) {
    Commit commit = entry("Text");
    commit.propertyId = UniqueId(QStringLiteral("p-okand"));
    show(commit);
    // Waits for the property request first, since this test is about a property missing from the
    // list.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/api/properties") > 0; }));
    view->findChild<QPushButton*>("commitDetailCompliance")->click();
    ASSERT_TRUE(waitUntil([&] { return !harness.snackBar().isEmpty(); }));
    EXPECT_EQ(harness.snackBar(), "Hittade inte fastigheten för att spara i Zezavovazar.");
}

// Opens the view the way a page does and records what the caller is told through the two
// callbacks.
class CommitDetailSheetTest : public CommitDetailViewTest {
protected:
    CommitDetailSheetTest() {
        page = new QWidget;
        harness.show(page, {1000, 900});
    }
    void open(const Commit& commit) {
        // The backend must hold the entry too, because editing and deleting go through its API.
        harness.backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(commit));
        showCommitDetailSheet(
            page, commit, [this](const Commit& c) { updated = c; },
            [this] {
                // Sampled inside the callback, as a check made afterwards could not tell which
                // came first. A sheet that still exists but is hidden counts as gone.
                sheetGoneWhenDeleted = harness.find("commitDetailSheet") == nullptr ||
                                       !harness.find("commitDetailSheet")->isVisible();
                deletedCalls++;
            })
            .detach();
        ASSERT_TRUE(waitUntil([&] { return harness.find("commitDetailView") != nullptr; }));
        // The widget is looked up by its object name alone, so the cast relies on that name
        // belonging to this type.
        view = static_cast<CommitDetailView*>(harness.find("commitDetailView"));
    }
    QWidget* page = nullptr;
    std::optional<Commit> updated;
    int deletedCalls = 0;
    bool sheetGoneWhenDeleted = false;
};

// Deletion takes two presses, one in the view and one in the confirmation, and only then is the
// DELETE sent.
TEST_F(CommitDetailSheetTest, DeletingClosesTheSheetBeforeTheCallerHears) {
    open(entry("Text"));
    view->findChild<QPushButton*>("commitDetailDelete")->click();
    ASSERT_TRUE(waitUntil([&] { return harness.find("commitDeleteConfirm") != nullptr; }));
    harness.find<QPushButton>("commitDeleteConfirm")->click();
    ASSERT_TRUE(waitUntil([&] { return deletedCalls == 1; }));
    EXPECT_TRUE(sheetGoneWhenDeleted);
    const auto requests = harness.backend.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
        return r.method == "DELETE" && r.path == "/api/zevivov/e1";
    }));
}

// Has one tile of each kind; the CSV has no preview, hence two to wait for.
TEST_F(CommitDetailSheetTest, TheSheetWithImagePdfAndFileTiles) {
    open(entry("Filtren byttes i båda aggregaten.\nUtförd av: Karin Berg\n\nBilagor:\n- foto.png | "
               "url=/files/a.png\n"
               "- protokoll.pdf | url=/files/b.pdf\n- mätdata.csv | url=/files/c.csv"));
    ASSERT_TRUE(waitUntil([&] { return previews().size() == 2 && previewsSettled(); }));
    test::saveScreenshot(harness, "commit_detail_sheet");
}

TEST_F(CommitDetailSheetTest, ClosingTheSheetEndsItsPreviewsAndTheirQueue) {
    harness.backend.route("GET", "/files/many/:name",
                          [](const auto&) { return Reply::raw(pngBytes(Qt::green), "image/png"); });
    QString transcript = QStringLiteral("Bilagor:");
    for (int i = 0; i < 40; ++i)
        transcript += QStringLiteral("\n- bild%1.png | url=/files/many/%1.png").arg(i);
    open(entry(transcript));
    // Becomes null when the widget is destroyed, which makes it usable for waiting where the plain
    // pointer is not.
    const QPointer<QWidget> shown(view);
    // One loaded image is enough to know that the queue is running, while others are still to
    // come.
    ASSERT_TRUE(waitUntil([&] {
        const auto boxes = previews();
        return std::any_of(boxes.begin(), boxes.end(),
                           [](auto* box) { return box->state() == CroppedImageBox::State::loaded; });
    }));
    ModalBarrier* barrier = nullptr;
    // The sheet sits inside a modal barrier somewhere above the view, and the Escape key goes to
    // that barrier's content.
    for (QWidget* up = view; up && !barrier; up = up->parentWidget())
        barrier = qobject_cast<ModalBarrier*>(up);
    ASSERT_TRUE(barrier);
    QTest::keyClick(barrier->content(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    // Counted only after the view is destroyed, so requests sent while it was closing are not
    // mistaken for later ones.
    const auto fetchedWhileOpen = manyRequests();
    test::giveTimeToAppear(300ms); // nothing marks a fetch that never starts
    EXPECT_EQ(manyRequests(), fetchedWhileOpen);
    // Shows that some of the 40 were still unfetched at closing; otherwise an unchanged count
    // would prove nothing.
    EXPECT_LT(fetchedWhileOpen, 40);
}

TEST_F(CommitDetailSheetTest, ALongUnbrokenTitleKeepsTheSheetWithinANarrowWindow) {
    const QString word = test::longUnbrokenWord();
    // Narrowed before the sheet opens, so the first layout already has to fit 800 pixels.
    harness.window()->resize(800, 700);
    Commit commit = entry(word + "\n\nBilagor:\n- " + word + ".png | url=/files/a.png\n- " + word + ".csv");
    commit.component = word;
    commit.tags = QStringList{word, "ovk"};
    open(commit);
    ASSERT_TRUE(waitUntil([&] { return text("commitDetailProperty") == "Fastighet: Storgatan 1"; }));
    EXPECT_EQ(test::widgetsPastTheRightEdge(harness.window(), 800), QStringList());
    // The tiles below the long title come into view, and load, once the sheet is scrolled to them.
    ASSERT_EQ(previews().size(), 1);
    harness.find<QScrollArea>("commitDetailScroll")->ensureWidgetVisible(previews()[0]);
    ASSERT_TRUE(waitUntil([&] { return previewsSettled(); }));
    // Measured again, because scrolling and a loaded image can change the layout.
    EXPECT_EQ(test::widgetsPastTheRightEdge(harness.window(), 800), QStringList());
}

// Adds the steps for opening the edit dialog and choosing a file in it.
class CommitEditDialogTest : public CommitDetailSheetTest {
protected:
    // The file is closed when the function returns, so its bytes are on disk before the dialog
    // reads them. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    QString pickedFile() {
        const QString path = harness.folder.filePath("ny_bild.png");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(Qt::blue));
        return path;
    }
    void openDialog(const Commit& commit) {
        open(commit);
        view->findChild<QPushButton*>("commitDetailEdit")->click();
        ASSERT_TRUE(waitUntil([&] { return harness.find("commitEditDialog") != nullptr; }));
    }
    // Requires an entry with two attachments, as it waits for the heading to count three.
    void pick(const QString& path) {
        harness.find<QPushButton>("commitEditAddFile")->click();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = harness.find<QFileDialog>("commitEditFileDialog")); }));
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        ASSERT_TRUE(waitUntil(
            [&] { return harness.find<QLabel>("commitEditAttachmentsHeading")->text() == "Bilagor (3)"; }));
    }
    qsizetype requestsOf(const QString& method) const {
        const auto requests = harness.backend.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const auto& r) { return r.method == method; });
    }
};

// The text may name any local path, so only a file the user picks in the dialog may leave the
// machine. The path already in the text must be saved back as it was.
TEST_F(CommitEditDialogTest, UploadsOnlyFilesPickedInTheDialog) {
    const QString stored = harness.folder.filePath("hemlig.txt");
    QFile secret(stored);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for the backend");
    // Closed by hand, since the object lives to the end of the test and its content must be on
    // disk before the dialog opens.
    secret.close();
    openDialog(entry("Text\n\nBilagor:\n- a.png | url=/files/a.png\n- hemlig.txt | path=" + stored));
    EXPECT_EQ(harness.find<QPlainTextEdit>("commitEditTranscript")->toPlainText(), "Text");
    pick(pickedFile());
    // Commas alone hold no tags, so the result is a list that is present but empty.
    harness.find<TextField>("commitEditTags")->setText(",,,");
    test::saveScreenshot(harness, "commit_edit_dialog");
    harness.find<QPushButton>("commitEditSave")->click();
    ASSERT_TRUE(waitUntil([&] { return updated.has_value(); }));

    EXPECT_EQ(requestsFor("/api/zevivov/attachments/upload"), 1);
    EXPECT_EQ(updated->tags, QStringList());
    EXPECT_EQ(updated->relatedPropertyIds, QStringList{"p2"});
    EXPECT_EQ(updated->cost, 1200);
    const QStringList lines = updated->transcript->split('\n');
    // The text, a blank line, the "Bilagor:" heading and three attachments make six lines, so
    // index 4 is the kept path and index 5 the uploaded file.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4], "- hemlig.txt | path=" + stored);
    EXPECT_TRUE(lines[5].startsWith("- ny_bild.png | url=")) << lines[5].toStdString();
    EXPECT_EQ(harness.snackBar(), "Commit uppdaterad");
}

TEST_F(CommitEditDialogTest, RemovingEveryAttachmentRemovesTheSection) {
    openDialog(entry("Text\n\nBilagor:\n- a.png | url=/files/a.png"));
    harness.find<QToolButton>("commitEditRemoveAttachment")->click();
    EXPECT_EQ(harness.find<QLabel>("commitEditAttachmentsHeading")->text(), "Bilagor (0)");
    harness.find<TextField>("commitEditTags")->setText("");
    harness.find<QPushButton>("commitEditSave")->click();
    ASSERT_TRUE(waitUntil([&] { return updated.has_value(); }));
    // The heading and the blank line before it go with the last attachment.
    EXPECT_EQ(updated->transcript, "Text");
    Json sent;
    for (const auto& request : harness.backend.requests())
        if (request.method == "PATCH")
            sent = request.json();
    // A cleared tag field may be sent as null or left out.
    EXPECT_TRUE(!sent.contains("tags") || sent["tags"].is_null()) << sent.dump();
}

TEST_F(CommitEditDialogTest, ASecondPressSavesOnce) {
    openDialog(entry("Text"));
    // The delay keeps the first save under way while the second press arrives.
    harness.backend.addFault("PATCH", "/api/zevivov/:id", test::Fault::delayed(300ms));
    auto* save = harness.find<QPushButton>("commitEditSave");
    save->click();
    save->click();
    ASSERT_TRUE(waitUntil([&] { return updated.has_value(); }));
    EXPECT_EQ(requestsOf("PATCH"), 1);
}

TEST_F(CommitEditDialogTest, AFailedSaveIsShownAndTheDialogStays) {
    openDialog(entry("Text"));
    harness.backend.addFault("PATCH", "/api/zevivov/:id", test::Fault::withStatus(500));
    harness.find<QPushButton>("commitEditSave")->click();
    ASSERT_TRUE(waitUntil([&] { return harness.snackBar().startsWith("Kunde inte spara: "); }));
    EXPECT_NE(harness.find("commitEditDialog"), nullptr);
    // The button has to be usable again so that the user can retry with the changes still in the
    // dialog.
    EXPECT_TRUE(harness.find<QPushButton>("commitEditSave")->isEnabled());
}

} // namespace
} // namespace vemlok
