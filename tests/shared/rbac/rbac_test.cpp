/*
 * Checks who may do what: which actions a role grants, how company and property limits narrow
 * them, and how a role name or a signed-in session becomes the context those checks read. Most
 * tests walk a table of cases and pass each context to can(), with or without a target. Later
 * tests carry the same contexts into work order filing, the choice of assignees and the
 * default-assignee rules, where the company that a thing belongs to decides the answer. The log
 * test swaps the process-wide Qt message handler and must put it back before it asserts.
 */
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/services/default_assignee_rule_saving.h"
#include "qt_printers.h"
#include "shared/rbac/property_company.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Every action of the role table that is not a ".read" action: those are granted only by exact
// match (or to admin), so this list decides every unscoped check except the ".read" rule.
const QStringList writeActions{
    "commit.create",   "document.upload",    "workorder.create",  "workorder.update",
    "transfer.create", "transfer.sign",      "transfer.deliver",  "search.execute",
    "onboarding.run",  "branding.import",    "exports.authority", "data.export",
    "data.import",     "integration.manage", "inspection.update", "project.create",
};

// One role's expected rights. An action of writeActions that is absent from grantedWrites is
// expected to be denied, so a row states refusals as well as grants.
struct RoleRow {
    Role role;
    QStringList grantedWrites;
    bool grantsReads;
};

// Checks each role against the whole of writeActions, so a right granted by mistake fails just as
// a missing one does. For example, forvaltare lists 13 of the 16 actions and must be refused
// workorder.update, inspection.update and project.create.
TEST(Rbac, EachRoleIsGrantedExactlyItsActions) {
    const QList<RoleRow> table{
        {Role::admin, writeActions, true},
        {Role::forvaltare,
         {"commit.create", "document.upload", "workorder.create", "transfer.create", "transfer.sign",
          "transfer.deliver", "search.execute", "onboarding.run", "branding.import", "exports.authority",
          "data.export", "data.import", "integration.manage"},
         true},
        {Role::fastighetsskotare, {"commit.create", "workorder.update", "search.execute"}, true},
        {Role::fastighetsskotareSimpel, {"commit.create", "workorder.update", "search.execute"}, true},
        {Role::drifttekniker, {"commit.create", "inspection.update", "search.execute"}, true},
        {Role::projektledare, {"project.create", "search.execute"}, true},
        {Role::esg, {"search.execute", "exports.authority"}, true},
        {Role::ekonomi, {"search.execute"}, true},
        {Role::kundservice, {"search.execute"}, true},
        {Role::privatkund, {"search.execute", "transfer.create", "transfer.sign", "transfer.deliver"}, true},
        {Role::entreprenor, {"workorder.update"}, true},
        {Role::revisor, {"search.execute"}, true},
        {Role::myndighet, {"exports.authority", "search.execute"}, true},
        {Role::dsoIt, {"onboarding.run", "branding.import", "integration.manage"}, false},
    };
    // Stops the test when a role has been added without a row here; the loop below would otherwise
    // pass without ever trying it.
    ASSERT_EQ(table.size(), qsizetype(allRoles.size()));

    for (const RoleRow& row : table) {
        // An empty property list means no limit, and the calls below pass no target, so the role
        // and the action alone decide the result.
        const RbacContext context{
            .role = row.role, .companyId = "A", .companyIds = {"A"}, .permittedPropertyIds = {}};
        for (const QString& action : writeActions)
            EXPECT_EQ(can(context, action), row.grantedWrites.contains(action))
                << qPrintable(toString(row.role)) << " " << qPrintable(action);
        // The made-up "anything.read" shows that the ending grants a read, not a list of known
        // names. dsoIt is the one row that is refused reads.
        for (const QString& action : QStringList{"commit.read", "audit.read", "energy.read", "anything.read"})
            EXPECT_EQ(can(context, action), row.grantsReads)
                << qPrintable(toString(row.role)) << " " << qPrintable(action);
        // Only admin passes an action that no rule covers, "read" without its point among them.
        for (const QString& action : QStringList{"unknown.action", "read"})
            EXPECT_EQ(can(context, action), row.role == Role::admin)
                << qPrintable(toString(row.role)) << " " << qPrintable(action);
    }
}

