#pragma once

#include <concepts>
#include <functional>
#include <utility>

namespace vemlok {

namespace detail {
template <typename N>
class NotifierElement;
}

// Holds a state of type S for a StateNotifierProvider and tells it of changes. Subclasses
// offer the operations and change the state with setState.
template <typename S>
class StateNotifier {
public:
    using State = S;

    explicit StateNotifier(S initial)
        : m_state(std::move(initial)) {}
    StateNotifier(const StateNotifier&) = delete;
    StateNotifier& operator=(const StateNotifier&) = delete;
    virtual ~StateNotifier() = default;

    const S& state() const { return m_state; }

    // Whether an assignment is a change to tell: a different value (by ==) unless overridden.
    virtual bool updateShouldNotify(const S& previous, const S& next) const {
        if constexpr (std::equality_comparable<S>)
            return !(previous == next);
        else
            return true;
    }

protected:
    void setState(S next) {
        const bool notify = updateShouldNotify(m_state, next);
        m_state = std::move(next);
        if (notify && m_onChange)
            m_onChange(m_state);
    }

private:
    template <typename N>
    friend class detail::NotifierElement;

    S m_state;
    std::function<void(const S&)> m_onChange; // set by the provider's state while it uses this
};

} // namespace vemlok
