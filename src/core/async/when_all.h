/*
 * Gathers the results of tasks that are already running. One detached collector per task fills
 * that task's slot in a shared state. The last collector completes allDone, which resumes awaitAll
 * to rethrow or return the state.
 */
#pragma once

#include "core/async/task.h"

#include <optional>
#include <vector>

namespace vemlok {
namespace detail {

template <typename T>
struct WhenAllState {
    explicit WhenAllState(std::size_t count)
        : results(count)
        , remaining(count) {}
    std::vector<std::optional<StoredValue<T>>> results;
    std::exception_ptr firstError;
    // Needs no lock, as the collectors all resume on the thread that started them.
    std::size_t remaining;
    TaskSource<void> allDone;
};

template <typename T>
Task<void> collectInto(std::shared_ptr<WhenAllState<T>> state, std::size_t index, Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->results[index].emplace();
        } else {
            state->results[index].emplace(co_await std::move(task));
        }
    } catch (...) {
        // Earliest by order of resumption, not by input index.
        if (!state->firstError)
            state->firstError = std::current_exception();
    }
    if (--state->remaining == 0)
        state->allDone.setValue();
}

template <typename T>
Task<std::shared_ptr<WhenAllState<T>>> awaitAll(std::vector<Task<T>> tasks) {
    // The full count is set before the loop because a ready task is collected inside it: of 3
    // tasks, the first leaves 2, not 0.
    auto state = std::make_shared<WhenAllState<T>>(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i)
        collectInto(state, i, std::move(tasks[i])).detach();
    // With no tasks nothing would complete allDone, and the wait would never end.
    if (!tasks.empty())
        co_await state->allDone.task();
    if (state->firstError)
        std::rethrow_exception(state->firstError);
    co_return state;
}

} // namespace detail

// Waits for every task. The results keep the order of the input; when any task failed, the
// first failure to happen is raised, after all tasks have finished.
template <typename T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    const auto state = co_await detail::awaitAll(std::move(tasks));
    std::vector<T> results;
    results.reserve(state->results.size());
    // Every slot is filled here, since awaitAll throws if a task failed.
    for (auto& result : state->results)
        results.push_back(std::move(*result));
    co_return results;
}

inline Task<void> whenAll(std::vector<Task<void>> tasks) {
    co_await detail::awaitAll(std::move(tasks));
}

} // namespace vemlok
