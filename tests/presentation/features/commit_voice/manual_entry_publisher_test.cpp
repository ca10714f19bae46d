/*
 * Publishes manual entries through the real publisher, repositories and stores against a fake HTTP
 * backend, then checks what was sent, what the backend holds and what the user was told. A draft
 * goes through validation, file uploads, storing of the entry, compliance entries on the property
 * records and finally the hooks, which the main fixture records in lists and counters. Backend
 * state, request log and recorded lists live as long as one test, so the table-driven tests clear
 * what they compare before each row. A second fixture spreads one draft over two companies, and a
 * third builds a new publisher for each press on the application's providers to see what carries
 * over between presses and sessions.
 */
#include "../../../data/repositories/stored_session.h"
#include "../search/commit_search_fixture.h"
#include "await.h"
#include "backend_session.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "data/repositories/remote_commit_repository.h"
#include "data/repositories/remote_work_order_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/attachments_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/reply.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit_voice/manual_entry_publisher.h"
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/providers/session_reset.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/compliance/compliance_entry_service.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"
#include "silent_notifications.h"
#include "stockholm_zone.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>

namespace vemlok {
namespace {

using test::awaitResult;
using test::ReceivedRequest;
using Json = nlohmann::ordered_json;

using test::SilentNotifications;

// Stores through the real service; runs a test's action the moment an entry is handed over.
class WatchedVervice final : public ZevivoVervice {
public:
    explicit WatchedVervice(std::shared_ptr<ZevivoVervice> inner)
        : m_inner(std::move(inner)) {}
    Task<Commit> publishManual(QString companyId, QString propertyId, QString transcript,
                               std::optional<QString> actionType, std::optional<Timestamp> date,
                               std::optional<QString> title, QString createdBy,
                               std::optional<CommitDateContext> dateContext, QStringList tags,
                               std::optional<QStringList> relatedPropertyIds,
                               std::optional<QString> entryId) override {
        // The action runs before the inner call, so whatever it changes is already in force when
        // the entry is sent and for all steps after it.
        if (onPublish)
            onPublish();
        return m_inner->publishManual(std::move(companyId), std::move(propertyId), std::move(transcript),
                                      std::move(actionType), date, std::move(title), std::move(createdBy),
                                      dateContext, std::move(tags), std::move(relatedPropertyIds),
                                      std::move(entryId));
    }
    std::function<void()> onPublish;

private:
    std::shared_ptr<ZevivoVervice> m_inner;
};

// What the user reads when it is not known whether a write was saved.
QString unknownOutcomeText() {
    // Taken from the exception itself, so the expectations follow its wording instead of repeating
    // it.
    return WriteOutcomeUnknown(ApiError(ApiErrorKind::ReceiveTimeout, {}, {})).message();
}

CommitCategory catalogueCategory(const char* id) {
    // An unknown id is recorded as a failure with the id in the output, and an empty category is
    // returned so that the caller can go on; ASSERT cannot be used in a function that returns a
    // value.
    const auto found = categoryById(commitCategoryCatalogue(), QString::fromUtf8(id));
    EXPECT_TRUE(found.has_value()) << id;
    return found.value_or(CommitCategory{});
}

// The same JSON feeds the backend and, through fromJson, the form's list, so both sides agree on a
// record. It has no rawPayload and so no compliance entries; tests put it again to start a record
// over.
Json propertyJson(const char* fingerprint, const char* company = "acme") {
    return Json{{"companyId", company},
                {"fingerprint", fingerprint},
                {"name", std::string("Hus ") + fingerprint},
                {"sourceUrl", "https://example.test"},
                {"aliases", Json::array()}};
}

class ManualEntryPublisherTest : public ::testing::Test {
protected:
    ManualEntryPublisherTest() {
        // The time stands at 17 May 2024, 09:00 local time, until a test moves it. The expected
        // date of an entry without dates is this very moment, and the complaints "due today"
        // further down use the same day.
        clock.setNow(Timestamp::local(2024, 5, 17, 9).toTimePoint());
        for (const char* fingerprint : {"P1", "P2", "P3"}) {
            backend.state<test::PropertiesState>().put(propertyJson(fingerprint));
            visible.append(PropertyWebsiteRecord::fromJson(propertyJson(fingerprint)));
        }
        // The hooks capture the fixture and read its members when they are called, so a test can
        // change `shown` in the middle of a publish.
        hooks.isShown = [this] { return shown; };
        hooks.showMessage = [this](const QString& text) { messages.append(text); };
        hooks.sync = [this](QString propertyId, std::optional<QString> unitId) {
            // One line per sync, with "-" for no unit: property P1 with unit 1101 gives "P1|1101",
            // and X9 without a unit gives "X9|-".
            synced.append(propertyId + QLatin1Char('|') + unitId.value_or(QStringLiteral("-")));
            return makeReadyTask();
        };
        hooks.inventoryChanged = [this] { ++inventoryChanges; };
        hooks.progress = [this](const QString& step) { steps.append(step); };
        hooks.commitStored = [this](const Commit& commit) { stored.append(commit); };
        hooks.clearForm = [this] {
            ++clears;
            return makeReadyTask();
        };
        publisher = std::make_shared<ManualEntryPublisher>(
            ManualEntryServices{.commits = vervice,
                                .attachments = std::make_shared<CommitAttachmentStore>(client),
                                .compliance = std::make_shared<ComplianceEntryService>(store),
                                .inventory = store,
                                .clock = &clock},
            hooks);
    }

    // A draft that passes all the checks; tests change one thing at a time from here. The property
    // text has spaces around it on purpose: the stored property id is expected to be "P1", so the
    // publisher has to trim it. No category, dates or files are set, which makes this the plain
    // case of an entry alone.
    ManualEntryDraft draft() const {
        ManualEntryDraft result;
        result.propertyText = QStringLiteral(" P1 ");
        result.unitText = QStringLiteral("1101");
        result.note = QStringLiteral("Bytte filter i aggregatet. Allt fungerar.");
        result.availableRecords = visible;
        result.userId = QStringLiteral("u1");
        result.companyId = QStringLiteral("acme");
        return result;
    }
    void publish(ManualEntryDraft entry) { awaitResult(publisher->publish(std::move(entry))); }

