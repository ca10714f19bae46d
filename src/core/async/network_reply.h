#pragma once

#include "core/async/task.h"

#include <QNetworkReply>
#include <QPointer>

namespace vemlok {

// A reply owned by the code that awaits it: every way out (an error, an early return, a coroutine
// frame freed unfinished) deletes it, once control is back in the event loop. A reply that its
// manager deleted first is left alone.
class OwnedReply final {
public:
    explicit OwnedReply(QNetworkReply* reply)
        : m_reply(reply) {}
    ~OwnedReply();
    OwnedReply(const OwnedReply&) = delete;
    OwnedReply& operator=(const OwnedReply&) = delete;

    QNetworkReply* get() const { return m_reply; }
    QNetworkReply* operator->() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

// Completes when the reply has finished (successfully or not). A reply deleted before it
// finished fails the task, so no awaiting coroutine is left hanging.
Task<void> awaitFinished(QNetworkReply* reply);

} // namespace vemlok
