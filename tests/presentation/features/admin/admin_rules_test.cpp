/*
 * Checks the rules behind the admin screens as plain function calls: which companies, roles, users
 * and quick commands are offered, which inputs are refused and with what text. No backend or
 * widget takes part, and the tests share no mutable state, so they can run in any order. Rules
 * with many variants run as tables, where a row holds the input and the expected results, while
 * the rest build small records in place. Expected texts are compared in full, so changing a
 * message in the rules breaks the test that quotes it.
 */
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/master/master_admin_rules.h"
#include "presentation/features/admin/quick_commands/quick_commands_admin_rules.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/admin/users/inventory_import/inventory_rights.h"
#include "shared/rbac/role_ceiling.h"
#include "shared/services/auth/user_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// A session's company ids and what the rules derive from them. The order of both lists counts:
// allowed keeps the active company first and then the listed order, while selector is sorted.
struct CompanyCase {
    const char* name;
    QString active;
    QStringList listed;
    QStringList allowed;
    QString target;
    QStringList selector;
};

class ConsoleCompanies : public ::testing::TestWithParam<CompanyCase> {};

TEST_P(ConsoleCompanies, AllowedTargetAndSelector) {
    const RbacContext context{
        .role = Role::admin, .companyId = GetParam().active, .companyIds = GetParam().listed};
    EXPECT_EQ(allowedCompanyIds(context), GetParam().allowed);
    EXPECT_EQ(targetCompanyId(context), GetParam().target);
    // The selector gets the allowed list rather than the context, so it can only reorder ids that
    // already passed the first rule: C, B becomes B, C.
    EXPECT_EQ(companySelectorOptions(allowedCompanyIds(context)), GetParam().selector);
}

