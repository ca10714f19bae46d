/*
 * Crosses the kinds of write listed by writeKinds::all() with four faults and checks that what the
 * caller is told agrees with what the backend then holds. A table gives each kind a sample: how to
 * build the write, how to count its effect and what to expect when the answer is lost. Each test
 * sets up its own backend, lets the sample seed the records it needs, and only then scripts the
 * fault and sends the write. The outcome is read from the exception type, and the effect is
 * counted through a second client or in the backend's state.
 */
#include "backend_session.h"
#include "core/network/api_client.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/notifications_routes.h"
#include "fake_backend/route_families.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"
#include "test_clock.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

// Every kind of write the application sends, against the fake backend, with the production time limits:
// an answer lost after the backend stored the write, an answer after the receive limit, 503 and 403. Each
// leaves exactly what the outcome told says: one record when done, none when refused.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString company = QStringLiteral("c1");

// Declared ahead because the functions in KindSample take a Backend by reference.
class Backend;

// What a lost or late answer is told as: done once the record is found or sent again; unknown where nothing
// on the backend tells the record apart; the failure itself for a write that stores nothing.
enum class LostAnswer { Done, Unknown, Failed };

// One kind's write, and how many records of its effect the backend holds.
struct KindSample {
    // The route's pattern, where the faults are scripted.
    QString pattern;
    // May first store the record that the write changes or removes, so it has to be called before
    // the fault is scripted. It returns the request under test without sending it.
    std::function<ApiRequest(Backend&)> write;
    // Records of the write's effect on the backend: after it is done and after it was refused.
    std::function<qsizetype(Backend&)> effect;
    // The defaults fit writes that add or change something: one matching record when done, none
    // when refused. Removals turn them round to 0 and 1.
    qsizetype whenDone = 1;
    qsizetype whenRefused = 0;
    // Consulted only for faults that strike after the backend has acted; a plain refusal is
    // expected to be told the same way for all kinds.
    LostAnswer lost = LostAnswer::Done;
};

// The fake backend with every route, the master administrator signed in (the backend lets him make every
// write of every kind), and a client as the application builds it.
class Backend {
public:
    // The clients below are initialised before this body runs, which works because the token is
    // looked up when a request is sent and not when the client is made.
    Backend() {
        test::installRouteFamilies(backend);
        test::storeBackendToken(backend, *preferences,
                                {.userId = QStringLiteral("admin-1"),
                                 .email = masterAdminEmail(),
                                 .password = QStringLiteral("pw"),
                                 .roleName = QStringLiteral("admin"),
                                 .companyId = company,
                                 .permittedCompanyIds = {company}});
        // Adds c1, the company that the samples name throughout.
        backend.state<test::AccountsState>().addCompany({.id = company, .name = QStringLiteral("Björkhaga")});
    }

    // The records a GET of the path lists that satisfy the condition; the records under an object's array
    // too.
    qsizetype count(const QString& path, QueryItems query,
                    const std::function<bool(const Json&)>& matches = {}) {
        // Read back over HTTP, so the count reflects what a client would see. The faults are
        // scripted for the method and route of the write, which leaves these GETs alone.
        const ApiResponse answer =
            test::awaitResult(reader->fetch({.path = path, .query = std::move(query)}));
        Json records = answer.data;
        // Some routes wrap their list in an object. The loop walks answer.data and not records,
        // since records is overwritten inside it; if the object has several arrays the last one is
        // taken.
        if (records.is_object())
            for (const auto& [key, value] : answer.data.items())
                if (value.is_array())
                    records = value;
        // An answer that is no list counts as 0, as do items that are no objects. Without a
        // condition every object counts.
        qsizetype found = 0;
        if (records.is_array())
            for (const Json& record : records)
                found += record.is_object() && (!matches || matches(record)) ? 1 : 0;
        return found;
    }
    // A record without the field yields null, which doesn't equal the values the samples ask for.
    qsizetype countIn(const QString& path, const char* field, const Json& value) {
        return count(path, {{QStringLiteral("companyId"), company}},
                     [&](const Json& record) { return record.value(field, Json()) == value; });
    }
    // Seeds a record through an answered write of the kind.
    Json seed(const WriteKind& kind, ApiRequest request) {
        // Goes through the same WritePath as the application but with the reader client, and
        // returns the answered body so that the caller can take the new id from it.
        return test::awaitResult(WritePath(reader).send(kind, std::move(request))).data;
    }

