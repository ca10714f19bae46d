#pragma once

#include "core/async/task.h"

#include <QString>

class QWidget;

namespace vemlok {

struct Confirmation final {
    QString objectName;
    QString title;
    QString message;
    QString confirmText;
    // A filled red confirming button.
    bool destructive = false;
};

// Awaits the task and drops its value, for callers that need only whether it succeeded.
template <typename T>
Task<void> withoutResult(Task<T> task) {
    co_await std::move(task);
}

// "Avbryt" and the confirming button; true only for the confirming button (a tap outside is "Avbryt").
Task<bool> confirm(const QWidget* context, Confirmation confirmation);

} // namespace vemlok
