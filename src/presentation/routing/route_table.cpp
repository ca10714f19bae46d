/*
 * Maps each path to a function that builds its page and to whether that page sits inside the
 * navigation shell. The table is built once, on first use, and findRoute searches it by exact
 * path. Building is put off until a route is shown, so listing the routes creates no widget. Paths
 * named in the redirect rules must be spelled the same here, or a redirect would end on a path
 * without a page.
 */
#include "presentation/routing/route_table.h"

#include "presentation/features/admin/master/master_admin_screen.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/features/branding/branding_wizard_screen.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/features/compliance/compliance_reports.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/dashboard/dashboard_screen.h"
#include "presentation/features/exports_authority/exports_authority_screen.h"
#include "presentation/features/onboarding/onboarding_wizard_screen.h"
#include "presentation/features/registers/energy_screen.h"
#include "presentation/features/registers/equipment_screen.h"
#include "presentation/features/registers/projects_screen.h"
#include "presentation/features/search/search_screen.h"
#include "presentation/features/sustainability/sustainability_screen.h"
#include "presentation/features/transfer/transfer_screen.h"
#include "presentation/features/workorders/workorders_screen.h"
#include "presentation/widgets/placeholder_page.h"

namespace vemlok {
namespace {

// A route whose screen comes with a later part of the application: its page shows the title.
AppRoute placeholder(const char* path, bool inShell, const char* title) {
    // The title is captured as a QString of its own, so the page can be built long after this call
    // has returned.
    return {QString::fromUtf8(path), inShell,
            [title = QString::fromUtf8(title)](ProviderContainer&, const QVariant&) {
                return static_cast<QWidget*>(new PlaceholderPage(title));
            }};
}

// A route to a screen that is made from the container alone.
template <typename Screen>
AppRoute screen(const char* path, bool inShell) {
    // Each call of the builder makes a new widget without a parent; whoever calls it must place or
    // delete the page. The extra value is ignored.
    return {QString::fromUtf8(path), inShell,
            [](ProviderContainer& container, const QVariant&) -> QWidget* { return new Screen(container); }};
}

} // namespace

const std::vector<AppRoute>& appRoutes() {
    // The vector is not changed after this, so pointers handed out by findRoute stay valid for the
    // rest of the run. "/commit" and "/documents" build the same screen, which is not told the
    // path it was opened by.
    static const std::vector<AppRoute> routes = {
        screen<LoginScreen>("/login", false),
        screen<MasterAdminScreen>("/admin/master", false),
        screen<DashboardScreen>("/dashboard", true),
        screen<AdminUsersScreen>("/admin/users", true),
        screen<CommitVoiceScreen>("/commit", true),
        screen<SearchScreen>("/search", true),
        screen<WorkordersScreen>("/workorders", true),
        {QStringLiteral("/compliance"), true,
         [](ProviderContainer& container, const QVariant&) -> QWidget* {
             auto* page = new ComplianceScreen(container);
             // The reports are attached before the page is handed out, so it is never shown
             // without them.
             installComplianceReports(*page, container);
             return page;
         }},
        screen<ExportsAuthorityScreen>("/authority", true),
        screen<SustainabilityScreen>("/sustainability", true),
        screen<EnergyScreen>("/energy", true),
        screen<EquipmentScreen>("/equipment", true),
        screen<ProjectsScreen>("/projects", true),
        screen<CommitVoiceScreen>("/documents", true),
        screen<TransferScreen>("/transfer", true),
        screen<BrandingWizardScreen>("/branding", true),
        screen<OnboardingWizardScreen>("/onboarding", true),
        placeholder("/commit_detail", true, "Commit"),
        placeholder("/document_detail", true, "Dokument"),
    };
    return routes;
}

// An empty path, as after a routing error, matches no entry and gives null, which the caller must
// handle.
const AppRoute* findRoute(const QString& path) {
    for (const AppRoute& route : appRoutes())
        if (route.path == path)
            return &route;
    return nullptr;
}

} // namespace vemlok
