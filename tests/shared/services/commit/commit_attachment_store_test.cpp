/*
 * Runs CommitAttachmentStore against a fake backend and checks what is sent, what is refused
 * beforehand and how answers become a result or an error. The fixture makes a file on disk,
 * uploads it and waits for the outcome; the test then looks at the parts of the request that the
 * backend recorded. Where a test needs a certain answer, it sets a fixed reply or a fault before
 * it uploads. Files that are missing, too large or changing must fail without any request.
 */
#include "await.h"
#include "backend_session.h"
#include "core/error.h"
#include "core/json/json_errors.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/attachments_routes.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "user_data_sandbox.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;
using ::testing::ThrowsMessage;
using Json = nlohmann::ordered_json;

// Replies and faults are tied to this path, so it must match the one the store posts to; otherwise
// they would not take effect.
const QString uploadPath = QStringLiteral("/api/zevivov/attachments/upload");

class CommitAttachmentStoreTest : public ::testing::Test {
public: // the refusal cases make their files through it
    // A file of the given size; all but the head is a hole, so large files cost nothing to make.
    QString fileOf(const QString& name, qint64 size, const QByteArray& head = "%PDF-1.7\n") {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Cutting the head to the size keeps small files exact, and resize fills the rest with
        // zeros. A size of 10 gives the nine bytes of the default head and one zero.
        file.write(head.left(size));
        EXPECT_TRUE(file.resize(size));
        return path;
    }
    // Waits until the upload has settled and throws the error it failed with, which lets tests
    // wrap the call in ThrowsMessage or EXPECT_THROW.
    UploadedCommitAttachment upload(const QString& path, const QString& displayName = {}) {
        return awaitResult(store.uploadAttachment(QStringLiteral("acme"), path, displayName),
                           std::chrono::seconds(60));
    }
    // Calling this again replaces the former answer. The reply is captured by value because the
    // backend keeps the function after this call has returned.
    void answerUpload(Reply reply) {
        backend.route("POST", uploadPath, [reply](const ReceivedRequest&) { return reply; });
    }
    // Finds a part of the latest request, so there must have been one. The parts are copied to
    // lastParts and the reference points into that copy: the next call replaces it, and an earlier
    // reference must not be used after that. An unknown name gives an empty part, so a missing
    // part shows as a failed comparison and not as a crash.
    const test::RequestPart& part(const QString& name) {
        static test::RequestPart none;
        const auto& parts = lastParts = backend.requests().last().parts;
        const auto found =
            std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.name == name; });
        return found == parts.end() ? none : *found;
    }

    // Members are built in the order they stand here, and the later ones use the earlier:
    // preferences lies in folder, the token is stored through backend and preferences, and store
    // is made from both. Moving one up would use a member before it exists.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<PreferenceStore>(folder.filePath("prefs"));
    test::FakeBackend backend;
    // An administrator of the company the files are filed under.
    const QString token = test::storeBackendToken(
        backend, *preferences, {.userId = "admin", .roleName = "admin", .companyId = "acme"});
    CommitAttachmentStore store{createCommitApiClient(preferences, backend.baseUrl())};
    QList<test::RequestPart> lastParts;
};

