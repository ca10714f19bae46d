/*
 * Gives a create function its access to the container through the element being computed. Calls go
 * through element(), which throws once detach() has cleared the pointer, so an ended computation
 * can no longer act on the graph. Watching records a dependency, reading does not, and listening
 * leaves a subscription here that lasts as long as the computation.
 */
#include "core/providers/ref.h"

#include "core/providers/container_core.h"
#include "core/providers/provider_base.h"
#include "core/providers/provider_errors.h"
#include "core/providers/provider_family.h"

namespace vemlok {

Ref::Ref(detail::ProviderElementBase& element)
    : m_element(&element)
    , m_name(element.name()) {}

Ref::~Ref() = default;

void Ref::invalidate(const ProviderBase& provider) {
    element().m_core->invalidate(provider.definition()->key());
}

void Ref::invalidate(const ProviderFamilyBase& family) {
    element().m_core->invalidateFamily(family.identity().get());
}

void Ref::invalidateSelf() {
    auto& self = element();
    self.m_core->markStale(self);
}

void Ref::onDispose(std::function<void()> callback) {
    element().m_onDispose.push_back(std::move(callback));
}

KeepAliveLink Ref::keepAlive() {
    auto& self = element();
    auto entry = std::make_shared<detail::KeepAliveEntry>(detail::KeepAliveEntry{&self});
    // Element and link share this one entry, so whichever ends first can show it to the other by
    // setting its element to null.
    self.m_keepAliveLinks.push_back(entry);
    return KeepAliveLink(std::move(entry));
}

detail::ProviderElementBase& Ref::element() const {
    if (!m_element)
        throw ProviderDisposedError(QStringLiteral("Ref of %1 used after its computation ended").arg(m_name));
    return *m_element;
}

detail::ProviderElementBase& Ref::watchElement(const detail::ProviderDefinition& definition,
                                               detail::Aspect aspect) {
    auto& self = element();
    auto& dependency = self.m_core->freshElement(definition);
    // The edge keeps the aspect, so that a new value can be told from a new computation when
    // dependants are marked stale.
    self.m_core->addDependency(self, dependency, aspect);
    return dependency;
}

detail::ProviderElementBase& Ref::readElement(const detail::ProviderDefinition& definition) {
    return element().m_core->read(definition);
}

void Ref::listenElement(const detail::ProviderDefinition& definition, detail::ListenerCallback callback,
                        bool fireImmediately) {
    // Kept here because a dropped subscription would close at once; detach() ends it.
    m_subscriptions.push_back(element().m_core->listen(definition, std::move(callback), fireImmediately));
}

void Ref::detach() {
    // Cleared before the subscriptions, so whatever their closing sets off already finds this Ref
    // ended.
    m_element = nullptr;
    m_subscriptions.clear();
}

} // namespace vemlok
