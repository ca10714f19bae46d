#include "core/async/task.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>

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
    Resumer& resumer = resumerOfThisThread();
    while (resumer.pending > 0)
        QCoreApplication::sendPostedEvents(&resumer, QEvent::MetaCall);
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
