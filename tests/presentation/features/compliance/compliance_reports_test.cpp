#include "../../screen_harness.h"
#include "core/async/task.h"
#include "fake_backend/fault.h"
#include "fake_backend/reply.h"
#include "png_bytes.h"
#include "presentation/features/compliance/compliance_reports.h"
#include "presentation/features/compliance/compliance_sections.h"
#include "report_fixtures.h"
#include "screenshots.h"
#include "stockholm_zone.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// The evidence package run from the selection dialog to the print sink, on real files.
namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Reply;

struct SinkCall {
    QByteArray bytes;
    QString fileName;
};

class EvidencePackageRunTest : public ::testing::Test {
protected:
    EvidencePackageRunTest() {
        clock.setNow(Timestamp::local(2025, 3, 5, 9).toTimePoint());
        page = new QWidget;
        harness.show(page);
    }

    // An approved entry whose notes name the given number of distinct pictures on the backend.
    PropertyComplianceModel propertyWithPictures(int pictures) {
        const QByteArray png = test::pngBytes(QSize(20, 30), Qt::darkRed);
        harness.backend.route("GET", "/files/:name",
                              [png](const auto&) { return Reply::raw(png, "image/png"); });
        QStringList lines{QStringLiteral("Besiktning utförd.")};
        for (int i = 0; i < pictures; ++i)
            lines.append(QStringLiteral("- bild%1.png | url=/files/bild%1.png").arg(i));
        return modelWithNotes(lines);
    }
    static PropertyComplianceModel modelWithNotes(const QStringList& lines) {
        ComplianceEntry entry = test::reportEntry("ovk", "OVK", Timestamp::local(2026, 1, 1));
        entry.notes = lines.join(QLatin1Char('\n'));
        return test::reportModel("fp", "Storgården", {entry});
    }

    static ReportPdfSink recordingSink(std::shared_ptr<QList<SinkCall>> calls) {
        return [calls](QByteArray bytes, const QWidget*, QString fileName) -> Task<void> {
            calls->append({std::move(bytes), std::move(fileName)});
            return makeReadyTask();
        };
    }

    // Starts the package of the property into the sink and presses "Skapa"; the run, once it asks
    // about the files it left out.
    Task<void> runUntilFilesAreLeftOut(PropertyComplianceModel model,
                                       std::shared_ptr<QList<SinkCall>> calls) {
        Task<void> running =
            createEvidencePackage(*page, harness.container(), {std::move(model)}, recordingSink(calls), {});
        QPushButton* create = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (create = harness.find<QPushButton>("evidenceCreate")) != nullptr; }, 10'000));
        if (create)
            QTest::mouseClick(create, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return harness.find("leftOutFilesDialog") != nullptr; }, 30'000));
        return running;
    }

    // Runs the package, pressing the dialog's button of that name; the sink's calls. The busy flag
    // stays down while the dialog is open.
    QList<SinkCall> run(QList<PropertyComplianceModel> models, const char* button = "evidenceCreate") {
        auto calls = std::make_shared<QList<SinkCall>>();
        Task<void> running =
            createEvidencePackage(*page, harness.container(), std::move(models), recordingSink(calls),
                                  [this](bool busy) { busyStates.append(busy); });
        QPushButton* pressed = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (pressed = harness.find<QPushButton>(QString::fromUtf8(button))) != nullptr; },
            10'000));
        EXPECT_TRUE(busyStates.isEmpty());
        if (pressed)
            QTest::mouseClick(pressed, Qt::LeftButton);
        test::awaitResult(std::move(running), std::chrono::seconds(180));
        return *calls;
    }

    QString snackText() {
        const QLabel* text = harness.find<QLabel>("snackBarText");
        return text ? text->text() : QString();
    }

    test::StockholmZone zone;
    test::TestClock clock;
    QTemporaryDir folder;
    test::ScreenHarness harness;
    QWidget* page = nullptr;
    QList<bool> busyStates;
};

TEST_F(EvidencePackageRunTest, ThePackageGoesToTheSinkUnderItsDatedName) {
    const QList<SinkCall> calls = run({propertyWithPictures(3)});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].fileName, QStringLiteral("Underlag-Zezavovazar-2025-03-05.pdf"));
    const QStringList pages = test::pdfPageTexts(calls[0].bytes);
    ASSERT_EQ(pages.size(), 5);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1. Storgården")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sida 2–5")));
    EXPECT_EQ(harness.find("reportProgress"), nullptr);
    EXPECT_EQ(busyStates, (QList<bool>{true, false}));
}

