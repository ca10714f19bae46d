/*
 * Drives the flow that completes a work order through its real dialogs, against a fake HTTP
 * backend, and checks what reaches that backend, what the user is told and what is kept for a
 * retry. The base fixture seeds one property with a compliance entry e1 linked to the open order
 * wo1; the tests open the dialog, fill it in, confirm it and read the backend's request log and
 * stores. Derived fixtures repeat the completion with one step refused, across a restart, from a
 * second window and from a second computer. A completion goes in a fixed order: uploads, the
 * entry, the order's status, then the link in the compliance entry. The request log grows for the
 * whole run, so a test sets firstRequest before its flow wherever it reads the log through the
 * completion helpers.
 */
#include "../search/commit_search_fixture.h"
#include "data/services/pending_write_store.h"
#include "desktop/app_startup.h"
#include "domain/entities/work_order.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "fake_camera.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/workorders/pending_completions.h"
#include "presentation/features/workorders/workorder_actions.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_completion_flow.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/camera_service.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/sign_out.h"
#include "presentation/widgets/snack_bar.h"
#include "screenshots.h"
#include "shared/config/server_config.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// The marker [_compliance:e1] in the description names the compliance entry that SetUp() seeds in
// property p1. The ids, title, description and status match the order SetUp() puts in the backend,
// so change both together.
WorkOrder complianceOrder() {
    return WorkOrder{.id = UniqueId(QStringLiteral("wo1")),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(QStringLiteral("p1")),
                     .title = QStringLiteral("OVK"),
                     .description = QStringLiteral("Ventilationskontroll [_compliance:e1]"),
                     .status = QStringLiteral("open")};
}

// The order of the members matters. The harness takes the camera service in its initializer, so
// cameras must be built before it, and the subscription in inventory is declared after the harness
// so that it ends before the container it listens to.
class WorkorderCompletionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a valid temporary folder file() would have nowhere to write, so the set-up stops
        // here.
        ASSERT_TRUE(folder.isValid());
        harness.signIn(Role::admin, "c1", {"c1"}, {}, "u1");
        PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                     .fingerprint = QStringLiteral("p1"),
                                     .name = QStringLiteral("Huset")};
        // The entry points to the order through taskWorkOrderId, as the order points to the entry
        // through its description. Its notes turn up again in the transcript of the completion,
        // where a test looks for "Mät flöden".
        record.rawPayload =
            makeRawPayload(Json{{"complianceEntries", Json::array({{{"id", "e1"},
                                                                    {"title", "OVK"},
                                                                    {"repeatable", true},
                                                                    {"cycleDays", 365},
                                                                    {"notes", "Mät flöden"},
                                                                    {"taskWorkOrderId", "wo1"}}})}});
        harness.backend.state<test::PropertiesState>().put(record.toJson());
        // The status starts as "open" so that a test can tell a completion that stopped early from
        // one that changed the order to "completed".
        harness.backend.state<test::WorkOrdersState>().put(
            Json{{"id", "wo1"},
                 {"companyId", "c1"},
                 {"propertyId", "p1"},
                 {"title", "OVK"},
                 {"description", "Ventilationskontroll [_compliance:e1]"},
                 {"status", "open"}});
        // Comes after the seeding, because showPage() starts loading the inventory and waits for
        // its result.
        showPage();
    }

    // Also used after a restart, when the page and the subscription have to be made anew for the
    // new run.
    void showPage() {
        page = new QWidget;
        harness.show(page);
        // The screens that start a completion show the inventory, so its records are at hand.
        inventory = harness.container().listen(
            propertyInventoryProvider, [](const auto&) {}, ListenOptions{.fireImmediately = true});
        // The flow is not started before the property records have arrived. A failed assertion
        // here leaves showPage() alone, not the function that called it.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.container().read(propertyInventoryProvider).hasValue(); }));
    }

    // Writes one byte and then sets the length, so a file of 21 MiB needs no buffer of that size.
    // The file is closed as the function returns, so the path names a finished file. Using a name
    // again truncates the earlier file in the folder.
    QString file(const char* name, qint64 size) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.resize(size);
        return out.fileName();
    }

    // Needs an open completion dialog, since the drop zone is part of it. The events are delivered
    // synchronously, so the MIME data on the stack lives long enough for both.
    void drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QWidget* zone = harness.find("completionDropZone");
        // A real drag enters a widget before it is dropped there, so the zone gets its chance to
        // accept the files before the drop comes.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
    }

    // Completes the order with the files dropped onto the dialog.
    bool complete(const QStringList& files) {
        // Requests from the set-up lie before this index, and completionRequests() and
        // completionWritten() skip them.
        firstRequest = harness.backend.requests().size();
        // The flow runs without being awaited: it opens its dialog while the event loop spins
        // below, and the task is awaited after the dialog has been answered.
        Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
        // The checks here are EXPECT and not ASSERT, because a fatal GoogleTest assertion returns
        // void and this function returns a bool.
        EXPECT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
        auto* confirm = harness.find<QPushButton>("completionConfirm");
        EXPECT_FALSE(confirm->isEnabled()) << "a compliance order needs the attestation";
        // The button is asked before and after the tick, which shows that it is the attestation
        // that enables it.
        harness.find<QCheckBox>("completionAttest")->click();
        EXPECT_TRUE(confirm->isEnabled());
        if (!files.isEmpty())
            drop(files);
        confirm->click();
        // The result is the flow's own answer: true for a completion stored whole, false when a
        // step was refused. Uploads and several requests have to fit in the time, hence the 30
        // seconds.
        return test::awaitResult(std::move(flow), std::chrono::seconds(30));
    }

    // Whether anything of a completion was written: an upload, an entry, the order's status or the
    // completion in its check. The screen's own compliance pass may write meanwhile; that is not it.
    bool completionWritten() const {
        // The prefix /api/zevivov covers the uploads as well as the entry itself. A PUT counts
        // when its body carries taskWorkOrderCompletionCommitId, which sets the completion's write
        // apart from other writes of the same property.
        for (const test::ReceivedRequest& request : harness.backend.requests().mid(firstRequest))
            if ((request.method == u"POST" && request.path.startsWith(u"/api/zevivov")) ||
                (request.method == u"PATCH" && request.path == u"/api/workorders/wo1") ||
                (request.method == u"PUT" && request.body.contains("taskWorkOrderCompletionCommitId")))
                return true;
        return false;
    }

    // The requests of the completion, as "METHOD path".
    QStringList completionRequests() const {
        // Keeps the order of arrival and leaves out the reads, so a test can check both which
        // writes were made and which came first.
        QStringList seen;
        for (const test::ReceivedRequest& request : harness.backend.requests().mid(firstRequest))
            if (request.method != u"GET")
                seen.append(request.method + u' ' + request.path);
        return seen;
    }

    // Declared first and so removed last, after the harness that may still use files in it.
    QTemporaryDir folder;
    test::TestClock clock;
    // Shared with the provider override below, so a test can reach the very service that the
    // dialog asks for a camera.
    std::shared_ptr<test::FakeCameraService> cameras = std::make_shared<test::FakeCameraService>();
    test::CommitSearchHarness harness{{cameraServiceProvider.overrideWithValue(cameras)}};
    QWidget* page = nullptr;
    // Holding the subscription keeps the test listening to the inventory for as long as the page
    // is in use. restartApplication() empties it before the container goes.
    ProviderSubscription inventory;
    // An index into the backend's request log, not a count of the completion's own requests.
    qsizetype firstRequest = 0;
};

