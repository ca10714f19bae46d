#pragma once

#include <QString>

#include <exception>

namespace vemlok {

struct BrandingSourceConfig;
struct BrandingState;
struct RbacContext;

// The company an import or a promotion acts on: the active one, else the branding's company, else
// the demonstration company.
QString brandingTargetCompanyId(const RbacContext& context, const BrandingState& branding);

// The name given to an import: none for an active company, whose stored name the import keeps,
// else "Demoimport".
QString brandingImportCompanyName(const RbacContext& context);

// Whether the user may overwrite a company's branding: it is the whole company's face, so a user
// limited to some of its properties may not.
bool mayImportBranding(const RbacContext& context, const QString& companyId);
// The same for the target company.
bool mayImportBranding(const RbacContext& context, const BrandingState& branding);

// Why an import failed, in Swedish.
QString brandingImportFailureMessage(const std::exception& failure);

// Why storing the branding failed, in Swedish.
QString brandingSaveFailureMessage(const std::exception_ptr& failure);

// "Branding import klar." with the number of colours and, when there is one, the logo.
QString brandingImportMessage(const BrandingSourceConfig& record);

} // namespace vemlok
