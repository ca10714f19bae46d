#include "await.h"
#include "fake_backend/fake_backend.h"
#include "pdf_fixtures.h"
#include "presentation/features/compliance/evidence_package.h"
#include "presentation/features/compliance/miljobyggnad_report.h"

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
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ReportAttachmentsTest : public ::testing::Test {
protected:
    ReportAttachmentsTest() {
        backend.route("GET", "/files/manual.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(70), "application/pdf"); });
        backend.route("GET", "/files/ten.pdf",
                      [](const auto&) { return Reply::raw(test::makePdf(10), "application/pdf"); });
        backend.route("GET", "/files/foto.png", [](const auto&) { return Reply::raw(png(), "image/png"); });
        backend.route("GET", "/files/gone.png", [](const auto&) { return Reply::empty(404); });
    }

    ReportAttachmentBackend source() {
        return {attachmentHeaders(QStringLiteral("secret-token")), backend.baseUrl()};
    }

    static AttachmentRef ref(const QString& name, const QString& url) {
        return parseTranscriptAttachments(QStringLiteral("Bilagor:\n- ") + name + QStringLiteral(" | url=") +
                                          url)
            .value(0);
    }

    FakeBackend backend;
};

TEST_F(ReportAttachmentsTest, EvidenceTakesAtMostSixtyPagesOfAPdfAndOnlyWhatTheBudgetAllows) {
    struct Case {
        int budget;
        int pages;
    };
    for (const Case& c : {Case{600, 60}, Case{30, 30}}) {
        SCOPED_TRACE(c.budget);
        auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{c.budget});
        QStringList progress;
        const auto attachments =
            awaitResult(loadEvidenceAttachments({ref("manual.pdf", "/files/manual.pdf")}, source(), budget,
                                                [&progress](const QString& name) { progress.append(name); }),
                        std::chrono::seconds(120));
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0].pageImages.size(), c.pages);
        EXPECT_EQ(budget->remaining, c.budget - c.pages);
        EXPECT_EQ(progress, QStringList{"manual.pdf"});
    }
}

TEST_F(ReportAttachmentsTest, EvidenceSkipsWhatItCannotEmbedWithoutLoadingIt) {
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{2});
    const auto attachments = awaitResult(
        loadEvidenceAttachments({ref("lista.xlsx", "/files/lista.xlsx"), ref("gone.png", "/files/gone.png"),
                                 ref("foto.png", "/files/foto.png"), ref("ten.pdf", "/files/ten.pdf"),
                                 ref("foto.png", "/files/foto.png")},
                                source(), budget, {}),
        std::chrono::seconds(120));
    QList<qsizetype> pages;
    for (const auto& attachment : attachments)
        pages.append(attachment.pageImages.size());
    // A failed download costs nothing; the PDF takes what is left; the last picture finds nothing left.
    EXPECT_EQ(pages, (QList<qsizetype>{0, 0, 1, 1, 0}));
    EXPECT_EQ(budget->remaining, 0);
    QStringList fetched;
    for (const auto& request : backend.requests())
        fetched.append(request.path);
    EXPECT_EQ(fetched, QStringList({"/files/gone.png", "/files/foto.png", "/files/ten.pdf"}));
}

TEST_F(ReportAttachmentsTest, TheTokenGoesOnlyToTheBackend) {
    FakeBackend foreign;
    foreign.route("GET", "/bild.png", [](const auto&) { return Reply::raw(png(), "image/png"); });
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{10});
    awaitResult(loadEvidenceAttachments({ref("bild.png", foreign.baseUrl() + QStringLiteral("/bild.png")),
                                         ref("foto.png", "/files/foto.png")},
                                        source(), budget, {}),
                std::chrono::seconds(60));
    ASSERT_EQ(foreign.requestCount(), 1);
    EXPECT_TRUE(foreign.requests()[0].header("Authorization").isEmpty());
    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer secret-token");
}

TEST_F(ReportAttachmentsTest, MiljobyggnadAttachmentsCarryLabelsAndNotes) {
    auto budget = std::make_shared<ReportImageBudget>(ReportImageBudget{miljobyggnadImageBudget});
    const QString transcript = QStringLiteral("Kontroll utförd.\n\nBilagor:\n"
                                              "- manual.pdf | url=/files/manual.pdf\n"
                                              "- rapport.docx | url=/files/rapport.docx\n"
                                              "- gone.png | url=/files/gone.png\n"
                                              "- foto.png | url=/files/foto.png");
    const auto first =
        awaitResult(collectReportAttachments(transcript, source(), budget, {}), std::chrono::seconds(120));
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0].label, QStringLiteral("manual.pdf (första 40 sidorna)"));
    EXPECT_EQ(first[0].images.size(), 40);
    EXPECT_EQ(first[1].note, QStringLiteral("Filtypen kan inte visas i underlaget – öppna bilagan i appen."));
    EXPECT_EQ(first[2].note, QStringLiteral("Kunde inte hämta filen: HTTP 404 vid hämtning av bilagan"));
    EXPECT_EQ(first[3].label, QStringLiteral("foto.png"));
    EXPECT_EQ(first[3].images.size(), 1);
    EXPECT_EQ(budget->remaining, 109);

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