// The whole successful path: two files and the attestation give two uploads, one entry, a
// completed order and a compliance entry that links to the new entry.
TEST_F(WorkorderCompletionFlowTest, CompletingAComplianceOrderStoresUploadsPublishesAndLinks) {
    ASSERT_TRUE(complete({file("protokoll.pdf", 10), file("bild.jpg", 10)}));
    // In this order; the inventory's own reloads may put the record in between.
    const QStringList requests = completionRequests();
    // The cursor moves past each match, so the expected requests must come in this order but may
    // have others between them. With uploads at 0 and 1, the first search finds 0 and moves the
    // cursor to 1, and the second finds 1. With a single upload the second search would give -1.
    qsizetype at = 0;
    for (const char* expected :
         {"POST /api/zevivov/attachments/upload", "POST /api/zevivov/attachments/upload", "POST /api/zevivov",
          "PATCH /api/workorders/wo1", "PUT /api/properties/p1"}) {
        at = requests.indexOf(QString::fromUtf8(expected), at);
        ASSERT_GE(at, 0) << expected << " in " << requests.join(", ").toStdString();
        ++at;
    }
    // The search above accepts extra requests, so the exact number of uploads is checked on its
    // own.
    EXPECT_EQ(requests.count("POST /api/zevivov/attachments/upload"), 2);
    std::optional<Json> patch;
    std::optional<Json> entry;
    Json lastProperty;
    for (const test::ReceivedRequest& request : harness.backend.requests().mid(firstRequest)) {
        if (request.method == u"PATCH")
            patch = Json::parse(request.body.toStdString());
        if (request.method == u"POST" && request.path == u"/api/zevivov")
            entry = Json::parse(request.body.toStdString());
        // A later match replaces an earlier one, so what is examined is the last property record
        // written with the link in it.
        if (request.method == u"PUT" && request.body.contains("taskWorkOrderCompletionCommitId"))
            lastProperty = Json::parse(request.body.toStdString());
    }
    // Both are dereferenced below, so the test has to stop here if either request is absent.
    ASSERT_TRUE(patch && entry);
    EXPECT_EQ((*patch)["status"], "completed");
    EXPECT_EQ((*entry)["actionType"], "arbetsuppgift");
    EXPECT_EQ((*entry)["tags"], Json::array({"arbetsorder", "auto"}));
    // The transcript is compared piece by piece: the people, the measure taken from the entry's
    // notes, the closing sentence and then the attachments. The ids in the file URLs are not known
    // beforehand, so the match ends right before them.
    const std::string transcript = (*entry)["transcript"].get<std::string>();
    EXPECT_NE(transcript.find("Utförd av: A\nIntygad av: A\n\nÅtgärd (enligt kortkommando):\nMät flöden\n\n"
                              "Arbetsuppgift \"OVK\" avslutades."),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("\n\nBilagor:\n- protokoll.pdf | url=/api/zevivov/attachments/files/"),
              std::string::npos)
        << transcript;
    // Attachments are listed by name and URL, without a path field.
    EXPECT_EQ(transcript.find("path="), std::string::npos);
    // Index 0 is the one compliance entry that SetUp() seeded.
    const Json& linked = lastProperty["rawPayload"]["complianceEntries"][0];
    EXPECT_EQ(linked["taskWorkOrderStatus"], "done");
    // The two ids must be the same, and the last check rules out that they agree by both being
    // empty.
    EXPECT_EQ(linked["taskWorkOrderCompletionCommitId"], linked["linkedCommitId"]);
    EXPECT_EQ(linked["taskWorkOrderAttestedBy"], "A");
    EXPECT_FALSE(linked["linkedCommitId"].get<std::string>().empty());
}

// The small file is uploaded first and stays the only upload request, so the large one is stopped
// before it is sent as an upload. Neither the entry nor the status change follows.
TEST_F(WorkorderCompletionFlowTest, ASecondFileOverTheLimitLeavesTheOrderOpenWithoutEntry) {
    // 21 * 1024 * 1024 is 22,020,096 bytes, which is over the limit for one attachment.
    EXPECT_FALSE(complete({file("liten.pdf", 10), file("stor.mp4", 21 * 1024 * 1024)}));
    const QStringList requests = completionRequests();
    EXPECT_FALSE(requests.contains("PATCH /api/workorders/wo1")) << requests.join(", ").toStdString();
    EXPECT_EQ(requests.count("POST /api/zevivov/attachments/upload"), 1);
    EXPECT_FALSE(requests.contains("POST /api/zevivov"));
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "open");
    EXPECT_TRUE(harness.snackBar().startsWith("Kunde inte skapa commit: "))
        << harness.snackBar().toStdString();
}

// Three runs of the flow in one test: one whose entry is refused, one that picks up the kept input
// and succeeds, and one that shows that the kept input is gone after the success.
TEST_F(WorkorderCompletionFlowTest, AnEntryTheBackendRefusesLeavesTheOrderOpenAndKeepsWhatWasEntered) {
    // The fault is on the entry's path, so the photo's upload goes through before the completion
    // fails.
    harness.backend.addFault("POST", "/api/zevivov", test::Fault::withStatus(503), 100);
    // The steps of complete() are spelled out here because the note has to be typed between the
    // opening of the dialog and the confirmation.
    firstRequest = harness.backend.requests().size();
    Task<bool> refused = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
    harness.find<QCheckBox>("completionAttest")->click();
    harness.find<QPlainTextEdit>("completionNote")->setPlainText(QStringLiteral("Bytte filter i aggregatet"));
    drop({file("foto.jpg", 10)});
    harness.find<QPushButton>("completionConfirm")->click();
    EXPECT_FALSE(test::awaitResult(std::move(refused), std::chrono::seconds(30)));
    EXPECT_TRUE(harness.snackBar().startsWith("Kunde inte skapa commit: "))
        << harness.snackBar().toStdString();
    EXPECT_TRUE(harness.snackBar().contains("finns kvar")) << harness.snackBar().toStdString();
    EXPECT_FALSE(completionRequests().contains("PATCH /api/workorders/wo1"));
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "open");

    // The next attempt starts from what was entered; the photo is already on the backend.
    harness.backend.clearFaults();
    // firstRequest is not moved for the retry, so the counts below cover both attempts together.
    Task<bool> retried = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
    EXPECT_EQ(harness.find<QPlainTextEdit>("completionNote")->toPlainText(), "Bytte filter i aggregatet");
    EXPECT_EQ(harness.find<QLabel>("completionAttachmentHeading")->text(), "Bilagor (1)");
    // The note and the photo come back by themselves, but the attestation has to be given again.
    harness.find<QCheckBox>("completionAttest")->click();
    harness.find<QPushButton>("completionConfirm")->click();
    EXPECT_TRUE(test::awaitResult(std::move(retried), std::chrono::seconds(30)));
    const QStringList requests = completionRequests();
    // One upload over both attempts means that the retry used the photo already stored in the
    // first one.
    EXPECT_EQ(requests.count("POST /api/zevivov/attachments/upload"), 1);
    EXPECT_EQ(requests.count("PATCH /api/workorders/wo1"), 1);
    // The refused attempt left POST requests for the entry in the log too. The last of them is the
    // one that was accepted, so that is the one compared with the status change.
    EXPECT_LT(requests.lastIndexOf("POST /api/zevivov"), requests.indexOf("PATCH /api/workorders/wo1"))
        << "the entry is written before the order is done: " << requests.join(", ").toStdString();
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "completed");

    // Once stored, nothing is kept.
    Task<bool> again = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionCancel") != nullptr; }));
    EXPECT_EQ(harness.find<QPlainTextEdit>("completionNote")->toPlainText(), "");
    harness.find<QPushButton>("completionCancel")->click();
    EXPECT_FALSE(test::awaitResult(std::move(again)));
}

// The completion entries on the backend.
QList<Json> completionEntries(test::FakeBackend& backend) {
    // Told apart by the tag "arbetsorder", so other entries in the store are not counted. The key
    // and its type are checked first, because reading an absent key of a const JSON object is
    // undefined.
    return backend.state<test::ZevivovState>().matching([](const Json& entry) {
        return entry.contains("tags") && entry["tags"].is_array() &&
               std::ranges::count(entry["tags"], Json("arbetsorder")) > 0;
    });
}

// Reads the backend's own store and not the inventory, so it tells what was saved whatever the
// window shows. Gives a null value if company c1 has no property p1.
Json backendComplianceEntry(test::FakeBackend& backend) {
    for (const Json& record : backend.state<test::PropertiesState>().ofCompany("c1"))
        if (record.value("fingerprint", std::string()) == "p1")
            return record["rawPayload"]["complianceEntries"][0];
    return Json();
}

