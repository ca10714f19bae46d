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

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

// Everything a write addresses lives in "acme", on its property "p1".
void seedAcme(FakeBackend& backend) {
    auto& accounts = backend.state<AccountsState>();
    accounts.addCompany({.id = "acme", .name = "Acme"});
    accounts.addAccount({.userId = "acme-admin",
                         .email = "boss@acme.se",
                         .password = "pw",
                         .roleName = "admin",
                         .companyId = "acme",
                         .permittedCompanyIds = {"acme"}});
    backend.state<CompaniesState>().put({{"id", "acme"}, {"name", "Acme"}});
    backend.state<ZevivovState>().put({{"id", "e1"}, {"companyId", "acme"}, {"propertyId", "p1"}});
    backend.state<WorkOrdersState>().put({{"id", "w1"}, {"companyId", "acme"}, {"propertyId", "p1"}});
    backend.state<PropertiesState>().put({{"companyId", "acme"}, {"fingerprint", "p1"}});
    backend.state<TransfersState>().put(
        {{"id", "t1"}, {"propertyId", "p1"}, {"fromCompanyId", "acme"}, {"toCompanyId", "other"}});
    backend.state<BrandingSourcesState>().put("acme", {{"palette", Json::array()}});
    backend.state<QuickCommandsState>().put({{"id", "q1"}, {"companyId", "acme"}, {"title", "OVK"}});
    backend.state<IngestionState>().sources.put({{"id", "s1"}, {"companyId", "acme"}});
    backend.state<DocumentImportState>().rules.put({{"id", "r1"}, {"companyId", "acme"}});
}

struct WriteRoute {
    const char* method;
    const char* pattern;
    const char* path;
    Json body;
    // A role of "acme" that the permission table does not give this write; none where every account
    // may make it (its own notifications, reading an attachment).
    const char* roleWithoutRight;
};

const Json acmeCompany{{"companyId", "acme"}};

