#pragma once

#include <QWidget>

#include <optional>

namespace vemlok {

struct PropertyWebsiteRecord;

// The picture address of a record, or none.
std::optional<QString> propertyImageUrl(const PropertyWebsiteRecord& record);
// Whether the value is an http or https address.
bool looksLikeUrl(const QString& value);

// A property's picture, loaded from its address, with a placeholder while loading or when it
// cannot be loaded.
class HeroImage final : public QWidget {
    Q_OBJECT

public:
    explicit HeroImage(const std::optional<QString>& url, QWidget* parent = nullptr);
};

} // namespace vemlok