// The keys of the compliance entry that say whether and by what entry the check was done.
Json completionKeys(const Json& entry) {
    // A key the entry lacks becomes null in the result. Two results can therefore be compared as a
    // whole, and a link that is present on one side and absent on the other makes them differ.
    Json keys = Json::object();
    for (const char* key : {"taskWorkOrderStatus", "taskWorkOrderCompletionCommitId", "linkedCommitId",
                            "lastPerformed", "nextDue"})
        keys[key] = entry.value(key, Json());
    return keys;
}

// A completion with one step refused: what is told and stored then, and what a retry leaves.
struct RefusedStep {
    // Becomes part of the test's name and is what stepNamed() searches for, so it must be unique
    // among the steps.
    const char* name;
    // Called before the completion starts. It puts faults or a replacement route on the backend,
    // which completeWithRefusedStep() takes away again at its end.
    std::function<void(test::FakeBackend&)> refuse;
    const char* told; // a part of the message
    // Can be 1 although the completion failed: the backend may have stored the entry while its
    // answer did not arrive.
    std::size_t entriesAfterFailure;
    // Stays "open" unless the refused step comes after the status change, as the write-back does.
    const char* orderStatusAfterFailure;
    bool retryAsksAgain; // the dialog shows again, with what was entered
};

// Stores the entry and then answers 503, so the client is told of a failure that did not prevent
// the write. The route stays in place until installZevivovRoutes() runs again.
void loseTheAnswerOnce(test::FakeBackend& backend) {
    backend.route("POST", "/api/zevivov", [&backend](const test::ReceivedRequest& request) {
        backend.state<test::ZevivovState>().insert(Json::parse(request.body.toStdString()));
        return test::Reply::json(Json{{"error", "gateway"}}, 503);
    });
}

// Listed in the order the completion takes them. The steps before the entry is known to be stored
// ask again on a retry; the last two, where it is known, carry on without a dialog.
std::vector<RefusedStep> refusedSteps() {
    const auto refusing = [](const char* method, const char* pattern) {
        // Copies the two pointers, which is enough because they point to string literals that live
        // as long as the program.
        return [=](test::FakeBackend& backend) {
            backend.addFault(method, pattern, test::Fault::withStatus(503), 100);
        };
    };
    // Shared by the first three steps. It holds for the lost answer as well: the order is not
    // marked as done, and the message and the attachments are kept.
    const char* nothingStored = "Arbetsuppgiften är inte klarmarkerad; meddelandet och bilagorna finns kvar";
    return {
        {"upload", refusing("POST", "/api/zevivov/attachments/upload"), nothingStored, 0, "open", true},
        {"entry", refusing("POST", "/api/zevivov"), nothingStored, 0, "open", true},
        {"entry stored, answer lost", loseTheAnswerOnce, nothingStored, 1, "open", true},
        {"entry stored, answer lost and not read back",
         [](test::FakeBackend& backend) {
             // Two faults together: the answer to the POST is lost, and the reads that could show
             // whether the entry arrived are refused. The completion cannot tell what was stored,
             // so it has a message of its own for this.
             backend.addFault("POST", "/api/zevivov", test::Fault::answerLost());
             backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(503), 100);
         },
         "Kunde inte skapa commit: svaret från servern uteblev", 1, "open", true},
        {"status", refusing("PATCH", "/api/workorders/:id"),
         "Commiten är sparad, men arbetsuppgiften är inte klarmarkerad", 1, "open", false},
        {"write-back", refusing("PUT", "/api/properties/:fingerprint"),
         "Commiten är sparad och arbetsuppgiften klarmarkerad, men complianceposten kunde inte sparas", 1,
         "completed", false},
    };
}

// Where the user starts a completion.
enum class Entrance { workOrderList, complianceTile };

