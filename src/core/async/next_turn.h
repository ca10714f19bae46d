#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <coroutine>

namespace vemlok {

// `co_await NextTurn()` resumes the coroutine on a later turn of its thread's event loop, so that
// long work lets the loop paint and take input in between.
struct NextTurn final {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        detail::postResume(detail::threadResumer(), handle);
    }
    void await_resume() const noexcept {}
};

// Long work on the UI thread in slices: `co_await slices.next()` between two pieces of it gives the
// event loop a turn once the work has run a slice's length since the last turn, and otherwise goes
// straight on.
class TurnSlices final {
public:
    explicit TurnSlices(Clock::Duration length)
        : m_length(length)
        , m_start(Clock::current().steadyNow()) {}

    auto next() {
        struct Awaiter {
            TurnSlices& slices;
            bool await_ready() const {
                return Clock::current().steadyNow() - slices.m_start <= slices.m_length;
            }
            void await_suspend(std::coroutine_handle<> handle) {
                turned = true;
                NextTurn().await_suspend(handle);
            }
            void await_resume() const {
                if (turned)
                    slices.m_start = Clock::current().steadyNow();
            }
            bool turned = false;
        };
        return Awaiter{*this};
    }

private:
    const Clock::Duration m_length;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace vemlok
