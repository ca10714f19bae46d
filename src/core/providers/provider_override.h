#pragma once

#include <memory>

namespace vemlok {

namespace detail {
class ProviderDefinition;
}

// Replaces a provider's computation in one container (tests, and the one start-up override).
// Made by the providers' overrideWith functions.
class ProviderOverride final {
public:
    explicit ProviderOverride(std::shared_ptr<const detail::ProviderDefinition> replacement)
        : m_replacement(std::move(replacement)) {}

    const std::shared_ptr<const detail::ProviderDefinition>& replacement() const { return m_replacement; }

private:
    std::shared_ptr<const detail::ProviderDefinition> m_replacement;
};

} // namespace vemlok