    // The members below build on one another: preferences need the folder, and both clients need
    // the preferences and the backend's address, so the order of declaration has to stay.
    test::UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    test::FakeBackend backend;
    // Carries the write under test; seeding and counting use the reader beside it.
    std::shared_ptr<ApiClient> client = createCommitApiClient(preferences, backend.baseUrl());
    std::shared_ptr<ApiClient> reader = createCommitApiClient(preferences, backend.baseUrl());
};

// Sets no method, because the WriteKind passed to send goes with the request and is where the
// method is named.
ApiRequest jsonWrite(QString path, Json body) {
    return ApiRequest{.path = std::move(path), .body = std::move(body)};
}

// The id is chosen by the sender, so the record can be found by it even when the answer never
// comes. The same goes for the work order below.
const Json entry{{"id", "5b1d0c1e-0000-4000-8000-000000000001"},
                 {"companyId", "c1"},
                 {"propertyId", "p1"},
                 {"createdById", "admin-1"},
                 {"date", "2026-12-18T10:00:00.000"},
                 {"component", "Byt lampa"}};

const Json workOrder{{"id", "5b1d0c1e-0000-4000-8000-000000000002"},
                     {"companyId", "c1"},
                     {"propertyId", "p1"},
                     {"title", "Byt lampa i trapphuset"}};

// Attaches the company as an extra of the request, beside path and body. The change and removal
// samples use it, as their bodies do not name the company.
ApiRequest withCompany(ApiRequest request) {
    request.extras.insert(writeKinds::companyExtra, company);
    return request;
}

// Gives an empty string when the record has no id.
QString idOf(const Json& record) {
    return QString::fromStdString(record.value("id", std::string()));
}

