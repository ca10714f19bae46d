#pragma once

#include "core/providers/provider_element.h"
#include "core/providers/provider_override.h"
#include "core/providers/provider_subscription.h"

#include <memory>
#include <vector>

namespace vemlok {

class ProviderBase;
class ProviderFamilyBase;

namespace detail {
class ContainerCore;
}

// Owns the state of every provider for a run (or a test). Providers are global definitions;
// their states live here, made on first use. Everything happens on the thread that made the
// container (the UI thread): it is not thread-safe. Destroying the container disposes every
// state and runs the onDispose callbacks.
//
// Invalidation is lazy: an invalidated provider recomputes when it is next read, or, when
// something listens to it or watches it, once on the next turn of the event loop, however many
// times it was invalidated. Dependants of a changed provider recompute in the same way.
class ProviderContainer final {
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;
    ~ProviderContainer();

    // A provider's value, or `provider.notifier()`, or `provider.future()`.
    template <typename L>
    typename L::Value read(const L& provider) {
        return L::valueOf(static_cast<typename L::Element&>(readElement(*provider.definition())));
    }

    // Calls callback(next) or callback(previous, next), previous a std::optional, on every
    // change, until the subscription ends.
    template <typename L, typename F>
    [[nodiscard]] ProviderSubscription listen(const L& provider, F callback, ListenOptions options = {}) {
        static_assert(L::aspect == detail::Aspect::Value, "only a provider's value can be listened to");
        return listenElement(*provider.definition(),
                             detail::makeListener<typename L::Value>(std::move(callback)),
                             options.fireImmediately);
    }

    void invalidate(const ProviderBase& provider);
    // Every member of the family.
    void invalidate(const ProviderFamilyBase& family);

private:
    detail::ProviderElementBase& readElement(const detail::ProviderDefinition& definition);
    ProviderSubscription listenElement(const detail::ProviderDefinition& definition,
                                       detail::ListenerCallback callback, bool fireImmediately);

    std::shared_ptr<detail::ContainerCore> m_core;
};

} // namespace vemlok
