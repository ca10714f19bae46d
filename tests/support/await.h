/*
 * Lets synchronous test code wait for a coroutine: a detached wrapper awaits the task and stores
 * its value or exception in an Outcome, while a nested event loop runs until then or until the
 * timeout. The Outcome is shared because the wrapper can outlive the call after a timeout.
 */
#pragma once

#include "core/async/task.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vemlok::test {

// Spins an event loop until the task is done and returns its value or raises its error.
// Raises std::runtime_error when the task is still pending after the timeout.
template <typename T>
T awaitResult(Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10),
              std::function<void(const std::function<bool()>& done)> drive = {}) {
    struct Outcome {
        std::optional<detail::StoredValue<T>> value;
        std::exception_ptr error;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto outcome = std::make_shared<Outcome>();
    [](std::shared_ptr<Outcome> out, Task<T> awaited) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaited);
                out->value.emplace();
            } else {
                out->value.emplace(co_await std::move(awaited));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
        // Null when the task finishes before the loop exists, or after a timeout has already
        // destroyed it.
        if (out->loop)
            out->loop->quit();
    }(outcome, std::move(task))
                                                             .detach();

    // Runs before the timeout starts counting.
    if (drive)
        drive([outcome] { return outcome->done; });
    // A task that is already done must skip the loop: its quit() has passed, so exec() would wait
    // out the full timeout.
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done)
        throw std::runtime_error("awaitResult: the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace vemlok::test
