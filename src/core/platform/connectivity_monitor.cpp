/*
 * Turns the system's network state into connectivity reports. A change of reachability or of
 * transport medium leads to the same slot, which reads both afresh and emits a list of one kind.
 * The factory falls back to the silent base class when no backend loads.
 */
#include "core/platform/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QTimer>

namespace vemlok {
namespace {

ConnectionKind kindOf(QNetworkInformation::TransportMedium medium) {
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKind::wifi;
    case QNetworkInformation::TransportMedium::Ethernet:
        return ConnectionKind::ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKind::bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        return ConnectionKind::other;
    }
    return ConnectionKind::other;
}

class SystemConnectivityMonitor final : public ConnectivityMonitor {
public:
    explicit SystemConnectivityMonitor(QNetworkInformation* information)
        : m_information(information) {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                &SystemConnectivityMonitor::report);
        // A switch from Wi-Fi to Ethernet can leave reachability as it was, so the medium is
        // watched too; one event that changes both can give two reports.
        connect(information, &QNetworkInformation::transportMediumChanged, this,
                &SystemConnectivityMonitor::report);
        // The first report gives the state at start; listeners connect after construction.
        QTimer::singleShot(0, this, &SystemConnectivityMonitor::report);
    }

private:
    void report() {
        const auto reachability = m_information->reachability();
        // An unknown state tells neither online nor offline, so nothing is emitted and the last
        // report stands.
        if (reachability == QNetworkInformation::Reachability::Unknown)
            return;
        // Only Disconnected counts as no connection; local or site reachability is reported by its
        // medium, as online is.
        if (reachability == QNetworkInformation::Reachability::Disconnected)
            emit reported({ConnectionKind::none});
        else
            emit reported({kindOf(m_information->transportMedium())});
    }

    // Not owned: Qt's own singleton.
    QNetworkInformation* m_information;
};

} // namespace

std::unique_ptr<ConnectivityMonitor> createSystemConnectivityMonitor() {
    // The backend has to be loaded first, as instance() is null until then.
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance())
        return std::make_unique<ConnectivityMonitor>();
    return std::make_unique<SystemConnectivityMonitor>(QNetworkInformation::instance());
}

} // namespace vemlok