const std::vector<WriteRoute> writeRoutes{
    {"POST",
     "/api/users",
     "/api/users",
     {{"email", "new@acme.se"}, {"password", "pw"}, {"roleName", "admin"}, {"companyId", "acme"}},
     "revisor"},
    {"PATCH", "/api/users/:id", "/api/users/acme-admin", {{"password", "x"}}, "revisor"},
    {"DELETE", "/api/users/:id", "/api/users/acme-admin", nullptr, "revisor"},
    {"POST",
     "/api/zevivov",
     "/api/zevivov",
     {{"id", "e2"},
      {"companyId", "acme"},
      {"propertyId", "p1"},
      {"createdById", "u"},
      {"date", "2026-01-01"}},
     "revisor"},
    {"PATCH", "/api/zevivov/:id", "/api/zevivov/e1", {{"component", "x"}}, "revisor"},
    {"DELETE", "/api/zevivov/:id", "/api/zevivov/e1", nullptr, "revisor"},
    {"POST", "/api/zevivov/attachments/upload", "/api/zevivov/attachments/upload", acmeCompany, "revisor"},
    {"POST",
     "/api/workorders",
     "/api/workorders",
     {{"id", "w2"}, {"companyId", "acme"}, {"propertyId", "p1"}, {"title", "x"}},
     "drifttekniker"},
    {"PATCH", "/api/workorders/:id", "/api/workorders/w1", {{"dueDate", "2027-01-01"}}, "drifttekniker"},
    {"DELETE", "/api/workorders/:id", "/api/workorders/w1", nullptr, "fastighetsskotare"},
    {"PUT", "/api/properties/:fingerprint", "/api/properties/p1", acmeCompany, "myndighet"},
    {"PUT",
     "/api/properties/sync",
     "/api/properties/sync",
     {{"companyId", "acme"}, {"records", Json::array()}, {"replace", true}},
     "myndighet"},
    {"DELETE", "/api/properties/:fingerprint", "/api/properties/p1", nullptr, "myndighet"},
    {"POST", "/api/companies", "/api/companies", {{"id", "new"}, {"name", "Ny"}}, "forvaltare"},
    {"PATCH",
     "/api/companies/:id/original-admin",
     "/api/companies/acme/original-admin",
     {{"userId", "acme-admin"}},
     "forvaltare"},
    {"DELETE", "/api/companies/:id", "/api/companies/acme", nullptr, "forvaltare"},
    {"POST",
     "/api/transfers",
     "/api/transfers",
     {{"propertyId", "p9"}, {"fromCompanyId", "other"}, {"toCompanyId", "acme"}},
     "drifttekniker"},
    {"POST", "/api/transfers/:id/respond", "/api/transfers/t1/respond", {{"accept", true}}, "drifttekniker"},
    {"PUT",
     "/api/branding-sources/:companyId",
     "/api/branding-sources/acme",
     {{"palette", Json::array()}},
     "drifttekniker"},
    {"DELETE", "/api/branding-sources/:companyId", "/api/branding-sources/acme", nullptr, "drifttekniker"},
    {"POST",
     "/api/notifications/me/events/read",
     "/api/notifications/me/events/read",
     {{"ids", Json::array()}},
     nullptr},
    {"PATCH",
     "/api/notifications/me/settings",
     "/api/notifications/me/settings",
     {{"dueSoonDays", 3}},
     nullptr},
    {"POST",
     "/api/notifications/me/devices/register",
     "/api/notifications/me/devices/register",
     {{"deviceId", "d1"}},
     nullptr},
    {"POST",
     "/api/notifications/me/devices/presence",
     "/api/notifications/me/devices/presence",
     {{"active", true}},
     nullptr},
    {"POST", "/api/quick-commands", "/api/quick-commands", {{"companyId", "acme"}, {"title", "x"}}, "esg"},
    {"PATCH", "/api/quick-commands/:id", "/api/quick-commands/q1", {{"title", "y"}}, "esg"},
    {"PUT",
     "/api/quick-commands/by-key/:key",
     "/api/quick-commands/by-key/ovk",
     {{"title", "y"}},
     "forvaltare"},
    {"DELETE", "/api/quick-commands/:id", "/api/quick-commands/q1", nullptr, "esg"},
    {"POST",
     "/api/documents/analyze-attachment",
     "/api/documents/analyze-attachment",
     {{"url", "https://x/a.pdf"}},
     nullptr},
    {"POST", "/api/ingestion-sources", "/api/ingestion-sources", acmeCompany, "revisor"},
    {"PUT", "/api/ingestion-sources/:id", "/api/ingestion-sources/s1", {{"name", "x"}}, "revisor"},
    {"POST", "/api/ingestion-sources/:id/run", "/api/ingestion-sources/s1/run", Json::object(), "revisor"},
    {"POST",
     "/api/ingestion-sources/auto-config",
     "/api/ingestion-sources/auto-config",
     {{"url", "https://x"}},
     "revisor"},
    {"POST", "/api/ingestion-uploads", "/api/ingestion-uploads", acmeCompany, "revisor"},
    {"POST",
     "/api/import-mapping-rules",
     "/api/import-mapping-rules",
     {{"companyId", "acme"}, {"rules", Json::array()}},
     "drifttekniker"},
    {"PATCH",
     "/api/import-mapping-rules/:id",
     "/api/import-mapping-rules/r1",
     {{"target", "x"}},
     "drifttekniker"},
    {"DELETE", "/api/import-mapping-rules/:id", "/api/import-mapping-rules/r1", nullptr, "drifttekniker"},
    {"DELETE", "/api/import-mapping-rules/all", "/api/import-mapping-rules/all?companyId=acme", nullptr,
     "drifttekniker"},
    {"POST", "/api/documents/analyze", "/api/documents/analyze", acmeCompany, "drifttekniker"},
};

