#pragma once

#include "core/async/task.h"
#include "presentation/widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace vemlok {

namespace detail {

// Who tells the failure of outliving work: the coroutine that awaits it, when that coroutine
// resumes while the starter is still there; the starter's window otherwise, exactly once.
class OutlivingFailure final {
public:
    OutlivingFailure(const QWidget* starter, std::function<QString(const std::exception_ptr&)> describe)
        : m_starter(starter)
        , m_host(SnackBarHost::of(starter))
        , m_describe(std::move(describe)) {}

    bool starterGone() const { return m_starter.isNull(); }
    void tellByWindow(const std::exception_ptr& failure) const {
        if (m_host)
            m_host->showMessage(m_describe(failure), std::chrono::seconds(4));
    }
    // The work failed; told at once when no one waits for it any more.
    void failed(std::exception_ptr failure) {
        m_failure = std::move(failure);
        if (m_abandoned)
            tellByWindow(m_failure);
    }
    // The awaiting coroutine was freed without resuming (its object went), or the work was never
    // awaited: a failure, now or later, is the window's to tell.
    void abandon() {
        m_abandoned = true;
        if (m_failure)
            tellByWindow(m_failure);
    }

private:
    QPointer<const QWidget> m_starter;
    QPointer<SnackBarHost> m_host;
    std::function<QString(const std::exception_ptr&)> m_describe;
    std::exception_ptr m_failure;
    bool m_abandoned = false;
};

template <typename T>
Task<T> recordingFailure(std::shared_ptr<OutlivingFailure> failure, Task<T> work) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            co_return;
        } else {
            co_return co_await std::move(work);
        }
    } catch (...) {
        failure->failed(std::current_exception());
        throw;
    }
}

} // namespace detail

// A write that a widget starts and awaits: it runs to its end even when the widget goes away
// meanwhile (the widget's own coroutine, bound to it, then ends without resuming). Whether the
// widget is gone is decided when the awaiting coroutine resumes, not when the work ends: a failure
// that reaches a starter that is still there is rethrown unchanged for it to tell; one whose starter
// is gone by then, or whose awaiting coroutine is freed instead of resumed, is told by the snack bar
// host of the starter's window in the words of `describe` (and still rethrown to a coroutine that
// resumes).
template <typename T>
class [[nodiscard]] OutlivingWork final {
public:
    OutlivingWork(const QWidget* starter, Task<T> work,
                  std::function<QString(const std::exception_ptr&)> describe)
        : m_failure(std::make_shared<detail::OutlivingFailure>(starter, std::move(describe)))
        , m_work(detail::recordingFailure(m_failure, std::move(work))) {}
    OutlivingWork(OutlivingWork&&) noexcept = default;
    OutlivingWork& operator=(OutlivingWork&&) = delete;
    ~OutlivingWork() {
        if (m_failure)
            m_failure->abandon();
    }

    auto operator co_await() && { return Awaiter(std::exchange(m_failure, nullptr), std::move(m_work)); }

private:
    using TaskAwaiter = decltype(std::declval<Task<T>>().operator co_await());

    class Awaiter final {
    public:
        Awaiter(std::shared_ptr<detail::OutlivingFailure> failure, Task<T> work)
            : m_failure(std::move(failure))
            , m_inner(std::move(work).operator co_await()) {}
        Awaiter(Awaiter&& other) noexcept
            : m_failure(std::exchange(other.m_failure, nullptr))
            , m_inner(std::move(other.m_inner)) {}
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter() {
            if (m_failure)
                m_failure->abandon();
        }

        bool await_ready() { return m_inner.await_ready(); }
        bool await_suspend(std::coroutine_handle<> handle) { return m_inner.await_suspend(handle); }
        T await_resume() {
            const std::shared_ptr<detail::OutlivingFailure> failure = std::exchange(m_failure, nullptr);
            try {
                return m_inner.await_resume();
            } catch (...) {
                if (failure->starterGone())
                    failure->tellByWindow(std::current_exception());
                throw;
            }
        }

    private:
        std::shared_ptr<detail::OutlivingFailure> m_failure;
        TaskAwaiter m_inner;
    };

    std::shared_ptr<detail::OutlivingFailure> m_failure;
    Task<T> m_work;
};

template <typename T>
OutlivingWork<T> outlivingWork(const QWidget* starter, Task<T> work,
                               std::function<QString(const std::exception_ptr&)> describe) {
    return OutlivingWork<T>(starter, std::move(work), std::move(describe));
}

// Runs `after` once the work has succeeded (a refresh of what it changed), whatever becomes meanwhile
// of the widget that awaits it.
template <typename T>
Task<T> followedBy(Task<T> work, std::function<void()> after) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        after();
    } else {
        T result = co_await std::move(work);
        after();
        co_return result;
    }
}

} // namespace vemlok
