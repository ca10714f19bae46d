#pragma once

#include "core/providers/state_controller.h"
#include "core/providers/state_notifier_provider.h"

#include <concepts>
#include <functional>

namespace vemlok {

// A value that anyone may set: `read(provider.notifier())->setState(v)`; watchers hear of a
// different value (by ==), or of every assignment after byIdentity(). Invalidating it restores
// the initial value.
template <typename T>
class StateProvider final
    : public detail::TypedProvider<StateProvider<T>, detail::NotifierElement<StateController<T>>> {
    using Base = detail::TypedProvider<StateProvider<T>, detail::NotifierElement<StateController<T>>>;

public:
    using typename Base::Element;
    using Value = T;
    using Initial = std::function<T(Ref&)>;
    static constexpr detail::Aspect aspect = detail::Aspect::Value;
    static Value valueOf(Element& element) { return element.value(); }

    StateProvider(QString name, T initial)
        : StateProvider(std::move(name), Initial([initial = std::move(initial)](Ref&) { return initial; }),
                        false, false) {}

    // The initial value computed by create, which may watch other providers.
    template <std::invocable<Ref&> F>
    StateProvider(QString name, F create)
        : StateProvider(std::move(name), Initial(std::move(create)), false, false) {}

    // A new provider that notifies on every assignment, also of an equal value.
    StateProvider byIdentity() const {
        return StateProvider(this->name(), m_initial, true, this->definition()->isAutoDispose());
    }

    detail::NotifierListenable<StateController<T>> notifier() const {
        return detail::NotifierListenable<StateController<T>>(this->definition());
    }

    ProviderOverride overrideWith(Initial initial) const {
        return this->overrideCreate(controllerFactory(std::move(initial), m_everyAssignment));
    }

private:
    StateProvider(QString name, Initial initial, bool everyAssignment, bool autoDispose)
        : Base(Base::Definition::make(std::move(name), controllerFactory(initial, everyAssignment),
                                      autoDispose))
        , m_initial(std::move(initial))
        , m_everyAssignment(everyAssignment) {}

    static typename Base::Create controllerFactory(Initial initial, bool everyAssignment) {
        return [initial = std::move(initial), everyAssignment](Ref& ref) {
            return std::make_shared<StateController<T>>(initial(ref), everyAssignment);
        };
    }

    Initial m_initial;
    bool m_everyAssignment;
};

} // namespace vemlok
