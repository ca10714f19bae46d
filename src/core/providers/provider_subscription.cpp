/*
 * Moves and ends a handle on a listener entry shared with a provider element; closing takes the
 * listener off the element.
 */
#include "core/providers/provider_subscription.h"

#include "core/providers/provider_element.h"

#include <utility>

namespace vemlok {

ProviderSubscription::ProviderSubscription(std::shared_ptr<detail::ListenerEntry> entry)
    : m_entry(std::move(entry)) {}

ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_entry(std::exchange(other.m_entry, nullptr)) {}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        // Without this, the old listener would stay registered with no handle left to end it.
        close();
        m_entry = std::exchange(other.m_entry, nullptr);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription() {
    close();
}

void ProviderSubscription::close() {
    // The local pointer keeps the entry alive while the element erases its own, and a null element
    // means the state is already gone.
    if (const auto entry = std::exchange(m_entry, nullptr); entry && entry->element)
        entry->element->removeListener(*entry);
}

} // namespace vemlok