// Builds the table of samples by kind name. Nothing is sent here: the helpers return functions
// that do their work once they are given a Backend, so a test seeds only what its own sample
// needs.
std::map<QString, KindSample> samples() {
    using namespace writeKinds;
    // Counts the records at a path whose field has the given value. The path and field are kept as
    // pointers, which is fine for the string literals passed in, while the value is copied.
    const auto listed = [](const char* path, const char* field, Json value) {
        return
            [path, field, value](Backend& b) { return b.countIn(QString::fromLatin1(path), field, value); };
    };
    // Returns a function that stores the body and gives the new record's id. The kind is held by
    // reference, so it has to be one of the long-lived objects of writeKinds and not a temporary.
    const auto seeded = [](const WriteKind& kind, QString path, Json body) {
        return [&kind, path, body](Backend& b) { return idOf(b.seed(kind, jsonWrite(path, body))); };
    };
    const auto seedEntry = seeded(entryCreate, "/api/zevivov", entry);
    const auto seedOrder = seeded(workOrderCreate, "/api/workorders", workOrder);
    // Has no id of its own, so commandTitled looks for the title instead.
    const Json command{{"scope", "company"},
                       {"companyId", "c1"},
                       {"title", "Byt lampa"},
                       {"body", "Byt lampan i trapphuset"}};
    const auto seedCommand = seeded(quickCommandCreate, "/api/quick-commands", command);
    const Json user{
        {"email", "karin@example.se"},   {"roleName", "fastighetsskotare"},       {"companyId", "c1"},
        {"permittedCompanyIds", {"c1"}}, {"permittedPropertyIds", Json::array()}, {"password", "Lösen123!"}};
    const auto seedUser = seeded(userCreate, "/api/users", user);
    // Uses c9 because c1 is already there from the Backend constructor and would be counted before
    // the write.
    const Json newCompany{{"id", "c9"}, {"name", "Strandvik"}};
    const auto seedCompany = seeded(companyCreate, "/api/companies", newCompany);
    const Json property{{"companyId", "c1"}, {"name", "Fålhagen 3:7"}};
    // A property is addressed by the fingerprint in the path, so this returns fp1 itself and not
    // an id from the answer.
    const auto seedProperty = [property](Backend& b) {
        b.seed(propertySave, jsonWrite("/api/properties/fp1", property));
        return QStringLiteral("fp1");
    };
    const Json source{
        {"companyId", "c1"}, {"name", "Lediga objekt"}, {"baseUrl", "https://example.se/lediga"}};
    const auto seedSource = seeded(ingestionSourceCreate, "/api/ingestion-sources", source);
    // The property moves from c1 to c2. The samples tell a new transfer from an answered one by
    // its status alone.
    const Json transfer{{"propertyId", "fp1"}, {"fromCompanyId", "c1"}, {"toCompanyId", "c2"}};
    const Json rules{{"companyId", "c1"},
                     {"rules",
                      {{{"sourcePattern", "Kvarngatan 12"},
                        {"sourceType", "address"},
                        {"propertyId", "fp1"},
                        {"propertyName", "Kvarnen 2"},
                        {"autoImport", false}}}}};
    // Rules are created as a batch, so the answer holds a list under "rules", and the id wanted is
    // that of its first and only rule.
    const auto seedRule = [rules](Backend& b) {
        return idOf(b.seed(importRulesCreate, jsonWrite("/api/import-mapping-rules", rules))
                        .value("rules", Json::array())[0]);
    };
    // Looks straight into the backend's state for the devices of admin-1, the user whose token the
    // clients send.
    const auto devices = [](Backend& b) {
        return qsizetype(
            b.backend.state<test::NotificationsState>().devices(QStringLiteral("admin-1")).size());
    };
    // The name of the file part differs between the upload routes, "file" for some and "dataFile"
    // for another, so it is a parameter. The content is the same two-line table each time.
    const auto upload = [](const char* path, const char* part) {
        return [path, part](Backend&) {
            return ApiRequest{.path = QString::fromLatin1(path),
                              .body = MultipartBody{{.name = "companyId", .data = "c1"},
                                                    {.name = part,
                                                     .data = "namn;adress\nKvarnen 2;Kvarngatan 12\n",
                                                     .fileName = "fastigheter.csv",
                                                     .contentType = "text/csv"}}};
        };
    };
    // Seeds a record and builds the address around its id, as in /api/transfers/ + id + /respond.
    // The seeding happens when the returned function is called, once for each write built.
    const auto path = [](const char* prefix, std::function<QString(Backend&)> seed, const char* suffix = "") {
        return [prefix, seed, suffix](Backend& b) {
            return QString::fromLatin1(prefix) + seed(b) + QString::fromLatin1(suffix);
        };
    };
    // Calling at(b) stores the record to be changed, so by the time the request is returned the
    // backend holds it in its old form.
    const auto change = [](std::function<QString(Backend&)> at, Json body) {
        return [at, body](Backend& b) { return withCompany(jsonWrite(at(b), body)); };
    };
    // Like change but without a body; the record it seeds is the one still expected after a
    // refusal.
    const auto removal = [](std::function<QString(Backend&)> at) {
        return [at](Backend& b) { return withCompany(ApiRequest{.path = at(b)}); };
    };
    // Asks for hidden commands too, so a command that is stored but hidden would still be counted.
    const auto commandTitled = [](const char* title) {
        return [title](Backend& b) {
            return b.count(QStringLiteral("/api/quick-commands"),
                           {{QStringLiteral("companyId"), company},
                            {QStringLiteral("includeHidden"), QStringLiteral("true")}},
                           [title](const Json& held) { return held.value("title", Json()) == Json(title); });
        };
    };
    // Sends no company in the query, since the companies themselves are being listed.
    const auto companyWith = [](const char* field, Json value) {
        return [field, value](Backend& b) {
            return b.count(QStringLiteral("/api/companies"), {},
                           [&](const Json& held) { return held.value(field, Json()) == value; });
        };
    };
    // There is one settings object per user and no list to count, so a match is turned into 1 or
    // 0. The fallback of 0 keeps an unset value from passing for 14.
    const auto settingsSay = [](Backend& b) {
        return b.backend.state<test::NotificationsState>()
                           .settings(QStringLiteral("admin-1"))
                           .value("dueSoonDays", 0) == 14
                   ? qsizetype(1)
                   : qsizetype(0);
    };
    const auto branding = [](Backend& b) {
        return b.count(QStringLiteral("/api/branding-sources"), {},
                       [](const Json& held) { return held.value("companyId", Json()) == Json("c1"); });
    };
    // Finds transfers by status: pendingSign after a creation and cancelled after a refusal by the
    // receiver.
    const auto transfers = [](const char* status) {
        return [status](Backend& b) { return b.countIn(QStringLiteral("/api/transfers"), "status", status); };
    };
    const auto seedTransfer = [transfer](Backend& b) {
        return idOf(b.seed(transferCreate, jsonWrite("/api/transfers", transfer)));
    };

    // A row gives pattern, write, effect, whenDone, whenRefused and lost in that order. Members
    // left off at the end keep their defaults, so a plain creation stops after its effect.
    return {
        // A sign-in and an analysis store nothing: they are only told.
        {signIn.name,
         {"/api/auth/login",
          [](Backend&) {
              // Signs in with the address and password of the account that the Backend constructor
              // set up, so a refusal can only come from the fault.
              return jsonWrite("/api/auth/login",
                               {{"email", masterAdminEmail().toStdString()}, {"password", "pw"}});
          },
          {},
          0,
          0,
          LostAnswer::Failed}},
        {registration.name,
         {"/api/auth/register",
          [](Backend&) {
              return jsonWrite("/api/auth/register", {{"email", "ny@example.se"}, {"password", "Lösen123!"}});
          },
          [](Backend& b) {
              // Looks the account up in the backend's state. A lost answer is told as unknown here
              // even though the account does exist afterwards.
              return b.backend.state<test::AccountsState>().accountByEmail(QStringLiteral("ny@example.se"))
                         ? qsizetype(1)
                         : qsizetype(0);
          },
          1, 0, LostAnswer::Unknown}},

        {entryCreate.name,
         {"/api/zevivov", [](Backend&) { return jsonWrite("/api/zevivov", entry); },
          listed("/api/zevivov", "id", entry["id"])}},
        {entryChange.name,
         {"/api/zevivov/:id", change(path("/api/zevivov/", seedEntry), {{"component", "Byt fönster"}}),
          listed("/api/zevivov", "component", "Byt fönster")}},
        // A removal leaves none when done, the record when refused.
        {entryRemove.name,
         {"/api/zevivov/:id", removal(path("/api/zevivov/", seedEntry)),
          listed("/api/zevivov", "id", entry["id"]), 0, 1}},
        {entryAttachmentUpload.name,
         {"/api/zevivov/attachments/upload",
          upload("/api/zevivov/attachments/upload", "file"),
          {},
          1,
          0,
          LostAnswer::Unknown}},

        {workOrderCreate.name,
         {"/api/workorders", [](Backend&) { return jsonWrite("/api/workorders", workOrder); },
          listed("/api/workorders", "id", workOrder["id"])}},
        {workOrderChange.name,
         {"/api/workorders/:id", change(path("/api/workorders/", seedOrder), {{"status", "in_progress"}}),
          listed("/api/workorders", "status", "in_progress")}},
        {workOrderRemove.name,
         {"/api/workorders/:id", removal(path("/api/workorders/", seedOrder)),
          listed("/api/workorders", "id", workOrder["id"]), 0, 1}},

        {quickCommandCreate.name,
         {"/api/quick-commands", [command](Backend&) { return jsonWrite("/api/quick-commands", command); },
          commandTitled("Byt lampa")}},
        {quickCommandChange.name,
         {"/api/quick-commands/:id",
          change(path("/api/quick-commands/", seedCommand), {{"title", "Byt fönster"}}),
          commandTitled("Byt fönster")}},
        {quickCommandRemove.name,
         {"/api/quick-commands/:id", removal(path("/api/quick-commands/", seedCommand)),
          commandTitled("Byt lampa"), 0, 1}},
        {quickCommandOverride.name,
         {"/api/quick-commands/by-key/:key",
          [](Backend&) {
              // Addressed by a key instead of an id, so nothing has to be seeded first.
              return jsonWrite("/api/quick-commands/by-key/lampa",
                               {{"title", "Byt lampa"}, {"body", "Byt lampan"}, {"isHidden", false}});
          },
          [](Backend& b) {
              // An override belongs to no company: it is listed with the global scope, which is
              // why commandTitled, with its company query, isn't used.
              return b.count(QStringLiteral("/api/quick-commands"),
                             {{QStringLiteral("scope"), QStringLiteral("global")}}, [](const Json& held) {
                                 return held.value("title", Json()) == Json("Byt lampa");
                             });
          }}},

        {userCreate.name,
         {"/api/users", [user](Backend&) { return jsonWrite("/api/users", user); },
          listed("/api/users", "email", "karin@example.se")}},
        {userChange.name,
         {"/api/users/:id", change(path("/api/users/", seedUser), {{"email", "karin.ny@example.se"}}),
          listed("/api/users", "email", "karin.ny@example.se")}},
        {userRemove.name,
         {"/api/users/:id", removal(path("/api/users/", seedUser)),
          listed("/api/users", "email", "karin@example.se"), 0, 1}},

        {companyCreate.name,
         {"/api/companies", [newCompany](Backend&) { return jsonWrite("/api/companies", newCompany); },
          companyWith("id", "c9")}},
        {companyOriginalAdmin.name,
         {"/api/companies/:id/original-admin",
          [](Backend& b) {
              b.seed(companyCreate, jsonWrite("/api/companies", {{"id", "c1"}, {"name", "Björkhaga"}}));
              // admin-1 is the account made in the Backend constructor, and the effect looks for
              // its id in the company's originalAdminUserId.
              return jsonWrite("/api/companies/c1/original-admin", {{"userId", "admin-1"}});
          },
          companyWith("originalAdminUserId", "admin-1")}},
        {companyRemove.name,
         {"/api/companies/:id", removal(path("/api/companies/", seedCompany)), companyWith("id", "c9"), 0,
          1}},

        {notificationsRead.name,
         {"/api/notifications/me/events/read",
          [](Backend& b) {
              // Places one unread event directly in the state. Reading it leaves 0 pending and a
              // refusal leaves 1, the values at the end of this row.
              b.backend.state<test::NotificationsState>().addEvent(
                  QStringLiteral("admin-1"), Json{{"id", "e1"}, {"title", "Ny uppgift"}});
              return jsonWrite("/api/notifications/me/events/read", {{"ids", {"e1"}}});
          },
          [](Backend& b) {
              return qsizetype(b.backend.state<test::NotificationsState>()
                                   .pendingEvents(QStringLiteral("admin-1"))
                                   .size());
          },
          0, 1}},
        {notificationSettingsChange.name,
         {"/api/notifications/me/settings",
          [](Backend&) {
              // 14 has to match the number settingsSay looks for.
              return jsonWrite("/api/notifications/me/settings", {{"dueSoonDays", 14}});
          },
          settingsSay}},
        {deviceRegistration.name,
         {"/api/notifications/me/devices/register",
          [](Backend&) {
              return jsonWrite("/api/notifications/me/devices/register",
                               {{"deviceId", "d1"}, {"platform", "desktop"}, {"pushEnabled", false}});
          },
          devices}},
        {devicePresence.name,
         {"/api/notifications/me/devices/presence",
          [](Backend&) {
              // No effect function is given, so only what the caller is told is checked. A lost
              // answer must still end as done.
              return jsonWrite(
                  "/api/notifications/me/devices/presence",
                  {{"deviceId", "d1"}, {"appOpen", true}, {"foreground", true}, {"focused", true}});
          }}},

        {brandingSourceSave.name,
         {"/api/branding-sources/:companyId",
          [](Backend&) {
              return jsonWrite("/api/branding-sources/c1", {{"primaryColor", "#0a5"}});
          },
          branding}},
        {brandingSourceRemove.name,
         {"/api/branding-sources/:companyId",
          [](Backend& b) {
              // Stores the branding first, so that there is something to remove and the count
              // after a refusal can be 1.
              b.seed(brandingSourceSave, jsonWrite("/api/branding-sources/c1", {{"primaryColor", "#0a5"}}));
              return withCompany(ApiRequest{.path = QStringLiteral("/api/branding-sources/c1")});
          },
          branding, 0, 1}},

        {propertySave.name,
         {"/api/properties/:fingerprint",
          [property](Backend&) { return jsonWrite("/api/properties/fp1", property); },
          listed("/api/properties", "fingerprint", "fp1")}},
        {propertySync.name,
         {"/api/properties/sync",
          [](Backend&) {
              // Sends its record inside a list, under fingerprint fp2, and the effect looks for
              // that fingerprint among the company's properties.
              return jsonWrite(
                  "/api/properties/sync",
                  {{"companyId", "c1"},
                   {"records", {{{"fingerprint", "fp2"}, {"companyId", "c1"}, {"name", "Kvarnen 2"}}}}});
          },
          listed("/api/properties", "fingerprint", "fp2")}},
        {propertyRemove.name,
         {"/api/properties/:fingerprint", removal(path("/api/properties/", seedProperty)),
          listed("/api/properties", "fingerprint", "fp1"), 0, 1}},

        {ingestionSourceCreate.name,
         {"/api/ingestion-sources",
          [source](Backend&) { return jsonWrite("/api/ingestion-sources", source); },
          listed("/api/ingestion-sources", "name", "Lediga objekt")}},
        {ingestionSourceChange.name,
         {"/api/ingestion-sources/:id",
          change(path("/api/ingestion-sources/", seedSource), {{"name", "Nya objekt"}}),
          listed("/api/ingestion-sources", "name", "Nya objekt")}},
        {ingestionSourceRun.name,
         {"/api/ingestion-sources/:id/run",
          [seedSource](Backend& b) {
              // Seeds a source and runs it. A refused run must leave no source with lastRunStatus
              // "ok", so a freshly created source may not carry that status.
              return withCompany(ApiRequest{.path = "/api/ingestion-sources/" + seedSource(b) + "/run"});
          },
          listed("/api/ingestion-sources", "lastRunStatus", "ok")}},
        {ingestionAutoConfig.name,
         {"/api/ingestion-sources/auto-config",
          [](Backend&) {
              // Only suggests a configuration and stores nothing, so a lost answer is simply told
              // as the failure it was.
              return jsonWrite("/api/ingestion-sources/auto-config", {{"url", "https://example.se/lediga"}});
          },
          {},
          0,
          0,
          LostAnswer::Failed}},
        {ingestionUpload.name,
         {"/api/ingestion-uploads",
          upload("/api/ingestion-uploads", "dataFile"),
          {},
          1,
          0,
          LostAnswer::Unknown}},

        {transferCreate.name,
         {"/api/transfers", [transfer](Backend&) { return jsonWrite("/api/transfers", transfer); },
          transfers("pendingSign")}},
        {transferResponse.name,
         {"/api/transfers/:id/respond",
          change(path("/api/transfers/", seedTransfer, "/respond"), {{"accept", false}}),
          transfers("cancelled")}},

        {importRulesCreate.name,
         {"/api/import-mapping-rules",
          [rules](Backend&) { return jsonWrite("/api/import-mapping-rules", rules); },
          listed("/api/import-mapping-rules", "sourcePattern", "Kvarngatan 12")}},
        {importRuleChange.name,
         {"/api/import-mapping-rules/:id",
          change(path("/api/import-mapping-rules/", seedRule), {{"autoImport", true}}),
          listed("/api/import-mapping-rules", "autoImport", true)}},
        {importRuleRemove.name,
         {"/api/import-mapping-rules/:id", removal(path("/api/import-mapping-rules/", seedRule)),
          listed("/api/import-mapping-rules", "sourcePattern", "Kvarngatan 12"), 0, 1}},
        {importRulesRemoveAll.name,
         {"/api/import-mapping-rules/all",
          [seedRule](Backend& b) {
              // The returned id is dropped, as the route removes all the rules of a company; the
              // call matters for the record it leaves behind.
              seedRule(b);
              // This route takes the company as a query value, so it isn't wrapped in withCompany.
              return ApiRequest{.path = QStringLiteral("/api/import-mapping-rules/all"),
                                .query = {{QStringLiteral("companyId"), company}}};
          },
          listed("/api/import-mapping-rules", "sourcePattern", "Kvarngatan 12"), 0, 1}},
        {documentAnalysis.name,
         {"/api/documents/analyze", upload("/api/documents/analyze", "file"), {}, 0, 0, LostAnswer::Failed}},
        {attachmentAnalysis.name,
         {"/api/documents/analyze-attachment",
          [](Backend&) {
              // Refers to a file by its address instead of uploading it, and like the other
              // analysis leaves nothing to count.
              return jsonWrite("/api/documents/analyze-attachment", {{"url", "/files/a1/energi.pdf"}});
          },
          {},
          0,
          0,
          LostAnswer::Failed}},
    };
}