// A picture or a PDF that came but cannot be read is named before anything is saved, as a file that
// could not be fetched is, in words that say it was read and not fetched; saved anyway, the package
// lists it as left out.
TEST_F(EvidencePackageRunTest, AFileThatCameButCannotBeReadIsNamedBeforeSavingAndListedAsLeftOut) {
    const struct {
        const char* file;
        const char* contentType;
        const char* reason;
    } cases[] = {
        {"trasig.jpg", "image/jpeg", "Kunde inte läsa bilden."},
        {"trasig.pdf", "application/pdf", "Kunde inte läsa PDF-dokumentet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        const QString reason = QString::fromUtf8(c.reason);
        harness.backend.route("GET", "/broken/" + file, [&c](const auto&) {
            return Reply::raw("%PDF-1.4 inte en hel fil", c.contentType);
        });
        PropertyComplianceModel model = propertyWithPictures(1);
        model.entries[0].notes = *model.entries[0].notes + "\n- " + file + " | url=/broken/" + file;
        auto calls = std::make_shared<QList<SinkCall>>();
        Task<void> running = runUntilFilesAreLeftOut(model, calls);
        ASSERT_NE(harness.find("leftOutFilesDialog"), nullptr);
        EXPECT_EQ(harness.find<QLabel>("leftOutFiles")->text(), "Storgården – " + file + ": " + reason);
        QTest::mouseClick(harness.find<QPushButton>("leftOutSave"), Qt::LeftButton);
        test::awaitResult(std::move(running), std::chrono::seconds(60));
        ASSERT_EQ(calls->size(), 1) << snackText().toStdString();
        const QStringList pages = test::pdfPageTexts(calls->first().bytes);
        // The contents, the property, its one picture and the list of what was left out.
        ASSERT_EQ(pages.size(), 4);
        EXPECT_TRUE(pages[3].contains("Storgården – " + file));
        EXPECT_TRUE(pages[3].contains(reason));
        EXPECT_FALSE(pages[3].contains(QStringLiteral("Kunde inte hämta"))) << "the file was fetched";
        EXPECT_EQ(snackText(),
                  QStringLiteral("1 fil(er) kunde inte läggas in i underlaget (filtypen går inte att "
                                 "skriva ut eller kunde inte hämtas)."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("leftOutFilesDialog") == nullptr; }, 10'000));
    }
}

// For a look by eye: the selection dialog and the progress dialog on their surfaces.
TEST_F(EvidencePackageRunTest, DialogScreenshotsAtThreeSizes) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(1600, 1000)}) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        auto* text =
            new QLabel(QStringLiteral("Sidans egen text som inte ska synas genom dialogen. ").repeated(40));
        text->setWordWrap(true);
        harness.show(text, size);
        auto calls = std::make_shared<int>(0);
        Task<void> running =
            createEvidencePackage(*text, harness.container(), {propertyWithPictures(2)},
                                  [calls](QByteArray, const QWidget*, QString) -> Task<void> {
                                      ++*calls;
                                      return makeReadyTask();
                                  },
                                  {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("evidenceCreate") != nullptr; }));
        QTest::qWait(200);
        shots.save(harness.window(), QStringLiteral("evidence_dialog") + suffix);
        QTest::mouseClick(harness.find<QPushButton>("evidenceCreate"), Qt::LeftButton);
        QWidget* progress = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("reportProgress") && top->isVisible())
                    progress = top;
            return progress != nullptr;
        }));
        progress->findChild<QLabel*>("reportProgressText")
            ->setText(QStringLiteral(
                "Brf Storgården med ett långt namn – OVK\nHämtar besiktningsprotokoll-2025.pdf"));
        QTest::qWait(100);
        shots.save(progress, QStringLiteral("report_progress") + suffix);
        test::awaitResult(std::move(running), std::chrono::seconds(60));
    }
}

