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

} // namespace

QObject* threadResumer() {
    return &resumerOfThisThread();
}

void postResume(QObject* resumer, std::coroutine_handle<> handle) {
    auto* target = static_cast<Resumer*>(resumer);
    ++target->pending;
    QMetaObject::invokeMethod(
        target,
        [target, handle] {
            --target->pending;
            handle.resume();
        },
        Qt::QueuedConnection);
}

void runPendingResumes() {
    Resumer& resumer = resumerOfThisThread();
    while (resumer.pending > 0)
        QCoreApplication::sendPostedEvents(&resumer, QEvent::MetaCall);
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
