#include "await.h"
#include "core/async/outside_input_pool.h"
#include "core/network/api_error.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_page_worker.h"
#include "shared/services/branding/website_import_error.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using test::FakeBackend;
using test::Reply;

// The branding workers of this process that are still alive.
int runningWorkers() {
    int running = 0;
    const QString parent = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(nameEnd + 2).split(' ');
        if (line.contains("(vemlok_branding") && rest.size() > 1 && rest[0] != "Z" &&
            rest[1] == parent.toUtf8())
            ++running;
    }
    return running;
}

// A page that keeps the parser busy for minutes whatever bounds its nesting: one element with a
// hundred thousand attributes, each of which the parser compares with those before it.
QByteArray busyPage() {
    QByteArray page = "<div";
    for (int i = 0; i < 100'000; ++i)
        page += " a" + QByteArray::number(i);
    return page + "><p style='color:#00aa00'>";
}

// Another worker program while it lives.
class OtherWorker final {
public:
    explicit OtherWorker(const QString& program) { setBrandingWorkerCommand(program); }
    ~OtherWorker() { setBrandingWorkerCommand(QStringLiteral(VEMLOK_BRANDING_WORKER_PROGRAM)); }
};

// Imports of a page that would hold the parser for minutes, ended by the user or by the import's
// time: each ends its worker at once, and an ordinary import after them is read as ever, with no
// worker process or thread left that would hold up quitting.
TEST(BrandingPageWorker, StoppedImportsEndTheirParseAndLeaveTheNextImportWorking) {
    test::TestClock clock;
    FakeBackend site;
    site.route("GET", "/busy", [](const auto&) { return Reply::raw(busyPage(), "text/html"); });
    site.route("GET", "/", [](const auto&) { return Reply::raw("<p style='color:#e30613'>", "text/html"); });
    SimpleBrandingImportService service;
    enum class EndedBy { user, time };
    for (const EndedBy endedBy : {EndedBy::user, EndedBy::time, EndedBy::user, EndedBy::time}) {
        std::stop_source stop;
        auto importing = service.fromWebsite(site.baseUrl() + "/busy", stop.get_token());
        ASSERT_TRUE(test::waitUntil([] { return runningWorkers() == 1; }));
        if (endedBy == EndedBy::user)
            stop.request_stop();
        else
            clock.advance(30s);
        try {
            awaitResult(std::move(importing), 5s);
            ADD_FAILURE() << "the import went on";
        } catch (const ApiError& error) {
            EXPECT_EQ(endedBy, EndedBy::user);
            EXPECT_EQ(error.kind(), ApiErrorKind::Cancelled);
        } catch (const WebsiteImportError& error) {
            EXPECT_EQ(endedBy, EndedBy::time);
            EXPECT_STREQ(error.what(), "webbplatsen blev inte färdig inom 30 sekunder, så importen avbröts");
        }
        EXPECT_TRUE(test::waitUntil([] { return runningWorkers() == 0; }));
    }
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/"), 10s).colors, QStringList({"#e30613"}));
    EXPECT_TRUE(test::waitUntil([] { return runningWorkers() == 0; }));
    EXPECT_TRUE(outsideInputPool().waitForDone(0) ||
                test::waitUntil([] { return outsideInputPool().activeThreadCount() == 0; }));
}

TEST(BrandingPageWorker, AWorkerThatEndsWithoutAnAnswerFailsTheImportSaying) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return Reply::raw("<p style='color:#e30613'>", "text/html"); });
    SimpleBrandingImportService service;
    for (const QString& program : {QStringLiteral("/bin/true"), QStringLiteral("/no/such/program")}) {
        const OtherWorker broken(program);
        try {
            awaitResult(service.fromWebsite(site.baseUrl() + "/"), 10s);
            ADD_FAILURE() << program.toStdString() << " answered";
        } catch (const WebsiteImportError& error) {
            EXPECT_STREQ(error.what(), "webbplatsens sida kunde inte läsas, så importen avbröts");
        }
    }
}

} // namespace
} // namespace vemlok
