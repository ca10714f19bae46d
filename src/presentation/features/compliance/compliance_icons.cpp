#include "presentation/features/compliance/compliance_icons.h"

#include "presentation/theming/material_icons.h"

#include <QColor>

namespace vemlok {
namespace {

// Names of newer glyphs that the embedded font does not carry, drawn with the nearest one it has.
QString glyphInFont(const QString& name) {
    if (name == QLatin1String("door_front_door"))
        return QStringLiteral("door_front");
    return name;
}

} // namespace

QIcon namedMaterialIcon(const QString& name, const QColor& color) {
    static const QLatin1String outlined("_outlined");
    if (name.endsWith(outlined))
        return materialIcon(glyphInFont(name.chopped(outlined.size())), color, IconStyle::outlined);
    return materialIcon(glyphInFont(name), color);
}

} // namespace vemlok
