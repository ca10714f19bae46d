#include "presentation/features/search/hero_image.h"

#include "shared/services/property/property_models.h"

namespace vemlok {

// Stand-ins until the property sheets' work fills these in.
std::optional<QString> propertyImageUrl(const PropertyWebsiteRecord& record) {
    return record.imageUrl;
}

bool looksLikeUrl(const QString& value) {
    return value.startsWith(QLatin1String("http"));
}

HeroImage::HeroImage(const std::optional<QString>&, QWidget* parent)
    : QWidget(parent) {}

} // namespace vemlok
