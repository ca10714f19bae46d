/*
 * Renders small generated PDF files to PNG through a separate worker program and checks page
 * sizes, page counts, order and failures. Three ways of rendering are covered: the first page
 * alone, a list of pages, and a stream that reports pages, errors and its end to a listener. Jobs
 * pass through a gate that runs them in call order, so many cases end by rendering a healthy
 * document to show that a failed or stopped job does not block the next. Guard objects change the
 * time limits or the worker program for one scope and set them back at its end.
 */
#include "await.h"
#include "core/error.h"
#include "pdf_fixtures.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/pdf_worker_client.h"
#include "wait_until.h"

#include <QDir>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

using test::awaitResult;
using test::makePdf;

// A PDF of the given objects, numbered from 1, the first the catalogue.
QByteArray pdfOf(const QList<QByteArray>& objects) {
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte offset at which each object starts, so it is
        // noted before the object is appended. The first is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the reserved entry 0, so two objects give "0 3".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // The format demands entries of exactly 20 bytes, line end included, hence the offset padded
    // to ten digits: 9 becomes 0000000009.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// One empty page of that size in points.
QByteArray onePagePdf(QSizeF points) {
    // The number conversion keeps six significant digits, which is enough for sides such as 14401
    // but would round longer values.
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(points.width()) + " " +
                      QByteArray::number(points.height()) + "] >>"});
}

// A page tree whose only child is itself: the PDF library loops for ever while reading it.
QByteArray selfReferringPageTree() {
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

// A shorter wait for a page while it lives.
class ShorterPageTimeLimit final {
public:
    // The setter returns the limit it replaces, and the destructor puts that one back, so these
    // guards can be nested.
    explicit ShorterPageTimeLimit(std::chrono::milliseconds limit)
        : m_previous(setPdfPageTimeLimit(limit)) {}
    ~ShorterPageTimeLimit() { setPdfPageTimeLimit(m_previous); }

private:
    std::chrono::milliseconds m_previous;
};

// A shorter limit for a whole job while it lives.
class ShorterJobTimeLimit final {
public:
    explicit ShorterJobTimeLimit(std::chrono::milliseconds limit)
        : m_previous(setPdfJobTimeLimit(limit)) {}
    ~ShorterJobTimeLimit() { setPdfJobTimeLimit(m_previous); }

private:
    std::chrono::milliseconds m_previous;
};

// Another worker program while it lives.
class OtherWorker final {
public:
    // Unlike the time limit guards this one does not remember the earlier command: the destructor
    // sets the built worker program, so nesting two of them would lose the outer one.
    OtherWorker(const QString& program, const QStringList& arguments) {
        setPdfWorkerCommand(program, arguments);
    }
    ~OtherWorker() { setPdfWorkerCommand(QStringLiteral(VEMLOK_PDF_WORKER_PROGRAM)); }
};

// Waits up to 60 seconds and returns the message of an Error. Exceptions of other types pass
// through and fail the test, and a task that succeeds gives "no failure", which matches no
// expected message.
template <typename T>
QString failureOf(Task<T> task) {
    try {
        awaitResult(std::move(task), std::chrono::seconds(60));
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("no failure");
}

// Bytes that are not a PNG fail the expectation and give the size 0 x 0 of a null image.
QSize pngSize(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.size();
}

// Collects what a page stream delivers.
struct StreamRecord {
    QList<QByteArray> pages;
    int errors = 0;
    int done = 0;
    // Keeps the sequence of events across all three callbacks, which the counts alone cannot show,
    // such as an error arriving before the end.
    QStringList order;
};

// Each callback holds its own share of the record, so the record stays valid for as long as either
// the stream or the test needs it. The context is the object whose lifetime bounds the delivery.
std::shared_ptr<StreamRecord> listenTo(PdfPageStream& stream, QObject* context) {
    auto record = std::make_shared<StreamRecord>();
    stream.listen(context, {.onPage =
                                [record](const QByteArray& png) {
                                    record->pages.append(png);
                                    record->order.append("page");
                                },
                            .onError =
                                [record](std::exception_ptr) {
                                    ++record->errors;
                                    record->order.append("error");
                                },
                            .onDone =
                                [record] {
                                    ++record->done;
                                    record->order.append("done");
                                }});
    return record;
}

TEST(PdfGateTest, JobsStartInCallOrderAndAFailingJobFailsOnlyItsCaller) {
    QStringList log;
    // Keeps the first job unfinished until setValue, so that the test can see whether the others
    // wait for it.
    TaskSource<int> firstCanFinish;
    auto first = withPdfLock([&]() -> Task<int> {
        log.append("first started");
        // The inner coroutine takes the task and the log as parameters because parameters are kept
        // in the coroutine frame. Captures would live in the temporary lambda, which is gone by
        // the time the coroutine resumes.
        return [](Task<int> waiting, QStringList& log) -> Task<int> {
            const int value = co_await std::move(waiting);
            log.append("first finished");
            co_return value;
        }(firstCanFinish.task(), log);
    });
    // Contains no co_await or co_return, so it is an ordinary function and throws straight out of
    // the call. The gate must turn that into a failure of this caller's task and go on to the
    // third job.
    auto failing = withPdfLock([&]() -> Task<int> {
        log.append("failing started");
        throw std::runtime_error("broken job");
    });
    auto third = withPdfLock([&]() -> Task<QString> {
        log.append("third started");
        return makeReadyTask(QStringLiteral("third"));
    });

    EXPECT_TRUE(log.isEmpty()) << "a job started inside withPdfLock";
    EXPECT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }));
    test::giveTimeToAppear(); // nothing marks a job that never starts
    EXPECT_EQ(log, QStringList{"first started"});
    firstCanFinish.setValue(7);

    EXPECT_EQ(awaitResult(std::move(first)), 7);
    EXPECT_THROW(awaitResult(std::move(failing)), std::runtime_error);
    EXPECT_EQ(awaitResult(std::move(third)), "third");
    EXPECT_EQ(log, (QStringList{"first started", "first finished", "failing started", "third started"}));
}