TEST_F(CommitAttachmentStoreTest, AFileOfExactlyTwentyMebibytesArrivesWholeAndCanBeFetchedAgain) {
    // Since 7 is odd, i * 7 runs through all 256 byte values, the null byte among them, before it
    // repeats. Content that was handled as text on the way would not arrive equal.
    QByteArray head(4096, '\0');
    for (int i = 0; i < head.size(); ++i)
        head[i] = char(i * 7);
    // Exactly the limit is still allowed; one byte more is refused in the test of local refusals.
    const QString path = fileOf(QStringLiteral("ritning.pdf"), maxCommitAttachmentBytes, head);

    const UploadedCommitAttachment uploaded = upload(path, QStringLiteral("  Ritning plan 2.pdf "));

    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_EQ(part("companyId").content, "acme");
    const test::RequestPart& file = part("file");
    EXPECT_EQ(file.fileName, "Ritning plan 2.pdf");
    EXPECT_EQ(file.contentType, "application/pdf");
    QFile sent(path);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.content.size(), maxCommitAttachmentBytes);
    EXPECT_TRUE(file.content == sent.readAll()); // not EXPECT_EQ: a failure would print 20 MiB
    EXPECT_EQ(uploaded.displayName, "Ritning plan 2.pdf");
    EXPECT_EQ(uploaded.contentType, "application/pdf");

    // The kept file comes back from its address, as the attachment loader fetches it.
    QNetworkAccessManager network;
    QNetworkRequest fetch(QUrl(backend.baseUrl() + uploaded.urlPath));
    fetch.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The caller owns the reply. It is declared after the manager and is therefore deleted before
    // it.
    std::unique_ptr<QNetworkReply> reply(network.get(fetch));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // get only starts the request, and the answer arrives while this loop runs. The connection
    // must be made first, or nothing would end the loop.
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), file.content);
}

TEST_F(CommitAttachmentStoreTest, TheNameSentIsTheTrimmedDisplayNameElseTheFilesOwnName) {
    const QString path = fileOf(QStringLiteral("foto 1.JPG"), 10);
    // A display name of spaces counts as none. The content type follows the name and not the
    // bytes: the file starts with a PDF head, yet its ending gives image/jpeg.
    upload(path, QStringLiteral("   "));
    EXPECT_EQ(part("file").fileName, "foto 1.JPG");
    EXPECT_EQ(part("file").contentType, "image/jpeg");

    // The same file under a display name with an unknown ending is sent as
    // application/octet-stream, so the ending on disk plays no part.
    upload(path, QStringLiteral("okänd.vemlokdata"));
    EXPECT_EQ(part("file").fileName, "okänd.vemlokdata");
    EXPECT_EQ(part("file").contentType, "application/octet-stream");

    // Called directly, since these paths are not files the test could make. Backslashes also part
    // folders, and a path without a file name falls back on "attachment".
    EXPECT_EQ(attachmentUploadName(QStringLiteral("C:\\Users\\karin\\Bilder\\tak.png"), {}), "tak.png");
    EXPECT_EQ(attachmentUploadName(QStringLiteral("/"), QStringLiteral(" ")), "attachment");
}

TEST_F(CommitAttachmentStoreTest, ALinkIsFollowedToItsFile) {
    const QString target = fileOf(QStringLiteral("protokoll.pdf"), 100);
    const QString link = folder.filePath(QStringLiteral("genväg.pdf"));
    ASSERT_TRUE(QFile::link(target, link));
    upload(link);
    // The name is that of the link, while the 100 bytes are those of the target.
    EXPECT_EQ(part("file").fileName, "genväg.pdf");
    EXPECT_EQ(part("file").content.size(), 100);
}

// The path is a function and not a string because the file has to be made in the folder of the
// fixture that is running.
struct RefusedLocally {
    const char* name;
    std::function<QString(CommitAttachmentStoreTest&)> path;
    const char* message;
};