// Adds a real account, a restart and two ways to start the completion. The helpers take the
// entrance and the step as arguments and do not call GetParam(), so plain TEST_F tests can use
// this fixture too, where there is no parameter to read.
class RefusedCompletionStepTest : public WorkorderCompletionFlowTest,
                                  public ::testing::WithParamInterface<std::tuple<Entrance, RefusedStep>> {
protected:
    void SetUp() override {
        WorkorderCompletionFlowTest::SetUp();
        // The work order list asks the backend as the account signed in.
        auto& accounts = harness.backend.state<test::AccountsState>();
        // The account has the same user, company and role as the harness session, so that the
        // stored sign-in and the published session describe one user.
        accounts.addCompany({.id = QStringLiteral("c1"), .name = QStringLiteral("Bolaget")});
        accounts.addAccount({.userId = QStringLiteral("u1"),
                             .email = QStringLiteral("a@b.se"),
                             .password = QStringLiteral("hemligt-1"),
                             .displayName = QStringLiteral("A"),
                             .roleName = QStringLiteral("admin"),
                             .companyId = QStringLiteral("c1"),
                             .permittedCompanyIds = {QStringLiteral("c1")}});
        signIn();
    }

    // As the sign-in screen does: the session is published once the sign-in is stored.
    void signIn() {
        // The e-mail and the password must match the account added in SetUp(). The sign-in is
        // awaited before the session is published below, since the listeners of the session may
        // start work that needs the stored token.
        ASSERT_TRUE(test::awaitResult(
            harness.container().read(authProvider)->signInEmailPassword("a@b.se", "hemligt-1")));
        harness.signIn(Role::admin, "c1", {"c1"}, {}, "u1");
    }

    // The application is closed and started again, and the same user signs in.
    void restartApplication() {
        // The tile was built with a reference to the container, and the subscription belongs to
        // that container, so both go before the restart. Signing in comes before showPage(), which
        // loads the inventory for that user. The backend keeps its stores and its request log
        // throughout.
        delete tile;
        inventory = {};
        harness.restart();
        signIn();
        showPage();
    }

    // The fixed order with the status the backend holds now. After a refused write-back that is
    // "completed", and a retry has to start from an order in that state, as the list would show
    // it.
    WorkOrder orderAsStored() {
        WorkOrder order = complianceOrder();
        order.status = QString::fromStdString(
            harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", std::string()));
        return order;
    }

    // The compliance entry of the order as the window shows it.
    Json shownEntry() {
        // Reads the provider and not the backend, so it can lag behind until the inventory has
        // been loaded again. Gives a null value as long as there are no records or p1 is not among
        // them.
        const AsyncValue<QList<PropertyWebsiteRecord>> shown =
            harness.container().read(propertyInventoryProvider);
        if (shown.hasValue())
            for (const PropertyWebsiteRecord& record : shown.value())
                if (record.fingerprint == u"p1" && record.rawPayload)
                    return (*record.rawPayload)["complianceEntries"][0];
        return Json();
    }

    // Starts a completion of the order from the entrance, as a click there does.
    void start(Entrance entrance) {
        ProviderContainer& container = harness.container();
        // The rights come from the session in the container, so the entrance sees what the role
        // signed in at that moment may do.
        const RbacContextPtr access = container.read(rbacProvider);
        switch (entrance) {
        case Entrance::workOrderList: {
            // The row's box ticked.
            const WorkOrder order = orderAsStored();
            const WorkorderRow row = makeWorkorderRow(
                order,
                {.isAdmin = true, .userId = QStringLiteral("u1"), .rights = workorderRights(*access, order)},
                currentPropertyIndex(container), currentUserLookup(container), Timestamp::now());
            // The task is detached, since a click in the list has nobody waiting for its result.
            // The tests follow the completion through the dialog, the snack bar and the stores
            // instead.
            toggleWorkorder(page, container, row, true).detach();
            return;
        }
        case Entrance::complianceTile:
            // The compliance screen builds its tiles anew from each reload.
            delete tile;
            // Built from the entry as the window shows it, so a retry starts from a tile with the
            // current state.
            tile =
                new compliance::ComplianceEntryTile(container, ComplianceEntry::fromRaw(shownEntry(), "p1"),
                                                    false, false, workorderRights(*access), {}, true, page);
            tile->show();
            auto* open = tile->findChild<QPushButton*>(QStringLiteral("openWorkOrder"));
            // The button is needed for the click below. If it is absent, the message prints the
            // entry the tile was built from.
            ASSERT_NE(open, nullptr) << shownEntry().dump();
            EXPECT_EQ(open->text(), "Visa kopplad arbetsuppgift");
            open->click();
            return;
        }
    }

    // Whether the completion of the order is stored whole, with nothing left for a retry.
    bool nothingLeft() {
        // Looks as the user signed in now. A completion kept for somebody else does not count, so
        // this can be true while another user's record is still in the store.
        return !test::awaitResult(keptCompletion(harness.container(), QStringLiteral("wo1")));
    }

    // Starts the completion with a note and a photo, the given step refused, and waits until it is told.
    void completeWithRefusedStep(Entrance entrance, const RefusedStep& step) {
        // The fault has to be in place before the start, or the step could go through before it is
        // refused.
        step.refuse(harness.backend);
        start(entrance);
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }))
            << harness.snackBar().toStdString();
        // The same text is looked for in the stored entry below and in the reopened dialog on a
        // retry.
        harness.find<QPlainTextEdit>("completionNote")
            ->setPlainText(QStringLiteral("Bytte filter i aggregatet"));
        harness.find<QCheckBox>("completionAttest")->click();
        drop({file("foto.jpg", 10)});
        harness.find<QPushButton>("completionConfirm")->click();
        // The clock moves on, for the looks for an entry whose answer was lost.
        EXPECT_TRUE(test::advanceUntil(
            clock, [&] { return harness.snackBar().contains(QString::fromUtf8(step.told)); },
            std::chrono::milliseconds(100), std::chrono::seconds(30)))
            << harness.snackBar().toStdString();
        // The completion ends after it has told what was stored; only then may it start again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isCompletionRunning(harness.container(), "wo1"); }));
        // Whichever step was refused, something must be kept: the input alone, or also how far the
        // completion got.
        EXPECT_FALSE(nothingLeft());
        EXPECT_EQ(completionEntries(harness.backend).size(), step.entriesAfterFailure);
        EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""),
                  step.orderStatusAfterFailure);
        // Checks nothing when no entry was stored. With a lost answer it shows that the entry that
        // did arrive carries the note.
        for (const Json& entry : completionEntries(harness.backend))
            EXPECT_NE(entry["transcript"].get<std::string>().find("Bytte filter i aggregatet"),
                      std::string::npos)
                << "what was entered is in the entry";
        // Lifting the faults is not enough, because one of the steps replaced the route for the
        // entry itself. Installing the routes again brings the normal one back, so a retry meets a
        // working backend.
        harness.backend.clearFaults();
        test::installZevivovRoutes(harness.backend);
    }

    // Starts the completion again; the dialog, where it asks again, shows what was entered. Then every
    // step is stored: one entry, the order and the check done, as the window shows.
    void retryAndExpectOneWholeCompletion(Entrance entrance, const RefusedStep& step) {
        // The same entrance as in the failed attempt is used by the callers, now with the order
        // and the tile as they stand after the failure.
        start(entrance);
        // Once the entry is known to be stored there is nothing left to ask, so the completion
        // goes on with the remaining steps without a dialog.
        if (step.retryAsksAgain) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
            EXPECT_EQ(harness.find<QPlainTextEdit>("completionNote")->toPlainText(),
                      "Bytte filter i aggregatet");
            EXPECT_EQ(harness.find<QLabel>("completionAttachmentHeading")->text(), "Bilagor (1)");
            harness.find<QCheckBox>("completionAttest")->click();
            harness.find<QPushButton>("completionConfirm")->click();
        }
        // The kept record goes away when the last step is stored, so its absence marks the end of
        // the whole completion. Looking at the stores before that could catch them halfway.
        ASSERT_TRUE(QTest::qWaitFor([&] { return nothingLeft(); }, 30'000))
            << harness.snackBar().toStdString();

        const QList<Json> entries = completionEntries(harness.backend);
        // Fatal, since entries[0] is read below. This is the central rule of the retry, above all
        // where the first answer was lost and the entry was stored all the same.
        ASSERT_EQ(entries.size(), 1u) << "a retry writes no second entry";
        EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""),
                  "completed");
        // Taken from the backend after the completion has ended. It serves first for the checks of
        // the link and then as the target the window has to reach.
        const Json stored = completionKeys(backendComplianceEntry(harness.backend));
        EXPECT_EQ(stored["taskWorkOrderStatus"], "done");
        EXPECT_EQ(stored["taskWorkOrderCompletionCommitId"], entries[0]["id"]);
        // The window shows what the backend holds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return completionKeys(shownEntry()) == stored; }))
            << completionKeys(shownEntry()).dump() << " shown, " << stored.dump() << " stored";
    }

    // What the application does at start: finishes what the signed-in user left unfinished.
    void startResuming() { new PendingCompletions(harness.container(), harness.window()); }

    // Becomes null by itself if the tile is destroyed elsewhere, for instance with its page, so
    // the later "delete tile" cannot hit a dead object.
    QPointer<compliance::ComplianceEntryTile> tile;
};

// An unknown name throws, so a misspelt step fails its test instead of running it without a fault.
// The names are compared as text, not as pointers, and the step is returned as a copy because the
// list is a temporary.
RefusedStep stepNamed(const char* name) {
    for (const RefusedStep& step : refusedSteps())
        if (std::string_view(step.name) == name)
            return step;
    throw std::invalid_argument(name);
}

// Each later step refused from each entrance: the message names what was stored, what was entered
// is kept, and a retry from the same entrance stores the rest without a second entry.
TEST_P(RefusedCompletionStepTest, ThenRetried) {
    // The retry follows in the same run, so it can also use what the application still holds in
    // memory. The two tests below take that away.
    const auto& [entrance, step] = GetParam();
    completeWithRefusedStep(entrance, step);
    retryAndExpectOneWholeCompletion(entrance, step);
}

// The same with the application closed and started again in between: what was entered and how far
// the completion got are kept in the local database.
TEST_P(RefusedCompletionStepTest, ThenRetriedAfterARestart) {
    const auto& [entrance, step] = GetParam();
    completeWithRefusedStep(entrance, step);
    // Deletes the old container with what it held in memory, so the retry depends on what was
    // written to the database and the backend.
    restartApplication();
    retryAndExpectOneWholeCompletion(entrance, step);
}

// Without a click: the next start finishes a completion whose entry is stored, and says so; one whose
// entry is not stored waits, with what was entered, for the user's next try.
TEST_P(RefusedCompletionStepTest, ThenFinishedAtTheNextStart) {
    const auto& [entrance, step] = GetParam();
    completeWithRefusedStep(entrance, step);
    restartApplication();
    // Moved up to here so that completionWritten() judges what the start does and not the failed
    // attempt before it.
    firstRequest = harness.backend.requests().size();
    startResuming();
    if (step.retryAsksAgain) {
        // There is no event to wait for when nothing should happen, so the test gives a wrong
        // write some time to show itself before it looks.
        test::giveTimeToAppear();
        EXPECT_FALSE(nothingLeft()) << "what was entered is kept for the next try";
        EXPECT_FALSE(completionWritten());
        return;
    }
    // The message must match exactly. It names the order, because the user did not ask for
    // anything at this moment and has no other sign of which order it is about.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return harness.snackBar() ==
                   "Arbetsuppgiften \"OVK\": slutförandet som inte blev klart är nu klart.";
        },
        std::chrono::seconds(30)))
        << harness.snackBar().toStdString();
    EXPECT_TRUE(nothingLeft());
    const QList<Json> entries = completionEntries(harness.backend);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "completed");
    // The entry linked in the check must be the one from before the restart, not one made by the
    // start.
    EXPECT_EQ(completionKeys(backendComplianceEntry(harness.backend))["taskWorkOrderCompletionCommitId"],
              entries[0]["id"]);
}

