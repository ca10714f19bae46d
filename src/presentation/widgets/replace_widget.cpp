#include "presentation/widgets/replace_widget.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

namespace vemlok {

void replaceWidgetInLayout(QWidget* old, QWidget* fresh) {
    QWidget* parent = old->parentWidget();
    // Hiding a widget that holds the focus hands the focus on down the chain, and a scroll area
    // around it would scroll to wherever that lands; the parent keeps it instead.
    if (old->isAncestorOf(QApplication::focusWidget()))
        parent->setFocus(Qt::OtherFocusReason);
    delete parent->layout()->replaceWidget(old, fresh);
    old->setParent(nullptr);
    old->deleteLater();
}

} // namespace vemlok
