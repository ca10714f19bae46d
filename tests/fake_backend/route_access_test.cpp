/*
 * Checks who may read and write through the fake backend's routes, mostly by sending real HTTP
 * requests with tokens of different accounts. A table holds a row for each write route, and a
 * parameterised test crosses it with nine kinds of caller; another test compares the table with
 * the routes the backend has registered. A refused write must also leave the stored state as it
 * was. The later tests cover rules too fine for the table: property limits, sign-in changes, the
 * parts of the company-wide record and global quick commands. They all build their own backend, so
 * writes do not leak from one case to the next.
 */
#include "await.h"
#include "core/async/network_reply.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/ingestion_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/quick_commands_routes.h"
#include "fake_backend/transfers_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "shared/config/master_admin_email.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

// Everything a write addresses lives in "acme", on its property "p1". "acme-admin" is the company's original
// administrator; "other" is a second company with an administrator of its own.
void seedAcme(FakeBackend& backend) {
    // Companies are put into two states under the same ids: AccountsState here, and CompaniesState
    // below, whose record also names the original administrator.
    auto& accounts = backend.state<AccountsState>();
    accounts.addCompany({.id = "acme", .name = "Acme"});
    accounts.addCompany({.id = "other", .name = "Annat"});
    accounts.addAccount({.userId = "acme-admin",
                         .email = "boss@acme.se",
                         .password = "pw",
                         .roleName = "admin",
                         .companyId = "acme",
                         .permittedCompanyIds = {"acme"}});
    // The user that the table's PATCH and DELETE of "/api/users/:id" address. She is neither the
    // original administrator nor an administrator at all.
    accounts.addAccount({.userId = "acme-karin",
                         .email = "karin@acme.se",
                         .password = "pw",
                         .roleName = "fastighetsskotare",
                         .companyId = "acme",
                         .permittedCompanyIds = {"acme"},
                         .permittedPropertyIds = {"p1"}});
    backend.state<CompaniesState>().put(
        {{"id", "acme"}, {"name", "Acme"}, {"originalAdminUserId", "acme-admin"}});
    backend.state<CompaniesState>().put({{"id", "other"}, {"name", "Annat"}});
    backend.state<ZevivovState>().put({{"id", "e1"}, {"companyId", "acme"}, {"propertyId", "p1"}});
    backend.state<WorkOrdersState>().put({{"id", "w1"}, {"companyId", "acme"}, {"propertyId", "p1"}});
    backend.state<PropertiesState>().put({{"companyId", "acme"}, {"fingerprint", "p1"}});
    // "other" asks for a property that "acme" holds, so "acme" is the one to respond. The respond
    // row therefore expects 403 for the administrator of "other".
    backend.state<TransfersState>().put(
        {{"id", "t1"}, {"propertyId", "p1"}, {"fromCompanyId", "acme"}, {"toCompanyId", "other"}});
    backend.state<BrandingSourcesState>().put("acme", {{"palette", Json::array()}});
    backend.state<QuickCommandsState>().put(
        {{"id", "q1"}, {"scope", "company"}, {"companyId", "acme"}, {"title", "OVK"}});
    backend.state<IngestionState>().sources.put({{"id", "s1"}, {"companyId", "acme"}});
    backend.state<DocumentImportState>().rules.put({{"id", "r1"}, {"companyId", "acme"}});
}

// The route let the caller through: neither 401 nor 403.
constexpr int letThrough = 0;

// How the route answers each kind of signed-in caller.
struct Answers {
    // The master administrator and the company's original administrator.
    int master = letThrough;
    int original = letThrough;
    // Another administrator of the company.
    int otherAdministrator = letThrough;
    // The administrator of another company.
    int otherCompany = 403;
    // The route's limited role (below), limited to the company's property "p2".
    int limited = 403;
};

// One row of the table. The pattern is the route as the backend registers it, the path a concrete
// request that meets it and the records of seedAcme. The strings are plain pointers that the row
// does not own, so whatever they point to must outlive it.
struct WriteRoute {
    const char* method;
    const char* pattern;
    const char* path;
    // Null means that the request is sent without a body or content type; an empty object is sent
    // as "{}".
    Json body;
    // A role of "acme" that the permission table does not give this write; none where every account
    // may make it (its own notifications, reading an attachment).
    const char* roleWithoutRight;
    // A role of "acme" that holds the right; none where a property limit does not bear on the write.
    const char* limitedRole;
    // A row writes {} for the usual outcome, where the administrators of "acme" get through and
    // the other two callers get 403, and otherwise names just the fields that differ.
    Answers answers;
    // A change of the stored record that names the other company; none where the route changes no record.
    Json movingBody = nullptr;
    // The body is sent as multipart parts: "companyId" "acme" and a file under "file" and "dataFile".
    bool multipart = false;
};

// These constants must stay above writeRoutes: variables of one source file are initialised in the
// order of their definition, and the table copies them.
const Json acmeCompany{{"companyId", "acme"}};
const Json toOther{{"companyId", "other"}};
// Only the master administrator gets through.
const Answers mastersOwn{.original = 403, .otherAdministrator = 403};
// Every signed-in account gets through.
const Answers everyAccount{.otherCompany = letThrough, .limited = letThrough};