// Two entrances times six steps give 12 parameters, and each runs through the three tests above,
// so 36 tests in all. A step added to refusedSteps() is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(EachEntranceAndLaterStep, RefusedCompletionStepTest,
                         ::testing::Combine(::testing::Values(Entrance::workOrderList,
                                                              Entrance::complianceTile),
                                            ::testing::ValuesIn(refusedSteps())),
                         [](const ::testing::TestParamInfo<std::tuple<Entrance, RefusedStep>>& info) {
                             std::string name = std::get<Entrance>(info.param) == Entrance::workOrderList
                                                    ? "WorkOrderList_"
                                                    : "ComplianceTile_";
                             name += std::get<RefusedStep>(info.param).name;
                             // GoogleTest accepts letters, digits and underscores in these names.
                             // "entry stored, answer lost" from the list becomes
                             // "WorkOrderList_entry_stored__answer_lost", with two underscores in
                             // a row for the comma and the space.
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A completion that still cannot be finished at start is shown, naming its order, and stays kept.
TEST_F(RefusedCompletionStepTest, OneThatCannotFinishAtStartIsShownNamingItsOrder) {
    // The step "status" leaves an entry stored and an open order, so the start has work it can do
    // without asking.
    completeWithRefusedStep(Entrance::workOrderList, stepNamed("status"));
    restartApplication();
    // completeWithRefusedStep() has cleared its faults, so the refusal must be set up again for
    // the attempt at the start.
    harness.backend.addFault("PATCH", "/api/workorders/:id", test::Fault::withStatus(503), 100);
    startResuming();
    EXPECT_TRUE(test::waitUntil([&] {
        return harness.snackBar().startsWith(
            "Arbetsuppgiften \"OVK\": Kunde inte klarmarkera arbetsuppgiften: ");
    })) << harness.snackBar().toStdString();
    // The message may come before the completion has ended, so the stores are looked at after it
    // has stopped running.
    EXPECT_TRUE(test::waitUntil([&] { return !isCompletionRunning(harness.container(), "wo1"); }));
    EXPECT_FALSE(nothingLeft());
    EXPECT_EQ(completionEntries(harness.backend).size(), 1u);
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "open");
}

// The entry's POST waits for the test before the backend takes it, as a slow backend's does.
class HeldEntryAnswers final {
public:
    // Replaces the entry's route. The shared future lets several requests wait at once, and one
    // release() lets them all go on, which the test with two users depends on.
    explicit HeldEntryAnswers(test::FakeBackend& backend) {
        backend.route(
            "POST", "/api/zevivov",
            [&backend, released = m_released.get_future().share()](const test::ReceivedRequest& request) {
                // The request is already in the backend's log while it waits here, so a test can
                // see that it has arrived before it is stored.
                released.wait();
                const Json entry = Json::parse(request.body.toStdString());
                // A second entry with the same id is refused with 409 and the first one stays.
                // That is how the later of two simultaneous completions learns that it lost.
                if (!backend.state<test::ZevivovState>().insert(entry))
                    return test::Reply::json(Json{{"error", "An entry with this id exists"}}, 409);
                return test::Reply::json(entry, 201);
            });
    }
    // The backend stops only once its answers are out.
    ~HeldEntryAnswers() { release(); }

    // May be called more than once: the tests call it and the destructor calls it again. Setting
    // the promise's value twice would throw, and the flag prevents that.
    void release() {
        if (!m_releasedYet)
            m_released.set_value();
        m_releasedYet = true;
    }

private:
    std::promise<void> m_released;
    bool m_releasedYet = false;
};

