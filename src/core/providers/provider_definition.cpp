/*
 * Compares and hashes provider keys by the address of the identity and the value of the argument.
 */
#include "core/providers/provider_definition.h"

namespace vemlok::detail {

bool ProviderKey::operator==(const ProviderKey& other) const {
    // Must come first: equals() casts the other argument unchecked, which holds only within one
    // family.
    if (identity != other.identity)
        return false;
    // With a null on either side, the keys match only if both are null.
    if (!argument || !other.argument)
        return argument == other.argument;
    return argument->equals(*other.argument);
}

std::size_t ProviderKeyHash::operator()(const ProviderKey& key) const {
    return qHashMulti(0, key.identity.get(), key.argument ? key.argument->hash() : 0);
}

ProviderDefinition::ProviderDefinition(QString name, bool autoDispose, ProviderKey key)
    : m_name(std::move(name))
    , m_autoDispose(autoDispose)
    , m_key(std::move(key)) {}

ProviderDefinition::~ProviderDefinition() = default;

} // namespace vemlok::detail
