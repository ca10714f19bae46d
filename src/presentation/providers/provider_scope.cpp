#include "presentation/providers/provider_scope.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace vemlok {

ProviderScope::ProviderScope(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ProviderScope::setChild(QWidget* child) {
    layout()->addWidget(child);
}

ProviderContainer& ProviderScope::containerOf(const QWidget* context) {
    for (auto* widget = context; widget; widget = widget->parentWidget())
        if (auto* scope = qobject_cast<const ProviderScope*>(widget))
            return scope->container();
    throw std::logic_error("No provider scope holds the widget");
}

} // namespace vemlok