// A second window of the run over the same container, built as the harness builds its own.
struct SecondWindow {
    // Shares the container with the harness's window, so both windows see the same session and the
    // same running completions. Waits until the window is exposed, so that a dialog opened in it
    // can be found and clicked.
    explicit SecondWindow(ProviderContainer& container) {
        ProviderScope* scope = makeProviderScope(container, &window);
        auto* navigator = new Navigator(Navigator::Kind::root);
        scope->setChild(navigator);
        snackBars = new SnackBarHost(scope);
        navigator->setPage(page);
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    // Made before the constructor's body runs, which hands it to the navigator.
    QWidget* page = new QWidget;
    SnackBarHost* snackBars = nullptr;
};

// Starts from the top-level window of the widget, so with two windows open each can be asked for
// its own dialog. Gives null if there is no such child or it is not of type T.
template <typename T = QWidget>
T* inWindowOf(const QWidget* widget, const char* name) {
    return widget->window()->findChild<T*>(QString::fromUtf8(name));
}

// A second start of the order's completion while the first one's entry is on its way.
struct SecondStart {
    const char* name;
    // Decides both where the second flow is started and in which window's snack bar the refusal is
    // expected.
    bool fromAnotherWindow;
    bool askedBeforeTheFirstConfirmed; // its dialog open already, confirmed after the first's
};

// Has no set-up of its own: the second start is made in the test, with the base fixture's page and
// order.
class SecondCompletionStartTest : public WorkorderCompletionFlowTest,
                                  public ::testing::WithParamInterface<SecondStart> {};

// One completion of an order runs at a time: the second start writes nothing and says why.
TEST_P(SecondCompletionStartTest, WritesOneEntryAndOneStatusChange) {
    const SecondStart& c = GetParam();
    // Keeps the first completion at its entry, so that it is certainly still running when the
    // second one is tried.
    HeldEntryAnswers held(harness.backend);
    SecondWindow other(harness.container());
    QWidget* secondPage = c.fromAnotherWindow ? other.page : page;
    firstRequest = harness.backend.requests().size();

    Task<bool> first = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
    // Optional because the second flow starts at one of two places: before the first is confirmed,
    // or once the first one's entry is on its way.
    std::optional<Task<bool>> second;
    if (c.askedBeforeTheFirstConfirmed) {
        second = runWorkorderCompletionFlow(secondPage, complianceOrder(), harness.container());
        ASSERT_TRUE(QTest::qWaitFor([&] { return inWindowOf(secondPage, "completionConfirm") != nullptr; }));
    }
    harness.find<QCheckBox>("completionAttest")->click();
    harness.find<QPushButton>("completionConfirm")->click();
    // From here the first completion is held in the backend until release() below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionRequests().contains("POST /api/zevivov"); }));
    if (second) {
        inWindowOf<QCheckBox>(secondPage, "completionAttest")->click();
        inWindowOf<QPushButton>(secondPage, "completionConfirm")->click();
    } else {
        second = runWorkorderCompletionFlow(secondPage, complianceOrder(), harness.container());
    }
    // Awaited while the first is still held, which shows that the second is turned away at once
    // and does not queue up behind it.
    EXPECT_FALSE(test::awaitResult(*std::move(second)));
    EXPECT_EQ(c.fromAnotherWindow ? other.snackBars->currentMessage() : harness.snackBar(),
              "Arbetsuppgiften slutförs redan.");

    held.release();
    EXPECT_TRUE(test::awaitResult(std::move(first), std::chrono::seconds(30)));
    const QStringList requests = completionRequests();
    // Counted after the first has finished, so a write that the second had only postponed would
    // show up too.
    EXPECT_EQ(requests.count("POST /api/zevivov"), 1) << requests.join(", ").toStdString();
    EXPECT_EQ(requests.count("PATCH /api/workorders/wo1"), 1) << requests.join(", ").toStdString();
    EXPECT_EQ(completionEntries(harness.backend).size(), 1u);
}

// Three ways for the second start to collide: a dialog already open in another window, one opened
// late in another window, and one opened again in the same window.
INSTANTIATE_TEST_SUITE_P(WhileTheFirstRuns, SecondCompletionStartTest,
                         ::testing::Values(SecondStart{"AnotherWindowAskingAlready", true, true},
                                           SecondStart{"AnotherWindowOpeningItsDialog", true, false},
                                           SecondStart{"TheSameWindowOpeningTheDialogAgain", false, false}),
                         [](const ::testing::TestParamInfo<SecondStart>& info) { return info.param.name; });

// Another computer against the same backend, where another user is signed in: a window on a container
// of its own, with its own preferences and local database. (The process's key folder stays the one of
// the test's harness, so that both computers' stored tokens open.)
class AnotherComputer {
public:
    // The container's overrides use the folder and the preferences, which is why those two are
    // declared before it. The backend is the one thing shared with the harness, so the two users
    // meet there and not in a local database.
    AnotherComputer(test::FakeBackend& backend, const char* userId, const char* name)
        : container({appDatabaseProvider.overrideWithValue(
                         std::make_shared<AppDatabase>(folder.filePath("vemlok.sqlite"))),
                     preferenceStoreProvider.overrideWithValue(preferences),
                     commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
                     brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
                     brandingImportServiceProvider.overrideWithValue(nullptr),
                     cameraServiceProvider.overrideWithValue(std::make_shared<test::FakeCameraService>())}) {
        const QString user = QString::fromUtf8(userId);
        // The token goes into this computer's own preferences and is also what the session below
        // carries, so that requests are made as this user.
        const QString token = test::storeBackendToken(backend, *preferences,
                                                      {.userId = user,
                                                       .roleName = QStringLiteral("admin"),
                                                       .companyId = QStringLiteral("c1"),
                                                       .permittedCompanyIds = {QStringLiteral("c1")}});
        container.read(authSessionProvider.notifier())
            ->setState(std::make_shared<const AuthSession>(
                token, user, user + QStringLiteral("@b.se"), QString::fromUtf8(name), QStringLiteral("admin"),
                QStringLiteral("c1"), QStringList{QStringLiteral("c1")}, QStringList{}));
        // The flow checks the right to change orders, so the role has to be published along with
        // the session.
        container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{Role::admin, QStringLiteral("c1"), {QStringLiteral("c1")}, {}}));
        ProviderScope* scope = makeProviderScope(container, window.get());
        auto* navigator = new Navigator(Navigator::Kind::root);
        scope->setChild(navigator);
        snackBars = new SnackBarHost(scope);
        navigator->setPage(page);
        window->resize(1280, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // As the harness ends its run: the work the window left ends while the container stands.
    ~AnotherComputer() {
        // The window goes first, so its widgets can no longer start new work while the rest is
        // wound up. The container is a member and outlives this body.
        window.reset();
        QCoreApplication::sendPostedEvents();
        // A resumed task can put new work in the pool, and finished work can leave new resumes
        // behind. The two are therefore repeated until no pool thread is active.
        do {
            QThreadPool::globalInstance()->waitForDone();
            vemlok::detail::runPendingResumes();
        } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
    }

    // Holds the database and the preferences, and is removed after the container that uses them,
    // since it is declared before it.
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    ProviderContainer container;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* page = new QWidget;
    SnackBarHost* snackBars = nullptr;
};

// Attests and confirms the completion dialog once it is open in the window of the widget.
void confirmCompletionIn(const QWidget* widget) {
    // Fatal, as the clicks below would otherwise go through a null pointer. It ends this function
    // but not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] { return inWindowOf(widget, "completionConfirm") != nullptr; }));
    inWindowOf<QCheckBox>(widget, "completionAttest")->click();
    inWindowOf<QPushButton>(widget, "completionConfirm")->click();
}

// Counts over the whole run, not from firstRequest. The path must match exactly, so "/api/zevivov"
// does not include the uploads below it.
qsizetype requestsOf(const test::FakeBackend& backend, const char* method, const char* path) {
    qsizetype count = 0;
    for (const test::ReceivedRequest& request : backend.requests())
        count += request.method == QLatin1String(method) && request.path == QLatin1String(path);
    return count;
}

// Two people complete one order at once, each on a computer of their own, on a slow backend: both
// send the one entry id, the backend keeps one entry, and the second is told whose completion it is
// and writes nothing more.
TEST_F(WorkorderCompletionFlowTest, TwoUsersCompletingOneOrderAtOnceMakeOneCompletionEntry) {
    // Both entries have to reach the backend before either is stored. Without the hold, the second
    // user could find the first one's entry and stop before sending anything, which is the case of
    // the next test.
    HeldEntryAnswers held(harness.backend);
    AnotherComputer other(harness.backend, "u2", "Bertil");
    Task<bool> first = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    Task<bool> second = runWorkorderCompletionFlow(other.page, complianceOrder(), other.container);
    confirmCompletionIn(page);
    confirmCompletionIn(other.page);
    // Each computer has sent its entry now. After the release the first one inserted gets 201, and
    // the other, with the same id, gets 409.
    ASSERT_TRUE(test::waitUntil([&] { return requestsOf(harness.backend, "POST", "/api/zevivov") == 2; }));
    held.release();
    const bool firstDone = test::awaitResult(std::move(first), std::chrono::seconds(30));
    const bool secondDone = test::awaitResult(std::move(second), std::chrono::seconds(30));
    // Which of the two wins depends on the backend's threads, so the test accepts either and
    // derives the rest from the result. Both true or both false would be wrong.
    ASSERT_NE(firstDone, secondDone) << "one of the two completes";

    const QList<Json> entries = completionEntries(harness.backend);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["createdById"], firstDone ? "u1" : "u2");
    // The message is read in the window of the one who lost, and must name the one who won.
    const QString told = firstDone ? other.snackBars->currentMessage() : harness.snackBar();
    EXPECT_TRUE(told.contains(firstDone ? QStringLiteral(" av A den ") : QStringLiteral(" av Bertil den ")))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith("Ingenting sparades.")) << told.toStdString();
    EXPECT_EQ(requestsOf(harness.backend, "PATCH", "/api/workorders/wo1"), 1);
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "completed");
    // The loser's local database must not keep a record either, or the next start would take up a
    // completion that belongs to someone else.
    ProviderContainer& loser = firstDone ? other.container : harness.container();
    EXPECT_FALSE(test::awaitResult(keptCompletion(loser, QStringLiteral("wo1"))))
        << "the second keeps nothing to finish";
}

// The first person's status change was refused, so the order stays open with their entry: a second
// person completing it later finds that entry, is told, and writes no second one.
TEST_F(WorkorderCompletionFlowTest, ASecondUserFindsTheFirstsEntryWhenItsStatusChangeWasRefused) {
    // Stops the first completion between its entry and the status change, so the entry is stored
    // while the order stays open.
    harness.backend.addFault("PATCH", "/api/workorders/:id", test::Fault::withStatus(503), 100);
    ASSERT_FALSE(complete({}));
    harness.backend.clearFaults();
    ASSERT_EQ(completionEntries(harness.backend).size(), 1u);

    AnotherComputer other(harness.backend, "u2", "Bertil");
    // The first attempt has already left PATCH requests in the log, so the number is noted here
    // and must be unchanged afterwards.
    const qsizetype patches = requestsOf(harness.backend, "PATCH", "/api/workorders/wo1");
    Task<bool> second = runWorkorderCompletionFlow(other.page, complianceOrder(), other.container);
    confirmCompletionIn(other.page);
    EXPECT_FALSE(test::awaitResult(std::move(second), std::chrono::seconds(30)));
    // Unlike the message after a collision, this one also says that the order is not marked as
    // done yet, since the first user's completion still has that step to do.
    const QString told = other.snackBars->currentMessage();
    EXPECT_TRUE(told.startsWith("Arbetsuppgiften har redan slutförts av A den ")) << told.toStdString();
    EXPECT_TRUE(told.endsWith(" men är inte klarmarkerad än. Ingenting sparades.")) << told.toStdString();
    EXPECT_EQ(completionEntries(harness.backend).size(), 1u);
    EXPECT_EQ(requestsOf(harness.backend, "PATCH", "/api/workorders/wo1"), patches);
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "open");
}

