#pragma once

#include "core/async/task.h"

#include <QThreadPool>

#include <type_traits>

namespace vemlok {

// Runs fn on the global thread pool; the awaiting coroutine resumes on its own thread.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> runInBackground(Fn fn) {
    TaskSource<R> source;
    QThreadPool::globalInstance()->start([source, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                source.setValue();
            } else {
                source.setValue(fn());
            }
        } catch (...) {
            source.setException(std::current_exception());
        }
    });
    return source.task();
}

// Lets go of `value` on a worker: freeing thousands of records would hold up the UI thread. It only
// helps when no other copy of an implicitly shared value outlives this one on the calling thread.
template <typename T>
void releaseInBackground(T value) {
    QThreadPool::globalInstance()->start([released = std::move(value)] {});
}

} // namespace vemlok
