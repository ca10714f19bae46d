#include "core/json/json_errors.h"
#include "shared/services/auth/user_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

struct Expected {
    QString id;
    QString email;
    std::optional<QString> displayName;
    QString roleName;
    QString companyId;
    QStringList permittedCompanyIds;
    QStringList permittedPropertyIds;
};

TEST(AuthUserRecordReading, FillsWhatIsMissingAndNormalisesWhatIsThere) {
    const QStringList stub{QStringLiteral("company_stub")};
    struct Case {
        const char* name;
        Json json;
        Expected expected;
    };
    const Case cases[] = {
        {"complete",
         {{"id", "u1"},
          {"email", "  Karin@Example.SE "},
          {"displayName", " Karin "},
          {"roleName", "admin"},
          {"companyId", "c1"},
          {"permittedCompanyIds", {"c1", " c2 ", ""}},
          {"permittedPropertyIds", {"p1"}}},
         {"u1", "karin@example.se", " Karin ", "admin", "c1", {"c1", "c2"}, {"p1"}}},
        {"only an e-mail",
         {{"email", "a@b.se"}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"id falls back to the e-mail as given",
         {{"email", " A@B.se"}, {"id", nullptr}},
         {" A@B.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"role instead of roleName",
         {{"email", "a@b.se"}, {"role", "esg"}},
         {"a@b.se", "a@b.se", std::nullopt, "esg", "company_stub", stub, {}}},
        {"roleName before role",
         {{"email", "a@b.se"}, {"roleName", "ekonomi"}, {"role", "esg"}},
         {"a@b.se", "a@b.se", std::nullopt, "ekonomi", "company_stub", stub, {}}},
        {"comma-separated ids",
         {{"email", "a@b.se"}, {"permittedCompanyIds", " c1, c2,,c3 "}, {"permittedPropertyIds", "p1,p2"}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {"c1", "c2", "c3"}, {"p1", "p2"}}},
        {"empty array means none",
         {{"email", "a@b.se"}, {"permittedCompanyIds", Json::array()}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {}, {}}},
        {"empty text means the default",
         {{"email", "a@b.se"}, {"permittedCompanyIds", ""}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
        {"numbers in an array become texts",
         {{"email", "a@b.se"}, {"permittedCompanyIds", {7, "c"}}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", {"7", "c"}, {}}},
        {"a number or an object means the default",
         {{"email", "a@b.se"}, {"permittedCompanyIds", 5}, {"permittedPropertyIds", {{"x", 1}}}},
         {"a@b.se", "a@b.se", std::nullopt, "forvaltare", "company_stub", stub, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthUserRecord record = AuthUserRecord::fromJson(c.json);
        EXPECT_EQ(record.id(), c.expected.id);
        EXPECT_EQ(record.email(), c.expected.email);
        EXPECT_EQ(record.displayName(), c.expected.displayName);
        EXPECT_EQ(record.roleName(), c.expected.roleName);
        EXPECT_EQ(record.companyId(), c.expected.companyId);
        EXPECT_EQ(record.permittedCompanyIds(), c.expected.permittedCompanyIds);
        EXPECT_EQ(record.permittedPropertyIds(), c.expected.permittedPropertyIds);
    }
}

TEST(AuthUserRecordReading, WrongTypesAndAMissingEmailAreTypeErrors) {
    const Json cases[] = {
        Json{{"id", "u1"}},
        Json{{"email", nullptr}},
        Json{{"email", 12}},
        Json{{"email", "a@b.se"}, {"id", 12}},
        Json{{"email", "a@b.se"}, {"roleName", false}},
        Json::array({Json{{"email", "a@b.se"}}}),
    };
    for (const Json& json : cases)
        EXPECT_THROW(AuthUserRecord::fromJson(json), TypeError) << json.dump();
}

TEST(AuthUserRecordReading, WritesEveryKeyInOrder) {
    const auto record = AuthUserRecord::fromJson({{"email", "a@b.se"}, {"permittedPropertyIds", {"p"}}});
    EXPECT_EQ(
        record.toJson().dump(),
        R"({"id":"a@b.se","email":"a@b.se","displayName":null,"roleName":"forvaltare",)"
        R"("companyId":"company_stub","permittedCompanyIds":["company_stub"],"permittedPropertyIds":["p"]})");
}

} // namespace
} // namespace vemlok
