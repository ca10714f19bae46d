/*
 * Runs SimpleBrandingImportService against FakeBackend sites and compares the colours, logo
 * addresses and errors that come back. A test sets up its routes and faults first, then calls
 * fromWebsite, awaits the result and, where it matters, reads the recorded requests to see what
 * was fetched. Tests of time limits move a TestClock themselves, but first wait until the import
 * has reached the wanted point, because a step taken too early would hit another timer.
 * ScriptedLookup stands in for name resolution where the address matters, and PoolHeld occupies a
 * thread pool to show whether an import depends on it. The table at the end checks isLocalAddress
 * by itself.
 */
#include "await.h"
#include "core/async/background.h"
#include "core/async/outside_input_pool.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/network/api_error.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/local_address.h"
#include "shared/services/branding/website_import_error.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using test::FakeBackend;
using test::Fault;
using test::Reply;

Reply page(QByteArray html) {
    return Reply::raw(std::move(html), "text/html");
}

Reply sheet(QByteArray css) {
    return Reply::raw(std::move(css), "text/css");
}

// Keeps every thread of a pool busy until it goes.
class PoolHeld final {
public:
    // Starts one blocking task for each thread the pool may have and returns once all of them run,
    // so that a task queued later finds no free thread. Work already in the pool has to finish by
    // itself, or the count would never be reached.
    explicit PoolHeld(QThreadPool& pool)
        : m_pool(pool) {
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            pool.start([this] {
                std::unique_lock lock(m_mutex);
                ++m_started;
                m_changed.notify_all();
                // The wait gives up the mutex while it sleeps, which lets the other tasks count
                // themselves in.
                m_changed.wait(lock, [this] { return m_released; });
            });
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, threads] { return m_started == threads; });
    }
    // The tasks use this object's mutex, condition and flag, so the destructor must see them
    // finished before these members vanish. It also waits for whatever else was queued in the pool
    // meanwhile.
    ~PoolHeld() {
        {
            // The lock has to end before waitForDone, since a woken task needs the mutex to leave
            // its wait.
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_pool.waitForDone();
    }

private:
    QThreadPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex, as is m_released; the waits check both through predicates, so a
    // notification sent before a wait begins is not lost.
    int m_started = 0;
    bool m_released = false;
};

// The expected colours follow their sources: the theme colour 0, 128, 255 is #0080ff, #00aa00 is
// the value main.css gives to the --brand that the style block uses, #e30613 stands in the inline
// style, and the grey from the sheet ends the list. The photo precedes the logo in the page, so
// taking the first image would fail, and so would preferring the icon.
TEST(WebsiteBrandingImport, RanksThePageItsStylesAndSheetsAndPicksTheLogo) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<html><head><meta name="theme-color" content="0, 128, 255">
            <link rel="stylesheet" href="/main.css"><link rel="icon" href="favicon.ico">
            <style>.hero { background: var(--brand) }</style></head>
            <body><div class="btn" style="color:#E30613">Boka</div>
            <img src="/img/photo.jpg" alt="Kontor"><img src="/img/logo.svg" alt="Logo"></body></html>)");
    });
    site.route("GET", "/main.css",
               [](const auto&) { return sheet(":root { --brand: #00aa00; } p { color: #777777 }"); });

    SimpleBrandingImportService service;
    const BrandingImportResult result = awaitResult(service.fromWebsite(site.baseUrl() + "/"));

    EXPECT_EQ(result.colors, QStringList({"#0080ff", "#00aa00", "#e30613", "#777777"}));
    EXPECT_EQ(result.logoUrl, site.baseUrl() + "/img/logo.svg");
}

