#include "await.h"
#include "fake_backend/fake_backend.h"
#include "presentation/features/commit_detail/commit_detail_rules.h"
#include "presentation/utils/attachment_loader.h"
#include "presentation/utils/failure_text.h"
#include "shared/services/auth/session_expiry.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vemlok {
namespace {

using test::awaitResult;
using test::FakeBackend;
using test::Reply;

// The failure as the user reads it.
QString failureOf(Task<QByteArray> loading) {
    try {
        awaitResult(std::move(loading), std::chrono::seconds(60));
    } catch (const std::exception& error) {
        return failureText(error);
    }
    return QStringLiteral("<no failure>");
}

// The bytes as text, or the failure's text.
QString outcomeOf(Task<QByteArray> loading) {
    try {
        return QString::fromUtf8(awaitResult(std::move(loading), std::chrono::seconds(60)));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

AttachmentRef withUrl(const QString& url) {
    return {.name = QStringLiteral("a.pdf"), .url = url};
}

AttachmentRef withPath(const QString& path) {
    return {.name = QStringLiteral("a.pdf"), .path = path};
}

class AttachmentLoaderTest : public ::testing::Test {
protected:
    // A file of the folder holding the bytes; its path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    FakeBackend backend;
    QTemporaryDir folder;
    const HttpHeaders bearer = attachmentHeaders(QStringLiteral("  token-1 "));
};

TEST_F(AttachmentLoaderTest, AnAddressWithOrWithoutItsLeadingSlashFetchesTheSameFile) {
    backend.route("GET", "/files/a", [](const auto&) { return Reply::raw("bytes of a", "application/pdf"); });
    EXPECT_EQ(awaitResult(loadAttachmentBytes(withUrl("/files/a"), bearer, backend.baseUrl())), "bytes of a");
    EXPECT_EQ(awaitResult(loadAttachmentBytes(withUrl(" files/a "), bearer, backend.baseUrl())),
              "bytes of a");
    ASSERT_EQ(backend.requestCount(), 2);
    for (const auto& request : backend.requests()) {
        EXPECT_EQ(request.path, "/files/a");
        EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
    }
}

TEST_F(AttachmentLoaderTest, ARefusalByTheBackendReportsItsTokenAndFails) {
    backend.route("GET", "/files/a", [](const auto&) { return Reply::empty(401); });
    QSignalSpy rejected(&SessionExpiry::events(), &SessionExpiry::tokenRejected);
    EXPECT_EQ(failureOf(loadAttachmentBytes(withUrl("/files/a"), bearer, backend.baseUrl())),
              "HTTP 401 vid hämtning av bilagan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rejected.size() == 1; }));
    EXPECT_EQ(rejected.takeFirst().at(0).toString(), "token-1");
}

TEST_F(AttachmentLoaderTest, AnotherOriginGetsNoTokenAndItsRefusalReportsNothing) {
    FakeBackend elsewhere;
    elsewhere.route("GET", "/files/b", [](const auto&) { return Reply::empty(401); });
    QSignalSpy rejected(&SessionExpiry::events(), &SessionExpiry::tokenRejected);
    HttpHeaders headers = bearer;
    headers.set("X-Trace", "kept");
    EXPECT_EQ(
        failureOf(loadAttachmentBytes(withUrl(elsewhere.baseUrl() + "/files/b"), headers, backend.baseUrl())),
        "HTTP 401 vid hämtning av bilagan");
    ASSERT_EQ(elsewhere.requestCount(), 1);
    EXPECT_TRUE(elsewhere.requests().first().header("Authorization").isEmpty());
    EXPECT_EQ(elsewhere.requests().first().header("X-Trace"), "kept");
    QCoreApplication::processEvents();
    EXPECT_EQ(rejected.size(), 0);
}

TEST_F(AttachmentLoaderTest, TheBackendCannotRedirectTheTokenToAnotherOrigin) {
    FakeBackend elsewhere;
    elsewhere.route("GET", "/files/b",
                    [](const auto&) { return Reply::raw("bytes of b", "application/pdf"); });
    const QByteArray target = (elsewhere.baseUrl() + "/files/b").toUtf8();
    backend.route("GET", "/files/a", [target](const auto&) { return Reply::redirect(target); });
    EXPECT_NE(failureOf(loadAttachmentBytes(withUrl("/files/a"), bearer, backend.baseUrl())), "<no failure>");
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(AttachmentLoaderTest, WithoutAnAddressTheLocalPathIsRead) {
    const QString path = writeFile("rapport.pdf", "local bytes");
    EXPECT_EQ(
        awaitResult(loadAttachmentBytes(withPath(path), {}, backend.baseUrl(), LocalFileAccess::userAsked)),
        "local bytes");
    // A symbolic link to a regular file counts as that file.
    const QString link = folder.filePath("link.pdf");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(
        awaitResult(loadAttachmentBytes(withPath(link), {}, backend.baseUrl(), LocalFileAccess::userAsked)),
        "local bytes");
}

TEST_F(AttachmentLoaderTest, SourcesThatCannotBeReadFailWithTheirText) {
    const QString missing = folder.filePath("borta.pdf");
    const QString fifo = folder.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder.filePath("huge.bin");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(maxOpenedAttachmentBytes + 1)); // sparse, costs no disk
    }
    struct Case {
        const char* name;
        AttachmentRef attachment;
        QString failure;
    };
    // A port that was just free: nothing answers there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusing = QStringLiteral("http://127.0.0.1:%1/a.pdf").arg(closed.serverPort());
    closed.close();
    const Case cases[] = {
        {"no source", {.name = "a.pdf"}, "Bilagan saknar filkälla"},
        {"a host that refuses the connection", withUrl(refusing), "ingen anslutning till servern"},
        {"blank path and address", {.name = "a.pdf", .path = "  ", .url = " "}, "Bilagan saknar filkälla"},
        {"missing file", withPath(missing), "Filen hittades inte: " + missing},
        {"a folder", withPath(folder.path()), "Filen hittades inte: " + folder.path()},
        {"a pipe fails at once", withPath(fifo), "Filen hittades inte: " + fifo},
        {"a file over the cap", withPath(huge), "Bilagan är för stor att öppna (över 100 MB)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            failureOf(loadAttachmentBytes(c.attachment, {}, backend.baseUrl(), LocalFileAccess::userAsked)),
            c.failure)
            << c.name;
}

TEST_F(AttachmentLoaderTest, APathFromDataIsReadOnlyWhenAskedAndANetworkLocationOnlyWhenPicked) {
    const QString path = writeFile("rapport.pdf", "local bytes");
    // On this system "//" before a local path still names that file: only the rule keeps it unread.
    const QString shared = "/" + path;
    const QString notAsked = QStringLiteral("En lokal fil öppnas först när du väljer den: ");
    const QString network = QStringLiteral("Filer på nätverksplatser öppnas inte från en post: ");
    struct Case {
        QString path;
        LocalFileAccess access;
        QString result;
    };
    const Case cases[] = {
        {path, LocalFileAccess::notAsked, notAsked + path},
        {path, LocalFileAccess::userAsked, "local bytes"},
        {path, LocalFileAccess::userPicked, "local bytes"},
        {shared, LocalFileAccess::notAsked, network + shared},
        {shared, LocalFileAccess::userAsked, network + shared},
        {shared, LocalFileAccess::userPicked, "local bytes"},
        {"\\\\server\\delad\\a.pdf", LocalFileAccess::userAsked, network + "\\\\server\\delad\\a.pdf"},
        {"\\/server/delad/a.pdf", LocalFileAccess::userAsked, network + "\\/server/delad/a.pdf"},
        {"FILE://server/delad/a.pdf", LocalFileAccess::userAsked, network + "FILE://server/delad/a.pdf"},
        {"file:///nowhere/a.pdf", LocalFileAccess::notAsked, notAsked + "file:///nowhere/a.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcomeOf(loadAttachmentBytes(withPath(c.path), {}, backend.baseUrl(), c.access)), c.result)
            << c.path.toStdString() << " " << int(c.access);
    // An address is fetched on its own, whatever path the item also names.
    backend.route("GET", "/files/a", [](const auto&) { return Reply::raw("bytes of a", "application/pdf"); });
    EXPECT_EQ(awaitResult(loadAttachmentBytes({.name = "a.pdf", .path = "//server/a.pdf", .url = "/files/a"},
                                              {}, backend.baseUrl())),
              "bytes of a");
}

TEST_F(AttachmentLoaderTest, AnAddressIsNeverReadFromThePathAlso) {
    const QString path = writeFile("a.pdf", "local");
    EXPECT_EQ(failureOf(loadAttachmentBytes({.name = "a.pdf", .path = path, .url = "/missing"}, {},
                                            backend.baseUrl())),
              "HTTP 404 vid hämtning av bilagan");
}

// A server on this computer that answers each connection's first request as `answer` writes it.
class RawHttpServer final : public QTcpServer {
public:
    explicit RawHttpServer(std::function<void(QTcpSocket*)> answer) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, answer] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                socket->readAll();
                if (socket->property("answering").toBool())
                    return;
                socket->setProperty("answering", true);
                answer(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
};

const QByteArray& chunk() {
    static const QByteArray bytes(1 << 20, 'x');
    return bytes;
}

// A body that never ends.
void answerEndlessly(QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    socket->write(chunk());
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() < chunk().size())
            socket->write(chunk());
    });
}

// The head of an answer and part of its body, then nothing more.
void answerPartly(QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 1000\r\n\r\n%PDF-1.4");
}

TEST_F(AttachmentLoaderTest, AnEndlessDownloadStopsAtTheCap) {
    RawHttpServer server(answerEndlessly);
    EXPECT_EQ(failureOf(loadAttachmentBytes(withUrl(server.url("/endless")), {}, backend.baseUrl())),
              "Bilagan är för stor att öppna (över 100 MB).");
}

Task<void> recordOutcome(Task<QByteArray> loading, std::shared_ptr<std::optional<QString>> outcome) {
    try {
        *outcome = QString::fromUtf8(co_await std::move(loading));
    } catch (const std::exception& error) {
        *outcome = QString::fromUtf8(error.what());
    }
}

TEST_F(AttachmentLoaderTest, ADownloadThatStopsProgressingEndsAfterHalfAMinute) {
    test::TestClock clock;
    backend.route("GET", "/files/held", [](const auto&) { return Reply::raw("late", "application/pdf"); });
    backend.addFault("GET", "/files/held", test::Fault::delayed(std::chrono::minutes(10)));
    RawHttpServer stalling(answerPartly);
    struct Case {
        const char* name;
        QString url;
    };
    const Case cases[] = {
        {"nothing arrives", "/files/held"},
        {"part arrives, then nothing", stalling.url("/part")},
    };
    for (const Case& c : cases) {
        auto outcome = std::make_shared<std::optional<QString>>();
        recordOutcome(loadAttachmentBytes(withUrl(c.url), {}, backend.baseUrl()), outcome).detach();
        // Whenever the last bytes came, the download ends once half a minute has passed without more.
        const auto started = clock.steadyNow();
        test::advanceUntil(
            clock, [&] { return outcome->has_value(); }, std::chrono::seconds(1));
        const auto waited = clock.steadyNow() - started;
        EXPECT_EQ(outcome->value_or("<still loading>"),
                  "Hämtningen av bilagan avbröts: inget kom fram på 30 sekunder.")
            << c.name;
        EXPECT_GE(waited, std::chrono::seconds(30)) << c.name;
    }
}

// The loader's reader and the detail view's differ only in image endings and name repair.
TEST(TranscriptAttachmentReadersTest, ReadTheSectionEachByItsOwnRules) {
    struct Case {
        const char* line;
        AttachmentRef loader;
        AttachmentRef view;
    };
    const Case cases[] = {
        {"- scan.bmp | path=/x/scan.bmp",
         {.name = "scan.bmp", .path = "/x/scan.bmp", .isImage = true},
         {.name = "scan.bmp", .path = "/x/scan.bmp"}},
        {"- Besiktningsprotokoll_Ã¶.pdf | url=/f/1",
         {.name = "Besiktningsprotokoll_Ã¶.pdf", .url = "/f/1", .isPdf = true},
         {.name = "Besiktningsprotokoll_ö.pdf", .url = "/f/1", .isPdf = true}},
        {"- rapport.pdf |", {.name = "rapport.pdf |"}, {.name = "rapport.pdf |"}},
        {"- a.pdf | URL=https://x.se/1 | url=https://x.se/2",
         {.name = "a.pdf", .url = "https://x.se/2", .isPdf = true},
         {.name = "a.pdf", .url = "https://x.se/2", .isPdf = true}},
        {"- C:\\Users\\a\\IMG_1.JPG",
         {.name = "IMG_1.JPG", .path = "C:\\Users\\a\\IMG_1.JPG", .isImage = true},
         {.name = "IMG_1.JPG", .path = "C:\\Users\\a\\IMG_1.JPG", .isImage = true}},
    };
    for (const Case& c : cases) {
        const QString transcript =
            QStringLiteral("Text\n\nBilagor:\n-\n") + QString::fromUtf8(c.line) + "\n\n- efter.pdf";
        EXPECT_EQ(parseTranscriptAttachments(transcript), QList<AttachmentRef>{c.loader}) << c.line;
        EXPECT_EQ(extractAttachmentsFromTranscript(transcript), QList<TranscriptAttachment>{c.view})
            << c.line;
    }
    EXPECT_TRUE(parseTranscriptAttachments(std::nullopt).isEmpty());
}

TEST(AttachmentHeadersTest, ABlankTokenSendsNoAuthorization) {
    EXPECT_TRUE(attachmentHeaders(std::nullopt).fields().isEmpty());
    EXPECT_TRUE(attachmentHeaders(QStringLiteral("  ")).fields().isEmpty());
    EXPECT_EQ(attachmentHeaders(QStringLiteral(" abc ")).value("authorization"), "Bearer abc");
}

} // namespace
} // namespace vemlok