// The kinds and faults crossed, named for the test's name.
struct Fault {
    // Becomes the last part of the test's name, so it has to stay unique and free of blanks and
    // signs, as gtest requires.
    const char* name;
    // A function and not a finished fault, so each test gets a fresh one.
    std::function<test::Fault()> make;
    // Whether the backend acts on the write before the fault.
    bool stored;
    // Compared only when the write was not stored; for the other faults it is 0 and unused.
    int status;
};

// The first two let the backend store the write and then withhold or delay the answer, and the
// last two answer with a status in its place.
const Fault faults[] = {
    {"AnswerLost", [] { return test::Fault::answerLost(); }, true, 0},
    {"AnsweredLate", [] { return test::Fault::answeredLate(3s); }, true, 0},
    {"Unavailable", [] { return test::Fault::withStatus(503); }, false, 503},
    {"Forbidden", [] { return test::Fault::withStatus(403); }, false, 403},
};

// Holds plain pointers, so what they point to has to outlive the test run. The faults are a
// constant array of this file, and the kinds are those handed out by writeKinds::all().
struct Row {
    const WriteKind* kind;
    const Fault* fault;
};

// Gives four rows for each kind, grouped by kind. Since the kinds come from writeKinds::all(), a
// new one is tested without being listed here, provided samples() knows it.
std::vector<Row> rows() {
    std::vector<Row> crossed;
    for (const WriteKind* kind : writeKinds::all())
        for (const Fault& fault : faults)
            crossed.push_back({kind, &fault});
    return crossed;
}