// The fields are given by position, so a nullptr means no body in the fourth place but no such
// role in the fifth and sixth. A new write route needs a row here, and the row yields a test for
// every kind of caller. Its path should address something that seedAcme stores, or a refusal could
// turn into a 404.
const std::vector<WriteRoute> writeRoutes{
    {"POST",
     "/api/users",
     "/api/users",
     {{"email", "new@acme.se"}, {"password", "pw"}, {"roleName", "fastighetsskotare"}, {"companyId", "acme"}},
     "revisor",
     "forvaltare",
     {}},
    {"PATCH",
     "/api/users/:id",
     "/api/users/acme-karin",
     {{"password", "x"}},
     "revisor",
     "forvaltare",
     {.otherAdministrator = 403}},
    {"DELETE", "/api/users/:id", "/api/users/acme-karin", nullptr, "revisor", "forvaltare", {}},
    {"POST",
     "/api/zevivov",
     "/api/zevivov",
     {{"id", "e2"},
      {"companyId", "acme"},
      {"propertyId", "p1"},
      {"createdById", "u"},
      {"date", "2026-01-01"}},
     "revisor",
     "fastighetsskotare",
     {}},
    {"PATCH",
     "/api/zevivov/:id",
     "/api/zevivov/e1",
     {{"component", "x"}},
     "revisor",
     "fastighetsskotare",
     {},
     toOther},
    {"DELETE", "/api/zevivov/:id", "/api/zevivov/e1", nullptr, "revisor", "fastighetsskotare", {}},
    {"POST",
     "/api/zevivov/attachments/upload",
     "/api/zevivov/attachments/upload",
     nullptr,
     "revisor",
     nullptr,
     {},
     nullptr,
     true},
    {"POST",
     "/api/workorders",
     "/api/workorders",
     {{"id", "w2"}, {"companyId", "acme"}, {"propertyId", "p1"}, {"title", "x"}},
     "drifttekniker",
     "forvaltare",
     {}},
    {"PATCH",
     "/api/workorders/:id",
     "/api/workorders/w1",
     {{"dueDate", "2027-01-01"}},
     "drifttekniker",
     "fastighetsskotare",
     {},
     toOther},
    {"DELETE", "/api/workorders/:id", "/api/workorders/w1", nullptr, "fastighetsskotare", "forvaltare", {}},
    {"PUT",
     "/api/properties/:fingerprint",
     "/api/properties/p1",
     acmeCompany,
     "myndighet",
     "forvaltare",
     {},
     {{"companyId", "other"}}},
    {"PUT",
     "/api/properties/sync",
     "/api/properties/sync",
     {{"companyId", "acme"}, {"records", Json::array()}, {"replace", true}},
     "drifttekniker",
     "forvaltare",
     {}},
    // The request names no company: the other company's administrator finds no such property of his.
    {"DELETE",
     "/api/properties/:fingerprint",
     "/api/properties/p1",
     nullptr,
     "drifttekniker",
     "forvaltare",
     {.otherCompany = 404}},
    {"POST",
     "/api/companies",
     "/api/companies",
     {{"id", "new"}, {"name", "Ny"}},
     "forvaltare",
     "forvaltare",
     mastersOwn},
    {"PATCH",
     "/api/companies/:id/original-admin",
     "/api/companies/acme/original-admin",
     {{"userId", "acme-admin"}},
     "forvaltare",
     "forvaltare",
     mastersOwn},
    {"DELETE", "/api/companies/:id", "/api/companies/acme", nullptr, "forvaltare", "forvaltare", mastersOwn},
    // The asking company names no property of its own.
    {"POST",
     "/api/transfers",
     "/api/transfers",
     {{"propertyId", "p9"}, {"fromCompanyId", "other"}, {"toCompanyId", "acme"}},
     "drifttekniker",
     nullptr,
     {}},
    {"POST",
     "/api/transfers/:id/respond",
     "/api/transfers/t1/respond",
     {{"accept", true}},
     "drifttekniker",
     "forvaltare",
     {}},
    {"PUT",
     "/api/branding-sources/:companyId",
     "/api/branding-sources/acme",
     {{"palette", Json::array()}},
     "drifttekniker",
     "forvaltare",
     {}},
    {"DELETE",
     "/api/branding-sources/:companyId",
     "/api/branding-sources/acme",
     nullptr,
     "drifttekniker",
     "forvaltare",
     {}},
    {"POST",
     "/api/notifications/me/events/read",
     "/api/notifications/me/events/read",
     {{"ids", Json::array()}},
     nullptr,
     nullptr,
     everyAccount},
    {"PATCH",
     "/api/notifications/me/settings",
     "/api/notifications/me/settings",
     {{"dueSoonDays", 3}},
     nullptr,
     nullptr,
     everyAccount},
    {"POST",
     "/api/notifications/me/devices/register",
     "/api/notifications/me/devices/register",
     {{"deviceId", "d1"}},
     nullptr,
     nullptr,
     everyAccount},
    {"POST",
     "/api/notifications/me/devices/presence",
     "/api/notifications/me/devices/presence",
     {{"active", true}},
     nullptr,
     nullptr,
     everyAccount},
    // The company's commands are its administrators', not every journal writer's.
    {"POST",
     "/api/quick-commands",
     "/api/quick-commands",
     {{"companyId", "acme"}, {"title", "x"}},
     "forvaltare",
     nullptr,
     {}},
    {"PATCH",
     "/api/quick-commands/:id",
     "/api/quick-commands/q1",
     {{"title", "y"}},
     "forvaltare",
     nullptr,
     {},
     toOther},
    {"PUT",
     "/api/quick-commands/by-key/:key",
     "/api/quick-commands/by-key/ovk",
     {{"title", "y"}},
     "forvaltare",
     nullptr,
     mastersOwn},
    {"DELETE", "/api/quick-commands/:id", "/api/quick-commands/q1", nullptr, "forvaltare", nullptr, {}},
    {"POST",
     "/api/documents/analyze-attachment",
     "/api/documents/analyze-attachment",
     {{"url", "https://x/a.pdf"}},
     nullptr,
     nullptr,
     everyAccount},
    {"POST", "/api/ingestion-sources", "/api/ingestion-sources", acmeCompany, "revisor", "forvaltare", {}},
    {"PUT",
     "/api/ingestion-sources/:id",
     "/api/ingestion-sources/s1",
     {{"name", "x"}},
     "revisor",
     "forvaltare",
     {},
     toOther},
    {"POST",
     "/api/ingestion-sources/:id/run",
     "/api/ingestion-sources/s1/run",
     Json::object(),
     "revisor",
     "forvaltare",
     {}},
    // A look at a web page names no company.
    {"POST",
     "/api/ingestion-sources/auto-config",
     "/api/ingestion-sources/auto-config",
     {{"url", "https://x"}},
     "revisor",
     "forvaltare",
     {.otherCompany = letThrough}},
    {"POST",
     "/api/ingestion-uploads",
     "/api/ingestion-uploads",
     nullptr,
     "revisor",
     "forvaltare",
     {},
     nullptr,
     true},
    {"POST",
     "/api/import-mapping-rules",
     "/api/import-mapping-rules",
     {{"companyId", "acme"}, {"rules", Json::array()}},
     "drifttekniker",
     "forvaltare",
     {}},
    {"PATCH",
     "/api/import-mapping-rules/:id",
     "/api/import-mapping-rules/r1",
     {{"target", "x"}},
     "drifttekniker",
     "forvaltare",
     {},
     toOther},
    {"DELETE",
     "/api/import-mapping-rules/:id",
     "/api/import-mapping-rules/r1",
     nullptr,
     "drifttekniker",
     "forvaltare",
     {}},
    {"DELETE",
     "/api/import-mapping-rules/all",
     "/api/import-mapping-rules/all?companyId=acme",
     nullptr,
     "drifttekniker",
     "forvaltare",
     {}},
    // Analysing a document stores nothing: a user limited to some properties may analyse one for them.
    {"POST",
     "/api/documents/analyze",
     "/api/documents/analyze",
     nullptr,
     "drifttekniker",
     "forvaltare",
     {.limited = letThrough},
     nullptr,
     true},
};

