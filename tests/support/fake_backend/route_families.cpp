/*
 * Gives one fake backend its full set of endpoints by handing it to each family's install function
 * in turn. The families meet through FakeBackend::state, where one family's handlers can read and
 * change what another stores. A new family takes part once its header is included and its install
 * call is added here.
 */
#include "fake_backend/route_families.h"

#include "fake_backend/app_version_routes.h"
#include "fake_backend/attachments_routes.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/document_analysis_routes.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/ingestion_routes.h"
#include "fake_backend/notifications_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/quick_commands_routes.h"
#include "fake_backend/stats_routes.h"
#include "fake_backend/transfers_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"

namespace vemlok::test {

void installRouteFamilies(FakeBackend& backend) {
    installAuthRoutes(backend);
    installZevivovRoutes(backend);
    installAttachmentsRoutes(backend);
    installWorkOrderRoutes(backend);
    installStatsRoutes(backend);
    // The stats handler looks up entries and work orders while answering a request, not during
    // installation.
    installPropertiesRoutes(backend);
    installCompaniesRoutes(backend);
    installTransfersRoutes(backend);
    installBrandingRoutes(backend);
    installNotificationRoutes(backend);
    installAppVersionRoutes(backend);
    installQuickCommandsRoutes(backend);
    installDocumentAnalysisRoutes(backend);
    installIngestionRoutes(backend);
    installDocumentImportRoutes(backend);
}

} // namespace vemlok::test
