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

// One line of `sameFieldsQuestion`: a field that someone else saved with another value than this user.
QString conflictLine(const QString& label, const QString& theirs, const QString& ours);

// Asks a user whose save met someone else's change of the same fields (one line each) whether their
// values replace the others'; "Avbryt" shows the form again with the others' values.
Confirmation sameFieldsQuestion(QString objectName, QString title, const QString& lines);

} // namespace vemlok