// The image has nothing in its name or alt text that marks a logo, so the icon is taken. Its
// relative address resolves against the folder of the typed one: fav.png from /a/start becomes
// /a/fav.png.
TEST(WebsiteBrandingImport, TheIconLinkIsTheLogoWhenNoImageNamesOne) {
    FakeBackend site;
    site.route("GET", "/a/start", [](const auto&) {
        return page(R"(<link rel="shortcut icon" href="fav.png"><img src="/x.png" alt="Bild">)");
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/a/start")).logoUrl,
              site.baseUrl() + "/a/fav.png");
}

TEST(WebsiteBrandingImport, SendsTheBrowserUserAgentAndNoCredentials) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page(R"(<link rel="stylesheet" href="/s.css">)"); });
    site.route("GET", "/s.css", [](const auto&) { return sheet(""); });
    SimpleBrandingImportService service;
    awaitResult(service.fromWebsite(site.baseUrl() + "/"));

    // The two requests are the page and its sheet, so the header checks below cover both kinds of
    // fetch.
    ASSERT_EQ(site.requestCount(), 2);
    for (const auto& request : site.requests()) {
        EXPECT_TRUE(request.header("user-agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        EXPECT_TRUE(request.header("user-agent").endsWith("Chrome/119.0.0.0 Safari/537.36"));
        EXPECT_TRUE(request.header("authorization").isEmpty());
        EXPECT_TRUE(request.header("cookie").isEmpty());
    }
}

TEST(WebsiteBrandingImport, FollowsFiveRedirectsAndFailsOnTheSixth) {
    FakeBackend site;
    // Each hop redirects to the number below it until 0 serves the page: starting at 5 takes five
    // redirects, starting at 6 takes six.
    site.route("GET", "/hop/:n", [](const auto& request) {
        const int n = request.pathParams.value("n").toInt();
        return n == 0 ? page("<p style='color:#e30613'>")
                      : Reply::redirect("/hop/" + QByteArray::number(n - 1));
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/hop/5")).colors, QStringList({"#e30613"}));
    EXPECT_THROW(awaitResult(service.fromWebsite(site.baseUrl() + "/hop/6")), ApiError);
}

TEST(WebsiteBrandingImport, RelativeSheetsResolveAgainstTheTypedAddressAfterARedirect) {
    FakeBackend site;
    site.route("GET", "/old/", [](const auto&) { return Reply::redirect("/new/page"); });
    site.route("GET", "/new/page",
               [](const auto&) { return page(R"(<link rel="stylesheet" href="s.css">)"); });
    // Against the typed address s.css is /old/s.css; against the page reached it would be
    // /new/s.css, which has no route here, and the colour would be lost.
    site.route("GET", "/old/s.css", [](const auto&) { return sheet(".a{color:#e30613}"); });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/old/")).colors, QStringList({"#e30613"}));
}

TEST(WebsiteBrandingImport, APageThatCannotBeFetchedFails) {
    FakeBackend site;
    site.route("GET", "/gone", [](const auto&) { return page("#e30613"); });
    site.addFault("GET", "/gone", Fault::withStatus(410));
    SimpleBrandingImportService service;
    try {
        awaitResult(service.fromWebsite(site.baseUrl() + "/gone"));
        FAIL() << "a 410 page was read";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::BadResponse);
        EXPECT_EQ(error.statusCode(), 410);
    }
    // An address without a scheme and one with the file scheme end in ApiError, while one that is
    // no valid URL at all, with a blank in the host and a percent sign without hex digits, ends in
    // FormatError.
    EXPECT_THROW(awaitResult(service.fromWebsite("www.example.com")), ApiError);
    EXPECT_THROW(awaitResult(service.fromWebsite("file:///etc/hostname")), ApiError);
    EXPECT_THROW(awaitResult(service.fromWebsite("http://exa mple.com/%zz")), FormatError);
}

// A page beyond two megabytes, or one without end, is read up to there and the rest never arrives.
// The clock stands still: on a loaded machine only the byte limit may end these reads.
TEST(WebsiteBrandingImport, APageIsReadOnlyUpToTwoMegabytes) {
    test::TestClock clock;
    FakeBackend site;
    // One colour stands before three megabytes of filler and the other after it, so finding both
    // would mean that the read went past the limit.
    site.route("GET", "/long", [](const auto&) {
        return page("<style>.a{color:#e30613}</style>" + QByteArray(3 * 1024 * 1024, 'a') +
                    "<p style='color:#0080ff'>");
    });
    site.route("GET", "/endless", [](const auto&) { return page({}); });
    // The chunk is 30 characters taken 500 times, 15,000 bytes, and holds a single colour, so the
    // result does not depend on where the read is cut.
    site.addFault("GET", "/endless",
                  Fault::endless(QByteArray("<p style='color:#e30613'>x</p>").repeated(500)));
    SimpleBrandingImportService service;
    for (const char* path : {"/long", "/endless"})
        EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + path), 30s).colors,
                  QStringList({"#e30613"}))
            << path;
}

