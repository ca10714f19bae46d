#include "presentation/features/compliance/compliance_icons.h"

#include "presentation/theming/material_icons.h"

#include <QColor>

namespace vemlok {

QIcon namedMaterialIcon(const QString& name, const QColor& color) {
    static const QLatin1String outlined("_outlined");
    if (name.endsWith(outlined))
        return materialIcon(name.chopped(outlined.size()), color, IconStyle::outlined);
    return materialIcon(name, color);
}

} // namespace vemlok