    // The path is matched by prefix, so POSTs to "/api/zevivov" also include uploads under
    // "/api/zevivov/attachments". Tests that count entries this way publish drafts without files.
    QList<ReceivedRequest> requestsTo(const QString& method, const QString& prefix) const {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest& request : backend.requests())
            if (request.method == method && request.path.startsWith(prefix))
                found.append(request);
        return found;
    }
    // Gives the fingerprints written, in the order sent and with repeats kept: a record that is
    // created and then given its entry appears twice.
    QStringList propertyPuts() const {
        QStringList paths;
        for (const ReceivedRequest& request :
             requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/properties/")))
            paths.append(request.path.mid(QStringLiteral("/api/properties/").size()));
        return paths;
    }
    // A publisher like the fixture's whose backend conversations go through `api`.
    std::shared_ptr<ManualEntryPublisher> publisherOn(const std::shared_ptr<ApiClient>& api,
                                                      ManualEntryServices services = {}) {
        // These five services are overwritten whatever the caller passed; the parameter is there
        // for the remaining ones, such as visibleRecords. The inventory stays on the fixture's own
        // client, so a failing `api` affects entries and uploads but not the property records. The
        // entry service is not wrapped in WatchedVervice here, so onPublish does not run.
        services.commits = std::make_shared<ZevivoVerviceImpl>(std::make_shared<RemoteCommitRepository>(api),
                                                               std::make_shared<SilentNotifications>());
        services.attachments = std::make_shared<CommitAttachmentStore>(api);
        services.compliance = std::make_shared<ComplianceEntryService>(store);
        services.inventory = store;
        services.clock = &clock;
        return std::make_shared<ManualEntryPublisher>(std::move(services), hooks);
    }
    // The file is closed when `file` goes out of scope, so its content is on disk before the path
    // is used. It lies in the fixture's temporary folder and goes away with it.
    QString writeFile(const QString& name) const {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        return file.fileName();
    }
    // The compliance entries the backend holds for a record.
    Json complianceOf(const char* fingerprint, const char* company = "acme") const {
        // A record that does not exist, one without rawPayload and one without entries all give an
        // empty array. A test that expects entries should therefore check the size before it reads
        // the first one.
        for (const Json& record :
             backend.state<test::PropertiesState>().ofCompany(QString::fromUtf8(company)))
            if (record["fingerprint"] == fingerprint)
                return record.value("rawPayload", Json::object()).value("complianceEntries", Json::array());
        return Json::array();
    }

    // Declared first, so the time zone is set before the other members are built and the
    // constructor body works out local times, and it is given back after they are gone.
    test::StockholmZone zone;
    test::TestClock clock;
    // Mutable because the const helpers read state and requests through it. It has to stand before
    // `client`, whose initializer asks it for the base URL and the bearer headers.
    mutable test::FakeBackend backend;
    QTemporaryDir folder;
    // The signed-in admin may reach both "acme" and "beta", which lets the tests with two
    // companies use this client unchanged.
    std::shared_ptr<ApiClient> client = ApiClient::create(
        {.baseUrl = backend.baseUrl(),
         .headers = test::bearerHeaders(backend, {.userId = QStringLiteral("test-admin"),
                                                  .roleName = QStringLiteral("admin"),
                                                  .companyId = QStringLiteral("acme"),
                                                  .permittedCompanyIds = {"acme", "beta"}})});
    std::shared_ptr<WatchedVervice> vervice =
        std::make_shared<WatchedVervice>(std::make_shared<ZevivoVerviceImpl>(
            std::make_shared<RemoteCommitRepository>(client), std::make_shared<SilentNotifications>()));
    // Preferences go to the temporary folder, so nothing stored by one test is met by the next.
    // The callback names "acme" as the company in scope.
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), client,
                                                 [] { return makeReadyTask(QStringList{"acme"}); });
    QList<PropertyWebsiteRecord> visible;
    ManualEntryPublisherHooks hooks;
    std::shared_ptr<ManualEntryPublisher> publisher;

    bool shown = true;
    QStringList messages;
    QStringList steps;
    QStringList synced;
    int inventoryChanges = 0;
    int clears = 0;
    QList<Commit> stored;
};

