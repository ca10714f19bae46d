#include "presentation/routing/route_table.h"

#include "presentation/features/auth/login_screen.h"
#include "presentation/features/search/search_screen.h"
#include "presentation/widgets/placeholder_page.h"

namespace vemlok {
namespace {

// A route whose screen comes with a later part of the application: its page shows the title.
AppRoute placeholder(const char* path, bool inShell, const char* title) {
    return {QString::fromUtf8(path), inShell,
            [title = QString::fromUtf8(title)](ProviderContainer&, const QVariant&) {
                return static_cast<QWidget*>(new PlaceholderPage(title));
            }};
}

} // namespace

const std::vector<AppRoute>& appRoutes() {
    static const std::vector<AppRoute> routes = {
        {QStringLiteral("/login"), false,
         [](ProviderContainer& container, const QVariant&) -> QWidget* {
             return new LoginScreen(container);
         }},
        placeholder("/admin/master", false, "Administratörshantering"),
        placeholder("/dashboard", true, "Översikt"),
        placeholder("/admin/users", true, "Administration"),
        placeholder("/commit", true, "Zevivov"),
        {QStringLiteral("/search"), true,
         [](ProviderContainer& container, const QVariant&) -> QWidget* {
             return new SearchScreen(container);
         }},
        placeholder("/workorders", true, "Arbetsuppgifter"),
        placeholder("/compliance", true, "Zezavovazar"),
        placeholder("/authority", true, "Tillsyn – Företag"),
        placeholder("/sustainability", true, "Hållbarhet"),
        placeholder("/energy", true, "Energi & Media"),
        placeholder("/equipment", true, "Utrustning"),
        placeholder("/projects", true, "Projekt / CapEx"),
        placeholder("/documents", true, "Zevivov"),
        placeholder("/transfer", true, "Överlåtelsecenter"),
        placeholder("/branding", true, "Branding Import"),
        placeholder("/onboarding", true, "Onboarding"),
        placeholder("/commit_detail", true, "Commit"),
        placeholder("/document_detail", true, "Dokument"),
    };
    return routes;
}

const AppRoute* findRoute(const QString& path) {
    for (const AppRoute& route : appRoutes())
        if (route.path == path)
            return &route;
    return nullptr;
}

} // namespace vemlok