class WriteKindsTest : public ::testing::TestWithParam<Row> {};

// One test for each pair of kind and fault. The caller's outcome is checked first and the
// backend's records after it, so an outcome that is right but leaves a wrong record still fails.
TEST_P(WriteKindsTest, LeavesWhatItTells) {
    const WriteKind& kind = *GetParam().kind;
    const Fault& fault = *GetParam().fault;
    const auto all = samples();
    const auto found = all.find(kind.name);
    // A kind added without a sample stops here with its name in the message.
    ASSERT_NE(found, all.end()) << "every kind of write has a sample here: " << kind.name.toStdString();
    const KindSample& sample = found->second;

    test::TestClock clock;
    Backend backend;
    // Built before the fault is scripted, because building it may send seeding writes that must be
    // answered normally.
    ApiRequest write = sample.write(backend);
    // Scripted for the pattern, such as /api/users/:id, since the real id is known only once the
    // record has been seeded.
    backend.backend.addFault(QString::fromLatin1(kind.method), sample.pattern, fault.make());

    // Starts as Done, so a send that returns without throwing needs no further mark.
    enum class Told { Done, Refused, Unknown } told = Told::Done;
    int status = 0;
    try {
        test::awaitAdvancing(clock, WritePath(backend.client).send(kind, std::move(write)));
    } catch (const ApiError& error) {
        // An ApiError counts as refused whether the backend gave a status or the answer was lost,
        // so the writes that store nothing land here too.
        told = Told::Refused;
        status = error.statusCode();
    } catch (const WriteConflict&) {
        // Carries no status, which stays 0. A conflict told in a 503 or 403 row would therefore
        // fail the status check below.
        told = Told::Refused;
    } catch (const WriteOutcomeUnknown&) {
        told = Told::Unknown;
    }

    // These two faults mean the backend did nothing, so the caller must get a plain refusal with
    // the very status that was sent.
    if (!fault.stored) {
        EXPECT_EQ(told, Told::Refused);
        EXPECT_EQ(status, fault.status);
    } else {
        // Failed maps to Refused, as the failure itself then reaches the caller as an ApiError.
        const Told expected = sample.lost == LostAnswer::Done      ? Told::Done
                              : sample.lost == LostAnswer::Unknown ? Told::Unknown
                                                                   : Told::Refused;
        EXPECT_EQ(told, expected);
    }
    if (sample.effect) {
        // Follows what the backend did and not what was told: after a lost answer to a
        // registration the caller hears "unknown", yet one account has to be there.
        EXPECT_EQ(sample.effect(backend), fault.stored ? sample.whenDone : sample.whenRefused);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, WriteKindsTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Joins the kind's name and the fault's, giving endings such as
                             // _AnswerLost, so a failing pair can be read from the test's name and
                             // run alone by a filter.
                             return info.param.kind->name.toStdString() + "_" + info.param.fault->name;
                         });

} // namespace
} // namespace vemlok
