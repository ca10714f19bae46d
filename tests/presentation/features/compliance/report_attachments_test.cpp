/*
 * Checks that files named in a transcript are downloaded, turned into page images and kept within
 * a shared image budget. References come from the same parser the application uses, the files are
 * served by a fake backend, and the loaders return one result for each reference, with its images,
 * its label and a note on what is missing. Each image takes one from the budget, so the order of
 * the references decides which files still get room. The same path is run for the evidence
 * package, which takes up to 60 pages of a PDF, and for the Miljöbyggnad report, which takes up to
 * 40.
 */
#include "await.h"
#include "fake_backend/fake_backend.h"
#include "pdf_fixtures.h"
#include "png_bytes.h"
#include "presentation/features/compliance/evidence_package.h"
#include "presentation/features/compliance/miljobyggnad_report.h"
#include "presentation/utils/image_bytes.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

// Evidence files fetched from the fake backend over real sockets, under the image budget.
namespace vemlok {
namespace {

using test::awaitResult;
using test::FakeBackend;
using test::Reply;

QByteArray png() {
    return test::pngBytes(QSize(30, 40), Qt::darkBlue);
}

class ReportAttachmentsTest : public ::testing::Test {
protected:
    ReportAttachmentsTest() {
        // The page counts are set around the limits: 70 is over both caps, 60 and 40 hit one cap
        // each exactly, and 10 is below both, so that only the budget can cut it.
        backend.route("GET", "/files/manual.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(70), "application/pdf"); });
        backend.route("GET", "/files/sixty.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(60), "application/pdf"); });
        backend.route("GET", "/files/forty.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(40), "application/pdf"); });
        // The two broken files arrive with a normal reply and a fitting content type, so the
        // failure shows when they are read and not when they are fetched.
        backend.route("GET", "/files/trasig.jpg",
                      [](const auto&) { return Reply::raw("inte en bild", "image/jpeg"); });
        backend.route("GET", "/files/trasig.pdf",
                      [](const auto&) { return Reply::raw("%PDF-1.4 inte en hel fil", "application/pdf"); });
        backend.route("GET", "/files/ten.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(10), "application/pdf"); });
        backend.route("GET", "/files/foto.png", [](const auto&) { return Reply::raw(png(), "image/png"); });
        backend.route("GET", "/files/gone.png", [](const auto&) { return Reply::empty(404); });
    }

    // Joins the request headers with the address of the backend, which is where relative file
    // paths are sent and which decides whether a request may carry the token.
    ReportAttachmentBackend source() {
        return {attachmentHeaders(QStringLiteral("secret-token")), backend.baseUrl()};
    }

    // Builds a one-line transcript and parses it, so the tests use references of the form the
    // application makes. If the line were not recognised, value(0) would give a default reference
    // instead of failing.
    static AttachmentRef ref(const QString& name, const QString& url) {
        return parseTranscriptAttachments(QStringLiteral("Bilagor:\n- ") + name + QStringLiteral(" | url=") +
                                          url)
            .value(0);
    }

    FakeBackend backend;
};

TEST_F(ReportAttachmentsTest, EvidenceTakesAtMostSixtyPagesOfAPdfAndSaysWhichWereLeftOut) {
    struct Case {
        const char* file;
        int budget;
        int pages;
        QString label;
        std::optional<QString> note;
    };
    // The pages taken are the smallest of the document, the cap of 60 and the budget. With 70
    // pages and a budget of 30, pages 1 to 30 come along and the note names 31 to 70. A document
    // of exactly 60 pages is complete and gets neither a note nor a changed label.
    for (const Case& c : {Case{"manual.pdf", 600, 60, "manual.pdf (första 60 sidorna)",
                               "Sidorna 61–70 av 70 kom inte med – öppna bilagan i appen."},
                          Case{"manual.pdf", 30, 30, "manual.pdf (första 30 sidorna)",
                               "Sidorna 31–70 av 70 kom inte med – öppna bilagan i appen."},
                          Case{"sixty.pdf", 600, 60, "sixty.pdf", std::nullopt}}) {
        SCOPED_TRACE(c.file);
        // The budget is traced too, since manual.pdf occurs twice and the name alone would not
        // tell which case failed.
        SCOPED_TRACE(c.budget);
        // The loader shares ownership of the budget and counts it down, so the test can read from
        // this pointer what is left.
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{c.budget});
        QStringList progress;
        const QString name = QString::fromLatin1(c.file);
        const auto attachments =
            awaitResult(loadEvidenceAttachments({ref(name, "/files/" + name)}, source(), budget,
                                                [&progress](const QString& name) { progress.append(name); }),
                        std::chrono::seconds(120));
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0].pageImages.size(), c.pages);
        EXPECT_EQ(attachments[0].label, c.label);
        EXPECT_EQ(attachments[0].note, c.note);
        EXPECT_EQ(budget->remaining, c.budget - c.pages);
        // Progress is reported once for the file, not once for each of its pages.
        EXPECT_EQ(progress, QStringList{name});
    }
}

TEST_F(ReportAttachmentsTest, EvidenceSkipsWhatItCannotEmbedWithoutLoadingIt) {
    // Two images are allowed for five references. The spreadsheet and the missing picture take
    // none, the photo takes one, the PDF gets its first page for the last one, and the repeated
    // photo finds the budget empty.
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{2});
    const auto attachments = awaitResult(
        loadEvidenceAttachments({ref("lista.xlsx", "/files/lista.xlsx"), ref("gone.png", "/files/gone.png"),
                                 ref("foto.png", "/files/foto.png"), ref("ten.pdf", "/files/ten.pdf"),
                                 ref("foto.png", "/files/foto.png")},
                                source(), budget, {}),
        std::chrono::seconds(120));
    QList<qsizetype> pages;
    QStringList notes;
    for (const auto& attachment : attachments) {
        pages.append(attachment.pageImages.size());
        notes.append(attachment.note.value_or("–"));
    }
    // A failed download costs nothing; the PDF takes what is left; the last picture finds nothing left.
    EXPECT_EQ(pages, (QList<qsizetype>{0, 0, 1, 1, 0}));
    EXPECT_EQ(notes, QStringList({"Filtypen kan inte visas i underlaget – öppna bilagan i appen.",
                                  "Kunde inte hämta filen: HTTP 404 vid hämtning av bilagan", "–",
                                  "Sidorna 2–10 av 10 kom inte med – öppna bilagan i appen.",
                                  "Underlaget nådde maxantalet inbäddade sidor – öppna bilagan i appen."}));
    EXPECT_EQ(budget->remaining, 0);
    QStringList fetched;
    for (const auto& request : backend.requests())
        fetched.append(request.path);
    // The spreadsheet is refused by its type and the last photo for lack of budget, both before
    // any request is made. The order also shows that files are fetched in the order they are
    // listed.
    EXPECT_EQ(fetched, QStringList({"/files/gone.png", "/files/foto.png", "/files/ten.pdf"}));
}

// A file that came but cannot be read is named before the package is saved, as one that could not
// be fetched is, and says that it could not be read.
TEST_F(ReportAttachmentsTest, AFileThatCannotBeReadIsSkippedWithItsReasonAndCostsNothing) {
    const struct {
        const char* file;
        const char* note;
    } cases[] = {
        {"trasig.jpg", "Kunde inte läsa bilden."},
        {"trasig.pdf", "Kunde inte läsa PDF-dokumentet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{5});
        // The readable photo comes second to show that a broken file does not stop those after it.
        const auto attachments = awaitResult(
            loadEvidenceAttachments({ref(file, "/files/" + file), ref("foto.png", "/files/foto.png")},
                                    source(), budget, {}),
            std::chrono::seconds(60));
        ASSERT_EQ(attachments.size(), 2);
        EXPECT_TRUE(attachments[0].pageImages.isEmpty());
        EXPECT_EQ(attachments[0].label, file);
        EXPECT_EQ(attachments[0].note, QString::fromUtf8(c.note));
        // A broken file is marked as failed besides having a note, and it keeps its plain name as
        // label. Of the budget of 5 the photo alone takes one, which leaves 4.
        EXPECT_TRUE(attachments[0].failed);
        EXPECT_EQ(attachments[1].pageImages.size(), 1);
        EXPECT_FALSE(attachments[1].failed);
        EXPECT_EQ(budget->remaining, 4);
    }
}

// Photos as phones and cameras take them, and drawings as scanners make them (grey, one bit or a
// palette a pixel), each larger decoded than the decoder's memory bound: each is read scaled down and
// becomes a page of the package.
TEST_F(ReportAttachmentsTest, APhonePhotoBecomesAPageOfThePackage) {
    const struct {
        const char* name;
        QSize size;
        QImage::Format pixels;
        const char* format;
    } cases[] = {
        {"48 MP", {8064, 6048}, QImage::Format_RGB888, "JPEG"},
        {"35 MP standing", {4832, 7248}, QImage::Format_RGB888, "JPEG"},
        {"a large PNG", {7000, 7000}, QImage::Format_RGB888, "PNG"},
        {"an A2 drawing in grey", {7016, 4961}, QImage::Format_Grayscale8, "PNG"},
        {"an A1 drawing of one bit", {9933, 7016}, QImage::Format_Mono, "PNG"},
        {"an A2 drawing with a palette", {4961, 7016}, QImage::Format_Indexed8, "PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        {
            // The picture lives in its own block, so its memory is released before the loader
            // decodes the same image again.
            QImage picture(c.size, c.pixels);
            // These two formats store an index into a colour table for each pixel. The table needs
            // two colours because the fill below uses index 1; in the other formats that 1 is an
            // almost black pixel value.
            if (c.pixels == QImage::Format_Mono || c.pixels == QImage::Format_Indexed8)
                picture.setColorTable({qRgb(0xff, 0xff, 0xff), qRgb(0x33, 0x66, 0x99)});
            picture.fill(1);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(&buffer, c.format));
        }
        // The size is part of the path, so each case has a route of its own on the backend they
        // share.
        const QString path = QStringLiteral("/photos/%1x%2").arg(c.size.width()).arg(c.size.height());
        // Every picture is served as a JPEG and asked for as foto.jpg, the PNG ones too, so
        // reading has to go by the content and not by name or type. The bytes are captured by copy
        // because the route outlives this turn of the loop.
        backend.route("GET", path, [bytes](const auto&) { return Reply::raw(bytes, "image/jpeg"); });
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{5});
        const auto attachments = awaitResult(
            loadEvidenceAttachments({ref("foto.jpg", path)}, source(), budget, {}), std::chrono::seconds(60));
        ASSERT_EQ(attachments.size(), 1);
        // A picture that is scaled down is still shown whole, so there must be no note about
        // anything left out.
        EXPECT_EQ(attachments[0].note, std::nullopt);
        ASSERT_EQ(attachments[0].pageImages.size(), 1);
        // The larger of width and height is compared, so that a standing photo is held to the same
        // limit as a lying one. The size is taken as shown.
        EXPECT_LE(std::max(shownImageSize(attachments[0].pageImages[0]).width(),
                           shownImageSize(attachments[0].pageImages[0]).height()),
                  evidenceImageLongestSide);
        EXPECT_FALSE(evidencePackagePdfBytes({{"Eken 4", attachments}}).isEmpty());
    }
}

TEST_F(ReportAttachmentsTest, TheTokenGoesOnlyToTheBackend) {
    // A second server with an address of its own stands for a file that lies outside the backend.
    FakeBackend foreign;
    foreign.route("GET", "/bild.png", [](const auto&) { return Reply::raw(png(), "image/png"); });
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{10});
    awaitResult(loadEvidenceAttachments({ref("bild.png", foreign.baseUrl() + QStringLiteral("/bild.png")),
                                         ref("foto.png", "/files/foto.png")},
                                        source(), budget, {}),
                std::chrono::seconds(60));
    ASSERT_EQ(foreign.requestCount(), 1);
    // The foreign file is still fetched, as its single request shows, but without the token. The
    // relative path in the same call goes to the backend with it, so the headers are decided for
    // each request.
    EXPECT_TRUE(foreign.requests()[0].header("Authorization").isEmpty());
    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer secret-token");
}

