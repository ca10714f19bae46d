#pragma once

#include "core/providers/state_notifier.h"

namespace vemlok {

// The notifier of a StateProvider: a plain value anyone may set.
template <typename T>
class StateController final : public StateNotifier<T> {
public:
    explicit StateController(T initial, bool notifyEveryAssignment = false)
        : StateNotifier<T>(std::move(initial))
        , m_notifyEveryAssignment(notifyEveryAssignment) {}

    using StateNotifier<T>::setState;

    bool updateShouldNotify(const T& previous, const T& next) const override {
        return m_notifyEveryAssignment || StateNotifier<T>::updateShouldNotify(previous, next);
    }

private:
    bool m_notifyEveryAssignment;
};

} // namespace vemlok
