#include "presentation/widgets/replace_widget.h"

#include <QLayout>
#include <QWidget>

namespace vemlok {

void replaceWidget(QWidget*& slot, QWidget* fresh) {
    delete slot->parentWidget()->layout()->replaceWidget(slot, fresh);
    slot->setParent(nullptr);
    slot->deleteLater();
    slot = fresh;
}

} // namespace vemlok
