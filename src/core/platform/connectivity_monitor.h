#pragma once

#include "core/providers/provider.h"

#include <QList>
#include <QObject>

#include <memory>

namespace vemlok {

// The kinds of network connection a connectivity report lists; `none` stands for no connection.
enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, other };

// Reports the computer's connections when they change. This base reports nothing; tests emit its
// signal to script changes.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void reported(const QList<vemlok::ConnectionKind>& kinds);
};

// The platform's monitor, backed by QNetworkInformation. Without a backend plugin it never reports,
// which the application takes as being online.
std::unique_ptr<ConnectivityMonitor> createSystemConnectivityMonitor();

// The monitor of the run.
inline const Provider<std::shared_ptr<ConnectivityMonitor>>
    connectivityMonitorProvider("connectivityMonitorProvider", [](Ref&) {
        return std::shared_ptr<ConnectivityMonitor>(createSystemConnectivityMonitor());
    });

} // namespace vemlok