// What a caller needs once the reply is gone. The body is a discarded JSON value when the text was
// empty or not JSON.
struct Answer {
    int status = 0;
    Json body;
};

// Sends one request for the row and waits for the answer. The body is a parameter of its own, so a
// caller can replace the row's body; a multipart row ignores it. An empty token leaves out the
// Authorization header altogether.
Answer answerOf(FakeBackend& backend, const WriteRoute& route, const QByteArray& token, const Json& body) {
    // A manager for this call alone. The reply is its child and goes with it at the latest, so
    // everything has to be read before returning.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(backend.baseUrl() + QString::fromLatin1(route.path)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = nullptr;
    if (route.multipart) {
        // A multipart row is sent as POST whatever its method says. The same three parts go to
        // every such route, under both file names, so one body serves them all.
        auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        const auto add = [parts](const QByteArray& disposition, const QByteArray& content) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; " + disposition);
            part.setBody(content);
            parts->append(part);
        };
        add("name=\"companyId\"", "acme");
        add("name=\"file\"; filename=\"a.csv\"", "namn\nKvarnen\n");
        add("name=\"dataFile\"; filename=\"a.csv\"", "namn\nKvarnen\n");
        reply = network.post(request, parts);
        // The parts must live as long as the reply that reads them, and the manager does not own
        // them.
        parts->setParent(reply);
    } else {
        QByteArray bytes;
        if (!body.is_null()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            bytes = QByteArray::fromStdString(body.dump());
        }
        reply = network.sendCustomRequest(request, route.method, bytes);
    }
    awaitResult(awaitFinished(reply));
    // Deletion waits for the event loop, so the reply can still be read in the lines below.
    reply->deleteLater();
    const QByteArray text = reply->readAll();
    // The last argument turns parse exceptions off. An answer without a body, such as a 204, gives
    // a discarded value instead of ending the test with an exception.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            Json::parse(text.cbegin(), text.cend(), nullptr, false)};
}

// For callers that need no more than the status of the row's own body.
int statusOf(FakeBackend& backend, const WriteRoute& route, const QByteArray& token) {
    return answerOf(backend, route, token, route.body).status;
}

// Adds the account to the backend and signs it in without the login route. The account is taken by
// value because the missing fields are filled in here. It changes the stored accounts, so a
// snapshot for comparison has to be taken afterwards.
QByteArray tokenOf(FakeBackend& backend, Account account) {
    if (account.email.isEmpty())
        account.email = account.roleName + "." + account.companyId + "." +
                        QString::number(backend.state<AccountsState>().accounts().size()) + "@test.se";
    account.password = "pw";
    // Without a list of its own the account may see the company it belongs to and no other.
    if (account.permittedCompanyIds.isEmpty())
        account.permittedCompanyIds = {account.companyId};
    // The returned account carries the user id that was assigned, which the token is issued for.
    const Account added = backend.state<AccountsState>().addAccount(account);
    return backend.state<SessionTokens>().issue(added.userId).toUtf8();
}