// Letter case is ignored, but spaces and underscores count. " admin" therefore matches no role and
// falls back to forvaltare, as the empty name does, instead of becoming admin.
TEST(Rbac, RoleNamesResolveCaseInsensitivelyButUntrimmed) {
    const QList<std::pair<QString, Role>> cases{
        {"admin", Role::admin},
        {"Admin", Role::admin},
        {"FastighetsskotareSIMPEL", Role::fastighetsskotareSimpel},
        {"dsoit", Role::dsoIt},
        {"myndighet", Role::myndighet},
        {" admin", Role::forvaltare},
        {"admin ", Role::forvaltare},
        {"", Role::forvaltare},
        {"superuser", Role::forvaltare},
        {"fastighetsskotare_simpel", Role::forvaltare},
    };
    for (const auto& [name, role] : cases)
        EXPECT_EQ(resolveRole(name), role) << '"' << qPrintable(name) << '"';
}

// Pins the numeric positions of the roles, so inserting or moving one in the enum fails here.
// toString puts "Role." before the name, while roleName must give the bare form that resolveRole
// reads back to the same role.
TEST(Rbac, RolesKeepTheirOrderAndNames) {
    EXPECT_EQ(static_cast<int>(Role::admin), 0);
    EXPECT_EQ(static_cast<int>(Role::privatkund), 9);
    EXPECT_EQ(static_cast<int>(Role::dsoIt), 13);
    EXPECT_EQ(toString(Role::fastighetsskotareSimpel), "Role.fastighetsskotareSimpel");
    for (const Role role : allRoles)
        EXPECT_EQ(resolveRole(roleName(role)), role);
}

// Kept outside the test because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList unknownRoleLines;

// Keeps the lines about unknown roles and drops all other messages, since it does not pass them on
// to the previous handler.
void captureLogLine(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains("Unknown role"))
        unknownRoleLines.append(message);
}

// Logging happens once for each unknown name, so this test uses a name that no other test here
// resolves; an earlier use would already have spent its single line.
TEST(Rbac, AnUnknownRoleNameIsLoggedOnce) {
    unknownRoleLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLogLine);
    resolveRole("rbac-test-unknown");
    resolveRole("rbac-test-unknown");
    // Neither the empty name nor a known role in another letter case may add a line, so the
    // expected count stays at 1 after four calls.
    resolveRole("");
    resolveRole("Admin");
    // Restored before the assertions, because a failing ASSERT_EQ returns from the test at once
    // and would leave the capturing handler installed for the tests after it.
    qInstallMessageHandler(previous);
    ASSERT_EQ(unknownRoleLines.size(), 1);
    EXPECT_TRUE(unknownRoleLines.first().contains("rbac-test-unknown"));
}

TEST(Rbac, DefaultContextIsOneSharedSignedOutContext) {
    const RbacContextPtr& context = defaultRbacContext();
    // Compares addresses, not contents: both calls must hand out the same object.
    EXPECT_EQ(context.get(), defaultRbacContext().get());
    EXPECT_EQ(context->role, Role::forvaltare);
    EXPECT_EQ(context->companyId, "company_stub");
    EXPECT_EQ(context->companyIds, QStringList({"company_stub", "company_old", "company_new"}));
    EXPECT_TRUE(context->permittedPropertyIds.isEmpty());
}

// A context, an action and a target with the expected answer; the name is printed when the case
// fails.
struct ScopedCase {
    const char* name;
    RbacContext context;
    QString action;
    AccessTarget target;
    bool granted;
};

