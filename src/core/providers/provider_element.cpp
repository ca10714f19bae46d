/*
 * Tells dependants and listeners about an element's changes, and takes down what a computation set
 * up. Every kind of change goes to the core, which marks dependants stale; only a new value also
 * reaches the listeners. Subscriptions and keep-alive links share their entries with the element,
 * and a null element in an entry tells the handle that nothing is left to remove.
 */
#include "core/providers/provider_element.h"

#include "core/providers/container_core.h"
#include "core/providers/ref.h"

#include <QScopeGuard>

#include <algorithm>

namespace vemlok::detail {

ProviderElementBase::ProviderElementBase(std::shared_ptr<const ProviderDefinition> definition)
    : m_definition(std::move(definition)) {}

ProviderElementBase::~ProviderElementBase() {
    // Handles may outlive the container; they must find nothing behind them.
    for (const auto& listener : m_listeners)
        listener->element = nullptr;
    for (const auto& link : m_keepAliveLinks)
        link->element = nullptr;
}

const QString& ProviderElementBase::name() const {
    return m_definition->name();
}

void ProviderElementBase::notifyValueChanged(const void* previous, const void* next) {
    // Comes before the callbacks, so a listener that reads a dependant finds it already marked.
    m_core->markDependantsStale(*this, Aspect::Value);
    // A callback may read this provider again, also while it is being computed: the value is set.
    const bool wasNotifying = std::exchange(m_notifying, true);
    // Puts back the earlier flag, not false, so a nested notification does not clear it for the
    // outer one; this also happens when a callback throws.
    const auto restore = qScopeGuard([this, wasNotifying] { m_notifying = wasNotifying; });
    const auto listeners = m_listeners; // a callback may subscribe or unsubscribe
    // The copy still holds entries removed by an earlier callback; their element is null by then,
    // so they are skipped.
    for (const auto& listener : listeners)
        if (listener->element == this)
            listener->callback(previous, next);
}

void ProviderElementBase::notifyNewComputation() {
    m_core->markDependantsStale(*this, Aspect::Computation);
}

void ProviderElementBase::notifyFailed() {
    m_core->markDependantsStale(*this, Aspect::Value);
}

ProviderElementBase* ProviderElementBase::computingElement(const Ref& ref) {
    return ref.m_element;
}

void ProviderElementBase::requestDisposeCheck() {
    m_core->requestDisposeCheck(*this);
}

void ProviderElementBase::endComputation() {
    const auto ref = std::exchange(m_ref, nullptr); // kept until the callbacks have run
    // Detaching comes before the callbacks: it closes the computation's own subscriptions, and a
    // callback that uses the Ref gets ProviderDisposedError.
    if (ref)
        ref->detach();
    for (const auto& link : std::exchange(m_keepAliveLinks, {}))
        link->element = nullptr;
    // The list is taken out of the member first, so a callback that leads back here does not run
    // the same callbacks twice.
    for (const auto& callback : std::exchange(m_onDispose, {}))
        callback();
}

void ProviderElementBase::removeListener(ListenerEntry& entry) {
    entry.element = nullptr;
    // The entry survives the erase because the subscription being closed still holds a shared
    // pointer to it.
    std::erase_if(m_listeners, [&entry](const auto& listener) { return listener.get() == &entry; });
    m_core->requestDisposeCheck(*this);
}

void ProviderElementBase::removeKeepAlive(KeepAliveEntry& entry) {
    entry.element = nullptr;
    std::erase_if(m_keepAliveLinks, [&entry](const auto& link) { return link.get() == &entry; });
    m_core->requestDisposeCheck(*this);
}

} // namespace vemlok::detail