TEST_F(ReportAttachmentsTest, MiljobyggnadAttachmentsCarryLabelsAndNotes) {
    // Starts from the report's own budget, as the figure left at the end is checked against it.
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{miljobyggnadImageBudget});
    const QString transcript = QStringLiteral("Kontroll utförd.\n\nBilagor:\n"
                                              "- manual.pdf | url=/files/manual.pdf\n"
                                              "- rapport.docx | url=/files/rapport.docx\n"
                                              "- gone.png | url=/files/gone.png\n"
                                              "- foto.png | url=/files/foto.png\n"
                                              "- forty.pdf | url=/files/forty.pdf");
    const auto first =
        awaitResult(collectReportAttachments(transcript, source(), budget, {}), std::chrono::seconds(120));
    ASSERT_EQ(first.size(), 5);
    // The cap is lower here than for the evidence package: the same 70-page file gives 40 images
    // and not 60.
    EXPECT_EQ(first[0].label, QStringLiteral("manual.pdf (första 40 sidorna)"));
    EXPECT_EQ(first[0].images.size(), 40);
    EXPECT_EQ(first[1].note, QStringLiteral("Filtypen kan inte visas i underlaget – öppna bilagan i appen."));
    EXPECT_EQ(first[2].note, QStringLiteral("Kunde inte hämta filen: HTTP 404 vid hämtning av bilagan"));
    EXPECT_EQ(first[3].label, QStringLiteral("foto.png"));
    EXPECT_EQ(first[3].images.size(), 1);
    // A PDF of exactly the cap lost nothing.
    EXPECT_EQ(first[4].label, QStringLiteral("forty.pdf"));
    EXPECT_EQ(first[4].images.size(), 40);
    // The report allows 150 images in all. The two PDFs took 40 each and the photo one, 81
    // together, while the docx and the missing picture took none, which leaves 69.
    EXPECT_EQ(budget->remaining, 69);

    // The same budget object is set low and used again. The ten-page PDF takes both remaining
    // images and says so in its label, and the photo after it gets a note in place of an image.
    budget->remaining = 2;
    const auto second = awaitResult(
        collectReportAttachments(
            QStringLiteral("Bilagor:\n- ten.pdf | url=/files/ten.pdf\n- foto.png | url=/files/foto.png"),
            source(), budget, {}),
        std::chrono::seconds(120));
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0].label, QStringLiteral("ten.pdf (första 2 sidorna)"));
    EXPECT_EQ(second[0].images.size(), 2);
    EXPECT_EQ(second[1].note,
              QStringLiteral("Underlaget nådde maxantalet inbäddade sidor – öppna bilagan i appen."));
}

} // namespace
} // namespace vemlok