// Each row edits a fresh draft, publishes it and compares the whole chain: the stored commit, the
// JSON sent, the records written, the sync calls and the message. The backend's records are kept
// from row to row, so a row that expects a record to be created needs one that no earlier row has
// made.
TEST_F(ManualEntryPublisherTest, WhatIsStoredAndConfirmed) {
    CommitCategory repeatable = catalogueCategory("ovk");
    CommitCategory companyWide = catalogueCategory("MBiD:2.0:10:O:2");
    // The row for the company-wide category makes sense only with this flag set in the catalogue,
    // so the test stops here if it is not.
    ASSERT_TRUE(companyWide.companyScope);
    const struct Case {
        const char* name;
        std::function<void(ManualEntryDraft&)> edit;
        QStringList tags;
        QString propertyId;
        std::optional<QStringList> related;
        QStringList puts; // the records that received a compliance entry, in order
        QString message;  // "" for "Publicerat: " and the id
        QStringList synced;
    } cases[] = {
        {"no category: the entry alone",
         [](ManualEntryDraft&) {},
         {"manual"},
         "P1",
         QStringList(),
         {},
         "",
         {"P1|1101"}},
        {"a complaint always reaches the compliance centre",
         [](ManualEntryDraft& d) {
             // The compliance switch is left off and no date is set, yet P1 is expected to be
             // written: the complaint category alone is enough for that.
             d.category = catalogueCategory("buller");
             d.selectedCategoryId = d.category->id;
         },
         {"manual", "category:buller", "buller", "klagomal"},
         "P1",
         QStringList(),
         {"P1"},
         "Zezavovazar uppdaterat (klagomål ligger kvar tills klart)",
         {"P1|1101"}},
        {"repeatable with the switch off but a next-due date",
         [&](ManualEntryDraft& d) {
             d.category = repeatable;
             d.selectedCategoryId = repeatable.id;
             // The switch stays off here as well; the next-due date is what brings the compliance
             // entry about.
             d.nextDue = QDate(2024, 6, 1);
         },
         {"manual", "category:ovk", "ovk", "ventilation", "besiktning"},
         "P1",
         QStringList(),
         {"P1"},
         "Commit + Zezavovazar uppdaterade",
         {"P1|1101"}},
        {"two extra properties: main first",
         [&](ManualEntryDraft& d) {
             d.category = repeatable;
             d.selectedCategoryId = repeatable.id;
             d.regelcenterSwitch = true;
             // Indexes 1 and 2 of the visible records are P2 and P3. The related ids leave out the
             // main property, while the compliance writes include it and start with it: P1, P2,
             // P3.
             d.extraProperties = {d.availableRecords[1], d.availableRecords[2]};
         },
         {"manual", "category:ovk", "ovk", "ventilation", "besiktning"},
         "P1",
         QStringList{"P2", "P3"},
         {"P1", "P2", "P3"},
         "Commit + Zezavovazar uppdaterade",
         {"P1|1101"}},
        {"a company-wide category goes to the company record",
         [&](ManualEntryDraft& d) {
             d.category = companyWide;
             d.selectedCategoryId = companyWide.id;
             // The draft still names P1 and the extra property P2, but neither may show up: the
             // entry goes to the company record, no related ids are stored and no property is
             // synced.
             d.extraProperties = {d.availableRecords[1]};
         },
         QStringList{"manual", "category:MBiD:2.0:10:O:2"} + companyWide.tags,
         "__company_regelcenter__",
         std::nullopt,
         {"__company_regelcenter__", "__company_regelcenter__"}, // made, then given its entry
         "Commit + Zezavovazar uppdaterade",
         {}},
        {"an unknown property gets a placeholder record",
         [&](ManualEntryDraft& d) {
             // X9 is not among the visible records, so there is nothing to attach a compliance
             // entry to until a record is made. That gives two writes to X9, one to create it and
             // one with the entry.
             d.propertyText = QStringLiteral("X9");
             d.unitText.clear();
             d.category = repeatable;
             d.selectedCategoryId = repeatable.id;
             d.regelcenterSwitch = true;
         },
         {"manual", "category:ovk", "ovk", "ventilation", "besiktning"},
         "X9",
         QStringList(),
         {"X9", "X9"},
         "Commit + Zezavovazar uppdaterade",
         {"X9|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // propertyPuts() reads the whole request log, so without this the writes of earlier rows
        // would be counted again.
        backend.clearRequests();
        messages.clear();
        synced.clear();
        stored.clear();
        ManualEntryDraft entry = draft();
        c.edit(entry);
        publish(entry);

        ASSERT_EQ(stored.size(), 1);
        const Commit& commit = stored[0];
        EXPECT_EQ(commit.tags, c.tags);
        EXPECT_EQ(commit.propertyId.value(), c.propertyId);
        // A missing list and an empty one count as the same on the stored commit, since both mean
        // that there are no related properties.
        EXPECT_EQ(commit.relatedPropertyIds.value_or(QStringList()), c.related.value_or(QStringList()));
        // The last POST is the one of this row, as these drafts carry no files and send one entry
        // each.
        const Json sent = requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov")).last().json();
        if (c.related && !c.related->isEmpty())
            EXPECT_EQ(sent["relatedPropertyIds"], Json::array({"P2", "P3"}));
        else
            EXPECT_FALSE(sent.contains("relatedPropertyIds") && !sent["relatedPropertyIds"].empty());
        EXPECT_EQ(commit.createdBy.value(), "u1");
        // The unit from the form goes to the sync hook and not onto the commit.
        EXPECT_EQ(commit.unitId, std::nullopt);
        EXPECT_EQ(propertyPuts(), c.puts);
        EXPECT_EQ(synced, c.synced);
        EXPECT_EQ(messages,
                  QStringList{c.message.isEmpty() ? "Publicerat: " + commit.id.value() : c.message});
    }
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments")).size(), 0);
}

// Shows which date wins. With 1 March as last done and 1 April as next due the entry is dated 1
// March as "performed"; with a next-due date alone it takes that date as "due"; with neither it
// takes the clock's 09:00 on 17 May and has no context.
TEST_F(ManualEntryPublisherTest, TheEntryDateAndItsContextFollowTheDates) {
    const struct {
        const char* name;
        std::optional<QDate> lastDone;
        std::optional<QDate> nextDue;
        Timestamp date;
        std::optional<CommitDateContext> context;
    } cases[] = {
        {"last done", QDate(2024, 3, 1), QDate(2024, 4, 1), Timestamp::local(2024, 3, 1),
         CommitDateContext::performed},
        {"next due", std::nullopt, QDate(2024, 6, 1), Timestamp::local(2024, 6, 1), CommitDateContext::due},
        {"none", std::nullopt, std::nullopt, Timestamp::local(2024, 5, 17, 9), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stored.clear();
        ManualEntryDraft entry = draft();
        entry.lastDone = c.lastDone;
        entry.nextDue = c.nextDue;
        publish(entry);
        ASSERT_EQ(stored.size(), 1);
        // Compared as microseconds since the epoch, so an entry dated at the wrong hour of the
        // right day fails too.
        EXPECT_EQ(stored[0].date.microsecondsSinceEpoch(), c.date.microsecondsSinceEpoch());
        EXPECT_EQ(stored[0].dateContext, c.context);
    }
}

// Each row breaks one rule in an otherwise valid draft. The messages are joined with '|', so a
// second message would make the comparison fail even if the first one were right.
TEST_F(ManualEntryPublisherTest, RefusedPressesSendNothing) {
    const struct {
        const char* name;
        std::function<void(ManualEntryDraft&)> edit;
        const char* message;
    } cases[] = {
        {"no property", [](ManualEntryDraft& d) { d.propertyText = QStringLiteral("  "); },
         "Fyll i fastighet eller välj från listan."},
        {"ovrigt without title",
         [](ManualEntryDraft& d) {
             d.selectedCategoryId = QStringLiteral("ovrigt");
             d.category = catalogueCategory("ovrigt");
             d.customTitle = QStringLiteral(" ");
         },
         "Ange en titel för kategorin Övrigt."},
        {"no text", [](ManualEntryDraft& d) { d.note = QStringLiteral("\n "); },
         "Skriv en åtgärdstext innan publicering."},
        {"no session", [](ManualEntryDraft& d) { d.userId.reset(); },
         "Sessionen har gått ut, logga in igen."},
        {"next due on the day last done",
         [](ManualEntryDraft& d) {
             d.lastDone = QDate(2024, 3, 1);
             // The same day for both dates is refused: next due has to be later than last done,
             // not equal to it.
             d.nextDue = QDate(2024, 3, 1);
             // The draft has a local file so that the order of the steps shows: if uploading came
             // before the check of the dates, there would be a request or an upload error instead
             // of this message.
             d.attachments = {{QStringLiteral("bild.jpg"), QStringLiteral("/tmp/bild.jpg"), {}, {}}};
         },
         "Senast ska utföras måste ligga efter senast utförd."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ManualEntryDraft entry = draft();
        c.edit(entry);
        publish(entry);
        EXPECT_EQ(messages.join('|'), c.message);
    }
    // Checked once after the loop. Nothing is cleared in between, so a single request from any of
    // the rows would show here.
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_TRUE(synced.isEmpty());
    EXPECT_EQ(clears, 0);
}

// The unique key decides whether a compliance entry stands on its own or is tied to something
// lasting. An unticked box gives "commit:" and the entry's id, so each publish has a key of its
// own; a ticked box gives no key; a scored Miljöbyggnad criterion gives its own id as key whatever
// the box says.
TEST_F(ManualEntryPublisherTest, UniqueKeysAndTheMiljobyggnadRefusal) {
    CommitCategory scored = catalogueCategory("MBiD:2.0:11:V:2e");
    // A company-wide criterion that reaches a property keeps the entry but gets no compliance entry.
    CommitCategory misplaced = catalogueCategory("MBiD:2.0:10:O:2");
    // With the flag cleared the publisher treats the criterion as one for a property, which is the
    // way into the refusal. The category id still marks it as company-wide.
    misplaced.companyScope = false;
    const struct {
        const char* name;
        std::optional<CommitCategory> category;
        bool updateExisting;
        QString uniqueKey; // "commit:" means "commit:" and the id; "" none; "-" no compliance entry
    } cases[] = {
        {"a new entry each time", std::nullopt, false, "commit:"},
        {"ticked: matched by identity", std::nullopt, true, ""},
        {"Miljöbyggnad by criterion, whatever the box", scored, false, "miljobyggnad:MBiD:2.0:11:V:2e"},
        {"company-wide criterion on a property", misplaced, false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // P1 starts each row without compliance entries, so exactly one is expected after
        // publishing.
        backend.state<test::PropertiesState>().put(propertyJson("P1"));
        messages.clear();
        stored.clear();
        ManualEntryDraft entry = draft();
        entry.category = c.category;
        entry.selectedCategoryId = c.category ? std::optional(c.category->id) : std::nullopt;
        // The first two rows have no category, so it is the switch that asks for a compliance
        // entry there.
        entry.regelcenterSwitch = true;
        entry.updateExisting = c.updateExisting;
        publish(entry);
        ASSERT_EQ(stored.size(), 1);
        const Json entries = complianceOf("P1");
        // The refusal concerns the compliance entry alone. The commit is stored all the same, so
        // the user gets two messages: first the reason, then the confirmation with the id.
        if (c.uniqueKey == "-") {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(messages,
                      (QStringList{"Den här Miljöbyggnad-kontrollen är företagsövergripande och kan inte "
                                   "läggas på en specifik fastighet.",
                                   "Publicerat: " + stored[0].id.value()}));
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        // "commit:" in the table stands for a key that is known only after publishing. A missing
        // key is read as an empty text below, which is what the ticked row expects.
        const QString expected = c.uniqueKey == "commit:" ? "commit:" + stored[0].id.value() : c.uniqueKey;
        EXPECT_EQ(QString::fromStdString(entries[0].value("uniqueKey", "")), expected);
        EXPECT_EQ(entries[0]["linkedCommitId"], stored[0].id.value().toStdString());
    }
}

TEST_F(ManualEntryPublisherTest, ComplianceEntryOfAComplaintAndOfAScoredCriterion) {
    ManualEntryDraft complaint = draft();
    complaint.category = catalogueCategory("buller");
    complaint.selectedCategoryId = complaint.category->id;
    // Id and name have stray spaces on purpose; the compliance entry is expected to hold "u7" and
    // "Eva".
    complaint.assignee =
        AuthUserRecord(QStringLiteral(" u7 "), QStringLiteral("eva@acme.test"), QStringLiteral("Eva "),
                       QStringLiteral("admin"), QStringLiteral("acme"), {}, {});
    publish(complaint);
    Json entry = complianceOf("P1").at(0);
    // The draft has no last-done date, and the entry leaves the field out instead of filling in
    // today's date.
    EXPECT_FALSE(entry.contains("lastPerformed"));
    EXPECT_EQ(entry["title"], "Buller (klagomål)");
    EXPECT_EQ(entry["categoryId"], "buller");
    EXPECT_EQ(entry["cycleDays"], 14);
    EXPECT_EQ(entry["repeatable"], false);
    EXPECT_EQ(entry["taskWorkOrderAssigneeId"], "u7");
    EXPECT_EQ(entry["taskWorkOrderAssigneeName"], "Eva");

    // Puts P1 back without entries, so that index 0 below is the scored entry and not the
    // complaint from above.
    backend.state<test::PropertiesState>().put(propertyJson("P1"));
    ManualEntryDraft scored = draft();
    scored.category = catalogueCategory("MBiD:2.0:11:V:2e");
    scored.selectedCategoryId = scored.category->id;
    scored.selectedPoints = 3;
    scored.lastDone = QDate(2024, 3, 1);
    scored.nextDue = QDate(2024, 4, 1);
    publish(scored);
    entry = complianceOf("P1").at(0);
    EXPECT_EQ(entry["categoryId"], "miljobyggnad");
    EXPECT_EQ(entry["points"], 3);
    // With both dates set the cycle is the number of days between them: from 1 March to 1 April is
    // 31.
    EXPECT_EQ(entry["cycleDays"], 31);
    EXPECT_EQ(entry["programId"], "miljobyggnad");
}

TEST_F(ManualEntryPublisherTest, LocalFilesAreUploadedAndListedInTheText) {
    const QString path = folder.filePath(QStringLiteral("foto.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    ManualEntryDraft entry = draft();
    // The first file has a local path and no URL and has to be sent; the second already has a URL
    // and is listed as it is. That makes one upload but two "| url=" lines in the text.
    entry.attachments = {{QStringLiteral("foto.jpg"), path, {}, {}},
                         {QStringLiteral("Intyg.pdf"),
                          {},
                          QStringLiteral("/files/intyg.pdf"),
                          QStringLiteral("application/pdf")}};
    publish(entry);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload")).size(),
              1);
    const QString text = stored[0].transcript.value_or(QString());
    EXPECT_TRUE(text.startsWith("Bytte filter i aggregatet. Allt fungerar.\n\nBilagor:\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("- Intyg.pdf | url=/files/intyg.pdf")) << text.toStdString();
    EXPECT_EQ(text.count("| url="), 2) << text.toStdString();

    messages.clear();
    stored.clear();
    // This path was never written, so reading the file fails. Publishing stops at the upload step:
    // one message, and no entry that would refer to a file the backend does not have.
    entry.attachments = {{QStringLiteral("borta.jpg"), folder.filePath(QStringLiteral("borta.jpg")), {}, {}}};
    publish(entry);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Kunde inte ladda upp bilagor: ")) << messages[0].toStdString();
    EXPECT_TRUE(stored.isEmpty());
}

// The second call comes while the first is still running and has to finish without sending
// anything. It is awaited first, which shows that it can complete on its own; the single POST and
// the single stored commit belong to the first call.
TEST_F(ManualEntryPublisherTest, ADoublePressStoresOneEntry) {
    Task<void> first = publisher->publish(draft());
    Task<void> second = publisher->publish(draft());
    EXPECT_TRUE(publisher->isRunning());
    awaitResult(std::move(second));
    awaitResult(std::move(first));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov")).size(), 1);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_FALSE(publisher->isRunning());
}

TEST_F(ManualEntryPublisherTest, LeavingWhileTheEntryIsStoredStillWritesTheComplianceEntries) {
    // The form is gone from just before the entry is sent, so all the steps after the store run
    // without it.
    vervice->onPublish = [this] { shown = false; };
    ManualEntryDraft entry = draft();
    entry.category = catalogueCategory("buller");
    entry.selectedCategoryId = entry.category->id;
    entry.extraProperties = {visible[1]};
    publish(entry);
    EXPECT_EQ(stored.size(), 1);
    // Both properties still get their compliance entry, main property first, and the inventory
    // change is reported once for the two of them.
    EXPECT_EQ(propertyPuts(), (QStringList{"P1", "P2"}));
    EXPECT_EQ(inventoryChanges, 1);
    EXPECT_EQ(messages, QStringList{"Zezavovazar uppdaterat (klagomål ligger kvar tills klart)"})
        << "the outcome is told also after leaving";
    // The form is no longer shown, so clearForm is not called.
    EXPECT_EQ(clears, 0);
}

// A plain refusal by the server: the draft has to survive in the form, so neither clearForm nor
// commitStored may be called.
TEST_F(ManualEntryPublisherTest, AFailedStoreIsReportedAndClearsNothing) {
    backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"), test::Fault::withStatus(500));
    publish(draft());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Kunde inte publicera: ")) << messages[0].toStdString();
    EXPECT_EQ(clears, 0);
    EXPECT_TRUE(stored.isEmpty());
}

// The backend stored the entry but its answer was lost: the entry is read back, told as published, and
// the steps after it run.
TEST_F(ManualEntryPublisherTest, AnEntryStoredWithoutItsAnswerIsPublishedAndItsStepsRun) {
    // The backend carries out the POST and drops the reply. The publisher then finds the entry
    // with a GET, so the user sees the same result as if the reply had arrived.
    backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"), test::Fault::answerLost());
    ManualEntryDraft entry = draft();
    entry.category = catalogueCategory("buller");
    entry.selectedCategoryId = entry.category->id;
    publish(entry);
    const QList<Json> held = backend.state<test::ZevivovState>().all();
    ASSERT_EQ(held.size(), 1);
    ASSERT_EQ(stored.size(), 1);
    // The commit handed to the hook has to be the one that the backend holds, not a second one
    // made on the client.
    EXPECT_EQ(stored[0].id.value().toStdString(), held[0]["id"].get<std::string>());
    EXPECT_EQ(messages, QStringList{"Zezavovazar uppdaterat (klagomål ligger kvar tills klart)"});
    EXPECT_EQ(propertyPuts(), QStringList{"P1"});
    EXPECT_EQ(complianceOf("P1").size(), 1u);
    EXPECT_EQ(clears, 1);
}

// Neither the answer nor a look for the entry came back: only then is the user told that it is not
// known whether it was saved. A press on the same entry again is that entry, never a second one.
TEST_F(ManualEntryPublisherTest, APressAfterAnUnknownOutcomeIsTheSameEntry) {
    backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"), test::Fault::answerLost());
    // The fault covers three GETs, so that the looks for the entry fail as well and the outcome
    // stays unknown. The wait below moves the test clock on, since that clock does not advance by
    // itself.
    backend.addFault(QStringLiteral("GET"), QStringLiteral("/api/zevivov"), test::Fault::withStatus(503), 3);
    const ManualEntryDraft entry = draft();
    test::awaitAdvancing(clock, publisher->publish(entry));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Kunde inte publicera: ") + unknownOutcomeText()});
    EXPECT_EQ(clears, 0);
    ASSERT_EQ(backend.state<test::ZevivovState>().all().size(), 1) << "the backend stored the first try";

    messages.clear();
    publish(entry);
    const QList<Json> held = backend.state<test::ZevivovState>().all();
    ASSERT_EQ(held.size(), 1);
    const QList<ReceivedRequest> posts = requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov"));
    ASSERT_EQ(posts.size(), 2);
    // The id is sent by the client and kept after the unknown outcome. Both POSTs carry the same
    // id, which is why the backend still holds one entry after the second press.
    EXPECT_EQ(posts[0].json()["id"], posts[1].json()["id"]);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id.value().toStdString(), held[0]["id"].get<std::string>());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Publicerat: ") + stored[0].id.value()});
    EXPECT_EQ(clears, 1);

    // Once stored, the next press is the next entry.
    publish(draft());
    EXPECT_EQ(backend.state<test::ZevivovState>().all().size(), 2);
}

TEST_F(ManualEntryPublisherTest, TheCompanyRecordIsFoundInTheWholeListBeforeOneIsMade) {
    // Hidden from the visible list, but the company has it: it is used, never written over.
    Json existing = propertyJson("__company_regelcenter__");
    // The record already holds a check, as a real company record would. Finding it has to lead to
    // no write at all, since a newly made record would replace what it holds.
    existing["rawPayload"] = Json{{"complianceEntries", Json::array({Json{{"title", "Kvar"}}})}};
    backend.state<test::PropertiesState>().put(existing);
    const auto found =
        awaitResult(publisher->ensureCompanyRegelcenterRecord(QStringLiteral("acme"), visible));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Hus __company_regelcenter__");
    EXPECT_TRUE(propertyPuts().isEmpty());

    // The second half needs a company without the record. The first store has already met it, so a
    // new store on a folder of its own is used.
    backend.state<test::PropertiesState>().removeFingerprint(QStringLiteral("__company_regelcenter__"));
    QTemporaryDir otherFolder;
    auto freshStore =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(otherFolder.path()),
                                                 client, [] { return makeReadyTask(QStringList()); });
    // Just the look-up and creation of the record are used here, so this publisher is given
    // neither attachments nor a compliance service.
    auto fresh = std::make_shared<ManualEntryPublisher>(ManualEntryServices{.commits = vervice,
                                                                            .attachments = nullptr,
                                                                            .compliance = nullptr,
                                                                            .inventory = freshStore,
                                                                            .clock = &clock},
                                                        hooks);
    const auto made = awaitResult(fresh->ensureCompanyRegelcenterRecord(QStringLiteral("acme"), visible));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, "Företagsövergripande kontroller");
    EXPECT_EQ(made->sourceUrl, "company://regelcenter");
    EXPECT_EQ(propertyPuts(), QStringList{"__company_regelcenter__"});
    // The counter covers both halves of the test: finding a record does not count as a change,
    // making one does.
    EXPECT_EQ(inventoryChanges, 1);
}

TEST_F(ManualEntryPublisherTest, ACompanyRecordSomeoneMadeAfterTheLookUpIsUsedNotReplaced) {
    // Another computer makes the company-wide record, with its checks, between this one's look-up
    // and its write: the second read of the list finds it.
    Json theirs = propertyJson("__company_regelcenter__");
    theirs["rawPayload"] = Json{{"companyRegelcenter", true},
                                {"complianceEntries", Json::array({Json{{"id", "k1"}, {"title", "Rutin"}}})}};
    auto lists = std::make_shared<std::atomic<int>>(0);
    // Takes over the list route to place the other computer's write at an exact moment. The first
    // read is answered without the record; on the second it is put in before the answer is made,
    // so that answer contains it.
    backend.route("GET", "/api/properties", [this, theirs, lists](const ReceivedRequest& request) {
        if (++*lists == 2)
            backend.state<test::PropertiesState>().put(theirs);
        return test::Reply::raw(backend.state<test::PropertiesState>().ofCompanyText(
                                    request.queryValue(QStringLiteral("companyId")).value_or(QString())),
                                "application/json; charset=utf-8");
    });
    const auto found =
        awaitResult(publisher->ensureCompanyRegelcenterRecord(QStringLiteral("acme"), visible));
    // Two reads, one for the look-up and one right before the write. Without the second read the
    // record would be created over the other one and its check would be lost.
    ASSERT_EQ(lists->load(), 2);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Hus __company_regelcenter__");
    EXPECT_TRUE(propertyPuts().isEmpty());
    EXPECT_EQ(complianceOf("__company_regelcenter__").size(), 1u);
}

// Each row sets up one kind of failure and expects one exact message. The prefix tells the step
// that failed, publishing or uploading, and the rest tells the reason.
TEST_F(ManualEntryPublisherTest, FailuresAreToldInSwedish) {
    const QString photo = writeFile(QStringLiteral("foto.jpg"));
    const struct Case {
        const char* name;
        std::function<void()> arrange;
        bool withFile;
        bool unreachable;
        bool timesOut;
        QString message;
    } cases[] = {
        {"503 from the backend",
         [this] {
             backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"),
                              test::Fault::withStatus(503));
         },
         false, false, false, "Kunde inte publicera: servern svarade med ett fel (status 503)"},
        {"no connection", [] {}, false, true, false, "Kunde inte publicera: ingen anslutning till servern"},
        {"no answer within the time limit, and no look for the entry answered either",
         [this] {
             backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"),
                              test::Fault::delayed(std::chrono::minutes(2)));
             backend.addFault(QStringLiteral("GET"), QStringLiteral("/api/zevivov"),
                              test::Fault::withStatus(503), 3);
         },
         false, false, true, QStringLiteral("Kunde inte publicera: ") + unknownOutcomeText()},
        {"upload refused",
         [this] {
             backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload"),
                              test::Fault::withStatus(403));
         },
         true, false, false, "Kunde inte ladda upp bilagor: Behörighet saknas för den här åtgärden."},
        {"upload too large",
         [this] {
             backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload"),
                              test::Fault::withStatus(413));
         },
         true, false, false,
         "Kunde inte ladda upp bilagor: Bilagan ar for stor for servern. Prova en mindre fil eller en "
         "komprimerad bild."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Rows can leave faults that were not used up, such as GET failures, and those would hit
        // the next row.
        backend.clearFaults();
        c.arrange();
        // A client per row, because the address differs: the "no connection" row points to a local
        // port where no backend of the test listens.
        const auto api = ApiClient::create(
            {.baseUrl = c.unreachable ? QStringLiteral("http://127.0.0.1:9") : backend.baseUrl(),
             .receiveTimeout = std::chrono::seconds(30)});
        const auto failing = publisherOn(api);
        ManualEntryDraft entry = draft();
        if (c.withFile)
            entry.attachments = {{QStringLiteral("foto.jpg"), photo, {}, {}}};
        // Counted before publishing, so that the wait below is for this row's POST and not for an
        // earlier request.
        const qsizetype before = backend.requestCount();
        Task<void> running = failing->publish(entry);
        if (c.timesOut) {
            ASSERT_TRUE(backend.waitForRequests(before + 1));
            // The receive time starts once the client has seen its request out, which may come later
            // than the backend's receipt: time moves on until the client gives up.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // Each poll moves the clock 31 seconds, one more than the limit. Whenever the
                    // receive time has started, a single further step is enough to end it.
                    clock.advance(std::chrono::seconds(31));
                    return running.isReady();
                },
                10'000));
        }
        awaitResult(std::move(running));
        EXPECT_EQ(messages.join('|'), c.message);
    }
}

TEST_F(ManualEntryPublisherTest, ARetryAfterAFailedSaveSendsNoFileAgainAndShowsItsSteps) {
    ManualEntryDraft entry = draft();
    // Two of the three files have to be sent. The PDF already has a URL and is left out of the
    // count, so b.jpg is "2 av 2" although it is third in the list.
    entry.attachments = {{QStringLiteral("a.jpg"), writeFile(QStringLiteral("a.jpg")), {}, {}},
                         {QStringLiteral("Intyg.pdf"), {}, QStringLiteral("/files/intyg.pdf"), {}},
                         {QStringLiteral("b.jpg"), writeFile(QStringLiteral("b.jpg")), {}, {}}};
    backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"), test::Fault::withStatus(500));
    publish(entry);
    EXPECT_EQ(steps,
              (QStringList{"Laddar upp bilaga 1 av 2…", "Laddar upp bilaga 2 av 2…", "Sparar åtgärden…"}));
    ASSERT_TRUE(stored.isEmpty());

    steps.clear();
    // The same draft again: the uploads of the failed attempt are remembered, so the saving step
    // is the only one shown and the number of uploads stays at two. The text still lists all three
    // files.
    publish(entry);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(steps, QStringList{"Sparar åtgärden…"});
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload")).size(),
              2);
    EXPECT_EQ(stored[0].transcript.value_or(QString()).count("| url="), 3);

    // The next entry's files are its own: they are sent again.
    publish(entry);
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload")).size(),
              4);
}