TEST(PdfGateTest, AJobOnAnIdleGateStartsOnlyInALaterTurn) {
    // Runs an empty job to its end first, so the gate is known to be idle.
    awaitResult(withPdfLock([] { return makeReadyTask(); }));
    bool started = false;
    auto job = withPdfLock([&started] {
        started = true;
        return makeReadyTask();
    });
    // No event loop has run since the call, so a start seen here would have happened inside
    // withPdfLock.
    EXPECT_FALSE(started);
    awaitResult(std::move(job));
    EXPECT_TRUE(started);
}

TEST(PdfRasterTest, FirstPageIsRenderedAt120Dpi) {
    const auto png = awaitResult(renderPdfFirstPagePng(makePdf(2, {QPageSize(QPageSize::A5)})));
    ASSERT_TRUE(png.has_value());
    const QSizeF points = QPageSize(QPageSize::A5).size(QPageSize::Point);
    // A point is 1/72 inch, so A5 with 420 x 595 points becomes 700 x 992 pixels.
    EXPECT_EQ(pngSize(*png), QSize(qRound(points.width() * 120 / 72), qRound(points.height() * 120 / 72)));
}

TEST(PdfRasterTest, EveryPageStaysWithinTheBoundOfItsUse) {
    struct Case {
        const char* name;
        QSizeF points;
        QSize firstPage;
        QSize streamed;
        QSize printed;
    };
    // A4 stays under each bound and shows the plain resolutions: 595 points give 992 pixels at 120
    // dots per inch, 909 at 110 and 1240 at 150. A0 would be 5617 pixels high at 120, so its
    // height is cut to 2500 and its width follows as 2384 * 2500 / 3370 = 1769. Printing has the
    // wider bound of 5000.
    for (const Case& c : {Case{"A4", {595, 842}, {992, 1403}, {909, 1286}, {1240, 1754}},
                          Case{"A0", {2384, 3370}, {1769, 2500}, {1769, 2500}, {3537, 5000}},
                          Case{"largest page", {14400, 14400}, {2500, 2500}, {2500, 2500}, {5000, 5000}}}) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = onePagePdf(c.points);
        const auto first = awaitResult(renderPdfFirstPagePng(pdf), std::chrono::seconds(60));
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(pngSize(*first), c.firstPage);

        QObject context;
        PdfPageStream stream = streamPdfPagesPng(pdf);
        const auto record = listenTo(stream, &context);
        // Waits for the end and not for a page, because the end is also reported after an error; a
        // failed page then shows up in the checks below and not as a time-out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }, 60000));
        ASSERT_EQ(record->pages.size(), 1);
        EXPECT_EQ(pngSize(record->pages[0]), c.streamed);

        const QList<QByteArray> printed = awaitResult(
            renderPdfAllPagesPng(pdf, 1, {150, pdf_raster::printedLongestSide}), std::chrono::seconds(60));
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(pngSize(printed[0]), c.printed);
    }
}