TEST(WebsiteBrandingImport, SheetsThatFailAreSkippedAndLocalOnesNeverRead) {
    // A real file with its own colour: had the import read it, #aa00aa would turn up in the
    // result.
    QTemporaryDir dir;
    QFile local(dir.filePath("local.css"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(".x{color:#aa00aa}");
    local.close();

    FakeBackend site;
    // Of the four links only the last counts. The first has no route, and the file and data
    // addresses each carry a colour that would show if they were read. The good sheet stands last,
    // so a failure before it must not end the reading.
    const QByteArray html = R"(<link rel="stylesheet" href="/missing.css">
        <link rel="stylesheet" href="file://)" +
                            local.fileName().toUtf8() + R"(">
        <link rel="stylesheet" href="data:text/css,.y%7Bcolor:%23ff8800%7D">
        <link rel="stylesheet" href="/ok.css">)";
    site.route("GET", "/", [html](const auto&) { return page(html); });
    site.route("GET", "/ok.css", [](const auto&) { return sheet(".z{color:#e30613}"); });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/")).colors, QStringList({"#e30613"}));
}

// Sheets are fetched together: those that never answer time out together and are skipped.
TEST(WebsiteBrandingImport, SheetsThatNeverAnswerAreSkippedTogether) {
    test::TestClock clock;
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<link rel="stylesheet" href="/1.css"><link rel="stylesheet" href="/2.css">
                       <link rel="stylesheet" href="/3.css"><link rel="stylesheet" href="/4.css">)");
    });
    const QByteArray colours[] = {"#e30613", "#0080ff", "#00aa00", "#aa00aa"};
    // Each route builds its text inside the capture and so owns it, independent of the loop
    // variable and the array.
    for (int i = 0; i < 4; ++i)
        site.route("GET", QStringLiteral("/%1.css").arg(i + 1),
                   [css = ".a{color:" + colours[i] + "}"](const auto&) { return sheet(css); });
    site.addFault("GET", "/2.css", Fault::delayed(60s));
    site.addFault("GET", "/4.css", Fault::delayed(60s));

    SimpleBrandingImportService service;
    auto importing = service.fromWebsite(site.baseUrl() + "/");
    // The five requests are the page and its four sheets. Moving the clock earlier could end the
    // fetch of the page itself or pass before a sheet's time-out had begun.
    ASSERT_TRUE(site.waitForRequests(5, 30s));
    // The sheets that answer are in once their idle time-outs are gone: left are the import's own
    // limit and the two silent sheets' time-outs.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingTimers() == 3; }, 30s));
    // Ten seconds use up the idle time-outs of the silent sheets but stay within the import's own
    // thirty, so the import goes on with sheets 1 and 3, in the order of their links.
    clock.advance(10s);
    EXPECT_EQ(awaitResult(std::move(importing), 30s).colors, QStringList({"#e30613", "#00aa00"}));
}

// Each sheet answers only once all of them were asked for.
TEST(WebsiteBrandingImport, SheetsAreFetchedAtTheSameTime) {
    // Shared by the handlers of the four sheets; missing counts the requests still to come and is
    // guarded by mutex.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable everyone;
        int missing = 4;
    };
    // The route holds a share of this state, so a handler still waiting keeps it alive.
    const auto meeting = std::make_shared<Meeting>();
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<link rel="stylesheet" href="/css/1"><link rel="stylesheet" href="/css/2">
                       <link rel="stylesheet" href="/css/3"><link rel="stylesheet" href="/css/4">)");
    });
    site.route("GET", "/css/:n", [meeting](const auto&) {
        std::unique_lock lock(meeting->mutex);
        if (--meeting->missing == 0)
            meeting->everyone.notify_all();
        // The wait releases the lock, so the other requests can count themselves in. It returns
        // the predicate's last value: a sheet that gives up after five seconds answers without a
        // colour and does not block for good. Testing for zero or less keeps the condition true if
        // a further request lowers the count again.
        const bool met = meeting->everyone.wait_for(lock, 5s, [&] { return meeting->missing <= 0; });
        return sheet(met ? ".a{color:#e30613}" : "");
    });
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/"), 30s).colors, QStringList({"#e30613"}));
}

