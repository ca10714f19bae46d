#pragma once

#include "core/providers/provider_base.h"
#include "core/providers/provider_override.h"

namespace vemlok {
namespace detail {

// The part that the kinds of providers share: Self is the provider class, Element its state.
template <typename Self, typename ElementType>
class TypedProvider : public ProviderBase {
public:
    using Element = ElementType;
    using Create = typename Element::Create;

    // A new provider (with an identity of its own) whose state is disposed when nothing listens
    // to it or watches it any more, and made afresh when used again.
    Self autoDispose() const {
        Self copy = static_cast<const Self&>(*this);
        copy.m_definition = typed().withAutoDispose();
        return copy;
    }

protected:
    using Definition = DefinitionOf<Element>;
    using ProviderBase::ProviderBase;

    const Definition& typed() const { return static_cast<const Definition&>(*definition()); }
    ProviderOverride overrideCreate(Create create) const {
        return ProviderOverride(typed().withCreate(std::move(create)));
    }
};

} // namespace detail
} // namespace vemlok
