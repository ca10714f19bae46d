#pragma once

#include "core/providers/keep_alive_link.h"
#include "core/providers/provider_element.h"
#include "core/providers/provider_subscription.h"

#include <QString>

#include <functional>
#include <vector>

namespace vemlok {

class ProviderBase;
class ProviderFamilyBase;

// What a provider's create function works with: one Ref per computation. The container owns it
// and keeps it alive while the computation runs, also across the awaits of a coroutine create
// function, so taking it by reference is safe. Once the computation is superseded (the provider
// recomputes) or disposed, the Ref is inert: every call raises ProviderDisposedError, so a late
// coroutine stops at its next use of the Ref and its result is dropped.
class Ref final {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref();

    // The value, recomputing this provider when it changes. Also after an await of a coroutine
    // create function, as long as this computation is the current one.
    template <typename L>
    typename L::Value watch(const L& provider) {
        return L::valueOf(static_cast<typename L::Element&>(watchElement(*provider.definition(), L::aspect)));
    }

    // The value, without a dependency.
    template <typename L>
    typename L::Value read(const L& provider) {
        return L::valueOf(static_cast<typename L::Element&>(readElement(*provider.definition())));
    }

    // Calls callback(next) or callback(previous, next) on every change while this computation
    // lasts.
    template <typename L, typename F>
    void listen(const L& provider, F callback, ListenOptions options = {}) {
        static_assert(L::aspect == detail::Aspect::Value, "only a provider's value can be listened to");
        listenElement(*provider.definition(), detail::makeListener<typename L::Value>(std::move(callback)),
                      options.fireImmediately);
    }

    void invalidate(const ProviderBase& provider);
    void invalidate(const ProviderFamilyBase& family);
    void invalidateSelf();
    // Runs when this computation ends: before the next one starts, or when the state is disposed.
    void onDispose(std::function<void()> callback);
    // Holds an auto-dispose state while nothing uses it, for as long as this computation lasts.
    KeepAliveLink keepAlive();

private:
    friend class detail::ContainerCore;
    friend class detail::ProviderElementBase;

    explicit Ref(detail::ProviderElementBase& element);

    detail::ProviderElementBase& element() const;
    detail::ProviderElementBase& watchElement(const detail::ProviderDefinition& definition,
                                              detail::Aspect aspect);
    detail::ProviderElementBase& readElement(const detail::ProviderDefinition& definition);
    void listenElement(const detail::ProviderDefinition& definition, detail::ListenerCallback callback,
                       bool fireImmediately);
    void detach();

    detail::ProviderElementBase* m_element;
    QString m_name; // for the error after detach
    std::vector<ProviderSubscription> m_subscriptions;
};

} // namespace vemlok
