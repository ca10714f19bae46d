#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vemlok {

namespace detail {

class ContainerCore;
struct ListenerEntry;

// previous points to a std::optional<V> (null when there is none), next to a V.
using ListenerCallback = std::function<void(const void* previous, const void* next)>;

// Accepts callback(next) and callback(previous, next), previous being a std::optional<V>.
template <typename V, typename F>
ListenerCallback makeListener(F callback) {
    return [callback = std::move(callback)](const void* previous, const void* next) mutable {
        const auto& nextValue = *static_cast<const V*>(next);
        if constexpr (std::is_invocable_v<F&, const std::optional<V>&, const V&>) {
            static const std::optional<V> none;
            callback(previous ? *static_cast<const std::optional<V>*>(previous) : none, nextValue);
        } else {
            callback(nextValue);
        }
    };
}

} // namespace detail

struct ListenOptions {
    // Also call the callback at once with the current value (without a previous one).
    bool fireImmediately = false;
};

// A listener on one provider. It ends when closed or destroyed; an auto-dispose provider whose
// last listener ended is disposed on the next turn of the event loop.
class [[nodiscard]] ProviderSubscription final {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription();

    void close();

private:
    friend class detail::ContainerCore;
    explicit ProviderSubscription(std::shared_ptr<detail::ListenerEntry> entry);

    std::shared_ptr<detail::ListenerEntry> m_entry;
};

} // namespace vemlok