// In the second row " A " is trimmed and goes first, B follows, and the listed A and the blank are
// dropped, which leaves A, B. In the third the active id is only blanks, so the target is C, the
// first one listed, although the selector starts with B. Without any id the result is still one
// entry, so there is a target even then.
INSTANTIATE_TEST_SUITE_P(
    Contexts, ConsoleCompanies,
    ::testing::Values(
        CompanyCase{"NoCompanyAnywhere", "", {}, {"company_stub"}, "company_stub", {"company_stub"}},
        CompanyCase{"ActiveFirstTrimmedWithoutBlanks", " A ", {"B", "A", ""}, {"A", "B"}, "A", {"A", "B"}},
        CompanyCase{"BlankActiveTakesTheFirstListed", "  ", {"C", "B"}, {"C", "B"}, "C", {"B", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list shows what the account may do once signed in, not more.
TEST(ConsoleRoles, UnknownOrEmptyNamesShowWhatTheSessionDoes) {
    // Only the role name varies. The role is read through access() and not from the stored name,
    // so the checks cover the fallback for names that match no role.
    const auto shownRole = [](const char* name) {
        return AuthUserRecord(QStringLiteral("u"), QStringLiteral("u@x.se"), std::nullopt,
                              QString::fromLatin1(name), QStringLiteral("acme"), {}, {})
            .access()
            .role;
    };
    EXPECT_EQ(shownRole(""), Role::forvaltare);
    EXPECT_EQ(shownRole("chef"), Role::forvaltare);
    EXPECT_EQ(roleDescription(shownRole("")), "Förvaltare (utgående roll)");
    // Case does not matter in a stored role name: "DSOIT" and "dsoit" give the same role.
    EXPECT_EQ(shownRole("DSOIT"), Role::dsoIt);
    EXPECT_EQ(roleDescription(shownRole("dsoit")), "Kan köra onboarding och hantera integrationer/branding");
    EXPECT_EQ(roleDropdownOptions(Role::admin, Role::admin).size(), 4);
    // The first argument is the role the user has now. Revisor is not among the four standard
    // choices of an admin, so it is added at the end and the dropdown can still show the current
    // value.
    EXPECT_EQ(roleDropdownOptions(Role::revisor, Role::admin).last(), Role::revisor);
}

// What one granter may hand out. A role in neither list is not offered by default, but the row
// does not say whether the granter covers it; revisor for an admin is such a role.
struct GrantCase {
    const char* name;
    Role granter;
    // The exact list in its order; the first entry must also be the granter's default for a new
    // user.
    QList<Role> offered; // to a granter that chose its default
    // Roles beyond the granter's own rights. The list may be empty, as for the admin, and then the
    // loop over it checks nothing.
    QList<Role> refused;
};

class ConsoleRoleCeiling : public ::testing::TestWithParam<GrantCase> {};

TEST_P(ConsoleRoleCeiling, OffersOnlyRolesWithinTheGrantersOwn) {
    const Role granter = GetParam().granter;
    // The default is passed as the current role. It is already among the choices, so nothing is
    // appended and the plain offer is compared.
    EXPECT_EQ(roleDropdownOptions(defaultNewUserRole(granter), granter), GetParam().offered);
    EXPECT_EQ(defaultNewUserRole(granter), GetParam().offered.first());
    for (Role refused : GetParam().refused) {
        EXPECT_FALSE(roleCovers(granter, refused)) << qPrintable(roleName(refused));
        // The refused role is passed as the user's current role, the case where a role outside the
        // standard choices could be appended. It must stay out even then, or saving the form could
        // grant more than the granter holds.
        EXPECT_FALSE(roleDropdownOptions(refused, granter).contains(refused))
            << qPrintable(roleName(refused));
    }
}

// The offer is narrower than the ceiling for an admin, who gets four choices but may keep a
// revisor. The IT role can pass on only itself, since even the caretaker role has rights it lacks.
INSTANTIATE_TEST_SUITE_P(
    Granters, ConsoleRoleCeiling,
    ::testing::Values(GrantCase{"Admin",
                                Role::admin,
                                {Role::admin, Role::fastighetsskotare, Role::fastighetsskotareSimpel,
                                 Role::entreprenor},
                                {}},
                      // An IT role holds no right to journal entries or work orders.
                      GrantCase{"DsoIt",
                                Role::dsoIt,
                                {Role::dsoIt},
                                {Role::admin, Role::forvaltare, Role::fastighetsskotare, Role::entreprenor}},
                      // A manager may create, change and delete work orders, so it may add caretakers.
                      GrantCase{"Forvaltare",
                                Role::forvaltare,
                                {Role::fastighetsskotare, Role::fastighetsskotareSimpel, Role::entreprenor},
                                {Role::admin, Role::drifttekniker, Role::projektledare}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleUsers, OnlyAllowedCompaniesAndNeverTheMaster) {
    const auto user = [](const char* email, const char* company) {
        return AuthUserRecord(QString::fromLatin1(email), QString::fromLatin1(email), std::nullopt,
                              QStringLiteral("admin"), QString::fromLatin1(company), {}, {});
    };
    const QList<AuthUserRecord> shown = consoleUsers(
        {user("a@x.se", "acme"), user("MASTER@x.se", "acme"), user("b@x.se", "beta"), user("c@x.se", "acme")},
        {QStringLiteral("acme")}, QStringLiteral("master@x.se"));
    // Stops the test on a wrong size, since the next line indexes the list and would read out of
    // range.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].email(), "c@x.se");
    // Trailing blanks do not count towards the length: "abc   " counts as three characters and is
    // too short, "abcd " as four and passes. In the optional field only blanks means no password
    // was entered, which is no error.
    EXPECT_EQ(newPasswordError(QStringLiteral("abc   ")), "För kort lösenord");
    EXPECT_EQ(newPasswordError(QStringLiteral("abcd ")), "");
    EXPECT_EQ(optionalPasswordError(QStringLiteral("   ")), "");
}

// Who may import into and clear the inventory of acme, by the shape of the company-wide record the
// loaded inventory holds: whatever removing that record takes away, the user must be allowed to change.
TEST(InventoryRights, ImportAndClearFollowTheLimitAndWhatTheCompanyRecordHolds) {
    using Json = nlohmann::ordered_json;
    // Builds the company-wide record of one company. Without a payload rawPayload keeps its
    // default, which is a different case from a payload whose maps are empty.
    const auto companyWide = [](const char* company, std::optional<Json> payload) {
        PropertyWebsiteRecord record{.companyId = QString::fromLatin1(company),
                                     .fingerprint = QStringLiteral("__company_regelcenter__"),
                                     .name = QStringLiteral("Gäller samtliga fastigheter")};
        if (payload)
            record.rawPayload = makeRawPayload(std::move(*payload));
        return record;
    };
    // The JSON library turns a list of pairs that begin with a string into an object, so this is
    // byProperty holding kvarnen, which holds id "u-1": one rule, enough to count as content.
    const Json someRules{{"byProperty", {{"kvarnen", {{"id", "u-1"}}}}}};
    const RbacContext admin{.role = Role::admin, .companyId = "acme", .companyIds = {"acme"}};
    const RbacContext manager{.role = Role::forvaltare, .companyId = "acme", .companyIds = {"acme"}};
    // Differs from the manager above only in the property limit, so a different outcome can come
    // only from that limit.
    const RbacContext limited{.role = Role::forvaltare,
                              .companyId = "acme",
                              .companyIds = {"acme"},
                              .permittedPropertyIds = {"kvarnen"}};
    const RbacContext integration{.role = Role::dsoIt, .companyId = "acme", .companyIds = {"acme"}};
    const RbacContext integrationOfBeta{.role = Role::dsoIt, .companyId = "beta", .companyIds = {"beta"}};
    // The rows refer to the contexts above without copying them, so those must be declared before
    // the table and outlive it.
    const struct {
        const char* name;
        const RbacContext& context;
        // Used only for the clearing check; the import check gets no inventory, so its answer
        // cannot depend on the records.
        QList<PropertyWebsiteRecord> inventory;
        bool imports;
        // For the integration role this turns on what the record of acme holds. A missing payload,
        // an empty byCategory map or rules that belong to beta take nothing away, so clearing is
        // allowed. One rule denies it, and so does complianceDeletedEntries even with an empty
        // array: there the key alone is enough.
        bool clears;
    } cases[] = {
        {"AdminOverChecksAndRules",
         admin,
         {companyWide("acme",
                      Json{{"complianceEntries", Json::array()}, {"defaultAssigneeRules", someRules}})},
         true,
         true},
        {"ManagerOverRules",
         manager,
         {companyWide("acme", Json{{"defaultAssigneeRules", someRules}})},
         true,
         true},
        {"LimitedManagerWithoutRecord", limited, {}, false, false},
        {"IntegrationWithoutRecord", integration, {}, true, true},
        {"IntegrationOverARecordWithoutPayload",
         integration,
         {companyWide("acme", std::nullopt)},
         true,
         true},
        {"IntegrationOverEmptyRuleMaps",
         integration,
         {companyWide("acme", Json{{"defaultAssigneeRules", {{"byCategory", Json::object()}}}})},
         true,
         true},
        {"IntegrationOverAnotherCompanysRules",
         integration,
         {companyWide("beta", Json{{"defaultAssigneeRules", someRules}})},
         true,
         true},
        {"IntegrationOverRules",
         integration,
         {companyWide("acme", Json{{"defaultAssigneeRules", someRules}})},
         true,
         false},
        {"IntegrationOverDeletionMarkersOnly",
         integration,
         {companyWide("acme", Json{{"complianceDeletedEntries", Json::array()}})},
         true,
         false},
        {"IntegrationOfAnotherCompany", integrationOfBeta, {}, false, false},
    };
    for (const auto& c : cases) {
        // The expectations do not stop the loop, so the name is needed to tell which row a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        // The company asked about is acme in each row. That is why the IT role of beta is refused
        // both rights although the same role in acme has them with an empty inventory.
        EXPECT_EQ(inventory_import::mayImportInventory(c.context, QStringLiteral("acme")), c.imports);
        EXPECT_EQ(inventory_import::mayClearInventory(c.context, QStringLiteral("acme"), c.inventory),
                  c.clears);
    }
}

TEST(ComplianceCategoryLabels, KnownIdsByLabelOthersUnchanged) {
    EXPECT_EQ(complianceCategoryLabel(QStringLiteral("ovk")), "OVK (Ventilation)");
    EXPECT_EQ(complianceCategoryLabel(QStringLiteral("kyla_fgaser")), "Kyla / F-gaser");
    // An id without a label is shown as it is, so a category the table does not know still has a
    // visible name.
    EXPECT_EQ(complianceCategoryLabel(QStringLiteral("okänd")), "okänd");
}

struct KindCase {
    const char* id;
    CompanyKind kind;
};

class CompanyKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CompanyKinds, ReadFromTheIdAlone) {
    EXPECT_EQ(companyKindOf(QString::fromLatin1(GetParam().id)), GetParam().kind);
}

// The private mark is a prefix, read without regard to case, and it wins over the authority
// ending: "privat_myndighet" is private. It must stand at the very start, so "xpriv-1" is an
// ordinary business, as is an id without a mark.
INSTANTIATE_TEST_SUITE_P(Ids, CompanyKinds,
                         ::testing::Values(KindCase{"Privat_AB", CompanyKind::privateCompany},
                                           KindCase{"priv-123", CompanyKind::privateCompany},
                                           KindCase{"kommun_myndighet", CompanyKind::authority},
                                           KindCase{"privat_myndighet", CompanyKind::privateCompany},
                                           KindCase{"acme", CompanyKind::business},
                                           KindCase{"xpriv-1", CompanyKind::business}));

TEST(MasterCompanies, NewIdsAreMarkedByKindAndTheMasterCompanyIsNeverListed) {
    // The id must read back as the chosen kind, so a missing mark is put in front. An id that
    // already carries it, like "kommun_myndighet" below, is left alone and not marked twice. A
    // business id has no mark and is only trimmed and put in lower case.
    EXPECT_EQ(normalizeCompanyIdForCategory(QStringLiteral("tillsyn_01"), CompanyKind::authority),
              "myndighet_tillsyn_01");
    EXPECT_EQ(normalizeCompanyIdForCategory(QStringLiteral("abc"), CompanyKind::privateCompany),
              "privat_abc");
    EXPECT_EQ(normalizeCompanyIdForCategory(QStringLiteral(" Bolag "), CompanyKind::business), "bolag");
    EXPECT_EQ(normalizeCompanyIdForCategory(QStringLiteral("kommun_myndighet"), CompanyKind::authority),
              "kommun_myndighet");
    // The master company is dropped by its id, and the rest is sorted: Alfa comes first although
    // it was given last.
    const QList<CompanyRecord> listed =
        masterCompanies({{QStringLiteral("b"), QStringLiteral("beta")},
                         {QStringLiteral("master_admin"), QStringLiteral("Master")},
                         {QStringLiteral("a"), QStringLiteral("Alfa")}});
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, "a");
    // The check does not lower the case for the user, so the capital M is refused. Outer blanks
    // are trimmed before the length is taken: " ab " has two characters and gets the length
    // message, not the one about characters.
    EXPECT_EQ(companyIdError(QStringLiteral("Mitt_bolag")), "Endast a-z, 0-9, - och _ är tillåtna");
    EXPECT_EQ(companyIdError(QStringLiteral(" ab ")), "Minst 3 tecken");
    EXPECT_EQ(adminEmailError(QStringLiteral("a b@c")), "Ogiltig e-postadress");
    EXPECT_EQ(adminEmailError(QStringLiteral("a@b@c")), "Ogiltig e-postadress");
}

TEST(MasterSelectionSettling, FollowsTheAskedCompanyKeepsTheCurrentAndFallsBackToTheFirst) {
    const QList<CompanyRecord> companies{{QStringLiteral("acme"), QStringLiteral("Acme")},
                                         {QStringLiteral("bygg"), QStringLiteral("Bygg")},
                                         {QStringLiteral("privat-ek"), QStringLiteral("Ek")}};
    // The arguments after the list are the current filter, the search text, the current selection
    // and the id asked for. The asked company is private while the filter is business, so the
    // filter must change too, or the selected company would be missing from the list shown.
    MasterSelection next = settleSelection(companies, CompanyKind::business, QString(), std::nullopt,
                                           QStringLiteral("privat-ek"));
    EXPECT_EQ(next.filter, CompanyKind::privateCompany);
    EXPECT_EQ(next.company->id, "privat-ek");
    next =
        settleSelection(companies, CompanyKind::business, QStringLiteral("zzz"), companies[1], std::nullopt);
    EXPECT_EQ(next.company->id, "bygg"); // the search does not drop the current selection
    // The current selection is private and does not fit the business filter, so the first business
    // company replaces it.
    next = settleSelection(companies, CompanyKind::business, QString(), companies[2], std::nullopt);
    EXPECT_EQ(next.company->id, "acme");
    // Only acme is left in the list, so bygg is stale although the caller still holds its record.
    next = settleSelection(companies.mid(0, 1), CompanyKind::business, QString(), companies[1], std::nullopt);
    EXPECT_EQ(next.company->id, "acme"); // a deleted company is not kept
    // The asked id matches no company and none of the three is an authority, so there is nothing
    // to fall back to and the selection is empty.
    next =
        settleSelection(companies, CompanyKind::authority, QString(), std::nullopt, QStringLiteral("saknas"));
    EXPECT_FALSE(next.company);
}

TEST(MasterAdministrators, RoleSetsByKind) {
    EXPECT_EQ(adminRoleNamesFor(CompanyKind::privateCompany), (QStringList{"admin", "privatkund"}));
    EXPECT_EQ(adminRoleFor(CompanyKind::authority), Role::myndighet);
    // The email is made from the id, so the user "master" gets the very address that is passed as
    // the master's below.
    const auto user = [](const char* id, const char* name, const char* role) {
        return AuthUserRecord(QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral("@x.se"),
                              QString::fromLatin1(name), QString::fromLatin1(role),
                              QStringLiteral("k_myndighet"), {}, {});
    };
    // u1 counts although its role is in capitals, and u2 because admin is accepted for an
    // authority too. The revisor is left out by role and the master by address. Bo then comes
    // before u1, so the result follows neither the given order nor the ids.
    const QList<AuthUserRecord> admins =
        companyAdmins({user("u1", "Örjan", "MYNDIGHET"), user("u2", "Bo", "admin"),
                       user("u3", "Al", "revisor"), user("master", "Master", "admin")},
                      CompanyKind::authority, QStringLiteral("master@x.se"));
    ASSERT_EQ(admins.size(), 2);
    EXPECT_EQ(admins[0].id(), "u2");
}

TEST(QuickCommandDefaults, KeepTheirBlanksAndAreImportedByTitle) {
    const auto& defaults = defaultGlobalQuickCommands();
    ASSERT_EQ(defaults.size(), 5);
    // The blank after each colon is part of the text, where the user goes on typing. An editor or
    // formatter that strips trailing blanks would break this.
    EXPECT_TRUE(defaults[1].body.contains("\nDatum/tid: \nLeverantör/tekniker: \nKontakt: \n"));
    EXPECT_EQ(defaults[2].title, "Utfört – kontroll/uppföljning");
    EXPECT_FALSE(defaults[4].body.endsWith(u'\n'));
    // Titles are matched trimmed and without regard to case, so "åtgärd bokad " takes away one of
    // the five defaults. The title of only blanks matches none, which leaves four.
    const QList<DefaultQuickCommand> missing =
        defaultsToImport({{.title = QStringLiteral("åtgärd bokad ")}, {.title = QStringLiteral("  ")}});
    ASSERT_EQ(missing.size(), 4);
    EXPECT_EQ(missing[1].title, "Utfört – kontroll/uppföljning");
}

TEST(QuickCommandOverrides, TheLaterRecordWinsAndABlankKeyIsOwn) {
    const QList<QuickCommandRecord> items{
        {.id = QStringLiteral("1"), .scope = QuickCommandScope::global, .key = QStringLiteral("buller")},
        {.id = QStringLiteral("2"), .scope = QuickCommandScope::global, .key = QStringLiteral("  ")},
        {.id = QStringLiteral("3"), .scope = QuickCommandScope::global, .key = QStringLiteral(" buller ")}};
    // " buller " trims to the same key as the first record, and the later one replaces it, so the
    // order of the records decides. A key of only blanks overrides nothing, which makes record 2 a
    // command of its own.
    EXPECT_EQ(overridesByKey(items).value(QStringLiteral("buller")).id, "3");
    ASSERT_EQ(customGlobals(items).size(), 1);
    EXPECT_EQ(customGlobals(items)[0].id, "2");
}

TEST(QuickCommandBuiltIns, HiddenOnlyWhenAskedAndFoundByTheirOwnTexts) {
    const QList<BuiltInQuickCommandSeed> seeds{
        {QStringLiteral("buller"), QStringLiteral("Buller"), QStringLiteral("Mät")},
        {QStringLiteral("radon"), QStringLiteral("Radon"), QStringLiteral("Mät radon")}};
    const QHash<QString, QuickCommandRecord> overrides{
        {QStringLiteral("buller"), {.title = QStringLiteral("Ljud"), .body = QStringLiteral("Ny")}},
        {QStringLiteral("radon"), {.title = QStringLiteral("Radon"), .isHidden = true}}};
    // The override hides radon, so only buller is listed until hidden ones are asked for with the
    // last argument.
    EXPECT_EQ(listedBuiltIns(seeds, overrides, QString(), false).size(), 1);
    EXPECT_EQ(listedBuiltIns(seeds, overrides, QString(), true).size(), 2);
    // The search reads the seed's own texts and not those of the override: "ljud" finds nothing
    // although that is the title shown, while "BULL" finds the command by its seed title.
    EXPECT_EQ(listedBuiltIns(seeds, overrides, QStringLiteral("ljud"), true).size(), 0);
    const auto found = listedBuiltIns(seeds, overrides, QStringLiteral("BULL"), true);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].shownTitle(), "Ljud");
}

TEST(QuickCommandEditChecks, IntervalAndWarningOnlyForRecurring) {
    const QString title = QStringLiteral("T");
    const QString body = QStringLiteral("B");
    EXPECT_EQ(quickCommandEditError(title, QStringLiteral(" "), true, 10, std::nullopt),
              "Titel och text måste fyllas i.");
    EXPECT_EQ(quickCommandEditError(title, body, true, 0, std::nullopt),
              "Ange ett giltigt tidsintervall (dagar).");
    // Interval 0 and warning 99 would both fail for a recurring command; for others the two limits
    // do not apply.
    EXPECT_EQ(quickCommandEditError(title, body, false, 0, 99), "");
    // The warning may equal the interval; 31 against 30 is the first value refused.
    EXPECT_EQ(quickCommandEditError(title, body, true, 30, 30), "");
    EXPECT_EQ(quickCommandEditError(title, body, true, 30, 31),
              "Varning får inte vara större än intervallet.");
    // Negative numbers are refused whether or not the command recurs, unlike the limits above. The
    // optionals are spelled out because the rows of the list must all have the same tuple type.
    for (const auto& [recurring, interval, warning] :
         {std::tuple{true, std::optional(30), std::optional(-1)},
          std::tuple{false, std::optional<int>(), std::optional(-1)},
          std::tuple{false, std::optional(-5), std::optional<int>()}})
        EXPECT_EQ(quickCommandEditError(title, body, recurring, interval, warning),
                  "Antalet dagar får inte vara negativt.");
    EXPECT_EQ(parseDays(QStringLiteral(" 12 ")), 12);
    // The whole text must be a number, so "1x" gives no value rather than 1; only outer blanks are
    // forgiven.
    EXPECT_EQ(parseDays(QStringLiteral("1x")), std::nullopt);
    EXPECT_EQ(headingOptions({}).last(), "Övrigt");
}

} // namespace
} // namespace vemlok
