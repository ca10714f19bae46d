/*
 * Ties a create function to an element that runs it and hands its result or its exception to
 * readers. A Provider is a light handle on a shared definition; the definition makes a
 * ProviderElement, whose build() fetches the create function back from that definition. A family
 * makes its members through the private constructor instead of the public one.
 */
#pragma once

#include "core/providers/provider_family.h"
#include "core/providers/ref.h"
#include "core/providers/typed_provider.h"
#include "core/providers/value_element.h"

#include <functional>

namespace vemlok {

namespace detail {

template <typename T>
class ProviderElement final : public ValueElement<T> {
public:
    using Create = std::function<T(Ref&)>;

    explicit ProviderElement(std::shared_ptr<const DefinitionOf<ProviderElement>> definition)
        : ValueElement<T>(std::move(definition)) {}

private:
    void build(Ref& ref) override {
        // The cast holds because the constructor accepts only a DefinitionOf this element type.
        const auto& create = static_cast<const DefinitionOf<ProviderElement>&>(this->definition()).create();
        // An exception from create or from setValue ends as the element's error and does not leave
        // build().
        try {
            this->setValue(create(ref));
        } catch (...) {
            this->setError(std::current_exception());
        }
    }
};

} // namespace detail

// A service or a computed value, made on first use. Watchers recompute when a recomputation
// gives a different value (by ==). A failure of create is raised to every reader until the
// provider recomputes.
template <typename T>
class Provider final : public detail::TypedProvider<Provider<T>, detail::ProviderElement<T>> {
    using Base = detail::TypedProvider<Provider<T>, detail::ProviderElement<T>>;

public:
    using typename Base::Create;
    using typename Base::Element;
    using Value = T;
    using Result = T;
    static constexpr detail::Aspect aspect = detail::Aspect::Value;
    static Value valueOf(Element& element) { return element.value(); }

    Provider(QString name, Create create)
        : Base(Base::Definition::make(std::move(name), std::move(create))) {}

    template <typename Arg>
    static ProviderFamily<Provider, Arg> family(QString name, std::function<T(Ref&, Arg)> create) {
        return ProviderFamily<Provider, Arg>(std::move(name), std::move(create));
    }

    ProviderOverride overrideWith(Create create) const { return this->overrideCreate(std::move(create)); }
    ProviderOverride overrideWithValue(T value) const {
        // Returns a copy, so the captured value is still there for the next computation.
        return overrideWith([value = std::move(value)](Ref&) { return value; });
    }

private:
    template <typename, typename>
    friend class ProviderFamily;

    // Takes a ready definition, so that a family can supply a key with its own identity and the
    // argument; the public constructor makes a new identity.
    explicit Provider(std::shared_ptr<const typename Base::Definition> definition)
        : Base(std::move(definition)) {}
};

} // namespace vemlok
