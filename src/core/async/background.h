#pragma once

#include "core/async/task.h"

#include <QThreadPool>

#include <type_traits>

namespace vemlok {

// The pool of the large passes that run again on every visit of a screen (the compliance centre's):
// one thread kept for the whole run. The C library keeps the memory a thread freed for that thread's
// later use, so passes that always land on the same thread take back what the last visit left,
// instead of leaving some behind in the heap of every worker of the global pool.
QThreadPool& recurringPassPool();

// Runs fn on the pool; the awaiting coroutine resumes on its own thread.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> runInBackground(QThreadPool& pool, Fn fn) {
    TaskSource<R> source;
    pool.start([source, fn = std::move(fn)]() mutable {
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

// Runs fn on the global thread pool.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> runInBackground(Fn fn) {
    return runInBackground(*QThreadPool::globalInstance(), std::move(fn));
}

// Lets go of `value` on a worker: freeing thousands of records would hold up the UI thread. It only
// helps when no other copy of an implicitly shared value outlives this one on the calling thread.
template <typename T>
void releaseInBackground(T value) {
    QThreadPool::globalInstance()->start([released = std::move(value)] {});
}

} // namespace vemlok