// A user's completion stops once that user signs out, never runs for the next user, and is finished at
// its owner's next sign-in.
TEST_F(RefusedCompletionStepTest, ACompletionWaitsThroughASignOutForItsOwnersNextSignIn) {
    // Started before anything is left unfinished, so that it is there when the owner signs in
    // again at the end. No click in this test finishes the completion.
    startResuming();
    // Holds the entry on its way during the sign-out. That is the hard moment: the entry can no
    // longer be called back, but the steps after it can still be stopped.
    HeldEntryAnswers held(harness.backend);
    start(Entrance::workOrderList);
    confirmCompletionIn(page);
    ASSERT_TRUE(test::waitUntil([&] { return requestsOf(harness.backend, "POST", "/api/zevivov") == 1; }));
    test::awaitResult(signOutToLogin(harness.container(), page));
    // Another user in the same company with the same role, so it is the ownership and not a lack
    // of rights that keeps the completion from going on.
    harness.signIn(Role::admin, "c1", {"c1"}, {}, "u2");
    held.release();
    ASSERT_TRUE(test::waitUntil([&] { return !isCompletionRunning(harness.container(), "wo1"); }));
    // Gives a wrong status change time to arrive before the test claims that there was none.
    test::giveTimeToAppear();
    EXPECT_EQ(completionEntries(harness.backend).size(), 1u);
    EXPECT_EQ(requestsOf(harness.backend, "PATCH", "/api/workorders/wo1"), 0)
        << "nothing more of the first user's completion goes out";
    EXPECT_TRUE(nothingLeft()) << "the next user finds nothing of it";
    // Reads the store directly under u1, because keptCompletion() answers for the user signed in,
    // who is u2 now.
    const std::optional<PendingWrite> kept = test::awaitResult(
        harness.container().read(pendingWriteStoreProvider)->find("workorder.completion", "u1", "wo1"));
    ASSERT_TRUE(kept.has_value()) << "it stays kept under its owner";
    // The kept state contains the entry itself, from which the owner's next sign-in can carry on.
    EXPECT_TRUE(kept->state.value("entry", Json()).is_object());

    test::awaitResult(signOutToLogin(harness.container(), page));
    signIn();
    ASSERT_TRUE(test::waitUntil([&] { return nothingLeft(); }, std::chrono::seconds(30)));
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().find("wo1")->value("status", ""), "completed");
    // The entry sent before the sign-out was stored on release, so finishing the completion must
    // not add another one.
    EXPECT_EQ(completionEntries(harness.backend).size(), 1u);
}

// The message after a refused status change says on three lines what was stored and what was not:
// all of it shows, in the large window it was cut in and, after a resize, in the usual one.
TEST_F(WorkorderCompletionFlowTest, TheMessageAfterARefusedStatusChangeShowsWhole) {
    harness.backend.addFault("PATCH", "/api/workorders/:id", test::Fault::withStatus(503), 100);
    harness.window()->resize(1600, 1000);
    // The file is there so that the message comes from a completion with an attachment. The flow
    // returns false although the entry is stored, since the status change failed.
    EXPECT_FALSE(complete({file("foto.jpg", 10)}));
    ASSERT_TRUE(harness.snackBar().contains("Commiten är sparad")) << harness.snackBar().toStdString();
    // The large window comes first, since the message was created in it, and the same message is
    // then measured again in the smaller one.
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        harness.window()->resize(size);
        QWidget* bar = harness.find("snackBar");
        const auto* text = harness.find<QLabel>("snackBarText");
        const auto whole = [&] {
            const QRect shown(bar->mapTo(harness.window(), QPoint(0, 0)), bar->size());
            // Three conditions together: the text is visible, the label is at least as high as its
            // text needs when wrapped to the label's width, and the bar lies inside the window.
            // The first alone would also hold for text that is cut off.
            return text->isVisible() && text->height() >= text->heightForWidth(text->width()) &&
                   harness.window()->rect().contains(shown);
        };
        // The layout follows a resize through events, so the sizes are polled and not read once.
        EXPECT_TRUE(QTest::qWaitFor(whole))
            << "text " << text->height() << " of " << text->heightForWidth(text->width());
    }
}

TEST_F(WorkorderCompletionFlowTest, TheCompletionOutlivesTheWidgetThatStartedIt) {
    // Stands in for a card on the page. It is handed to the flow as its starting widget, in place
    // of the page itself.
    auto* tile = new QWidget(page);
    tile->show();
    firstRequest = harness.backend.requests().size();
    Task<bool> flow = runWorkorderCompletionFlow(tile, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionConfirm") != nullptr; }));
    // The card is rebuilt by a reload while the dialog is open.
    delete tile;
    // The dialog must still work after its starter is gone, up to the last write, so the whole
    // completion is carried out from here.
    harness.find<QCheckBox>("completionAttest")->click();
    drop({file("foto.jpg", 10)});
    harness.find<QPushButton>("completionConfirm")->click();
    ASSERT_TRUE(test::awaitResult(std::move(flow), std::chrono::seconds(30)));
    const QStringList requests = completionRequests();
    EXPECT_TRUE(requests.contains("POST /api/zevivov/attachments/upload"))
        << requests.join(", ").toStdString();
    EXPECT_TRUE(requests.contains("POST /api/zevivov"));
    EXPECT_TRUE(requests.contains("PATCH /api/workorders/wo1"));
    bool linked = false;
    // Both keys must be in the body of the same PUT. The attestation comes from the dialog and the
    // id from the stored entry, so neither may be lost with the widget.
    for (const test::ReceivedRequest& request : harness.backend.requests().mid(firstRequest))
        linked = linked || (request.method == u"PUT" && request.body.contains("taskWorkOrderAttestedBy") &&
                            request.body.contains("taskWorkOrderCompletionCommitId"));
    EXPECT_TRUE(linked) << "the attestation and the entry reach the compliance entry";
}

TEST_F(WorkorderCompletionFlowTest, ARoleWithoutTheRightToChangeOrdersCannotComplete) {
    // Replaces the administrator's session with a role that may not change orders. The flow then
    // ends without a dialog to answer, so it can be awaited straight away.
    harness.signIn(Role::revisor, "c1", {"c1"}, {}, "u9");
    firstRequest = harness.backend.requests().size();
    Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    EXPECT_FALSE(test::awaitResult(std::move(flow)));
    EXPECT_EQ(harness.find("completionConfirm"), nullptr);
    EXPECT_EQ(harness.snackBar(), "Behörighet saknas för att ändra arbetsuppgift.");
    EXPECT_FALSE(completionWritten());
}

TEST_F(WorkorderCompletionFlowTest, CancellingChangesNothing) {
    // The screen may send requests of its own, so the check is not that the log is empty but that
    // no write of a completion is in it.
    firstRequest = harness.backend.requests().size();
    Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionCancel") != nullptr; }));
    harness.find<QPushButton>("completionCancel")->click();
    EXPECT_FALSE(test::awaitResult(std::move(flow)));
    EXPECT_FALSE(completionWritten());
}

TEST_F(WorkorderCompletionFlowTest, CameraStartsOnceTakesPhotosAndReportsAFailedPicture) {
    Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionStartCamera") != nullptr; }));
    auto* start = harness.find<QPushButton>("completionStartCamera");
    // Two presses before the camera has been delivered. The service holds its answer back until
    // the test sets it, so the second press certainly falls within the start.
    start->click();
    start->click();
    test::giveTimeToAppear(); // nothing marks a second camera that never opens
    EXPECT_EQ(cameras->pending.size(), 1) << "a second press while the camera starts opens no second camera";
    auto camera = std::make_shared<test::FakeCamera>(folder.path());
    // Answers the one pending request, after which the dialog enables the button for taking
    // photos.
    cameras->pending.first().setValue(camera);
    auto* takePhoto = harness.find<QPushButton>("takePhotoButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return takePhoto->isEnabled(); }));

    // QDateTime has a resolution of milliseconds, so the microseconds are added after the
    // conversion. 10:15:30.123 local time plus 456 microseconds gives 30.123456, the fraction
    // expected in the file name below, where hyphens take the place of the colons.
    clock.setNow(std::chrono::system_clock::time_point(std::chrono::microseconds(
        QDateTime(QDate(2025, 3, 4), QTime(10, 15, 30, 123)).toMSecsSinceEpoch() * 1000 + 456)));
    takePhoto->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionAttachment_0") != nullptr; }));
    EXPECT_EQ(harness.find<QLabel>("completionAttachmentHeading")->text(), "Bilagor (1)");
    // The name may be in any label within the attachment's row, so they are all searched.
    bool named = false;
    for (QLabel* label : harness.find("completionAttachment_0")->findChildren<QLabel*>())
        named = named || label->text() == "foto_2025-03-04T10-15-30.123456.jpg";
    EXPECT_TRUE(named);

    // The failure must show its reason and add no attachment, so the one from before stays the
    // only one.
    camera->failNext = true;
    takePhoto->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Kunde inte ta foto: Linsen är täckt"; }));
    EXPECT_EQ(harness.find("completionAttachment_1"), nullptr);

    harness.find<QPushButton>("completionCancel")->click();
    EXPECT_FALSE(test::awaitResult(std::move(flow)));
    // The release may come after the flow has returned, so it is waited for. The count must be
    // exactly 1, as a second release would be wrong too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return camera->released == 1; }))
        << "closing the dialog releases the camera";
}

TEST_F(WorkorderCompletionFlowTest, DroppedFilesComeIntoView) {
    // A low window, so that the attachments need the dialog's scroll area and the last one can lie
    // outside the visible part.
    harness.window()->resize(1280, 700);
    Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionDropZone") != nullptr; }));
    drop({file("protokoll.pdf", 10), file("bild.jpg", 10), file("matning.csv", 10)});
    auto* viewport = harness.find<QScrollArea>("completionScroll")->viewport();
    const auto inView = [&](const char* name) {
        QWidget* widget = harness.find(name);
        if (!widget || !widget->isVisible())
            return false;
        // The position is translated into the viewport's coordinates and the whole rectangle has
        // to fit. A widget that is scrolled away still counts as visible to Qt, so isVisible()
        // does not settle it.
        const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        return viewport->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return inView("completionAttachment_2"); }))
        << "the last file added is in view";
    harness.find<QPushButton>("completionCancel")->click();
    EXPECT_FALSE(test::awaitResult(std::move(flow)));
}

