#include "core/async/task.h"

#include "core/async/background.h"
#include "core/log/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace vemlok::detail {

namespace {

// One per thread, so a queued call lands on the event loop of the thread that awaited.
class Resumer final : public QObject {
public:
    std::atomic<std::size_t> pending{0};
};

Resumer& resumerOfThisThread() {
    thread_local Resumer resumer;
    return resumer;
}

// Set while the run ends: queued resumptions free their coroutines instead of resuming them.
thread_local bool discarding = false;

// A queued resumption of a coroutine. Once the run ends (discardPendingResumes) delivering it frees
// the coroutine instead of resuming it. One that Qt drops unrun is left alone: Qt drops events while
// it holds the event list's lock, which freeing a coroutine (that may queue the next) must not meet.
class Resumption final {
public:
    Resumption(Resumer* target, std::coroutine_handle<> handle)
        : m_target(target)
        , m_handle(handle) {}
    Resumption(Resumption&& other) noexcept
        : m_target(other.m_target)
        , m_handle(std::exchange(other.m_handle, {})) {}
    Resumption& operator=(Resumption&&) = delete;
    ~Resumption() {
        if (m_handle)
            --m_target->pending;
    }

    void operator()() {
        --m_target->pending;
        const auto handle = std::exchange(m_handle, {});
        if (discarding)
            handle.destroy();
        else
            handle.resume();
    }

private:
    Resumer* m_target;
    std::coroutine_handle<> m_handle;
};

} // namespace

// Waits of every thread in one list: a task may finish on another thread than the one waiting.
class WaitList {
public:
    static void add(Wait& wait, QObject* resumer) {
        std::lock_guard lock(s_mutex);
        wait.m_resumer = resumer;
        wait.m_previous = nullptr;
        wait.m_next = s_first;
        if (s_first)
            s_first->m_previous = &wait;
        s_first = &wait;
    }

    static void remove(Wait& wait) {
        std::lock_guard lock(s_mutex);
        (wait.m_previous ? wait.m_previous->m_next : s_first) = wait.m_next;
        if (wait.m_next)
            wait.m_next->m_previous = wait.m_previous;
        wait.m_previous = wait.m_next = nullptr;
    }

    // A wait of this thread's coroutines. Only this thread frees them, so it stays valid after
    // the list's lock is gone.
    static Wait* firstOf(QObject* resumer) {
        std::lock_guard lock(s_mutex);
        for (Wait* wait = s_first; wait; wait = wait->m_next)
            if (wait->m_resumer == resumer)
                return wait;
        return nullptr;
    }

private:
    static inline std::mutex s_mutex;
    static inline Wait* s_first = nullptr;
};

void listWait(Wait& wait, QObject* resumer) {
    WaitList::add(wait, resumer);
}

void unlistWait(Wait& wait) {
    WaitList::remove(wait);
}

QObject* threadResumer() {
    return &resumerOfThisThread();
}

void postResume(QObject* resumer, std::coroutine_handle<> handle) {
    auto* target = static_cast<Resumer*>(resumer);
    ++target->pending;
    QMetaObject::invokeMethod(target, Resumption(target, handle), Qt::QueuedConnection);
}

void runPendingResumes() {
    Resumer& resumer = resumerOfThisThread();
    while (resumer.pending > 0)
        QCoreApplication::sendPostedEvents(&resumer, QEvent::MetaCall);
}

void discardPendingResumes() {
    // Delivered rather than removed: freeing a coroutine may queue the next one, which the event
    // list's lock must allow.
    discarding = true;
    // Work still running on the pool would finish after this and queue a resumption that no loop
    // delivers; the pool waits for it at exit anyway, so it is waited for here, first.
    QThreadPool::globalInstance()->waitForDone();
    recurringPassPool().waitForDone();
    Resumer& resumer = resumerOfThisThread();
    for (;;) {
        while (resumer.pending > 0)
            QCoreApplication::sendPostedEvents(&resumer, QEvent::MetaCall);
        Wait* waiting = WaitList::firstOf(&resumer);
        if (!waiting)
            break;
        // Freeing a coroutine frees those waiting for it in turn, and may finish other tasks.
        if (const auto handle = waiting->release())
            handle.destroy();
    }
    discarding = false;
}

void abandon(std::coroutine_handle<> waiting) {
    // The awaited coroutine was freed unfinished, so the one waiting for it can never go on.
    if (waiting)
        waiting.destroy();
}

void logDetachedFailure(const std::exception_ptr& error) {
    QString what = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    logNamed(QStringLiteral("Task"), QStringLiteral("Detached task failed error=") + what);
}

} // namespace vemlok::detail