TEST(WebsiteBrandingImport, AtMostTwentySheetsAreFetched) {
    FakeBackend site;
    QByteArray links;
    for (int i = 0; i < 30; ++i)
        links += "<link rel=stylesheet href=/css/" + QByteArray::number(i) + ">";
    site.route("GET", "/", [links](const auto&) { return page(links); });
    site.route("GET", "/css/:n", [](const auto&) { return sheet(".a{color:#e30613}"); });
    SimpleBrandingImportService service;
    awaitResult(service.fromWebsite(site.baseUrl() + "/"), 30s);
    // Thirty sheets are linked; twenty of them and the page itself make 21.
    EXPECT_EQ(site.requestCount(), 21);
}

// A site whose every answer comes just inside the time-out of a single fetch (here a chain of slow
// redirects) keeps each fetch alive; the import as a whole still ends.
TEST(WebsiteBrandingImport, AnImportEndsAfterThirtySecondsWhateverTheSiteDoes) {
    test::TestClock clock;
    FakeBackend site;
    // Starting at /hop/4, the chain runs through 3, 2 and 1 to 0, so the page would come with the
    // fifth request.
    site.route("GET", "/hop/:n", [](const auto& request) {
        const int n = request.pathParams.value("n").toInt();
        return n == 0 ? page("<p style='color:#e30613'>")
                      : Reply::redirect("/hop/" + QByteArray::number(n - 1));
    });
    site.addFault("GET", "/hop/:n", Fault::delayed(300ms), 5);
    SimpleBrandingImportService service;
    auto importing = service.fromWebsite(site.baseUrl() + "/hop/4");
    for (int hop = 1; hop <= 4; ++hop) {
        // Each step waits for its own request. Two steps within one fetch would add up to 18
        // seconds and end it by its idle time-out, not by the limit of the import.
        ASSERT_TRUE(site.waitForRequests(hop, 30s));
        // The steps add up to 9, 18, 27 and 36 seconds: each is inside the time-out of one fetch,
        // and the fourth crosses the thirty seconds of the whole import.
        clock.advance(9s);
    }
    try {
        awaitResult(std::move(importing), 5s);
        FAIL() << "the import went on";
    } catch (const WebsiteImportError& error) {
        EXPECT_STREQ(error.what(), "webbplatsen blev inte färdig inom 30 sekunder, så importen avbröts");
    }
}

TEST(WebsiteBrandingImport, AStopEndsTheImportAtOnce) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page("<p style='color:#e30613'>"); });
    // The answer is held back far longer than the two seconds the test allows after the stop, so
    // the import cannot end in time by being served.
    site.addFault("GET", "/", Fault::delayed(60s));
    SimpleBrandingImportService service;
    std::stop_source stop;
    auto importing = service.fromWebsite(site.baseUrl() + "/", stop.get_token());
    // The request must be out first, so that the stop meets a fetch under way and not an import
    // that has yet to begin.
    ASSERT_TRUE(site.waitForRequests(1));
    stop.request_stop();
    try {
        awaitResult(std::move(importing), 2s);
        FAIL() << "the import went on";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::Cancelled);
    }
}

// A site's page is read apart from the workers that the user's own work runs on.
TEST(WebsiteBrandingImport, AnImportNeedsNoneOfTheSharedWorkers) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page("<p style='color:#e30613'>"); });
    // Held before the import starts, so an import that needed one of these threads could not
    // finish within the ten seconds allowed.
    PoolHeld busy(*QThreadPool::globalInstance());
    SimpleBrandingImportService service;
    EXPECT_EQ(awaitResult(service.fromWebsite(site.baseUrl() + "/"), 10s).colors, QStringList({"#e30613"}));
}

// The import answers the stop even while its page waits to be read or is being read.
TEST(WebsiteBrandingImport, AStopEndsTheImportWhileItsPageIsRead) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page("<p style='color:#e30613'>"); });
    test::TestClock clock;
    SimpleBrandingImportService service;
    std::stop_source stop;
    // Here the pool for outside input is held: the page can arrive, but no worker is free to read
    // it, and the stop meets the import in that wait.
    PoolHeld busy(outsideInputPool());
    auto importing = service.fromWebsite(site.baseUrl() + "/", stop.get_token());
    // Needed before the timers are counted, as a single pending timer could also mean that the
    // fetch has not begun.
    ASSERT_TRUE(site.waitForRequests(1));
    // The page has arrived when its idle time-out is gone and only the import's own limit is left;
    // it then waits for a worker.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingTimers() == 1; }));
    stop.request_stop();
    try {
        awaitResult(std::move(importing), 2s);
        FAIL() << "the import went on";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::Cancelled);
    }
}