// Files the document server did not deliver are named before anything is saved: another try that
// brings them puts them in, "Spara ändå" saves the package with them listed as left out, "Avbryt"
// saves nothing.
TEST_F(EvidencePackageRunTest, FilesThatCouldNotBeFetchedAreNamedAndMayBeTriedAgain) {
    const struct {
        const char* choice;
        int refusals;
        int savedPages; // none saved: 0
        bool leftOutListed;
    } cases[] = {
        {"leftOutRetry", 1, 4, false},
        {"leftOutSave", 100, 4, true},
        {"leftOutCancel", 100, 0, false},
    };
    PropertyComplianceModel model = propertyWithPictures(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        harness.backend.addFault("GET", "/files/bild1.png", test::Fault::withStatus(503), c.refusals);
        auto calls = std::make_shared<QList<SinkCall>>();
        Task<void> running = runUntilFilesAreLeftOut(model, calls);
        ASSERT_NE(harness.find("leftOutFilesDialog"), nullptr);
        const QLabel* files = harness.find<QLabel>("leftOutFiles");
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(
            files->text().startsWith(QStringLiteral("Storgården – bild1.png: Kunde inte hämta filen: ")))
            << files->text().toStdString();
        EXPECT_EQ(harness.find("reportProgress"), nullptr) << "the question stands alone";
        QTest::mouseClick(harness.find<QPushButton>(c.choice), Qt::LeftButton);
        test::awaitResult(std::move(running), std::chrono::seconds(60));
        EXPECT_EQ(harness.find("leftOutFilesDialog"), nullptr);
        ASSERT_EQ(calls->size(), c.savedPages > 0 ? 1 : 0);
        if (calls->isEmpty())
            continue;
        const QStringList pages = test::pdfPageTexts(calls->first().bytes);
        EXPECT_EQ(pages.size(), c.savedPages);
        EXPECT_EQ(pages.last().contains(QStringLiteral("Utelämnat ur underlaget")), c.leftOutListed);
    }
}

// A document server that answers with a byte now and then, without end.
class TricklingServer final : public QTcpServer {
public:
    TricklingServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
            auto* trickle = new QTimer(socket);
            connect(trickle, &QTimer::timeout, socket, [this, socket] {
                socket->write("1\r\nx\r\n");
                ++trickled;
            });
            trickle->start(20);
        });
    }
    QString address(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    int trickled = 0;
};

// A server that sends a byte now and then: the file ends at its limit and is named as left out.
TEST_F(EvidencePackageRunTest, AFileThatKeepsTricklingEndsAtItsLimit) {
    TricklingServer slow;
    PropertyComplianceModel model = propertyWithPictures(1);
    model.entries[0].notes = *model.entries[0].notes + QStringLiteral("\n- trög.png | url=") +
                             slow.address(QStringLiteral("/trog.png"));
    Task<void> running =
        createEvidencePackage(*page, harness.container(), {model},
                              [](QByteArray, const QWidget*, QString) { return makeReadyTask(); }, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("evidenceCreate") != nullptr; }, 10'000));
    QTest::mouseClick(harness.find<QPushButton>("evidenceCreate"), Qt::LeftButton);
    ASSERT_TRUE(harness.backend.waitForRequests(1, 10s));
    // Bytes keep coming, so no pause is long enough to count as a stall.
    for (int step = 0; step < 10 && !harness.find("leftOutFilesDialog"); ++step) {
        // Ten bytes went out since the clock last moved, one each 20 ms or later: more than the 100 ms
        // Qt lets pass between two reports of a download's progress, so one came in meanwhile.
        const int trickledBefore = slow.trickled;
        ASSERT_TRUE(test::waitUntil([&] { return slow.trickled >= trickledBefore + 10; }));
        clock.advance(10s);
    }
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("leftOutFilesDialog") != nullptr; }));
    EXPECT_EQ(harness.find<QLabel>("leftOutFiles")->text(),
              QStringLiteral(
                  "Storgården – trög.png: Kunde inte hämta filen: Filen kom inte fram inom 60 sekunder."));
    QTest::mouseClick(harness.find<QPushButton>("leftOutCancel"), Qt::LeftButton);
    test::awaitResult(std::move(running), std::chrono::seconds(10));
}