// A target outside the permitted companies or properties is refused even when the role grants the
// action, and a target inside them still needs the action. A target that names no company or
// property skips that condition. Admin passes before any of this is looked at.
TEST(Rbac, CompanyAndPropertyConditionsComeBeforeTheActionTable) {
    // A copy of the default context: a forvaltare with three companies, company_stub, company_old
    // and company_new, and no property limit.
    const RbacContext manager = *defaultRbacContext();
    const RbacContext limited{
        .role = Role::forvaltare, .companyId = "A", .companyIds = {"A"}, .permittedPropertyIds = {"p1"}};
    // Has no permitted companies and a limit to p1, so the grants for company Z and property p9
    // can come only from the role.
    const RbacContext admin{
        .role = Role::admin, .companyId = "A", .companyIds = {}, .permittedPropertyIds = {"p1"}};
    // The active company A is missing from the list on purpose. Both A and the listed B must be
    // granted, so the active company counts as permitted by itself.
    const RbacContext outsideActive{
        .role = Role::forvaltare, .companyId = "A", .companyIds = {"B"}, .permittedPropertyIds = {}};
    const QList<ScopedCase> cases{
        {"admin ignores company", admin, "commit.create", {.companyId = "Z"}, true},
        {"admin ignores property", admin, "commit.create", {.propertyId = "p9"}, true},
        {"permitted company", manager, "commit.create", {.companyId = "company_old"}, true},
        {"foreign company", manager, "commit.create", {.companyId = "company_x"}, false},
        {"no company", manager, "commit.create", {}, true},
        {"company compared exactly", manager, "commit.create", {.companyId = " company_old"}, false},
        {"active company outside the list", outsideActive, "commit.create", {.companyId = "A"}, true},
        {"listed company", outsideActive, "commit.create", {.companyId = "B"}, true},
        {"property outside the limit", limited, "commit.create", {.propertyId = "p2"}, false},
        {"property inside the limit", limited, "commit.create", {.propertyId = "p1"}, true},
        {"no property", limited, "commit.create", {}, true},
        {"no limit", manager, "commit.create", {.propertyId = "p2"}, true},
        {"foreign company denies a read", manager, "commit.read", {.companyId = "company_x"}, false},
        {"limit denies a read", limited, "energy.read", {.propertyId = "p2"}, false},
        {"permitted scope still needs the action",
         limited,
         "workorder.update",
         {.companyId = "A", .propertyId = "p1"},
         false},
    };
    for (const ScopedCase& c : cases)
        EXPECT_EQ(can(c.context, c.action, c.target), c.granted) << c.name;
}

// Builds a session in which just the four values that shape the context vary; the token, user id,
// e-mail and display name are fixed.
AuthSession sessionOf(QString roleName, QString companyId, QStringList companyIds, QStringList propertyIds) {
    return AuthSession("token", "u1", "a@b.se", "A", std::move(roleName), std::move(companyId),
                       std::move(companyIds), std::move(propertyIds));
}

// Covers both ways to fill the company list. A session without permitted companies gets its own
// company as the single entry, so {} with company A becomes {"A"}; a list that is not empty is
// taken as it is.
TEST(Rbac, ContextFromASession) {
    const RbacContextPtr alone = rbacFromSession(sessionOf("ESG", "A", {}, {"p1"}));
    EXPECT_EQ(alone->role, Role::esg);
    EXPECT_EQ(alone->companyId, "A");
    EXPECT_EQ(alone->companyIds, QStringList({"A"}));
    EXPECT_EQ(alone->permittedPropertyIds, QStringList({"p1"}));

    // The list {"B", "C"} is not extended with the active company A, yet the check at the end
    // still grants A, because can() accepts the active company next to the list. The unknown role
    // name gives forvaltare.
    const RbacContextPtr elsewhere = rbacFromSession(sessionOf("unknown", "A", {"B", "C"}, {}));
    EXPECT_EQ(elsewhere->role, Role::forvaltare);
    EXPECT_EQ(elsewhere->companyIds, QStringList({"B", "C"}));
    EXPECT_TRUE(elsewhere->permittedPropertyIds.isEmpty());
    EXPECT_TRUE(can(*elsewhere, "commit.create", {.companyId = "A"}));
}

// Pairs the company that owns a property with the company its entry must be filed under and the
// ids of the users who may then be offered the work.
struct FilingCase {
    const char* name;
    QString owningCompany;
    QString filedUnder;
    QStringList assignees;
};

