/*
 * Moves and ends a handle on an entry shared with a provider element; closing makes the element
 * drop the entry.
 */
#include "core/providers/keep_alive_link.h"

#include "core/providers/provider_element.h"

#include <utility>

namespace vemlok {

KeepAliveLink::KeepAliveLink(std::shared_ptr<detail::KeepAliveEntry> entry)
    : m_entry(std::move(entry)) {}

KeepAliveLink::KeepAliveLink(KeepAliveLink&& other) noexcept
    : m_entry(std::exchange(other.m_entry, nullptr)) {}

KeepAliveLink& KeepAliveLink::operator=(KeepAliveLink&& other) noexcept {
    if (this != &other) {
        // Ends the link held so far; overwriting m_entry alone would leave its entry in the
        // element.
        close();
        m_entry = std::exchange(other.m_entry, nullptr);
    }
    return *this;
}

KeepAliveLink::~KeepAliveLink() {
    close();
}

void KeepAliveLink::close() {
    // Emptying m_entry first makes a second close() do nothing.
    if (const auto entry = std::exchange(m_entry, nullptr); entry && entry->element)
        entry->element->removeKeepAlive(*entry);
}

} // namespace vemlok
