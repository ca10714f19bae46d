#pragma once

#include <memory>

namespace vemlok {

class Ref;

namespace detail {
struct KeepAliveEntry;
}

// Keeps an auto-dispose provider's state alive while nothing listens to it, until the link is
// closed or destroyed, or the state is recomputed or disposed with its container.
class [[nodiscard]] KeepAliveLink final {
public:
    KeepAliveLink() = default;
    KeepAliveLink(KeepAliveLink&& other) noexcept;
    KeepAliveLink& operator=(KeepAliveLink&& other) noexcept;
    ~KeepAliveLink();

    void close();

private:
    friend class Ref;
    explicit KeepAliveLink(std::shared_ptr<detail::KeepAliveEntry> entry);

    std::shared_ptr<detail::KeepAliveEntry> m_entry;
};

} // namespace vemlok