// A new account in "acme" without a property limit.
QByteArray tokenOf(FakeBackend& backend, const QString& roleName) {
    return tokenOf(backend, {.roleName = roleName, .companyId = "acme"});
}

// Who sends the write.
enum class Caller {
    // writeName picks its suffix by the numeric value of these, so the order here and there must
    // agree.
    noToken,
    // A token that was issued to an administrator and then revoked.
    staleToken,
    roleWithoutRight,
    master,
    original,
    otherAdministrator,
    otherCompany,
    limited,
    // The original administrator again, but sending the row's movingBody.
    movingBody,
};

// Everything a refused write could have changed.
auto stateOf(FakeBackend& backend) {
    // Accounts are reduced to id, address and password, so these three and the order of the
    // accounts are what gets compared.
    QStringList accounts;
    for (const Account& account : backend.state<AccountsState>().accounts())
        accounts += account.userId + ':' + account.email + ':' + account.password;
    // The deduced tuple holds its elements by value, which makes this a snapshot: later writes to
    // the backend do not alter it.
    return std::tuple(backend.state<ZevivovState>().all(), backend.state<WorkOrdersState>().all(),
                      backend.state<PropertiesState>().all(), backend.state<CompaniesState>().all(), accounts,
                      backend.state<BrandingSourcesState>().all(), backend.state<QuickCommandsState>().all(),
                      backend.state<TransfersState>().all(), backend.state<IngestionState>().sources.all(),
                      backend.state<DocumentImportState>().rules.all());
}

// The test framework builds a new fixture for each cell, so each one starts from a freshly seeded
// backend and a write that gets through cannot disturb another cell.
class FakeBackendWriteAccess : public ::testing::TestWithParam<std::tuple<WriteRoute, Caller>> {
protected:
    FakeBackendWriteAccess() { seedAcme(backend); }

    FakeBackend backend;
};

// A cell of the table: the route as one kind of caller meets it. A refused write changes nothing.
TEST_P(FakeBackendWriteAccess, AnswersAsARealServer) {
    // Each branch below settles three things: the token, the status to expect and, for movingBody,
    // the body to send.
    const auto& [route, caller] = GetParam();
    QByteArray token;
    Json body = route.body;
    int expected = 0;
    switch (caller) {
    case Caller::noToken:
        expected = 401;
        break;
    case Caller::staleToken:
        // An administrator would be let through on many of these routes, so the 401 can be put
        // down to the revoked token and not to the role.
        token = tokenOf(backend, "admin");
        backend.state<SessionTokens>().revoke(QString::fromUtf8(token));
        expected = 401;
        break;
    case Caller::roleWithoutRight:
        if (!route.roleWithoutRight)
            GTEST_SKIP() << "every signed-in account may make this write";
        // The account belongs to the right company and has no property limit, which leaves the
        // role as the reason for the 403.
        token = tokenOf(backend, QString::fromLatin1(route.roleWithoutRight));
        expected = 403;
        break;
    case Caller::master:
        // seedAcme has no master administrator, so one is added: an administrator with the address
        // from masterAdminEmail(), outside both seeded companies.
        token =
            tokenOf(backend, {.email = masterAdminEmail(), .roleName = "admin", .companyId = "master_admin"});
        expected = route.answers.master;
        break;
    case Caller::original:
        // The seeded account has to be used here, because the company record names the original
        // administrator by the id "acme-admin". A new account would be just another administrator.
        token = backend.state<SessionTokens>().issue("acme-admin").toUtf8();
        expected = route.answers.original;
        break;
    case Caller::otherAdministrator:
        // Same role and company as the original administrator, with a different id. Rows where the
        // two outcomes differ, such as PATCH of a user, show that the id decides.
        token = tokenOf(backend, "admin");
        expected = route.answers.otherAdministrator;
        break;
    case Caller::otherCompany:
        token = tokenOf(backend, {.roleName = "admin", .companyId = "other"});
        expected = route.answers.otherCompany;
        break;
    case Caller::limited:
        if (!route.limitedRole)
            GTEST_SKIP() << "a property limit does not bear on this write";
        // The seeded records lie on "p1" and this caller is limited to "p2". The role itself holds
        // the right, so a 403 comes from the limit: PATCH of work order "w1" is refused because
        // the order is on "p1".
        token = tokenOf(backend, {.roleName = QString::fromLatin1(route.limitedRole),
                                  .companyId = "acme",
                                  .permittedPropertyIds = {"p2"}});
        expected = route.answers.limited;
        break;
    case Caller::movingBody:
        if (route.movingBody.is_null())
            GTEST_SKIP() << "the route changes no stored record";
        // This caller may change the record as it stands, so the refusal is due to the new
        // company. For "w1" the body {"companyId": "other"} would move the order out of "acme".
        token = backend.state<SessionTokens>().issue("acme-admin").toUtf8();
        body = route.movingBody;
        expected = 403;
        break;
    }
    // Taken after the switch, since tokenOf adds an account there that would otherwise look like a
    // change made by the request.
    const auto before = stateOf(backend);

    const int status = answerOf(backend, route, token, body).status;

    // Access is all that is checked for a caller who gets through. The handler may still answer
    // 200, 201, 400 or 404, and the state may have changed, so neither is compared.
    if (expected == letThrough) {
        EXPECT_NE(status, 401);
        EXPECT_NE(status, 403);
    } else {
        // The expected status may also be 404, as for another company's administrator who deletes
        // property "p1"; the state must be unchanged then too.
        EXPECT_EQ(status, expected);
        EXPECT_TRUE(stateOf(backend) == before);
    }
}

