#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

class QObject;

namespace vemlok {

template <typename T = void>
class Task;

namespace detail {

// The QObject through which continuations are posted to the calling thread's event loop.
QObject* threadResumer();
void postResume(QObject* resumer, std::coroutine_handle<> handle);
// Runs the continuations queued for this thread, including those they queue in turn. For code
// that drives time by hand (the test clock); the application's event loop does this by itself.
void runPendingResumes();
// Frees the coroutines of this thread that wait, whether their resumption is queued or their task
// has not finished (a reply or a timer that will not come), without running them, and with them
// every coroutine that waits for one of those: for the end of the run, once the event loop has
// returned.
void discardPendingResumes();
void abandon(std::coroutine_handle<> waiting);
void logDetachedFailure(const std::exception_ptr& error);

// A coroutine suspended until a task finishes. Every such wait is listed, so that work still
// waiting when the run ends (for a reply, a timer, a dialog that never comes) can be freed.
class Wait {
public:
    // Takes the waiting coroutine away from the task, or nothing when it was already taken.
    virtual std::coroutine_handle<> release() = 0;

protected:
    Wait() = default;
    ~Wait() = default;

    // The resumer of the thread that waits, set when the wait is listed.
    QObject* waitingResumer() const { return m_resumer; }

private:
    friend class WaitList;
    Wait* m_previous = nullptr;
    Wait* m_next = nullptr;
    QObject* m_resumer = nullptr;
};

// Called with the task's own lock held, never the other way round.
void listWait(Wait& wait, QObject* resumer);
void unlistWait(Wait& wait);

struct Unit {};

template <typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, Unit, T>;

// Shared between the coroutine (or a TaskSource) and the Task handle, so either may go first.
template <typename T>
class TaskState final : public Wait {
public:
    bool isDone() const {
        std::lock_guard lock(m_mutex);
        return !std::holds_alternative<std::monostate>(m_result);
    }

    template <typename... Args>
    void setValue(Args&&... args) {
        finish(Result(std::in_place_index<1>, std::forward<Args>(args)...));
    }

    void setException(std::exception_ptr error) { finish(Result(std::in_place_index<2>, std::move(error))); }

    // Returns false when the result is already there and the caller may go on at once.
    bool setContinuation(std::coroutine_handle<> handle, QObject* resumer) {
        std::lock_guard lock(m_mutex);
        if (!std::holds_alternative<std::monostate>(m_result))
            return false;
        m_continuation = handle;
        listWait(*this, resumer);
        return true;
    }

    StoredValue<T> takeResult() {
        std::lock_guard lock(m_mutex);
        m_observed = true;
        if (auto* error = std::get_if<2>(&m_result))
            std::rethrow_exception(*error);
        return std::move(std::get<1>(m_result));
    }

    // The handle is gone without awaiting: a failure that nobody will see gets logged.
    void detach() {
        std::exception_ptr unseen;
        {
            std::lock_guard lock(m_mutex);
            m_detached = true;
            if (auto* error = std::get_if<2>(&m_result); error && !m_observed)
                unseen = *error;
        }
        if (unseen)
            logDetachedFailure(unseen);
    }

    bool hasFailed() const {
        std::lock_guard lock(m_mutex);
        return std::holds_alternative<std::exception_ptr>(m_result);
    }

    void dropContinuation() { takeContinuation(); }

    std::coroutine_handle<> release() override { return takeContinuation(); }

    // The coroutine behind this state was freed before it finished: the one waiting for it (if
    // any) is freed in turn.
    void abandonWaiting() {
        std::coroutine_handle<> waiting;
        {
            std::lock_guard lock(m_mutex);
            if (std::holds_alternative<std::monostate>(m_result))
                waiting = takeContinuationLocked();
        }
        abandon(waiting);
    }

private:
    using Result = std::variant<std::monostate, StoredValue<T>, std::exception_ptr>;

    void finish(Result result) {
        std::coroutine_handle<> continuation;
        QObject* resumer = nullptr;
        std::exception_ptr unseen;
        {
            std::lock_guard lock(m_mutex);
            if (!std::holds_alternative<std::monostate>(m_result))
                throw std::logic_error("Task completed twice");
            m_result = std::move(result);
            resumer = waitingResumer();
            continuation = takeContinuationLocked();
            if (m_detached)
                if (auto* error = std::get_if<2>(&m_result))
                    unseen = *error;
        }
        if (continuation)
            postResume(resumer, continuation);
        if (unseen)
            logDetachedFailure(unseen);
    }

    std::coroutine_handle<> takeContinuation() {
        std::lock_guard lock(m_mutex);
        return takeContinuationLocked();
    }

    std::coroutine_handle<> takeContinuationLocked() {
        if (m_continuation)
            unlistWait(*this);
        return std::exchange(m_continuation, {});
    }