// A deadline outside the picker's range is moved to the nearest end: 1990-06-15 opens at
// 2000-01-01 and 2150-03-01 at 2100-01-01, while 2050-05-05 lies within it and is kept.
TEST_F(WorkorderCompletionFlowTest, TheCompletedDialogsPickerOpensWithinItsRange) {
    struct Case {
        QDate deadline;
        QDate shown;
    };
    const Case cases[] = {{QDate(1990, 6, 15), QDate(2000, 1, 1)},
                          {QDate(2150, 3, 1), QDate(2100, 1, 1)},
                          {QDate(2050, 5, 5), QDate(2050, 5, 5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline.toString(Qt::ISODate).toStdString());
        WorkOrder done = complianceOrder();
        // With this status the flow opens the dialog of a completed order, which has an edit
        // button, instead of the one that asks for the attestation.
        done.status = QStringLiteral("done");
        done.dueDate = Timestamp::local(c.deadline.year(), c.deadline.month(), c.deadline.day());
        Task<bool> flow = runWorkorderCompletionFlow(page, done, harness.container());
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completedEdit") != nullptr; }));
        harness.find<QPushButton>("completedEdit")->click();
        harness.find<QAbstractButton>("completedPickDeadline")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("datePickerCalendar") != nullptr; }));
        const auto* calendar = harness.find<QCalendarWidget>("datePickerCalendar");
        EXPECT_EQ(calendar->selectedDate(), c.shown);
        EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        harness.find<QPushButton>("datePickerCancel")->click();
        // The picker and, further down, the dialog must be gone before the next round. Otherwise
        // the search by name could find the old widget instead of the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("datePickerCalendar") == nullptr; }));
        harness.find<QPushButton>("completedClose")->click();
        EXPECT_FALSE(test::awaitResult(std::move(flow)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completedEdit") == nullptr; }));
    }
}

// Opens the dialog of a completed order and switches it to editing.
Task<bool> editCompleted(test::CommitSearchHarness& harness, QWidget* page) {
    // The flow is returned while its dialog is still open. The caller has to close the dialog and
    // await the task before it opens another one.
    WorkOrder done = complianceOrder();
    done.status = QStringLiteral("done");
    done.description = QStringLiteral("Ventilationskontroll med mätning av flöden i alla lägenheter.");
    Task<bool> flow = runWorkorderCompletionFlow(page, done, harness.container());
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.find("completedEdit") != nullptr; }));
    harness.find<QPushButton>("completedEdit")->click();
    // The fields appear after the switch to editing, so their presence tells that the switch is
    // done. Whether they are in view is left to the caller.
    EXPECT_TRUE(test::waitUntil([&] { return harness.find("completedStatus") != nullptr; }));
    return flow;
}

TEST_F(WorkorderCompletionFlowTest, AfterEditingStartsTheCompletedDialogGrowsToShowItsFields) {
    // Two heights, because the room the dialog can grow into depends on the window.
    for (const int height : {800, 1000}) {
        SCOPED_TRACE(height);
        harness.window()->resize(1280, height);
        Task<bool> flow = editCompleted(harness, page);
        for (const char* name : {"completedStatus", "completedDeadline", "completedAssignee"}) {
            QWidget* field = harness.find(name);
            ASSERT_NE(field, nullptr) << name;
            // Walks up to the viewport of the scroll area around the field, which Qt gives this
            // object name. The loop ends with null if the field is not inside a scroll area, and
            // the check below catches that.
            const QWidget* viewport = field->parentWidget();
            while (viewport && viewport->objectName() != u"qt_scrollarea_viewport")
                viewport = viewport->parentWidget();
            ASSERT_NE(viewport, nullptr);
            const auto inView = [&] {
                return field->isVisible() &&
                       viewport->rect().contains(QRect(field->mapTo(viewport, QPoint(0, 0)), field->size()));
            };
            // The dialog grows after the fields have appeared, so the position is polled until it
            // holds.
            EXPECT_TRUE(QTest::qWaitFor(inView)) << name << " lies outside the dialog's view";
        }
        harness.find<QPushButton>("completedClose")->click();
        EXPECT_FALSE(test::awaitResult(std::move(flow)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completedEdit") == nullptr; }));
    }
}

TEST_F(WorkorderCompletionFlowTest, CompletedDialogScreenshots) {
    test::Screenshots shots;
    // Skipped, with the reason, where screenshots are not enabled, so an ordinary run does not
    // count it as a failure.
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        harness.window()->resize(size);
        Task<bool> flow = editCompleted(harness, page);
        // Lets the event loop lay out and paint the dialog before the picture is taken.
        QTest::qWait(100);
        shots.save(harness.window(),
                   QStringLiteral("completed_workorder_editing_%1x%2").arg(size.width()).arg(size.height()));
        harness.find<QPushButton>("completedClose")->click();
        // The dialog is closed and awaited in each round, so the second size gets a dialog of its
        // own.
        EXPECT_FALSE(test::awaitResult(std::move(flow)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completedEdit") == nullptr; }));
    }
}

// Shows the completion dialog with two attachments in it. Nothing is confirmed, so the picture is
// taken without writing a completion.
TEST_F(WorkorderCompletionFlowTest, Screenshot) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    Task<bool> flow = runWorkorderCompletionFlow(page, complianceOrder(), harness.container());
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionDropZone") != nullptr; }));
    drop({file("protokoll.pdf", 10), file("foto_2025-03-04T10-15-30.123.jpg", 10)});
    QTest::qWait(100);
    shots.save(harness.window(), "workorder_completion_dialog");
    harness.find<QPushButton>("completionCancel")->click();
    EXPECT_FALSE(test::awaitResult(std::move(flow)));
}

} // namespace
} // namespace vemlok
