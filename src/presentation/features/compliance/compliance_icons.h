#pragma once

#include "shared/services/commit/category_icons.h"

#include <QString>

class QColor;
class QIcon;

namespace vemlok {

// Draws an icon named as complianceIconFor and the entry categories name them; a name ending in "_outlined"
// is the outlined form of its glyph.
QIcon namedMaterialIcon(const QString& name, const QColor& color);

} // namespace vemlok
