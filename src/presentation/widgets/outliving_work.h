#pragma once

#include "core/async/task.h"
#include "presentation/widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

namespace vemlok {

// A write that a widget starts runs to its end even when the widget goes away meanwhile (the widget's
// own coroutine, bound to it, then ends without resuming). A failure that the widget can no longer
// tell, because it is gone, is told by the snack bar host of its window in the words of `describe`;
// the failure reaches the widget, when it is still there, unchanged.
template <typename T>
Task<T> outlivingWork(const QWidget* starter, Task<T> work,
                      std::function<QString(const std::exception_ptr&)> describe) {
    const QPointer<const QWidget> widget(starter);
    const QPointer<SnackBarHost> host(SnackBarHost::of(starter));
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            co_return;
        } else {
            co_return co_await std::move(work);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!widget && host)
        host->showMessage(describe(failure), std::chrono::seconds(4));
    std::rethrow_exception(failure);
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