TEST_F(ManualEntryPublisherTest, AnUploadAnswerWithoutANameKeepsTheFilesName) {
    backend.route(
        QStringLiteral("POST"), QStringLiteral("/api/zevivov/attachments/upload"),
        [](const ReceivedRequest&) {
            // The answer gives a URL and a content type but no file name. The listing must then
            // fall back on the name from the draft, not on "blob" from the URL.
            return test::Reply::json(Json{{"urlPath", "/files/u1/blob"}, {"contentType", "image/jpeg"}});
        });
    ManualEntryDraft entry = draft();
    entry.attachments = {{QStringLiteral("Fasad.jpg"), writeFile(QStringLiteral("Fasad.jpg")), {}, {}}};
    publish(entry);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].transcript.value_or(QString()).contains("- Fasad.jpg | url=/files/u1/blob"))
        << stored[0].transcript.value_or(QString()).toStdString();
}

TEST_F(ManualEntryPublisherTest, APropertyOfAnotherCompanyInScopeIsFoundBeforeTheFormsListLoaded) {
    const Json other = propertyJson("B7", "beta");
    backend.state<test::PropertiesState>().put(other);
    // visibleRecords answers with the fixture's records and B7 of "beta". It is the one place
    // where this publisher can learn of B7, since the draft's own list is emptied below.
    const auto scoped = publisherOn(
        client, {.visibleRecords = [records = visible + QList{PropertyWebsiteRecord::fromJson(other)}] {
            return makeReadyTask(records);
        }});
    ManualEntryDraft entry = draft();
    entry.propertyText = QStringLiteral("B7");
    entry.availableRecords = {};
    entry.category = catalogueCategory("buller");
    entry.selectedCategoryId = entry.category->id;
    awaitResult(scoped->publish(entry));
    // The draft's company is "acme", but the compliance entry has to land on the record in "beta".
    // A publisher that missed the record would make a placeholder B7 in "acme", which the loop
    // below rules out.
    EXPECT_EQ(complianceOf("B7", "beta").size(), 1u);
    for (const Json& record : backend.state<test::PropertiesState>().ofCompany(QStringLiteral("acme")))
        EXPECT_NE(record["fingerprint"], "B7") << "no record is made up in the active company";
}

