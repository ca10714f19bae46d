/*
 * Turns a reply's finish or early deletion into a task's outcome, and defers deletion of owned
 * replies.
 */
#include "core/async/network_reply.h"

#include <QNetworkReply>

namespace vemlok {

OwnedReply::~OwnedReply() {
    if (m_reply)
        m_reply->deleteLater();
}

Task<void> awaitFinished(QNetworkReply* reply) {
    TaskSource<void> finished;
    // A finished reply will not emit the signal again, so waiting for it would hang.
    if (reply->isFinished()) {
        finished.setValue();
        return finished.task();
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] {
        if (!finished.isDone())
            finished.setValue();
    });
    // Also runs when a finished reply is deleted; isDone() then keeps the first outcome.
    QObject::connect(reply, &QObject::destroyed, [finished] {
        if (!finished.isDone())
            // Read by the user after "Kunde inte ...: ".
            finished.setError(std::runtime_error("begäran avbröts innan svaret kom"));
    });
    return finished.task();
}

} // namespace vemlok