// A route added to a family without a row here would go unchecked.
TEST(FakeBackendWriteRoutes, TableCoversEveryWriteRoute) {
    // No seeding is needed, because the list of registered routes is all that gets read.
    FakeBackend backend;
    // Logging in and registering happen before there is a token, so the table's kinds of caller do
    // not apply to them.
    const QList<std::pair<QString, QString>> open{{"POST", "/api/auth/login"},
                                                  {"POST", "/api/auth/register"}};
    for (const auto& [method, pattern] : backend.routes()) {
        // Reads are left out: the table is about writes, and a GET has no row.
        if (method == QLatin1String("GET") || open.contains(std::pair(method, pattern)))
            continue;
        // Method and pattern must both match, so "/api/import-mapping-rules/all" needs a row
        // beside "/api/import-mapping-rules/:id", and a PATCH row does not cover a DELETE.
        const bool listed = std::ranges::any_of(writeRoutes, [&](const WriteRoute& route) {
            return method == QLatin1String(route.method) && pattern == QLatin1String(route.pattern);
        });
        // Carries on after a missing row, so one run names every route that lacks one.
        EXPECT_TRUE(listed) << qPrintable(method) << ' ' << qPrintable(pattern);
    }
}

// Builds a test name from the row and the caller. Names may hold letters, digits and underscores,
// so other characters become underscores: POST "/api/users" without a token gives
// "POST_api_users_noToken". The method at the front keeps rows with the same pattern apart, as the
// names must be unique.
std::string writeName(const ::testing::TestParamInfo<FakeBackendWriteAccess::ParamType>& info) {
    const auto& [route, caller] = info.param;
    std::string name = std::string(route.method) + route.pattern;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    // In the order of Caller, since the enumerator's value is the index. A new kind of caller
    // needs an entry here and in the instantiation below.
    const char* callers[] = {"_noToken",      "_staleToken",       "_roleWithoutRight",
                             "_master",       "_original",         "_otherAdministrator",
                             "_otherCompany", "_limitedElsewhere", "_movingBody"};
    return name + callers[int(caller)];
}

// Every row meets all nine callers. Pairs that make no sense for a row are skipped inside the
// test, not left out here.
INSTANTIATE_TEST_SUITE_P(
    EveryWriteRoute, FakeBackendWriteAccess,
    ::testing::Combine(::testing::ValuesIn(writeRoutes),
                       ::testing::Values(Caller::noToken, Caller::staleToken, Caller::roleWithoutRight,
                                         Caller::master, Caller::original, Caller::otherAdministrator,
                                         Caller::otherCompany, Caller::limited, Caller::movingBody)),
    writeName);

// A förvaltare limited to "p1" changes that property alone: replacing the company's list, or syncing a
// property of the company that is not his, would reach the others.
TEST(FakeBackendPropertyLimit, ASyncReachesOnlyThePropertiesOfTheCaller) {
    struct Case {
        const char* name;
        Json body;
        int status;
    };
    // "p1" is the caller's own property and "p2" is another one of the same company.
    const Json own{{"companyId", "acme"}, {"fingerprint", "p1"}, {"name", "Eget"}};
    const Json other{{"companyId", "acme"}, {"fingerprint", "p2"}, {"name", "Annat"}};
    // Replacing is refused even when the list holds nothing but his own property, because "p2"
    // would disappear from the company. A sync that mixes his own record with another is refused
    // as a whole.
    const Case cases[] = {
        {"replacing the list, emptied",
         {{"companyId", "acme"}, {"records", Json::array()}, {"replace", true}},
         403},
        {"replacing the list with his own",
         {{"companyId", "acme"}, {"records", {own}}, {"replace", true}},
         403},
        {"syncing another property", {{"companyId", "acme"}, {"records", {own, other}}}, 403},
        {"syncing his own", {{"companyId", "acme"}, {"records", {own}}}, 200},
    };
    for (const Case& c : cases) {
        // The cases share one test body, so the name is attached to each failure message.
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        // seedAcme stores "p1" alone; this gives the company a property outside the caller's limit
        // that a wrong replacement would remove.
        backend.state<PropertiesState>().put({{"companyId", "acme"}, {"fingerprint", "p2"}});
        const Account limited = backend.state<AccountsState>().addAccount({.email = "lars@acme.se",
                                                                           .password = "pw",
                                                                           .roleName = "forvaltare",
                                                                           .companyId = "acme",
                                                                           .permittedCompanyIds = {"acme"},
                                                                           .permittedPropertyIds = {"p1"}});
        const QByteArray token = backend.state<SessionTokens>().issue(limited.userId).toUtf8();
        // Used just to carry the request: statusOf reads the method, path and body, and the role
        // and outcome fields play no part.
        const WriteRoute sync{"PUT", "/api/properties/sync", "/api/properties/sync", c.body, nullptr};

        EXPECT_EQ(statusOf(backend, sync, token), c.status);
        QStringList held;
        for (const Json& record : backend.state<PropertiesState>().ofCompany("acme"))
            held += QString::fromStdString(record.value("fingerprint", ""));
        // Holds after the accepted sync as well: sending "p1" without "replace" leaves "p2" in
        // place.
        EXPECT_EQ(held, (QStringList{"p1", "p2"}));
    }
}