// The typed host is fetched although it is this computer; other hosts of this computer or of a local
// network are neither fetched nor stored as the logo, and neither is a logo that is not on the web.
TEST(WebsiteBrandingImport, OnlyTheTypedHostMayBeLocal) {
    FakeBackend site;
    FakeBackend other;
    // The other server answers with a colour of its own, so a fetch from it would show in the
    // result as well as in its request count.
    for (const char* path : {"/", "/s.css"})
        other.route("GET", path, [](const auto&) { return sheet(".a{color:#0080ff}"); });
    // The sheets try another server on this computer and the name localhost on the site's own
    // port; the images try a private address, a file and the IPv6 loopback. All three images are
    // marked as logos, so the icon is chosen only if each of them is turned down.
    const QByteArray html = "<link rel=stylesheet href=" + other.baseUrl().toUtf8() + "/s.css>" +
                            "<link rel=stylesheet href=http://localhost:" + QByteArray::number(site.port()) +
                            "/local.css><link rel=stylesheet href=/ok.css>" +
                            "<img alt=logo src=http://10.1.2.3/logo.png><img alt=logo src=file:///logo.png>" +
                            "<img alt=logo src=http://[::1]/logo.png><link rel=icon href=/fav.ico>";
    site.route("GET", "/", [html](const auto&) { return page(html); });
    for (const char* path : {"/ok.css", "/local.css"})
        site.route("GET", path, [](const auto&) { return sheet(".a{color:#e30613}"); });
    site.route("GET", "/away",
               [&other](const auto&) { return Reply::redirect(other.baseUrl().toUtf8() + "/"); });

    SimpleBrandingImportService service;
    const BrandingImportResult result = awaitResult(service.fromWebsite(site.baseUrl() + "/"));
    EXPECT_EQ(result.colors, QStringList({"#e30613"}));
    EXPECT_EQ(result.logoUrl, site.baseUrl() + "/fav.ico");
    QStringList paths;
    for (const auto& request : site.requests())
        paths += request.path;
    // The colours alone cannot show that /local.css was left out, since it would give the same
    // #e30613 as /ok.css; the recorded paths can.
    EXPECT_EQ(paths, QStringList({"/", "/ok.css"}));

    // A refused sheet is skipped, but a refused redirect of the page leaves nothing to read, so
    // the import fails. The count below shows that it was refused before a request went out.
    EXPECT_THROW(awaitResult(service.fromWebsite(site.baseUrl() + "/away")), WebsiteImportError);
    EXPECT_EQ(other.requestCount(), 0);
}

// A resolver that knows one host name and gives its answers (each a list of addresses) in turn,
// keeping to the last one; other names stand for nothing.
class ScriptedLookup final {
public:
    ScriptedLookup(QString host, QList<QStringList> answers)
        : m_host(std::move(host))
        , m_answers(std::move(answers)) {}

    // The returned function keeps a pointer to this object, which must therefore outlive each
    // service that uses it. The tests get that order by declaring the lookup before the service.
    HostLookup lookUp() {
        return [this](const QString& host) {
            QList<QHostAddress> addresses;
            if (host == m_host) {
                // The index stops at the last answer: with two answers the calls take 0, 1, 1 and
                // so on, while m_asked keeps counting. The list of answers must not be empty, as
                // the index would then be -1.
                for (const QString& address : m_answers[std::min<qsizetype>(m_asked++, m_answers.size() - 1)])
                    addresses += QHostAddress(address);
            }
            return makeReadyTask(addresses);
        };
    }
    // Counts the lookups of the known host alone; questions about other names leave it unchanged.
    int asked() const { return m_asked; }

private:
    QString m_host;
    QList<QStringList> m_answers;
    int m_asked = 0;
};

