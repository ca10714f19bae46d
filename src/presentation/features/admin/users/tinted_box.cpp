/*
 * Makes frames with a coloured border and a faint fill of the same colour.
 */
#include "presentation/features/admin/users/tinted_box.h"

#include <QColor>
#include <QFrame>

namespace vemlok {

QFrame* makeTintedBox(const QString& objectName, const QColor& colour, QWidget* parent) {
    auto* box = new QFrame(parent);
    // Set before tinting, which puts the name into the style's selector.
    box->setObjectName(objectName);
    tintBox(box, colour);
    return box;
}

void tintBox(QFrame* box, const QColor& colour) {
    // Alpha 20 of 255 is about 8 percent: #b3261e is filled with #14b3261e, alpha first.
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
            .arg(box->objectName(), colour.name(),
                 QColor(colour.red(), colour.green(), colour.blue(), 20).name(QColor::HexArgb)));
}

} // namespace vemlok
