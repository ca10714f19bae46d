#pragma once

#include "core/async/task.h"

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace vemlok {

template <typename T = void>
class BoundTask;

namespace detail {

// Stands between an awaited operation and a bound coroutine: when the operation resumes it, the
// coroutine goes on only while its object lives, and is otherwise freed without running. Freed
// before that (the operation will never finish), it frees the coroutine with it.
class ResumeWhileAlive final {
public:
    class promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    class promise_type final {
    public:
        ResumeWhileAlive get_return_object() { return ResumeWhileAlive{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept { return Decide{}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
        ~promise_type() {
            if (m_body)
                m_body.destroy();
        }

    private:
        friend class ResumeWhileAlive;
        std::coroutine_handle<> m_body;
        QPointer<QObject> m_object;
    };

    // Hands the coroutine over; from now on it is freed with this when this is freed unresumed.
    void take(std::coroutine_handle<> body, const QPointer<QObject>& object) {
        m_handle.promise().m_body = body;
        m_handle.promise().m_object = object;
    }
    // The operation did not suspend after all: the coroutine goes on by itself.
    void cancel() {
        m_handle.promise().m_body = {};
        m_handle.destroy();
    }
    Handle handle() const { return m_handle; }

private:
    struct Decide {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) noexcept {
            const std::coroutine_handle<> body = std::exchange(self.promise().m_body, {});
            const bool alive = !self.promise().m_object.isNull();
            self.destroy();
            if (alive)
                return body;
            body.destroy();
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    explicit ResumeWhileAlive(Handle handle)
        : m_handle(handle) {}

    Handle m_handle;
};

ResumeWhileAlive makeResumeWhileAlive();

template <typename A>
decltype(auto) awaiterOf(A&& awaitable) {
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); })
        return std::forward<A>(awaitable).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); })
        return operator co_await(std::forward<A>(awaitable));
    else
        return std::forward<A>(awaitable);
}

// Any awaiter, with its resumption checked against the object first.
template <typename Inner>
class GuardedAwaiter final {
public:
    GuardedAwaiter(Inner&& inner, const QPointer<QObject>& object)
        : m_inner(std::forward<Inner>(inner))
        , m_object(object) {}

    bool await_ready() { return m_inner.await_ready(); }

    auto await_suspend(std::coroutine_handle<> body) {
        ResumeWhileAlive resume = makeResumeWhileAlive();
        resume.take(body, m_object);
        using Result = decltype(m_inner.await_suspend(resume.handle()));
        try {
            if constexpr (std::is_void_v<Result>) {
                m_inner.await_suspend(resume.handle());
            } else if constexpr (std::is_same_v<Result, bool>) {
                const bool suspended = m_inner.await_suspend(resume.handle());
                if (!suspended)
                    resume.cancel();
                return suspended;
            } else {
                return m_inner.await_suspend(resume.handle());
            }
        } catch (...) {
            resume.cancel();
            throw;
        }
    }

    decltype(auto) await_resume() { return m_inner.await_resume(); }

private:
    Inner m_inner;
    const QPointer<QObject>& m_object;
};

template <typename T>
class BoundTaskPromiseBase : public TaskPromiseBase<T> {
public:
    template <typename A>
    auto await_transform(A&& awaitable) {
        using Got = decltype(awaiterOf(std::forward<A>(awaitable)));
        using Inner = std::conditional_t<std::is_lvalue_reference_v<Got>, Got, std::remove_cvref_t<Got>>;
        return GuardedAwaiter<Inner>(awaiterOf(std::forward<A>(awaitable)), m_object);
    }

protected:
    explicit BoundTaskPromiseBase(const QObject& object)
        : m_object(const_cast<QObject*>(&object)) {}

    BoundTask<T> makeTask() { return BoundTask<T>(Task<T>(this->m_state)); }

private:
    QPointer<QObject> m_object;
};

template <typename T>
class BoundTaskPromise final : public BoundTaskPromiseBase<T> {
public:
    // The object is the member function's own: the implicit object parameter comes first.
    template <typename Object, typename... Args>
    BoundTaskPromise(Object& object, Args&...)
        : BoundTaskPromiseBase<T>(object) {
        static_assert(std::is_base_of_v<QObject, std::remove_cvref_t<Object>>,
                      "BoundTask is for member functions of a QObject");
    }
    BoundTask<T> get_return_object() { return this->makeTask(); }
    template <typename U = T>
    void return_value(U&& value) {
        this->m_state->setValue(std::forward<U>(value));
    }
};

template <>
class BoundTaskPromise<void> final : public BoundTaskPromiseBase<void> {
public:
    // The object is the member function's own: the implicit object parameter comes first.
    template <typename Object, typename... Args>
    BoundTaskPromise(Object& object, Args&...)
        : BoundTaskPromiseBase<void>(object) {
        static_assert(std::is_base_of_v<QObject, std::remove_cvref_t<Object>>,
                      "BoundTask is for member functions of a QObject");
    }
    BoundTask<void> get_return_object();
    void return_void() { m_state->setValue(); }
};

} // namespace detail

// The task of a member coroutine of a QObject (a screen, a section, a dialog): it never resumes
// once its object is gone. At the first resumption after the object was destroyed the coroutine
// ends quietly: its frame is freed and no more of its body runs, and a coroutine awaiting it is
// freed in turn. Work that must go on or be told after that belongs to an object or a free
// coroutine of its own that the widget only awaits (it keeps running when the widget's frame is
// freed). Only a member function of a QObject can return it.
template <typename T>
class [[nodiscard]] BoundTask final {
public:
    using promise_type = detail::BoundTaskPromise<T>;
    using value_type = T;

    explicit BoundTask(Task<T> task)
        : m_task(std::move(task)) {}

    // Like any task: kept, awaited or dropped by whoever started it.
    operator Task<T>() && { return std::move(m_task); }
    bool isValid() const { return m_task.isValid(); }
    bool isReady() const { return m_task.isReady(); }
    bool hasFailed() const { return m_task.hasFailed(); }
    void detach() && { std::move(m_task).detach(); }
    auto operator co_await() && noexcept { return std::move(m_task).operator co_await(); }

private:
    Task<T> m_task;
};

inline BoundTask<void> detail::BoundTaskPromise<void>::get_return_object() {
    return makeTask();
}

} // namespace vemlok