TEST(PdfRasterTest, APageBeyondTheLargestPageSizeCannotBeShown) {
    // One point more than the largest side that the case above still renders.
    const QByteArray pdf = onePagePdf({14401, 595});
    EXPECT_ANY_THROW(awaitResult(renderPdfFirstPagePng(pdf)));

    QObject context;
    PdfPageStream stream = streamPdfPagesPng(pdf);
    const auto record = listenTo(stream, &context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }));
    // A stream does not throw: it reports one error and then still closes.
    EXPECT_EQ(record->order, (QStringList{"error", "done"}));
}

TEST(PdfRasterTest, AllPagesStopAtTheDocumentsEndInPageOrder) {
    const QList<QPageSize> sizes{QPageSize(QPageSize::A4), QPageSize(QPageSize::A5),
                                 QPageSize(QPageSize::A6)};
    // At 72 dots per inch a point is one pixel, so each image has its page's size in points. The
    // three different sizes make a wrong order visible, and asking for 40 pages of 3 must not
    // fail.
    const QList<QByteArray> pages =
        awaitResult(renderPdfAllPagesPng(makePdf(3, sizes), 40, {72, pdf_raster::printedLongestSide}));
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pngSize(pages[i]), sizes[i].sizePoints()) << "page " << i;
}

TEST(PdfRasterTest, AStreamDeliversAtMostFortyPagesAndCloses) {
    QObject context;
    PdfPageStream stream = streamPdfPagesPng(makePdf(45));
    const auto record = listenTo(stream, &context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }, 60000));
    // The five pages beyond the limit are dropped without an error.
    EXPECT_EQ(record->pages.size(), 40);
    EXPECT_EQ(record->errors, 0);
    EXPECT_EQ(record->order.last(), "done");
    EXPECT_EQ(record->done, 1);
}

TEST(PdfRasterTest, BytesThatAreNotAPdfFailOnceAndFreeTheGate) {
    // Begins like a PDF, so a look at the first bytes is not enough to reject it.
    const QByteArray junk("%PDF-no really not");
    EXPECT_ANY_THROW(awaitResult(renderPdfFirstPagePng(junk)));
    EXPECT_ANY_THROW(awaitResult(renderPdfAllPagesPng(junk, 40, {96, pdf_raster::shownLongestSide})));

    QObject context;
    PdfPageStream stream = streamPdfPagesPng(junk);
    const auto record = listenTo(stream, &context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }));
    EXPECT_EQ(record->order, (QStringList{"error", "done"}));

    EXPECT_TRUE(awaitResult(renderPdfFirstPagePng(makePdf(1))).has_value());
}

