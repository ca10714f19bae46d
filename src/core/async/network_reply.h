#pragma once

#include "core/async/task.h"

class QNetworkReply;

namespace vemlok {

// Completes when the reply has finished (successfully or not). A reply deleted before it
// finished fails the task, so no awaiting coroutine is left hanging.
Task<void> awaitFinished(QNetworkReply* reply);

} // namespace vemlok