// Whose e-mail address and password an account may change: the master administrator's any, the original
// administrator's those of his company's users, nobody else's; a refusal names the original account.
TEST(FakeBackendSignInChanges, OnlyTheOriginalOrTheMasterAdministratorChangesThem) {
    // Exactly one of callerId and callerRole is set in each case. The target is the id of the
    // account whose password is to change.
    struct Case {
        const char* name;
        // An account of the world, or else a new account of "acme" in this role.
        const char* callerId;
        const char* callerRole;
        const char* target;
        int status;
    };
    const Case cases[] = {
        {"the master, an administrator's", "master", nullptr, "acme-admin", 200},
        {"the original administrator, a caretaker's", "acme-admin", nullptr, "acme-karin", 200},
        {"the original administrator, his own", "acme-admin", nullptr, "acme-admin", 200},
        {"the original administrator, the master's", "acme-admin", nullptr, "master", 403},
        {"another administrator, a caretaker's", nullptr, "admin", "acme-karin", 403},
        {"another administrator, the original's", nullptr, "admin", "acme-admin", 403},
        {"another administrator, the master's", nullptr, "admin", "master", 403},
        {"a förvaltare, a caretaker's", nullptr, "forvaltare", "acme-karin", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        // Given the fixed id "master" so that the cases can name it both as caller and as target.
        // Its password matches the seeded ones, which lets a single check below tell whether any
        // target was changed.
        backend.state<AccountsState>().addAccount({.userId = "master",
                                                   .email = masterAdminEmail(),
                                                   .password = "pw",
                                                   .roleName = "admin",
                                                   .companyId = "master_admin",
                                                   .permittedCompanyIds = {"master_admin"}});
        // A known id signs in the existing account; a role creates a new one in "acme", which is
        // therefore not the original administrator.
        const QByteArray token = c.callerId ? backend.state<SessionTokens>().issue(c.callerId).toUtf8()
                                            : tokenOf(backend, QString::fromLatin1(c.callerRole));
        // The route below keeps a pointer into these bytes, so they need a variable that lives
        // until the request has been sent. A temporary would leave the pointer dangling.
        const QByteArray path = "/api/users/" + QByteArray(c.target);
        const WriteRoute change{"PATCH", "/api/users/:id", path.constData(), nullptr, nullptr, nullptr, {}};

        const Answer answer = answerOf(backend, change, token, {{"password", "nytt"}});

        EXPECT_EQ(answer.status, c.status);
        // Read from the state rather than from the answer: a refused change must leave "pw", and
        // an accepted one must have stored "nytt".
        EXPECT_EQ(backend.state<AccountsState>().account(c.target)->password,
                  c.status == 200 ? "nytt" : "pw");
        // The master's account lies beyond any company's administrator, original or not.
        if (c.status == 403 && QByteArray(c.target) != "master")
            EXPECT_EQ(answer.body.value("error", ""),
                      "Endast originalkontot kan ändra e-post eller lösenord för användare.");
    }
}

// The company-wide record holds the checks of every property and the default assignee rules. Johan
// (drifttekniker) keeps the checks, not the rules nor the record itself; Lars (förvaltare limited to "p1")
// only the rule of his own property; Ida (dsoIt) keeps the inventory but writes no compliance.
TEST(FakeBackendCompanyRecord, EachPartIsChangedByItsKeepers) {
    const Json check{{"id", "sba"}, {"title", "SBA"}};
    // The starting point of every case: one check, a category rule that names "erik", and a rule
    // for each of "p1" and "p2" that names "karin". The variants below each alter this record, so
    // the difference shows which part a caller tried to change.
    const Json stored{{"companyId", "acme"},
                      {"fingerprint", "__company_regelcenter__"},
                      {"name", "Gäller samtliga fastigheter"},
                      {"sourceUrl", "company://regelcenter"},
                      {"rawPayload",
                       {{"companyRegelcenter", true},
                        {"complianceEntries", {check}},
                        {"defaultAssigneeRules",
                         {{"byCategory", {{"ovk", {{"id", "erik"}}}}},
                          {"byProperty", {{"p1", {{"id", "karin"}}}, {"p2", {{"id", "karin"}}}}}}}}}};
    // Edits a copy, so the stored record stays the same for all variants and each of them differs
    // from it by its one change.
    const auto changed = [&](const std::function<void(Json&)>& change) {
        Json record = stored;
        change(record);
        return record;
    };
    // Appends the same check a second time; the rules and the name stay as they are.
    const Json moreChecks = changed([&](Json& r) { r["rawPayload"]["complianceEntries"].push_back(check); });
    // Touches the rule for "p1" alone, the property that Lars is limited to, so he may do it while
    // Johan and Ida may not.
    const Json withoutOwnRule =
        changed([](Json& r) { r["rawPayload"]["defaultAssigneeRules"]["byProperty"].erase("p1"); });
    const Json withoutOtherRule =
        changed([](Json& r) { r["rawPayload"]["defaultAssigneeRules"]["byProperty"].erase("p2"); });
    // A category rule is not tied to one property, so a caller limited to "p1" is refused even
    // though his role keeps the rules.
    const Json withoutCategoryRule =
        changed([](Json& r) { r["rawPayload"]["defaultAssigneeRules"]["byCategory"] = Json::object(); });
    const Json renamed = changed([](Json& r) { r["name"] = "Nytt namn"; });
    // Leaves out the name, the source and the whole payload, so sending it removes the rules and
    // the checks at once. That takes someone who keeps every part, such as Erik.
    const Json emptied{{"companyId", "acme"}, {"fingerprint", "__company_regelcenter__"}};
    // The same content with the payload's keys in another order. An ordered_json object compares
    // its keys in order, so this value is unequal to the stored one under ==, yet the backend must
    // not take it for a change of the rules.
    const Json reordered = changed([](Json& r) {
        Json payload = Json::object();
        for (const char* key : {"defaultAssigneeRules", "complianceEntries", "companyRegelcenter"})
            payload[key] = r["rawPayload"][key];
        r["rawPayload"] = payload;
    });

    // Templates without address or password, which tokenOf fills in when it adds the account to a
    // case's backend.
    const Account johan{.roleName = "drifttekniker", .companyId = "acme"};
    const Account lars{.roleName = "forvaltare", .companyId = "acme", .permittedPropertyIds = {"p1"}};
    const Account ida{.roleName = "dsoIt", .companyId = "acme"};
    const Account erik{.roleName = "forvaltare", .companyId = "acme"};
    const Account karin{.roleName = "fastighetsskotare", .companyId = "acme", .permittedPropertyIds = {"p1"}};
    struct Case {
        const char* name;
        Account caller;
        // Points at one of the variants above, which outlive the loop.
        const Json* given;
        int status;
    };
    // The outcome depends on the part that changed as well as on the role. Ida may rename the
    // record, since the name belongs to the inventory, but her change to a check or a rule is
    // refused. Johan is the reverse for checks. Erik has the same role as Lars without the limit,
    // which is why he may remove the category rule that Lars may not.
    const Case cases[] = {
        {"Johan adds a check", johan, &moreChecks, 200},
        {"Johan removes a rule", johan, &withoutOwnRule, 403},
        {"Johan renames the record", johan, &renamed, 403},
        {"Johan empties the record", johan, &emptied, 403},
        {"Johan sends it unchanged, keys in another order", johan, &reordered, 200},
        {"Lars removes the rule of his own property", lars, &withoutOwnRule, 200},
        {"Lars removes the rule of another property", lars, &withoutOtherRule, 403},
        {"Lars removes a category rule", lars, &withoutCategoryRule, 403},
        {"Lars adds a check", lars, &moreChecks, 403},
        {"Karin adds a check", karin, &moreChecks, 403},
        {"Ida removes a rule", ida, &withoutOwnRule, 403},
        {"Ida adds a check", ida, &moreChecks, 403},
        {"Ida renames the record", ida, &renamed, 200},
        {"Erik removes a category rule", erik, &withoutCategoryRule, 200},
        {"Erik empties the record", erik, &emptied, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        // Stored directly in the state, past the access checks that the request below is to meet.
        backend.state<PropertiesState>().put(stored);
        const QByteArray token = tokenOf(backend, c.caller);
        // The body is null here because each case passes its own to answerOf.
        const WriteRoute save{"PUT",
                              "/api/properties/:fingerprint",
                              "/api/properties/__company_regelcenter__",
                              nullptr,
                              nullptr,
                              nullptr,
                              {}};

        EXPECT_EQ(answerOf(backend, save, token, *c.given).status, c.status);
        // Collects all matching records rather than the first, so a second copy or a lost record
        // fails the comparison. The seeded "p1" is filtered out.
        QList<Json> held;
        for (const Json& record : backend.state<PropertiesState>().ofCompany("acme"))
            if (record["fingerprint"] == "__company_regelcenter__")
                held += record;
        // An accepted record is held exactly as it was sent, with its order of keys and nothing
        // merged in: after "emptied" just the two keys remain. A refused one leaves the stored
        // record untouched.
        EXPECT_EQ(held, QList<Json>{c.status == 200 ? *c.given : stored});
    }
}

// A company without the record: whoever writes its first check makes it, a user limited to some
// properties does not; a removal takes its rules and checks with it, which only their keepers may.
TEST(FakeBackendCompanyRecord, MadeByAWriterOfChecksRemovedOnlyByTheKeepersOfEveryPart) {
    // One check and no rules. The braces around the check matter: the outer pair makes the array,
    // the next the object and the inner one its key and value.
    const Json made{{"companyId", "acme"},
                    {"fingerprint", "__company_regelcenter__"},
                    {"rawPayload", {{"companyRegelcenter", true}, {"complianceEntries", {{{"id", "sba"}}}}}}};
    const WriteRoute save{"PUT",
                          "/api/properties/:fingerprint",
                          "/api/properties/__company_regelcenter__",
                          nullptr,
                          nullptr,
                          nullptr,
                          {}};
    const WriteRoute removal{"DELETE",
                             "/api/properties/:fingerprint",
                             "/api/properties/__company_regelcenter__",
                             nullptr,
                             nullptr,
                             nullptr,
                             {}};
    struct Case {
        const char* name;
        Account caller;
        // Points at save or removal, and the comparison with &save below also decides on the body
        // and on what should be left.
        const WriteRoute* route;
        // Whether the record is there before the request: absent for the cases that make it,
        // present for those that remove it.
        bool stored;
        int status;
    };
    // Ida may change the inventory fields but is refused here, because removing the record would
    // take its check along. Lars keeps rules for "p1" but may not create a record that applies to
    // the whole company.
    const Case cases[] = {
        {"Johan makes it", {.roleName = "drifttekniker", .companyId = "acme"}, &save, false, 200},
        {"Lars makes it",
         {.roleName = "forvaltare", .companyId = "acme", .permittedPropertyIds = {"p1"}},
         &save,
         false,
         403},
        {"Ida removes it", {.roleName = "dsoIt", .companyId = "acme"}, &removal, true, 403},
        {"Erik removes it", {.roleName = "forvaltare", .companyId = "acme"}, &removal, true, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        if (c.stored)
            backend.state<PropertiesState>().put(made);
        const QByteArray token = tokenOf(backend, c.caller);

        // The removal gets a null value, which answerOf sends as a request without a body.
        EXPECT_EQ(answerOf(backend, *c.route, token, c.route == &save ? made : Json()).status, c.status);
        const bool held =
            std::ranges::any_of(backend.state<PropertiesState>().ofCompany("acme"),
                                [](const Json& r) { return r["fingerprint"] == "__company_regelcenter__"; });
        // After a save the record exists exactly when the answer was 200, and after a removal
        // unless it was 204. So Ida's 403 must leave it in place and Erik's 204 must have removed
        // it.
        EXPECT_EQ(held, c.route == &save ? c.status == 200 : c.status != 204);
    }
}

// The global commands, which every company's entry form offers, are the master administrator's; a
// company's administrator keeps his company's alone.
TEST(FakeBackendQuickCommands, GlobalCommandsAreTheMasterAdministrators) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        Json body;
        // Chooses between the master administrator and "acme-admin" as the sender.
        bool master;
        int status;
    };
    // Names no company, unlike the seeded "q1", which belongs to "acme".
    const Json global{{"scope", "global"}, {"title", "Global"}};
    // The second case starts from a command the administrator may change, as the fifth shows with
    // a new title. What is refused is the new scope, which would offer the command to every
    // company.
    const Case cases[] = {
        {"an administrator makes one", "POST", "/api/quick-commands", global, false, 403},
        {"an administrator turns his company's global",
         "PATCH",
         "/api/quick-commands/q1",
         {{"scope", "global"}},
         false,
         403},
        {"an administrator changes one", "PATCH", "/api/quick-commands/g1", {{"title", "x"}}, false, 403},
        {"an administrator removes one", "DELETE", "/api/quick-commands/g1", nullptr, false, 403},
        {"an administrator changes his company's",
         "PATCH",
         "/api/quick-commands/q1",
         {{"title", "x"}},
         false,
         200},
        {"the master makes one", "POST", "/api/quick-commands", global, true, 201},
        {"the master removes one", "DELETE", "/api/quick-commands/g1", nullptr, true, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        // The target of the cases that change or remove a global command; seedAcme has just a
        // company command.
        backend.state<QuickCommandsState>().put({{"id", "g1"}, {"scope", "global"}, {"title", "G"}});
        // The master administrator is created for the case, whereas the company's administrator is
        // the seeded original one, the strongest account "acme" has.
        const QByteArray token =
            c.master
                ? tokenOf(backend,
                          {.email = masterAdminEmail(), .roleName = "admin", .companyId = "master_admin"})
                : backend.state<SessionTokens>().issue("acme-admin").toUtf8();
        // The pattern is left empty because answerOf sends the path and does not look at the
        // pattern.
        const WriteRoute route{c.method, "", c.path, nullptr, nullptr, nullptr, {}};

        // The exact status is checked for accepted writes too, 201 for making and 204 for
        // removing, where the table is content with anything but 401 and 403.
        EXPECT_EQ(answerOf(backend, route, token, c.body).status, c.status);
    }
}

// One GET by the same account, with the company named in the query. The name becomes the test's
// name, so it must be unique and hold no spaces.
struct ReadCase {
    const char* name;
    const char* path;
    int status;
};

// The authority of "acme" reads her own company's register and orders, not another company's.
class FakeBackendReadAccess : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FakeBackendReadAccess, FollowsTheCompaniesOfTheAccount) {
    // Not seeded with seedAcme: the outcome should follow from the account's companies, not from
    // stored records. This test creates no company called "strandvik" either, and the answer for
    // it is still 403.
    FakeBackend backend;
    // Both the account's own company and its list of permitted companies name "acme" alone, so
    // "strandvik" is outside either.
    const Account authority = backend.state<AccountsState>().addAccount({.email = "tillsyn@acme.se",
                                                                         .password = "pw",
                                                                         .roleName = "myndighet",
                                                                         .companyId = "acme",
                                                                         .permittedCompanyIds = {"acme"}});
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(backend.baseUrl() + QString::fromLatin1(GetParam().path)));
    request.setRawHeader("Authorization",
                         "Bearer " + backend.state<SessionTokens>().issue(authority.userId).toUtf8());
    QNetworkReply* reply = network.get(request);
    awaitResult(awaitFinished(reply));
    reply->deleteLater();
    // Still valid after deleteLater, since the reply is deleted when control returns to the event
    // loop.
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), GetParam().status);
}

// The first three cases show that the role can read these lists at all. Without them the 403
// answers for "strandvik" could just as well come from a role that may read nothing.
INSTANTIATE_TEST_SUITE_P(
    Authority, FakeBackendReadAccess,
    ::testing::Values(ReadCase{"ownProperties", "/api/properties?companyId=acme", 200},
                      ReadCase{"ownWorkOrders", "/api/workorders?companyId=acme", 200},
                      ReadCase{"ownEntries", "/api/zevivov?companyId=acme", 200},
                      ReadCase{"otherProperties", "/api/properties?companyId=strandvik", 403},
                      ReadCase{"otherUnits", "/api/properties/units?companyId=strandvik", 403},
                      ReadCase{"otherWorkOrders", "/api/workorders?companyId=strandvik", 403},
                      ReadCase{"otherEntries", "/api/zevivov?companyId=strandvik", 403},
                      ReadCase{"otherTransfers", "/api/transfers?companyId=strandvik", 403}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vemlok::test
