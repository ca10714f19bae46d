#include "presentation/widgets/replace_widget.h"

#include <QLayout>
#include <QWidget>

namespace vemlok {

void replaceWidgetInLayout(QWidget* old, QWidget* fresh) {
    delete old->parentWidget()->layout()->replaceWidget(old, fresh);
    old->setParent(nullptr);
    old->deleteLater();
}

} // namespace vemlok
