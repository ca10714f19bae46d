#pragma once

#include "core/async/task.h"

#include <QList>

#include <memory>
#include <optional>

namespace vemlok {

// A task's result for many waiters: each get() gives a task of its own that completes with the one
// result (or the one failure), also after it has arrived. Use it from one thread.
template <typename T>
class SharedTask final {
public:
    explicit SharedTask(Task<T> task)
        : m_state(std::make_shared<State>()) {
        drive(std::move(task), m_state).detach();
    }

    Task<T> get() const {
        TaskSource<T> waiter;
        if (m_state->done)
            settle(waiter, *m_state);
        else
            m_state->waiters.append(waiter);
        return waiter.task();
    }

    bool isDone() const { return m_state->done; }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        QList<TaskSource<T>> waiters;
    };

    static void settle(const TaskSource<T>& waiter, const State& state) {
        if (state.error)
            waiter.setException(state.error);
        else
            waiter.setValue(*state.value);
    }

    static Task<void> drive(Task<T> task, std::shared_ptr<State> state) {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        for (const TaskSource<T>& waiter : std::exchange(state->waiters, {}))
            settle(waiter, *state);
    }

    std::shared_ptr<State> m_state;
};

} // namespace vemlok
