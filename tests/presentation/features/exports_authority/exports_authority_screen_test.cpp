/*
 * Checks which companies an authority user is shown, may inspect and can switch to. The rule tests
 * pass hand-made company lists and access contexts to plain functions. The switch tests put an
 * access context and a selected property into the harness's container, switch company, and read
 * both providers back to see what changed.
 */
#include "../../screen_harness.h"
#include "presentation/features/exports_authority/exports_authority_screen.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

CompanyRecord company(const char* id, const char* name) {
    return CompanyRecord{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name)};
}

// Keeps the order of the list, so comparisons on the result check order as well as content.
QStringList ids(const QList<CompanyRecord>& companies) {
    QStringList result;
    for (const CompanyRecord& c : companies)
        result.append(c.id);
    return result;
}

TEST(AuthorityRulesTest, HiddenCompaniesNeverShowWhateverTheQuery) {
    // The first five must be hidden and the last two shown. An id or a name can be enough: "c2"
    // and "c3" have plain ids and are hidden by name, while "c-MYNDIGHET-1" is hidden by its id,
    // whatever its letter case.
    const QList<CompanyRecord> companies = {
        company("company_stub", "Demo"),
        company("master_admin", "Master"),
        company("c-MYNDIGHET-1", "Länsstyrelsen"),
        company("c2", "Tillsynsmyndigheten"),
        company("c3", "Privatkunder"),
        company("c4", "Bostads AB"),
        company("AB-XYZ-9", "Fastighets AB"),
    };
    EXPECT_EQ(ids(authority::visibleAuthorityCompanies(companies, {})), QStringList({"c4", "AB-XYZ-9"}));
    // Each query matches the text of a hidden company, so an empty result shows that searching
    // doesn't bring it back.
    for (const char* query : {"demo", "master", "privat", "myndighet", "stub"})
        EXPECT_TRUE(authority::visibleAuthorityCompanies(companies, QString::fromUtf8(query)).isEmpty())
            << query;
    // Ids match too, letter case aside.
    EXPECT_EQ(ids(authority::visibleAuthorityCompanies(companies, QStringLiteral("xyz"))),
              QStringList{"AB-XYZ-9"});
}

// An authority limited to Björkhaga is not offered Strandvik: the backend refuses its registers.
TEST(AuthorityRulesTest, OnlyTheCompaniesTheUserActsForAreOffered) {
    const RbacContext limited{.role = Role::myndighet, .companyId = "bjorkhaga", .companyIds = {"bjorkhaga"}};
    EXPECT_TRUE(authority::mayInspect(limited, company("bjorkhaga", "Björkhaga Fastigheter AB")));
    EXPECT_FALSE(authority::mayInspect(limited, company("strandvik", "Strandviks Bostäder AB")));
    // Same company list as `limited`; the role alone makes the difference for "strandvik".
    const RbacContext admin{.role = Role::admin, .companyId = "bjorkhaga", .companyIds = {"bjorkhaga"}};
    EXPECT_TRUE(authority::mayInspect(admin, company("strandvik", "Strandviks Bostäder AB")));
}

class AuthoritySwitchTest : public ::testing::Test {
protected:
    // The company list is untidy on purpose: a padded id, the active company again and an empty
    // entry. A property is selected so that the tests can see it being cleared.
    AuthoritySwitchTest() {
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = Role::myndighet, .companyId = "c1", .companyIds = {" c0 ", "c1", ""}}));
        harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("p1"));
    }
    RbacContextPtr context() { return harness.container().read(rbacProvider); }

    test::ScreenHarness harness;
};

TEST_F(AuthoritySwitchTest, SwitchingKeepsTheOldCompanyAmongThoseTheUserMayActFor) {
    const CompanyRecord other = company("c2", "Bostads AB");
    EXPECT_TRUE(authority::switchCompany(harness.container(), other));
    EXPECT_EQ(context()->companyId, QStringLiteral("c2"));
    // The old active company "c1" comes first, " c0 " is trimmed, the repeated "c1" and the empty
    // entry are dropped, and the new "c2" goes last.
    EXPECT_EQ(context()->companyIds, QStringList({"c1", "c0", "c2"}));
    EXPECT_EQ(context()->role, Role::myndighet);
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, std::nullopt);
    EXPECT_EQ(authority::switchMessage(other, true), QStringLiteral("Öppnar Zezavovazar för Bostads AB."));
}

TEST_F(AuthoritySwitchTest, TheActiveCompanyChangesNoAccessContext) {
    const RbacContextPtr before = context();
    const CompanyRecord active = company("c1", "Fastighets AB");
    EXPECT_FALSE(authority::switchCompany(harness.container(), active));
    // This compares pointers, so the context must be the same object, not an equal copy.
    EXPECT_EQ(context(), before);
    // The property selection is cleared even though the switch reports false.
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, std::nullopt);
    EXPECT_EQ(authority::switchMessage(active, false),
              QStringLiteral("Fastighets AB är redan aktivt – visar Zezavovazar."));
}

} // namespace
} // namespace vemlok
