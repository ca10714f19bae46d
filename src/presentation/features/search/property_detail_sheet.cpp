#include "presentation/features/search/property_detail_sheet.h"

#include "shared/services/property/property_models.h"

namespace vemlok {

// Stand-in until the property sheets' work fills it in.
void showPropertyDetails(const QWidget*, const PropertyWebsiteRecord&, const QList<PropertyWebsiteRecord>&) {}

} // namespace vemlok
