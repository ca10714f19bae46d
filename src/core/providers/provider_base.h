#pragma once

#include "core/providers/provider_definition.h"

#include <memory>

namespace vemlok {

// What every provider is, whatever its kind: a name and an identity. Copies of a provider are
// the same provider.
class ProviderBase {
public:
    const QString& name() const { return m_definition->name(); }
    const std::shared_ptr<const detail::ProviderDefinition>& definition() const { return m_definition; }

protected:
    explicit ProviderBase(std::shared_ptr<const detail::ProviderDefinition> definition)
        : m_definition(std::move(definition)) {}

    std::shared_ptr<const detail::ProviderDefinition> m_definition;
};

} // namespace vemlok