    mutable std::mutex m_mutex;
    Result m_result;
    std::coroutine_handle<> m_continuation;
    bool m_detached = false;
    bool m_observed = false;
};

template <typename T>
class TaskPromiseBase {
public:
    TaskPromiseBase() = default;
    TaskPromiseBase(const TaskPromiseBase&) = delete;
    TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;
    // A frame that ends normally has its result by now; one freed while suspended has not.
    ~TaskPromiseBase() { m_state->abandonWaiting(); }

    std::suspend_never initial_suspend() noexcept { return {}; }
    // The frame frees itself when the body ends; the result lives on in the shared state.
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() { m_state->setException(std::current_exception()); }

protected:
    std::shared_ptr<TaskState<T>> m_state = std::make_shared<TaskState<T>>();
};

template <typename T>
class TaskPromise final : public TaskPromiseBase<T> {
public:
    Task<T> get_return_object();
    template <typename U = T>
    void return_value(U&& value) {
        this->m_state->setValue(std::forward<U>(value));
    }
};

template <>
class TaskPromise<void> final : public TaskPromiseBase<void> {
public:
    Task<void> get_return_object();
    void return_void() { m_state->setValue(); }
};

} // namespace detail

// GCC 12 destroys temporaries created inside a co_await expression twice (a capturing lambda, a
// braced argument such as fetch({.path = ...})). Create such a task on its own line, then await it:
//     auto loaded = runInBackground([data] { return parse(data); });
//     auto result = co_await std::move(loaded);
//
// An asynchronous result. The work starts when the task is created (eager); the task may be
// awaited once, and the awaiting coroutine resumes later through its own thread's event loop,
// never inside the code that completed the task. A task dropped without awaiting keeps running;
// its failure, if any, is logged.
template <typename T>
class [[nodiscard]] Task final {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    explicit Task(std::shared_ptr<detail::TaskState<T>> state)
        : m_state(std::move(state)) {}
    Task(Task&& other) noexcept
        : m_state(std::exchange(other.m_state, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            release();
            m_state = std::exchange(other.m_state, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { release(); }

    bool isValid() const { return m_state != nullptr; }
    bool isReady() const { return m_state && m_state->isDone(); }
    bool hasFailed() const { return m_state && m_state->hasFailed(); }

    // Explicitly lets the work go on without anyone waiting for it.
    void detach() && { release(); }

    auto operator co_await() && noexcept {
        struct Awaiter {
            std::shared_ptr<detail::TaskState<T>> state;
            bool suspended = false;
            // A waiting coroutine freed before the task finished must not be resumed later.
            ~Awaiter() {
                if (suspended && state)
                    state->dropContinuation();
            }
            bool await_ready() const {
                if (!state)
                    throw std::logic_error("Task awaited twice or after being moved from");
                return state->isDone();
            }
            bool await_suspend(std::coroutine_handle<> handle) {
                suspended = state->setContinuation(handle, detail::threadResumer());
                return suspended;
            }
            T await_resume() {
                suspended = false;
                if constexpr (std::is_void_v<T>)
                    state->takeResult();
                else
                    return state->takeResult();
            }
        };
        return Awaiter{std::exchange(m_state, nullptr)};
    }

private:
    void release() {
        if (auto state = std::exchange(m_state, nullptr))
            state->detach();
    }

    std::shared_ptr<detail::TaskState<T>> m_state;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() {
    return Task<T>(this->m_state);
}

inline Task<void> detail::TaskPromise<void>::get_return_object() {
    return Task<void>(m_state);
}

// Completes a task from callback code: a signal, a worker thread, a dialog that closes.
// A source that is destroyed without a result leaves its task pending forever; callers that
// can give up complete it with an exception instead.
template <typename T = void>
class TaskSource final {
public:
    TaskSource()
        : m_state(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> task() const { return Task<T>(m_state); }
    bool isDone() const { return m_state->isDone(); }

    template <typename... Args>
    void setValue(Args&&... args) const {
        m_state->setValue(std::forward<Args>(args)...);
    }
    void setException(std::exception_ptr error) const { m_state->setException(std::move(error)); }
    template <typename E>
    void setError(E error) const {
        setException(std::make_exception_ptr(std::move(error)));
    }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

template <typename T>
Task<T> makeReadyTask(T value) {
    TaskSource<T> source;
    source.setValue(std::move(value));
    return source.task();
}

inline Task<void> makeReadyTask() {
    TaskSource<void> source;
    source.setValue();
    return source.task();
}

template <typename T, typename E>
Task<T> makeFailedTask(E error) {
    TaskSource<T> source;
    source.setError(std::move(error));
    return source.task();
}

} // namespace vemlok
