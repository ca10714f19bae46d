/*
 * Holds the decisions and the message texts of the branding import as functions without any state.
 * The company to write to is worked out from the user's context and the current branding, and the
 * permission check is made against that company. The rest turn a failure or an imported record
 * into the text for the user.
 */
#include "presentation/features/branding/branding_wizard_rules.h"

#include "core/json/json_errors.h"
#include "presentation/theming/branding_state.h"
#include "presentation/utils/failure_text.h"
#include "shared/rbac/rbac.h"
#include "shared/services/branding/branding_source_config.h"

namespace vemlok {

QString brandingTargetCompanyId(const RbacContext& context, const BrandingState& branding) {
    if (!context.companyId.isEmpty())
        return context.companyId;
    // Reached only when the user has no company: the branding's own comes next, and "demo_company"
    // only if that is unset.
    return branding.companyId.value_or(QStringLiteral("demo_company"));
}

QString brandingImportCompanyName(const RbacContext& context) {
    return context.companyId.isEmpty() ? QStringLiteral("Demoimport") : QString();
}

bool mayImportBranding(const RbacContext& context, const QString& companyId) {
    // Both must hold: the right to import for this very company, and acting for every property.
    return can(context, QStringLiteral("branding.import"), {.companyId = companyId}) &&
           actsForEveryProperty(context);
}

bool mayImportBranding(const RbacContext& context, const BrandingState& branding) {
    return mayImportBranding(context, brandingTargetCompanyId(context, branding));
}

QString brandingImportFailureMessage(const std::exception& failure) {
    // The cast is made on a pointer, so another type of failure gives null instead of throwing and
    // falls through to failureText.
    const bool unreadableAddress = dynamic_cast<const FormatError*>(&failure) != nullptr;
    return QStringLiteral("Kunde inte hämta färger: ") +
           (unreadableAddress ? QStringLiteral("adressen gick inte att läsa") : failureText(failure));
}

QString brandingSaveFailureMessage(const std::exception_ptr& failure) {
    return QStringLiteral("Kunde inte spara branding: ") + failureText(failure);
}

// Three colours and a logo give "Branding import klar. Färger: 3 Logo hittad."; with neither, only
// the first sentence remains.
QString brandingImportMessage(const BrandingSourceConfig& record) {
    QString message = QStringLiteral("Branding import klar.");
    if (!record.paletteHex.isEmpty())
        message += QStringLiteral(" Färger: %1").arg(record.paletteHex.size());
    if (record.logoUrl && !record.logoUrl->isEmpty())
        message += QStringLiteral(" Logo hittad.");
    return message;
}

} // namespace vemlok