// Björkhaga is active; an entry on a property, its upload and the people its work may go to follow the
// company that owns the property, and the rights are checked there.
TEST(Rbac, AnEntryAndItsAssigneesFollowThePropertysCompany) {
    // Same role but different companies, so a difference in who is offered can only come from the
    // company the work is filed under.
    const QList<AuthUserRecord> users{
        AuthUserRecord("karin", "karin@b.se", "Karin", "fastighetsskotare", "bjorkhaga", {}, {}),
        AuthUserRecord("mikael", "mikael@s.se", "Mikael", "fastighetsskotare", "strandvik", {}, {})};
    const RbacContext admin{
        .role = Role::admin, .companyId = "bjorkhaga", .companyIds = {"bjorkhaga", "strandvik"}};
    const RbacContext manager{
        .role = Role::forvaltare, .companyId = "bjorkhaga", .companyIds = {"bjorkhaga"}};
    const QList<FilingCase> cases{
        {"another company's property", "strandvik", "strandvik", {"mikael"}},
        {"the active company's property", "bjorkhaga", "bjorkhaga", {"karin"}},
        {"a property naming no company", "", "bjorkhaga", {"karin"}},
    };
    for (const FilingCase& c : cases) {
        // The owning company wins; an empty one falls back to the active company. An owner of
        // "strandvik" therefore files under strandvik although bjorkhaga is active, and "" files
        // under bjorkhaga.
        const QString filed = filingCompanyId(c.owningCompany, admin.companyId);
        EXPECT_EQ(filed, c.filedUnder) << c.name;
        QStringList offered;
        for (const AuthUserRecord& user : workorderAssignees(users, filed, "p1"))
            offered.append(user.id());
        EXPECT_EQ(offered, c.assignees) << c.name;
        EXPECT_TRUE(can(admin, "commit.create", {.companyId = filed, .propertyId = "p1"})) << c.name;
        // The manager's only company is bjorkhaga, so the expected answer follows the filed
        // company: refused for the strandvik property, granted for the other two. Checking against
        // the active company instead would wrongly grant the first.
        EXPECT_EQ(can(manager, "commit.create", {.companyId = filed, .propertyId = "p1"}),
                  filed == "bjorkhaga")
            << c.name;
    }
}

// Four expected answers for one context: whether it may change rules at all, a category's rule,
// the rule of kvarnen, and the rule of luthagen.
struct RuleRightsCase {
    const char* name;
    RbacContext context;
    bool anyRule;
    bool categoryRule;
    bool ownPropertyRule;
    bool otherPropertyRule;
};

// The default-assignee rules of Björkhaga, kept in its company-wide compliance record: changed by the
// console's users who write compliance entries; by a user limited to some properties only for those.
TEST(Rbac, DefaultAssigneeRulesByRole) {
    // Makes the given company both the active and the only permitted one; leaving out the
    // properties means no property limit.
    const auto of = [](Role role, QStringList properties = {}, QString company = "bjorkhaga") {
        return RbacContext{
            .role = role, .companyId = company, .companyIds = {company}, .permittedPropertyIds = properties};
    };
    // The limited förvaltare may change some rule and that of kvarnen, but not a category's or
    // luthagen's. Admin carries the same limit and ignores it. Fastighetsskötare and drifttekniker
    // are refused although the role table grants them commit.create, so that action alone is not
    // enough.
    const QList<RuleRightsCase> cases{
        {"admin", of(Role::admin, {"kvarnen"}), true, true, true, true},
        {"förvaltare", of(Role::forvaltare), true, true, true, true},
        {"förvaltare limited to Kvarnen", of(Role::forvaltare, {"kvarnen"}), true, false, true, false},
        {"förvaltare of another company", of(Role::forvaltare, {}, "strandvik"), false, false, false, false},
        {"drifttekniker", of(Role::drifttekniker), false, false, false, false},
        {"dsoIt", of(Role::dsoIt), false, false, false, false},
        {"fastighetsskötare", of(Role::fastighetsskotare), false, false, false, false},
        {"privatkund", of(Role::privatkund, {"kvarnen"}), false, false, false, false},
        {"myndighet", of(Role::myndighet), false, false, false, false},
        {"revisor", of(Role::revisor), false, false, false, false},
    };
    for (const RuleRightsCase& c : cases) {
        EXPECT_EQ(mayChangeDefaultAssigneeRules(c.context, "bjorkhaga"), c.anyRule) << c.name;
        // The flag tells how the last argument is read: true for a category, here "sba", and false
        // for a property.
        EXPECT_EQ(mayChangeDefaultAssigneeRule(c.context, "bjorkhaga", true, "sba"), c.categoryRule)
            << c.name;
        EXPECT_EQ(mayChangeDefaultAssigneeRule(c.context, "bjorkhaga", false, "kvarnen"), c.ownPropertyRule)
            << c.name;
        EXPECT_EQ(mayChangeDefaultAssigneeRule(c.context, "bjorkhaga", false, "luthagen"),
                  c.otherPropertyRule)
            << c.name;
    }
}

} // namespace
} // namespace vemlok
