/*
 * Passes each operation on to a ContainerCore, which holds the states. Reading and listening hand
 * over the whole definition, from which a state can be made, while invalidation needs only a key
 * or a family's identity.
 */
#include "core/providers/provider_container.h"

#include "core/providers/container_core.h"
#include "core/providers/provider_base.h"
#include "core/providers/provider_family.h"

namespace vemlok {

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides)
    : m_core(std::make_shared<detail::ContainerCore>(overrides)) {}

ProviderContainer::~ProviderContainer() {
    // The core is held by a shared pointer, so this explicit call ends the states now even if
    // another owner remains.
    m_core->disposeAll();
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    m_core->invalidate(provider.definition()->key());
}

void ProviderContainer::invalidate(const ProviderFamilyBase& family) {
    m_core->invalidateFamily(family.identity().get());
}

detail::ProviderElementBase& ProviderContainer::readElement(const detail::ProviderDefinition& definition) {
    return m_core->read(definition);
}

ProviderSubscription ProviderContainer::listenElement(const detail::ProviderDefinition& definition,
                                                      detail::ListenerCallback callback,
                                                      bool fireImmediately) {
    return m_core->listen(definition, std::move(callback), fireImmediately);
}

} // namespace vemlok