TEST_F(CommitAttachmentStoreTest, FilesThatCannotGoAreRefusedBeforeAnythingIsSent) {
    // The message divides by 1,048,576 and shows one decimal: 26,214,400 bytes give 25.0, and one
    // byte over the limit still shows 20.0.
    const std::vector<RefusedLocally> cases = {
        {"one byte over 20 MiB", [](auto& t) { return t.fileOf("stor.pdf", maxCommitAttachmentBytes + 1); },
         "Bilagan ar for stor (20.0 MB). Maxstorlek ar 20 MB."},
        {"25 MiB", [](auto& t) { return t.fileOf("större.mov", 26'214'400); },
         "Bilagan ar for stor (25.0 MB). Maxstorlek ar 20 MB."},
        {"a missing file", [](auto& t) { return t.folder.filePath("borta.pdf"); },
         "Bilagan kunde inte hittas. Välj filen igen."},
        {"a folder", [](auto& t) { return t.folder.path(); }, "Bilagan kunde inte hittas. Välj filen igen."},
        {"a dangling link",
         [](auto& t) {
             // The link itself exists but its target does not, and that must be reported like a
             // missing file.
             const QString link = t.folder.filePath("död länk.pdf");
             QFile::link(t.folder.filePath("finns inte.pdf"), link);
             return link;
         },
         "Bilagan kunde inte hittas. Välj filen igen."},
        // Its size on disk says 0, reading it gives more: like a file that changes while it is read.
        {"a file that is not the size it showed", [](auto&) { return QStringLiteral("/proc/self/status"); },
         "Bilagan ändrades medan den lästes. Försök igen."},
    };
    for (const RefusedLocally& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.path(*this);
        EXPECT_THAT([&] { upload(path); }, ThrowsMessage<Error>(::testing::StrEq(c.message)));
    }
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(CommitAttachmentStoreTest, TheServersAnswersAreReadAsTheyCome) {
    const QString path = fileOf(QStringLiteral("a.pdf"), 10);

    answerUpload(Reply::json(Json::object()));
    // An object without any fields is accepted: the texts stay empty and the type falls back on
    // application/octet-stream. In the next answer null and an empty string count the same as a
    // missing field.
    EXPECT_EQ(upload(path), (UploadedCommitAttachment{.contentType = "application/octet-stream"}));

    answerUpload(Reply::json(Json{{"fileName", nullptr},
                                  {"displayName", ""},
                                  {"urlPath", "https://cdn.example.se/a.pdf"},
                                  {"contentType", nullptr}}));
    EXPECT_EQ(upload(path), (UploadedCommitAttachment{.urlPath = "https://cdn.example.se/a.pdf",
                                                      .contentType = "application/octet-stream"}));

    // A field of the wrong type is not treated as missing but raises TypeError, and so does an
    // answer that is not an object.
    for (const Json& wrong :
         {Json{{"urlPath", 7}}, Json{{"fileName", true}}, Json{{"displayName", Json::array()}}}) {
        answerUpload(Reply::json(wrong));
        EXPECT_THROW(upload(path), TypeError) << wrong.dump();
    }
    answerUpload(Reply::json(Json("ok")));
    EXPECT_THROW(upload(path), TypeError);

    // An empty body and a JSON null both mean no answer, which has a message of its own instead of
    // a TypeError.
    for (const Reply& nothing : {Reply::empty(200), Reply::json(nullptr)}) {
        answerUpload(nothing);
        EXPECT_THAT([&] { upload(path); },
                    ThrowsMessage<Error>(::testing::StrEq("Bilageuppladdning returnerade inget svar.")));
    }
}

TEST_F(CommitAttachmentStoreTest, RefusedBySizeOnTheServerGivesItsOwnTextOtherFailuresPassOn) {
    const QString path = fileOf(QStringLiteral("a.pdf"), 10);
    backend.addFault("POST", uploadPath, Fault::withStatus(413));
    EXPECT_THAT([&] { upload(path); },
                ThrowsMessage<Error>(::testing::StrEq(
                    "Bilagan ar for stor for servern. Prova en mindre fil eller en komprimerad bild.")));

    backend.addFault("POST", uploadPath, Fault::withStatus(500));
    // Caught by hand, because EXPECT_THROW would check the type but not give access to the status.
    // ADD_FAILURE covers an upload that does not throw.
    try {
        upload(path);
        ADD_FAILURE() << "no error";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
    EXPECT_EQ(backend.requestCount(), 2); // a post is never repeated

    // No server is expected on this port, so the failure comes from the connection and not from an
    // HTTP status.
    CommitAttachmentStore offline(createCommitApiClient(preferences, QStringLiteral("http://127.0.0.1:1")));
    try {
        awaitResult(offline.uploadAttachment("acme", path, {}));
        ADD_FAILURE() << "no error";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::ConnectionError);
    }
}

} // namespace
} // namespace vemlok