TEST(PdfRasterTest, AStreamWhoseContextIsGoneDeliversNothingAndFreesTheGate) {
    auto context = std::make_unique<QObject>();
    PdfPageStream stream = streamPdfPagesPng(makePdf(5));
    const auto record = listenTo(stream, context.get());
    // The context goes before the test runs the event loop again, so not even the first page may
    // reach the record.
    context.reset();
    EXPECT_TRUE(awaitResult(renderPdfFirstPagePng(makePdf(1))).has_value());
    test::giveTimeToAppear(); // nothing marks a page that is never delivered
    EXPECT_TRUE(record->order.isEmpty());
}

TEST(PdfWorkerTest, ADocumentThatHangsTheLibraryFailsEveryUseAtTheTimeLimitAndFreesTheGate) {
    const QString failure = QStringLiteral("Kunde inte visa PDF-filen.");
    {
        // Each of the three uses below runs into this limit by itself. The enclosing block ends
        // before the healthy document is rendered, which therefore gets the normal limit again.
        const ShorterPageTimeLimit limit(std::chrono::seconds(2));
        EXPECT_EQ(failureOf(renderPdfFirstPagePng(selfReferringPageTree())), failure);
        EXPECT_EQ(failureOf(renderPdfAllPagesPng(selfReferringPageTree(), 200,
                                                 {150, pdf_raster::printedLongestSide})),
                  failure);
        QObject context;
        PdfPageStream stream = streamPdfPagesPng(selfReferringPageTree());
        const auto record = listenTo(stream, &context);
        ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }, 60000));
        EXPECT_EQ(record->order, (QStringList{"error", "done"}));
    }
    const auto png = awaitResult(renderPdfFirstPagePng(makePdf(1)), std::chrono::seconds(60));
    EXPECT_TRUE(png.has_value());
}

TEST(PdfWorkerTest, AWorkerThatEndsOrCannotStartFailsTheJobAndTheNextJobStartsAFreshOne) {
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
    };
    // In the first case the shell reads four bytes of its input and then kills itself, so the
    // worker dies in the middle of a job. In the second no process starts at all. Both must give
    // the same message.
    for (const Case& c :
         {Case{"crashes while reading",
               QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("head -c 4 > /dev/null; kill -SEGV $$")}},
          Case{"cannot be started", QStringLiteral("/nonexistent/vemlok_pdf_worker"), {}}}) {
        SCOPED_TRACE(c.name);
        {
            // Lives only in the inner block, so the render after it uses the real worker again.
            const OtherWorker worker(c.program, c.arguments);
            EXPECT_EQ(failureOf(renderPdfFirstPagePng(makePdf(1))),
                      QStringLiteral("Kunde inte visa PDF-filen."));
        }
        const auto png = awaitResult(renderPdfFirstPagePng(makePdf(1)), std::chrono::seconds(60));
        EXPECT_TRUE(png.has_value());
    }
}

TEST(PdfWorkerTest, AJobWhosePagesKeepComingInTimeEndsAtTheJobLimitAndFreesTheGate) {
    {
        // A page of one byte every 0.2 s, for ever: each page well inside the page limit.
        const OtherWorker worker(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("while true; do printf '\\000\\000\\000\\002\\001x'; sleep 0.2; done")});
        // About ten pages arrive before this limit. Delivering all 100000 pages would take over
        // five hours, so only the job limit can end the job.
        const ShorterJobTimeLimit limit(std::chrono::seconds(2));
        EXPECT_EQ(failureOf(renderPdfAllPagesPng(makePdf(1), 100000, {96, pdf_raster::shownLongestSide})),
                  QStringLiteral("Kunde inte visa PDF-filen."));
    }
    // Both guards are gone here, so the real worker runs with the normal limit and stops at the
    // document's three pages.
    EXPECT_EQ(awaitResult(renderPdfAllPagesPng(makePdf(3), 10, {96, 200}), std::chrono::seconds(60)).size(),
              3);
}