// A typed name that only our lookup knows is reached at the address it gave, under its own name.
TEST(WebsiteBrandingImport, AHostIsReachedAtTheAddressOfItsOneLookupUnderItsName) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) {
        return page(R"(<link rel="stylesheet" href="/a.css"><link rel="stylesheet" href="/b.css">)");
    });
    site.route("GET", "/a.css", [](const auto&) { return sheet(".a{color:#e30613}"); });
    site.route("GET", "/b.css", [](const auto&) { return sheet(".b{color:#0080ff}"); });
    ScriptedLookup lookup("butik.test", {{"127.0.0.1"}});
    SimpleBrandingImportService service(lookup.lookUp());

    const QString port = QString::number(site.port());
    const BrandingImportResult result =
        awaitResult(service.fromWebsite("http://butik.test:" + port + "/"), 30s);
    EXPECT_EQ(result.colors, QStringList({"#e30613", "#0080ff"}));
    ASSERT_EQ(site.requestCount(), 3);
    for (const auto& request : site.requests()) {
        // The values are gathered in a list so that a missing or repeated Host header fails too.
        // The comparison ignores case because HTTP header names do.
        QList<QByteArray> hosts;
        for (const auto& [name, value] : request.headers)
            if (name.compare("host", Qt::CaseInsensitive) == 0)
                hosts += value;
        EXPECT_EQ(hosts, QList<QByteArray>{"butik.test:" + port.toUtf8()}) << request.path.toStdString();
    }
    // The page and both sheets share one lookup, so all three requests go to the address it gave.
    EXPECT_EQ(lookup.asked(), 1);
}

// A host's address that takes no connection leaves the next one it has.
TEST(WebsiteBrandingImport, AnAddressThatRefusesTheConnectionLeavesTheNextOfItsHost) {
    FakeBackend site;
    site.route("GET", "/", [](const auto&) { return page("<p style='color:#e30613'>"); });
    // The refusing address stands first, so an import that tried only the first one would fail.
    ScriptedLookup lookup("butik.test", {{"127.0.0.2", "127.0.0.1"}});
    SimpleBrandingImportService service(lookup.lookUp());
    EXPECT_EQ(awaitResult(service.fromWebsite("http://butik.test:" + QString::number(site.port()) + "/"), 30s)
                  .colors,
              QStringList({"#e30613"}));
}

// A name that answers with an outside address when checked and with this computer afterwards (a
// rebinding resolver; here the system's own answer for localhost plays the second one) never leads
// to this computer: the connection goes to the checked address, which serves nothing here.
TEST(WebsiteBrandingImport, ANameThatAnswersAgainWithThisComputerIsNotReachedThere) {
    test::TestClock clock;
    FakeBackend site;
    FakeBackend local;
    const QByteArray away = "http://localhost:" + QByteArray::number(local.port());
    site.route("GET", "/", [away](const auto&) {
        return page("<link rel=stylesheet href=" + away + "/a.css><link rel=stylesheet href=" + away +
                    "/b.css><link rel=stylesheet href=/ok.css>");
    });
    site.route("GET", "/ok.css", [](const auto&) { return sheet(".a{color:#e30613}"); });
    // If the connection reached this computer, these sheets would add #0080ff to the result.
    for (const char* path : {"/a.css", "/b.css"})
        local.route("GET", path, [](const auto&) { return sheet(".a{color:#0080ff}"); });
    // The first address belongs to a range reserved for documentation, so no real host is expected
    // there. The second would be the next answer if the import asked again.
    ScriptedLookup lookup("localhost", {{"198.51.100.7"}, {"127.0.0.1"}});
    SimpleBrandingImportService service(lookup.lookUp());

    auto importing = service.fromWebsite(site.baseUrl() + "/");
    // The name localhost stands only in the page's links, so once it has been looked up the page
    // has been read and its sheets are being dealt with.
    ASSERT_TRUE(test::waitUntil([&] { return lookup.asked() > 0; }));
    // The sheet of the site is in, and the two sheets sent to the outside address have failed (the
    // import is done) or wait: then left are the import's own limit and their idle time-outs, which
    // the clock lets run out.
    ASSERT_TRUE(test::waitUntil(
        [&] { return importing.isReady() || (site.requestCount() == 2 && clock.pendingTimers() == 3); },
        30s));
    clock.advance(10s);
    EXPECT_EQ(awaitResult(std::move(importing), 30s).colors, QStringList({"#e30613"}));
    EXPECT_EQ(local.requestCount(), 0);
    // Two sheets name the host, yet one lookup serves both, so the second scripted answer is never
    // handed out.
    EXPECT_EQ(lookup.asked(), 1);
}

TEST(LocalAddresses, LoopbackPrivateAndLinkLocalSpaceInBothFamilies) {
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"10.20.30.40", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"192.169.1.1", false},
        {"169.254.10.1", true},
        {"0.0.0.0", true},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"2001:4860:4860::8888", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLocalAddress(QHostAddress(QString::fromLatin1(c.address))), c.local) << c.address;
}

} // namespace
} // namespace vemlok
