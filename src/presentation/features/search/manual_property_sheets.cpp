#include "presentation/features/search/manual_property_sheets.h"

#include "core/async/task.h"
#include "shared/services/property/property_models.h"

namespace vemlok {

// Stand-ins until the property sheets' work fills these in.
Task<void> startManualPropertyCreation(const QWidget*) {
    co_return;
}

Task<void> startManualApartmentCreation(const QWidget*, const QList<PropertyWebsiteRecord>&) {
    co_return;
}

Task<std::optional<PropertyWebsiteRecord>> startPropertyEdit(const QWidget*, const PropertyWebsiteRecord&) {
    co_return std::nullopt;
}

} // namespace vemlok
