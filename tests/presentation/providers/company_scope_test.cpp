/*
 * Feeds companyScope one user context and one branding state per table row and compares the
 * ordered list of company ids that comes back. The function is called directly, with no provider
 * container, so a row depends on nothing but its own values. The order matters, since QStringList
 * equality compares position by position: the active company first, then the permitted ones, then
 * the branding's.
 */
#include "presentation/providers/company_scope_provider.h"
#include "presentation/theming/branding_state.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

struct ScopeCase {
    const char* name;
    Role role;
    QString companyId;
    QStringList companyIds;
    std::optional<QString> brandingCompany;
    QStringList scope;
};

TEST(CompanyScope, ActiveThenPermittedThenBrandingCompany) {
    // Ids are trimmed before they are compared: " A", then "B " and " B", then "A" leave just A
    // and B, each at its first place. An authority with a blank active company gets an empty
    // scope, though B and D are on offer.
    const QList<ScopeCase> cases{
        {"authority sees its active company only", Role::myndighet, "A", {"B", "C"}, "D", {"A"}},
        {"others add permitted and branding companies",
         Role::forvaltare,
         "A",
         {"B", "C"},
         "D",
         {"A", "B", "C", "D"}},
        {"blanks around ids collapse", Role::forvaltare, " A", {"B ", " B", "A"}, {}, {"A", "B"}},
        {"empty ids contribute nothing", Role::forvaltare, "", {"", "  ", "B"}, "", {"B"}},
        {"branding company equal to the active one", Role::privatkund, "A", {"A"}, "A", {"A"}},
        {"another company's branding joins the scope", Role::ekonomi, "A", {}, "X", {"A", "X"}},
        {"authority with empty active company", Role::myndighet, " ", {"B"}, "D", {}},
        {"the signed-out branding's placeholder company, just after sign-in",
         Role::drifttekniker,
         "A",
         {},
         "company_stub",
         {"A"}},
    };
    for (const ScopeCase& c : cases) {
        const RbacContext context{
            .role = c.role, .companyId = c.companyId, .companyIds = c.companyIds, .permittedPropertyIds = {}};
        const BrandingState branding{.palette = {}, .logoUrl = {}, .companyId = c.brandingCompany};
        EXPECT_EQ(companyScope(context, branding), c.scope) << c.name;
    }
}

} // namespace
} // namespace vemlok
