#include "await.h"
#include "pdf_fixtures.h"
#include "presentation/utils/pdf_raster.h"

#include <QImage>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

using test::awaitResult;
using test::makePdf;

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
    QStringList order;
};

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
    TaskSource<int> firstCanFinish;
    auto first = withPdfLock([&]() -> Task<int> {
        log.append("first started");
        return [](Task<int> waiting, QStringList& log) -> Task<int> {
            const int value = co_await std::move(waiting);
            log.append("first finished");
            co_return value;
        }(firstCanFinish.task(), log);
    });
    auto failing = withPdfLock([&]() -> Task<int> {
        log.append("failing started");
        throw std::runtime_error("broken job");
    });
    auto third = withPdfLock([&]() -> Task<QString> {
        log.append("third started");
        return makeReadyTask(QStringLiteral("third"));
    });

    EXPECT_TRUE(log.isEmpty()) << "a job started inside withPdfLock";
    QTest::qWait(20);
    EXPECT_EQ(log, QStringList{"first started"});
    firstCanFinish.setValue(7);

    EXPECT_EQ(awaitResult(std::move(first)), 7);
    EXPECT_THROW(awaitResult(std::move(failing)), std::runtime_error);
    EXPECT_EQ(awaitResult(std::move(third)), "third");
    EXPECT_EQ(log, (QStringList{"first started", "first finished", "failing started", "third started"}));
}

TEST(PdfGateTest, AJobOnAnIdleGateStartsOnlyInALaterTurn) {
    awaitResult(withPdfLock([] { return makeReadyTask(); }));
    bool started = false;
    auto job = withPdfLock([&started] {
        started = true;
        return makeReadyTask();
    });
    EXPECT_FALSE(started);
    awaitResult(std::move(job));
    EXPECT_TRUE(started);
}

TEST(PdfRasterTest, FirstPageIsRenderedAt120Dpi) {
    const auto png = awaitResult(renderPdfFirstPagePng(makePdf(2, {QPageSize(QPageSize::A5)})));
    ASSERT_TRUE(png.has_value());
    const QSizeF points = QPageSize(QPageSize::A5).size(QPageSize::Point);
    EXPECT_EQ(pngSize(*png), QSize(qRound(points.width() * 120 / 72), qRound(points.height() * 120 / 72)));
}

TEST(PdfRasterTest, AllPagesStopAtTheDocumentsEndInPageOrder) {
    const QList<QPageSize> sizes{QPageSize(QPageSize::A4), QPageSize(QPageSize::A5),
                                 QPageSize(QPageSize::A6)};
    const QList<QByteArray> pages = awaitResult(renderPdfAllPagesPng(makePdf(3, sizes), 40, 72));
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pngSize(pages[i]), sizes[i].sizePoints()) << "page " << i;
}

TEST(PdfRasterTest, AStreamDeliversAtMostFortyPagesAndCloses) {
    QObject context;
    PdfPageStream stream = streamPdfPagesPng(makePdf(45));
    const auto record = listenTo(stream, &context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->done > 0; }, 60000));
    EXPECT_EQ(record->pages.size(), 40);
    EXPECT_EQ(record->errors, 0);
    EXPECT_EQ(record->order.last(), "done");
    EXPECT_EQ(record->done, 1);
}

TEST(PdfRasterTest, BytesThatAreNotAPdfFailOnceAndFreeTheGate) {
    const QByteArray junk("%PDF-no really not");
    EXPECT_ANY_THROW(awaitResult(renderPdfFirstPagePng(junk)));
    EXPECT_ANY_THROW(awaitResult(renderPdfAllPagesPng(junk, 40, 96)));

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
    context.reset();
    EXPECT_TRUE(awaitResult(renderPdfFirstPagePng(makePdf(1))).has_value());
    QTest::qWait(20);
    EXPECT_TRUE(record->order.isEmpty());
}

} // namespace
} // namespace vemlok
