/*
 * Turns the resolver's callback into a Task; the callback holds its own copy of the source, which
 * outlives this call.
 */
#include "shared/services/branding/host_lookup.h"

#include <QHostInfo>

namespace vemlok {

Task<QList<QHostAddress>> lookUpWithSystem(const QString& host) {
    TaskSource<QList<QHostAddress>> found;
    QHostInfo::lookupHost(host, [found](const QHostInfo& info) { found.setValue(info.addresses()); });
    return found.task();
}

} // namespace vemlok
