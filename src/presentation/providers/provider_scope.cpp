#include "presentation/providers/provider_scope.h"

#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace vemlok {
namespace {

constexpr char openedFromProperty[] = "vemlokOpenedFrom";

// The widget a window was opened from while it lives, else the parent.
const QWidget* towardsScope(const QWidget* widget) {
    if (widget->isWindow()) {
        const auto openedFrom = widget->property(openedFromProperty).value<QPointer<QObject>>();
        if (const auto* context = qobject_cast<const QWidget*>(openedFrom.data()))
            return context;
    }
    return widget->parentWidget();
}

} // namespace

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
    for (const QWidget* widget = context; widget; widget = towardsScope(widget))
        if (auto* scope = qobject_cast<const ProviderScope*>(widget))
            return scope->container();
    // The application's top-level window holds the scope below it; flows that outlive their widget
    // go on through that window.
    if (context && context->isWindow())
        if (const auto* scope = context->findChild<const ProviderScope*>())
            return scope->container();
    throw std::logic_error("No provider scope holds the widget");
}

void ProviderScope::markOpenedFrom(QWidget* window, const QWidget* context) {
    window->setProperty(openedFromProperty,
                        QVariant::fromValue(QPointer<QObject>(const_cast<QWidget*>(context))));
}

} // namespace vemlok