// "Avbryt" in the progress dialog ends the run at once, even while a file is still on its way.
TEST_F(EvidencePackageRunTest, TheProgressDialogCancelsTheRun) {
    PropertyComplianceModel model = propertyWithPictures(1);
    model.entries[0].notes = *model.entries[0].notes + QStringLiteral("\n- seg.png | url=/slow/seg.png");
    harness.backend.route("GET", "/slow/seg.png", [](const auto&) { return Reply::raw("x", "image/png"); });
    harness.backend.addFault("GET", "/slow/seg.png", test::Fault::delayed(60s));
    auto calls = std::make_shared<int>(0);
    Task<void> running = createEvidencePackage(*page, harness.container(), {model},
                                               [calls](QByteArray, const QWidget*, QString) {
                                                   ++*calls;
                                                   return makeReadyTask();
                                               },
                                               {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("evidenceCreate") != nullptr; }, 10'000));
    QTest::mouseClick(harness.find<QPushButton>("evidenceCreate"), Qt::LeftButton);
    ASSERT_TRUE(harness.backend.waitForRequests(2, 10s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("reportProgressCancel") != nullptr; }, 10'000));
    QTest::mouseClick(harness.find<QPushButton>("reportProgressCancel"), Qt::LeftButton);
    test::awaitResult(std::move(running), std::chrono::seconds(5));
    EXPECT_EQ(*calls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.find("reportProgress") == nullptr; }, 2'000));
    EXPECT_EQ(harness.find("leftOutFilesDialog"), nullptr);
}

TEST_F(EvidencePackageRunTest, ARunCancelledInTheDialogIsNeverBusy) {
    EXPECT_TRUE(run({propertyWithPictures(1)}, "evidenceCancel").isEmpty());
    EXPECT_TRUE(busyStates.isEmpty());
}

TEST_F(EvidencePackageRunTest, AFileOnThisComputerNamedByAnEntryIsNotPutIntoThePackage) {
    // An entry's text is written by anyone who may write entries; a package goes out of the house.
    const QString secret = folder.filePath(QStringLiteral("hemlig.png"));
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(secret, "PNG"));
    PropertyComplianceModel model = propertyWithPictures(1);
    model.entries[0].notes = *model.entries[0].notes + QStringLiteral("\n- hemlig.png | path=%1").arg(secret);
    const QList<SinkCall> calls = run({model});
    ASSERT_EQ(calls.size(), 1) << snackText().toStdString();
    // The contents, the property, the one picture from the backend and the page naming what was left out.
    EXPECT_EQ(test::pdfPageSizes(calls[0].bytes).size(), 4);
}

TEST_F(EvidencePackageRunTest, PicturesBeyondTheBudgetAreCountedInTheMessage) {
    const QList<SinkCall> calls = run({propertyWithPictures(601)});
    ASSERT_EQ(calls.size(), 1);
    // 600 pictures, the contents, the property and the page naming the picture left out.
    EXPECT_EQ(test::pdfPageSizes(calls[0].bytes).size(), 603);
    EXPECT_EQ(snackText(), QStringLiteral("Underlaget blev mycket stort – 1 fil(er) kom inte med. Välj färre "
                                          "fastigheter för att få med allt."));
}

TEST_F(EvidencePackageRunTest, WithoutEntriesNoDialogOpens) {
    auto calls = std::make_shared<int>(0);
    test::awaitResult(createEvidencePackage(*page, harness.container(), {test::reportModel("fp", "Tom", {})},
                                            [calls](QByteArray, const QWidget*, QString) -> Task<void> {
                                                ++*calls;
                                                return makeReadyTask();
                                            }),
                      std::chrono::seconds(10));
    EXPECT_EQ(harness.find("evidencePackageDialog"), nullptr);
    EXPECT_EQ(snackText(), QStringLiteral("Det finns inga kontroller i Zezavovazar att skapa underlag för."));
    EXPECT_EQ(*calls, 0);
}

TEST(ComplianceAdminSectionTest, ButtonsOnThePrimaryColourCarryLightIcons) {
    const std::unique_ptr<QWidget> section(compliance::buildAdminSection({}));
    for (const char* name : {"createSummary", "createEvidence"}) {
        const QImage icon = section->findChild<QPushButton*>(name)->icon().pixmap(24, 24).toImage();
        int darkest = 255;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (const QColor pixel = icon.pixelColor(x, y); pixel.alpha() > 200)
                    darkest = std::min(darkest, pixel.lightness());
        EXPECT_GT(darkest, 200) << name;
    }
}

} // namespace
} // namespace vemlok