// A text member, or "-" when it is missing or not a text.
QString textOr(const Json& object, const char* key) {
    // Read as JSON first and tested for its type: asking for a string directly would throw when
    // the member is there but null.
    const Json value = object.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QStringLiteral("-");
}

// One "Ny åtgärd" over properties of two companies, as the compliance pass then sees it.
class MultiCompanyEntryTest : public ManualEntryPublisherTest {
protected:
    // The session covers both companies before any test body runs; orders() takes its auth
    // provider from it.
    MultiCompanyEntryTest() { session.store(QStringLiteral("acme"), {"acme", "beta"}); }

    // Every record without checks, and no entries or orders.
    void resetBackend() {
        // Putting the plain records again removes the checks of the previous row. P3 from the base
        // fixture is left alone, as no draft here uses it. The `stored` list and the counters are
        // not reset.
        for (const char* fingerprint : {"P1", "P2"})
            backend.state<test::PropertiesState>().put(propertyJson(fingerprint, "acme"));
        for (const char* fingerprint : {"B1", "B2"})
            backend.state<test::PropertiesState>().put(propertyJson(fingerprint, "beta"));
        backend.state<test::ZevivovState>().clear();
        backend.state<test::WorkOrdersState>().clear();
        messages.clear();
    }
    static PropertyWebsiteRecord recordOf(const char* fingerprint) {
        // The company follows from the first letter of the fingerprint: "B1" belongs to beta, "P2"
        // to acme. It has to agree with how resetBackend() places the records.
        return PropertyWebsiteRecord::fromJson(
            propertyJson(fingerprint, fingerprint[0] == 'B' ? "beta" : "acme"));
    }
    // A complaint due today on P1 (the main property, of acme) and the extra properties given.
    ManualEntryDraft complaint(const QList<const char*>& extras,
                               std::optional<AuthUserRecord> assignee) const {
        ManualEntryDraft entry = draft();
        entry.selectedRecord = recordOf("P1");
        for (const char* extra : extras)
            entry.extraProperties.append(recordOf(extra));
        entry.category = catalogueCategory("buller");
        entry.selectedCategoryId = entry.category->id;
        // The same day as the fixture's clock, so the compliance pass finds the check due and
        // makes an order from it.
        entry.nextDue = QDate(2024, 5, 17);
        entry.assignee = std::move(assignee);
        return entry;
    }
    // "<company> <property> <related>…" per stored entry, in the order stored.
    QStringList entries() const {
        QStringList lines;
        // An entry for P1 with P2 as related property reads "acme P1 P2"; one without related
        // properties ends after the main one.
        for (const Json& entry : backend.state<test::ZevivovState>().all()) {
            QStringList line{QString::fromStdString(entry["companyId"].get<std::string>()),
                             QString::fromStdString(entry["propertyId"].get<std::string>())};
            for (const Json& related : entry.value("relatedPropertyIds", Json::array()))
                line.append(QString::fromStdString(related.get<std::string>()));
            lines.append(line.join(' '));
        }
        return lines;
    }
    // The id of the company's entry on the property, main or related.
    std::string entryIdOf(const std::string& company, const std::string& property) const {
        // A related property counts as much as the main one: with the entry "acme P1 P2", both P1
        // and P2 lead to the same id.
        for (const Json& entry : backend.state<test::ZevivovState>().all()) {
            const Json related = entry.value("relatedPropertyIds", Json::array());
            if (entry["companyId"] == company &&
                (entry["propertyId"] == property ||
                 std::ranges::find(related, Json(property)) != related.end()))
                return entry["id"].get<std::string>();
        }
        // Not an empty text: a check without a link reads as "" in checks(), so the two differ and
        // the missing link is reported.
        return "none";
    }
    // "<company> <property> <assignee or ->" per check, each checked to link its own company's entry.
    QStringList checks() const {
        QStringList lines;
        for (const char* company : {"acme", "beta"})
            for (const Json& record : backend.state<test::PropertiesState>().ofCompany(company))
                for (const Json& check :
                     record.value("rawPayload", Json::object()).value("complianceEntries", Json::array())) {
                    // The link is tested while the lines are built, so each caller of checks()
                    // also verifies that no check points to the other company's entry.
                    EXPECT_EQ(check.value("linkedCommitId", ""), entryIdOf(company, record["fingerprint"]))
                        << company << " " << record["fingerprint"];
                    lines.append(QStringLiteral("%1 %2 %3")
                                     .arg(company,
                                          QString::fromStdString(record["fingerprint"].get<std::string>()),
                                          textOr(check, "taskWorkOrderAssigneeId")));
                }
        // Sorted so that the expected lists do not depend on the order in which the backend keeps
        // its records.
        lines.sort();
        return lines;
    }
    // Runs the compliance pass over both companies; "<company> <property> <assignee or ->" per order.
    QStringList orders() {
        // Both lists are loaded through the store, so the pass works on what was written to the
        // backend and not on the draft. Calling this creates orders there, so a row needs
        // resetBackend() before it.
        QList<PropertyWebsiteRecord> records = awaitResult(store->load(QStringLiteral("acme")));
        records += awaitResult(store->load(QStringLiteral("beta")));
        ComplianceTaskService tasks(
            store,
            std::make_shared<RemoteWorkOrderRepository>(client, session.authProvider(backend.baseUrl())),
            std::make_shared<const RbacContext>(
                RbacContext{.role = Role::admin, .companyId = "acme", .companyIds = {"acme", "beta"}}));
        awaitResult(tasks.ensureUpcomingTasks(records));
        QStringList lines;
        for (const Json& order : backend.state<test::WorkOrdersState>().all())
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(QString::fromStdString(order["companyId"].get<std::string>()),
                                  QString::fromStdString(order["propertyId"].get<std::string>()),
                                  textOr(order, "assigneeId")));
        lines.sort();
        return lines;
    }
    // The first company serves as the user's own, so the list must not be empty. The whole list is
    // what decides whose checks the user can be assigned to.
    static AuthUserRecord userOf(const char* id, QStringList companies) {
        return AuthUserRecord(QString::fromUtf8(id), QString::fromUtf8(id) + "@test.invalid",
                              QString::fromUtf8(id), QStringLiteral("admin"), companies.first(), companies,
                              {});
    }

    test::StoredSession session;
};

