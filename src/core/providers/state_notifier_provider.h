#pragma once

#include "core/providers/ref.h"
#include "core/providers/state_notifier.h"
#include "core/providers/typed_provider.h"
#include "core/providers/value_element.h"

#include <functional>
#include <memory>

namespace vemlok {
namespace detail {

// The state of a notifier provider: the notifier made by create, and a copy of its state.
template <typename N>
class NotifierElement final : public ValueElement<typename N::State> {
public:
    using State = typename N::State;
    using Create = std::function<std::shared_ptr<N>(Ref&)>;

    explicit NotifierElement(std::shared_ptr<const DefinitionOf<NotifierElement>> definition)
        : ValueElement<State>(std::move(definition)) {}

    const std::shared_ptr<N>& notifier() const {
        this->value(); // raises the failure of create
        return m_notifier;
    }

private:
    void build(Ref& ref) override {
        const auto& create = static_cast<const DefinitionOf<NotifierElement>&>(this->definition()).create();
        try {
            m_notifier = create(ref);
        } catch (...) {
            m_notifier.reset();
            this->setError(std::current_exception());
            return;
        }
        StateNotifier<State>& notifier = *m_notifier;
        // The notifier filtered already: what reaches here is a change.
        notifier.m_onChange = [this](const State& state) { this->assign(state, true); };
        ref.onDispose([weak = std::weak_ptr<N>(m_notifier)] {
            if (const auto alive = weak.lock())
                static_cast<StateNotifier<State>&>(*alive).m_onChange = nullptr;
        });
        const auto& previous = this->storedValue();
        const bool changed = !previous || notifier.updateShouldNotify(*previous, notifier.state());
        this->assign(notifier.state(), changed);
        this->notifyNewComputation();
    }

    std::shared_ptr<N> m_notifier;
};

// `provider.notifier()`: the notifier itself; its watchers recompute only when it is replaced.
template <typename N>
class NotifierListenable final {
public:
    using Value = std::shared_ptr<N>;
    using Element = NotifierElement<N>;
    static constexpr Aspect aspect = Aspect::Computation;
    static Value valueOf(Element& element) { return element.notifier(); }

    explicit NotifierListenable(std::shared_ptr<const ProviderDefinition> definition)
        : m_definition(std::move(definition)) {}
    const std::shared_ptr<const ProviderDefinition>& definition() const { return m_definition; }

private:
    std::shared_ptr<const ProviderDefinition> m_definition;
};

} // namespace detail

// A StateNotifier subclass N made on first use: watching the provider gives N's state,
// `read(provider.notifier())` gives the notifier (a std::shared_ptr<N>) for its operations.
template <typename N>
class StateNotifierProvider final
    : public detail::TypedProvider<StateNotifierProvider<N>, detail::NotifierElement<N>> {
    using Base = detail::TypedProvider<StateNotifierProvider<N>, detail::NotifierElement<N>>;

public:
    using typename Base::Create;
    using typename Base::Element;
    using Value = typename N::State;
    static constexpr detail::Aspect aspect = detail::Aspect::Value;
    static Value valueOf(Element& element) { return element.value(); }

    StateNotifierProvider(QString name, Create create)
        : Base(Base::Definition::make(std::move(name), std::move(create))) {}

    detail::NotifierListenable<N> notifier() const {
        return detail::NotifierListenable<N>(this->definition());
    }
    ProviderOverride overrideWith(Create create) const { return this->overrideCreate(std::move(create)); }
};

} // namespace vemlok