int statusOf(FakeBackend& backend, const WriteRoute& route, const QByteArray& token) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(backend.baseUrl() + QString::fromLatin1(route.path)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QByteArray body;
    if (!route.body.is_null()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        body = QByteArray::fromStdString(route.body.dump());
    }
    QNetworkReply* reply = network.sendCustomRequest(request, route.method, body);
    awaitResult(awaitFinished(reply));
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray tokenOf(FakeBackend& backend, const QString& roleName) {
    const Account account = backend.state<AccountsState>().addAccount({.email = roleName + "@acme.se",
                                                                       .password = "pw",
                                                                       .roleName = roleName,
                                                                       .companyId = "acme",
                                                                       .permittedCompanyIds = {"acme"}});
    return backend.state<SessionTokens>().issue(account.userId).toUtf8();
}

// Who sends the write.
enum class Caller { noToken, staleToken, roleWithoutRight };

class FakeBackendWriteAccess : public ::testing::TestWithParam<std::tuple<WriteRoute, Caller>> {
protected:
    FakeBackendWriteAccess() { seedAcme(backend); }

    FakeBackend backend;
};

TEST_P(FakeBackendWriteAccess, IsRefusedAndChangesNothing) {
    const auto& [route, caller] = GetParam();
    QByteArray token;
    if (caller == Caller::staleToken) {
        token = tokenOf(backend, "admin");
        backend.state<SessionTokens>().revoke(QString::fromUtf8(token));
    } else if (caller == Caller::roleWithoutRight) {
        if (!route.roleWithoutRight)
            GTEST_SKIP() << "every signed-in account may make this write";
        token = tokenOf(backend, QString::fromLatin1(route.roleWithoutRight));
    }
    const auto stateBefore = [&] {
        return std::tuple(backend.state<ZevivovState>().all(), backend.state<WorkOrdersState>().all(),
                          backend.state<PropertiesState>().all(), backend.state<CompaniesState>().all(),
                          backend.state<AccountsState>().accounts().size(),
                          backend.state<BrandingSourcesState>().all());
    };
    const auto before = stateBefore();

    EXPECT_EQ(statusOf(backend, route, token), caller == Caller::roleWithoutRight ? 403 : 401);
    EXPECT_TRUE(stateBefore() == before);
}

// The refusals mean something only if the right is enough: the administrator of "acme" is let through.
TEST(FakeBackendWriteRoutes, AdministratorIsLetThroughOnEveryWrite) {
    for (const WriteRoute& route : writeRoutes) {
        FakeBackend backend;
        seedAcme(backend);
        const int status =
            statusOf(backend, route, backend.state<SessionTokens>().issue("acme-admin").toUtf8());
        EXPECT_NE(status, 401) << route.method << ' ' << route.path;
        EXPECT_NE(status, 403) << route.method << ' ' << route.path;
    }
}

// A route added to a family without a row here would go unchecked.
TEST(FakeBackendWriteRoutes, TableCoversEveryWriteRoute) {
    FakeBackend backend;
    const QList<std::pair<QString, QString>> open{{"POST", "/api/auth/login"},
                                                  {"POST", "/api/auth/register"}};
    for (const auto& [method, pattern] : backend.routes()) {
        if (method == QLatin1String("GET") || open.contains(std::pair(method, pattern)))
            continue;
        const bool listed = std::ranges::any_of(writeRoutes, [&](const WriteRoute& route) {
            return method == QLatin1String(route.method) && pattern == QLatin1String(route.pattern);
        });
        EXPECT_TRUE(listed) << qPrintable(method) << ' ' << qPrintable(pattern);
    }
}

std::string writeName(const ::testing::TestParamInfo<FakeBackendWriteAccess::ParamType>& info) {
    const auto& [route, caller] = info.param;
    std::string name = std::string(route.method) + route.pattern;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    const char* callers[] = {"_noToken", "_staleToken", "_roleWithoutRight"};
    return name + callers[int(caller)];
}

INSTANTIATE_TEST_SUITE_P(EveryWriteRoute, FakeBackendWriteAccess,
                         ::testing::Combine(::testing::ValuesIn(writeRoutes),
                                            ::testing::Values(Caller::noToken, Caller::staleToken,
                                                              Caller::roleWithoutRight)),
                         writeName);

// A förvaltare limited to "p1" changes that property alone: replacing the company's list, or syncing a
// property of the company that is not his, would reach the others.
TEST(FakeBackendPropertyLimit, ASyncReachesOnlyThePropertiesOfTheCaller) {
    struct Case {
        const char* name;
        Json body;
        int status;
    };
    const Json own{{"companyId", "acme"}, {"fingerprint", "p1"}, {"name", "Eget"}};
    const Json other{{"companyId", "acme"}, {"fingerprint", "p2"}, {"name", "Annat"}};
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
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        seedAcme(backend);
        backend.state<PropertiesState>().put({{"companyId", "acme"}, {"fingerprint", "p2"}});
        const Account limited = backend.state<AccountsState>().addAccount({.email = "lars@acme.se",
                                                                           .password = "pw",
                                                                           .roleName = "forvaltare",
                                                                           .companyId = "acme",
                                                                           .permittedCompanyIds = {"acme"},
                                                                           .permittedPropertyIds = {"p1"}});
        const QByteArray token = backend.state<SessionTokens>().issue(limited.userId).toUtf8();
        const WriteRoute sync{"PUT", "/api/properties/sync", "/api/properties/sync", c.body, nullptr};

        EXPECT_EQ(statusOf(backend, sync, token), c.status);
        QStringList held;
        for (const Json& record : backend.state<PropertiesState>().ofCompany("acme"))
            held += QString::fromStdString(record.value("fingerprint", ""));
        EXPECT_EQ(held, (QStringList{"p1", "p2"}));
    }
}

struct ReadCase {
    const char* name;
    const char* path;
    int status;
};

// The authority of "acme" reads her own company's register and orders, not another company's.
class FakeBackendReadAccess : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FakeBackendReadAccess, FollowsTheCompaniesOfTheAccount) {
    FakeBackend backend;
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
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), GetParam().status);
}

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
