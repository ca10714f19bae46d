#pragma once

#include <QString>

#include <optional>

class QColor;
class QIcon;

namespace vemlok {

// The icon of a compliance category, by the material name of the icon ("bolt", "eco_outlined");
// the fallback for no category or one that is not known. The id is matched exactly.
QString complianceIconFor(const std::optional<QString>& categoryId,
                          const QString& fallback = QStringLiteral("fact_check"));

// Draws an icon named as above; a name ending in "_outlined" is the outlined form of its glyph.
QIcon namedMaterialIcon(const QString& name, const QColor& color);

} // namespace vemlok