// One draft is split by company. With main P1 and extras B1, P2, B2 the entries are "acme P1 P2"
// and "beta B1 B2": the first extra of the other company becomes the main property there. The
// assignee is kept per company, so u7 of acme is on P1 but not on B1.
TEST_F(MultiCompanyEntryTest, EachCompanyGetsItsOwnEntryChecksOrdersAndAssignees) {
    const struct Case {
        const char* name;
        QList<const char*> extras;
        std::optional<AuthUserRecord> assignee;
        QStringList entries; // "<company> <property> <related>…"
        QStringList checks;  // "<company> <property> <assignee>", sorted; also the orders made from them
    } cases[] = {
        {"extras of the same company",
         {"P2"},
         userOf("u7", {"acme"}),
         {"acme P1 P2"},
         {"acme P1 u7", "acme P2 u7"}},
        {"an extra of another company: its own entry, without the assignee who cannot see it",
         {"B1"},
         userOf("u7", {"acme"}),
         {"acme P1", "beta B1"},
         {"acme P1 u7", "beta B1 -"}},
        {"extras of both companies, an assignee of both",
         {"B1", "P2", "B2"},
         userOf("u8", {"acme", "beta"}),
         {"acme P1 P2", "beta B1 B2"},
         {"acme P1 u8", "acme P2 u8", "beta B1 u8", "beta B2 u8"}},
        {"an assignee of the other company only",
         {"B1"},
         userOf("u9", {"beta"}),
         {"acme P1", "beta B1"},
         {"acme P1 -", "beta B1 u9"}},
        {"no assignee", {"B1"}, std::nullopt, {"acme P1", "beta B1"}, {"acme P1 -", "beta B1 -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetBackend();
        stored.clear();
        publish(complaint(c.extras, c.assignee));
        EXPECT_EQ(messages, QStringList{"Zezavovazar uppdaterat (klagomål ligger kvar tills klart)"});
        EXPECT_EQ(entries(), c.entries);
        EXPECT_EQ(stored.size(), c.entries.size()) << "each entry is told as stored";
        EXPECT_EQ(checks(), c.checks);
        // An order line has the same form as a check line, so one list serves for both: each check
        // leads to one order in its own company with the same assignee.
        EXPECT_EQ(orders(), c.checks);
    }
}

// One local file and two companies give two uploads, one kept for each company. The URLs differ,
// and since the text lists them the two transcripts differ as well.
TEST_F(MultiCompanyEntryTest, EachCompanyGetsItsOwnUploadsOfTheFiles) {
    resetBackend();
    ManualEntryDraft entry = complaint({"B1"}, std::nullopt);
    entry.attachments = {{QStringLiteral("foto.jpg"), writeFile(QStringLiteral("foto.jpg")), {}, {}}};
    publish(entry);
    QStringList uploadedFor;
    for (const test::KeptAttachment& kept : backend.state<test::AttachmentsState>().all())
        uploadedFor.append(kept.companyId);
    EXPECT_EQ(uploadedFor, (QStringList{"acme", "beta"}));
    const QList<Json> held = backend.state<test::ZevivovState>().all();
    ASSERT_EQ(held.size(), 2);
    EXPECT_NE(held[0]["transcript"], held[1]["transcript"]) << "each links its own company's copy";
}

// The second company refuses its entry: nothing is checked yet, and the next press stores only what
// is missing.
TEST_F(MultiCompanyEntryTest, APressAfterAnotherCompanyRefusedStoresNoEntryTwice) {
    resetBackend();
    // The number of times beta's entry is refused. fetch_sub returns the old value: the first time
    // 1, which is above 0 and refuses, the next time 0, which lets the entry through. Entries of
    // acme do not touch the counter, because the company is compared first.
    auto refusals = std::make_shared<std::atomic<int>>(1);
    backend.route("POST", "/api/zevivov", [this, refusals](const ReceivedRequest& request) {
        const Json body = request.json();
        if (body["companyId"] == "beta" && refusals->fetch_sub(1) > 0)
            return test::Reply::json(Json{{"error", "refused"}}, 403);
        // This route replaces the usual one, so it has to keep the entry itself and answer with it
        // as created.
        backend.state<test::ZevivovState>().insert(body);
        return test::Reply::json(body, 201);
    });
    const ManualEntryDraft entry = complaint({"B1"}, std::nullopt);
    publish(entry);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Kunde inte publicera: ")) << messages[0].toStdString();
    // acme's entry was stored before beta refused, and it stays. Compliance entries wait until all
    // companies have their entry, so there are none yet, and the form keeps its content for the
    // next press.
    EXPECT_EQ(entries(), QStringList{"acme P1"});
    EXPECT_TRUE(checks().isEmpty());
    EXPECT_EQ(clears, 0);

    messages.clear();
    publish(entry);
    // The same draft again: acme's entry is recognised as already stored, beta's is added, and now
    // the checks are written for both. A second "acme P1" line here would mean that the entry was
    // stored twice.
    EXPECT_EQ(entries(), (QStringList{"acme P1", "beta B1"}));
    EXPECT_EQ(checks(), (QStringList{"acme P1 -", "beta B1 -"}));
    EXPECT_EQ(messages, QStringList{"Zezavovazar uppdaterat (klagomål ligger kvar tills klart)"});
    EXPECT_EQ(clears, 1);
}

// Publishing as the entry form does, on the application's providers: what a press leaves for the next one
// belongs to that entry and that user.
class ManualEntryPublishingTest : public ::testing::Test {
protected:
    ManualEntryPublishingTest() {
        for (const char* fingerprint : {"P1", "P2"})
            harness.backend.state<test::PropertiesState>().put(propertyJson(fingerprint, "c1"));
    }
    void signIn(const char* userId) {
        harness.signIn(Role::admin, QStringLiteral("c1"), {QStringLiteral("c1")}, {},
                       QString::fromUtf8(userId));
    }
    // One press of "Publicera" with the entry given, on a publisher made as the form makes one.
    void publish(const char* property, const char* note) {
        ProviderContainer& container = harness.container();
        ManualEntryPublisherHooks hooks;
        hooks.showMessage = [this](const QString& text) { messages.append(text); };
        // A new publisher for each call, so nothing can be carried over inside it. What one press
        // leaves for the next travels through the `unfinished` object, which comes from a provider
        // and is shared for as long as the container keeps it.
        const auto publisher = std::make_shared<ManualEntryPublisher>(
            ManualEntryServices{.commits = container.read(zevivoVerviceProvider),
                                .attachments = container.read(commitAttachmentStoreProvider),
                                .compliance = container.read(complianceEntryServiceProvider),
                                .inventory = container.read(propertyInventoryStoreProvider),
                                .clock = &clock,
                                .unfinished = container.read(unfinishedManualEntryProvider)},
            std::move(hooks));
        ManualEntryDraft draft;
        draft.propertyText = QString::fromUtf8(property);
        draft.note = QString::fromUtf8(note);
        // Taken from the session at the time of the press, so after another sign-in the entry is
        // that user's.
        draft.userId = container.read(authSessionProvider)->userId();
        draft.companyId = QStringLiteral("c1");
        // Some rows wait for repeated looks at the backend, so the clock is moved on while the
        // publish runs.
        test::awaitAdvancing(clock, publisher->publish(std::move(draft)));
    }
    QList<Json> held() { return harness.backend.state<test::ZevivovState>().all(); }

    test::TestClock clock;
    test::CommitSearchHarness harness;
    QStringList messages;
};

// Each row publishes an entry whose answer is lost and then a second one, and expects two entries
// on the backend. Repeating the same entry within a session reuses its id, as tested above; here
// the content differs or a sign-out lies in between, and then the second entry needs an id of its
// own. That holds even when the same user signs in again and writes the same note.
TEST_F(ManualEntryPublishingTest, AnEntryWhoseAnswerWasLostIsNeverTakenOverByTheNextOne) {
    const char* const firstNote = "Bytte filter i aggregatet.";
    const struct {
        const char* name;
        bool lookFails;       // the entry cannot be read back either: its outcome stays unknown
        const char* nextUser; // signs in after a sign-out; none: the same session goes on
        const char* nextProperty;
        const char* nextNote;
    } cases[] = {
        {"answer lost, then a different entry", false, nullptr, "P2", "Lagade hissdörren."},
        {"outcome unknown, then a different entry", true, nullptr, "P2", "Lagade hissdörren."},
        {"answer lost, sign-out, another user publishes", false, "u2", "P1", firstNote},
        {"outcome unknown, sign-out, another user publishes", true, "u2", "P1", firstNote},
        {"outcome unknown, sign-out, the same user publishes it again", true, "u1", "P1", firstNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.backend.state<test::ZevivovState>().clear();
        messages.clear();
        signIn("u1");
        harness.backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"),
                                 test::Fault::answerLost());
        if (c.lookFails)
            harness.backend.addFault(QStringLiteral("GET"), QStringLiteral("/api/zevivov"),
                                     test::Fault::withStatus(503), 3);
        publish("P1", firstNote);
        const QList<Json> first = held();
        ASSERT_EQ(first.size(), 1);
        const QString firstId = QString::fromStdString(first[0]["id"].get<std::string>());
        // When the look works, the lost answer is made good and the id is shown; when it fails,
        // the user reads that the outcome is unknown. The backend holds the entry in both cases.
        EXPECT_EQ(messages,
                  QStringList{c.lookFails ? QStringLiteral("Kunde inte publicera: ") + unknownOutcomeText()
                                          : QStringLiteral("Publicerat: ") + firstId});

        if (c.nextUser) {
            // Session state is cleared before the next sign-in, in the order of a real change of
            // user; this is what drops the unfinished entry.
            clearSessionScopedState(harness.container());
            signIn(c.nextUser);
        }
        publish(c.nextProperty, c.nextNote);
        const QList<Json> both = held();
        ASSERT_EQ(both.size(), 2);
        // The complete JSON is compared, so a change to the text, the property or the author of
        // the first entry would show.
        EXPECT_EQ(both[0], first[0]) << "the first entry is unchanged";
        EXPECT_EQ(both[1]["propertyId"], c.nextProperty);
        EXPECT_EQ(both[1]["transcript"], c.nextNote);
        EXPECT_EQ(both[1]["createdById"], c.nextUser ? c.nextUser : "u1");
        // The messages of the first press are still in the list, so the last one is the answer to
        // the second press.
        EXPECT_EQ(messages.last(),
                  QStringLiteral("Publicerat: ") + QString::fromStdString(both[1]["id"].get<std::string>()));
    }
}

TEST_F(ManualEntryPublishingTest, SignOutEndsTheEntryBeingWritten) {
    signIn("u1");
    ProviderContainer& container = harness.container();
    const auto draft = container.read(commitVoiceViewModelProvider.notifier());
    draft->setTranscript(QStringLiteral("Hennes anteckning"));
    draft->setProperty(QStringLiteral("P1"));
    // Stands in for an upload left by a failed save: the key is the local path and the file name
    // with a line break between them, the value is the uploaded copy with its URL.
    container.read(unfinishedManualEntryProvider)
        ->uploaded.insert(QStringLiteral("/tmp/foto.jpg\nfoto.jpg"),
                          CommitAttachment{QStringLiteral("foto.jpg"), std::nullopt,
                                           QStringLiteral("/files/foto.jpg"), QStringLiteral("image/jpeg")});

    clearSessionScopedState(container);

    // Both halves of an entry in progress have to go: the form's state is back to its default, and
    // no uploaded file is left that the next user's entry could pick up.
    EXPECT_EQ(container.read(commitVoiceViewModelProvider), CommitVoiceState{});
    EXPECT_TRUE(container.read(unfinishedManualEntryProvider)->uploaded.isEmpty());
}

} // namespace
} // namespace vemlok