TEST(PdfWorkerTest, AFirstPagePreviewDoesNotWaitBehindALongDocumentJob) {
    // Bounds how long the hanging document job can last, and with it the length of this test.
    const ShorterJobTimeLimit limit(std::chrono::seconds(6));
    auto hanging = renderPdfAllPagesPng(selfReferringPageTree(), 200, {150, pdf_raster::printedLongestSide});
    const auto preview = awaitResult(renderPdfFirstPagePng(makePdf(1)), std::chrono::seconds(60));
    EXPECT_TRUE(preview.has_value());
    // Still unfinished here means that the preview overtook the job and did not merely follow its
    // failure.
    EXPECT_FALSE(hanging.isReady()) << "the preview waited for the document job";
    // Waits for the hanging job to end, so that it does not run on into the next test.
    EXPECT_EQ(failureOf(std::move(hanging)), QStringLiteral("Kunde inte visa PDF-filen."));
}

// However its worker ends (done, stopped after the first page when the viewer closes, or ended at
// the time limit), no copy of the document is left in the temporary folder.
TEST(PdfWorkerTest, NoCopyOfTheDocumentIsLeftInTheTemporaryFolderHoweverTheWorkerEnds) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starting the worker through env gives the new temporary folder to the worker alone and
    // leaves the environment of the test process as it was.
    const OtherWorker worker(QStringLiteral("/usr/bin/env"), {QStringLiteral("TMPDIR=") + folder.path(),
                                                              QStringLiteral(VEMLOK_PDF_WORKER_PROGRAM)});
    const auto leftBehind = [&] {
        // Hidden entries count too, since a temporary copy might have a name that starts with a
        // dot.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    EXPECT_EQ(awaitResult(renderPdfAllPagesPng(makePdf(2), 2, {72, 200}), std::chrono::seconds(60)).size(),
              2);
    EXPECT_EQ(leftBehind(), QStringList());

    {
        // Held by pointer so that the page callback can destroy it while the stream is still
        // running.
        auto context = std::make_unique<QObject>();
        PdfPageStream stream = streamPdfPagesPng(makePdf(10));
        int pages = 0;
        stream.listen(context.get(), {.onPage = [&](const QByteArray&) {
                          ++pages;
                          // Stands for a viewer that closes on its first page: the context
                          // disappears from within its own callback, and the other nine pages must
                          // not be delivered.
                          context.reset();
                      }});
        ASSERT_TRUE(QTest::qWaitFor([&] { return pages > 0; }, 60000));
        // The next job runs once the stopped worker has been ended.
        EXPECT_EQ(
            awaitResult(renderPdfAllPagesPng(makePdf(1), 1, {72, 200}), std::chrono::seconds(60)).size(), 1);
        // Checked after another job has completed, which gave a late second page time to show up.
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(leftBehind(), QStringList()) << "a viewer closed at page 1 of 10";
    }

    {
        // A worker that is ended by force cannot tidy up after itself, yet the folder must be
        // empty afterwards.
        const ShorterPageTimeLimit limit(std::chrono::seconds(2));
        EXPECT_EQ(failureOf(renderPdfAllPagesPng(selfReferringPageTree(), 1, {72, 200})),
                  QStringLiteral("Kunde inte visa PDF-filen."));
    }
    EXPECT_EQ(leftBehind(), QStringList()) << "a worker ended at the time limit";
}

TEST(PdfRasterTest, CountedPagesTellHowManyPagesTheDocumentHas) {
    // The cases ask for more pages than exist, for fewer and for exactly as many. With 10 pages
    // and 4 asked, 4 are rendered while the document count stays 10, which tells a caller that
    // pages were left out.
    for (const auto& [pages, asked, rendered] :
         {std::tuple{3, 10, 3}, std::tuple{10, 4, 4}, std::tuple{4, 4, 4}}) {
        const RenderedPdfPages result =
            awaitResult(renderPdfPagesCounted(makePdf(pages), asked, {96, 200}), std::chrono::seconds(60));
        EXPECT_EQ(result.pages.size(), rendered) << pages;
        EXPECT_EQ(result.documentPages, pages) << pages;
    }
}

} // namespace
} // namespace vemlok
