#pragma once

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

} // namespace vemlok
