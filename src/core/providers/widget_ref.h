#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

#include <vector>

namespace vemlok {

// A screen's access to the providers. Its subscriptions end when the owner is destroyed (or the
// WidgetRef is), so a screen keeps one as a member and never unsubscribes by hand.
class WidgetRef final {
public:
    WidgetRef(ProviderContainer& container, QObject* owner);
    WidgetRef(const WidgetRef&) = delete;
    WidgetRef& operator=(const WidgetRef&) = delete;
    ~WidgetRef();

    ProviderContainer& container() const { return m_container; }

    // A provider's value, or `provider.notifier()`, or `provider.future()`.
    template <typename L>
    typename L::Value read(const L& provider) {
        return m_container.read(provider);
    }

    // Calls callback(next) or callback(previous, next) on every change for as long as the owner
    // lives; with fireImmediately also at once with the current value.
    template <typename L, typename F>
    void listen(const L& provider, F callback, ListenOptions options = {}) {
        m_subscriptions.push_back(m_container.listen(provider, std::move(callback), options));
    }

    void invalidate(const ProviderBase& provider) { m_container.invalidate(provider); }
    void invalidate(const ProviderFamilyBase& family) { m_container.invalidate(family); }

private:
    ProviderContainer& m_container;
    std::vector<ProviderSubscription> m_subscriptions;
    QMetaObject::Connection m_ownerDestroyed;
};

} // namespace vemlok
