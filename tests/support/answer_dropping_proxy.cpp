/*
 * Gives each accepted client a backend socket of its own and copies bytes between the two as they
 * arrive, looking only at how a chunk from the client begins. A matching rule marks the relay, and
 * the mark takes effect when the backend's first bytes come back.
 */
#include "answer_dropping_proxy.h"

#include <QHostAddress>

namespace vemlok::test {

AnswerDroppingProxy::AnswerDroppingProxy(quint16 backendPort)
    : m_backendPort(backendPort) {
    // Port 0 lets the system choose a free port, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &AnswerDroppingProxy::accept);
}

QString AnswerDroppingProxy::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void AnswerDroppingProxy::dropAnswers(const QByteArray& method, const QByteArray& path, int times) {
    m_rules.append({.requestLine = method + ' ' + path, .remaining = times});
}

void AnswerDroppingProxy::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // The backend socket is the client's child and is destroyed with it.
        auto* relay = new Relay{.client = client, .backend = new QTcpSocket(client)};
        // The relay lives as long as the client's connection.
        connect(client, &QObject::destroyed, this, [relay] { delete relay; });
        connect(client, &QTcpSocket::readyRead, this, [this, relay] { fromClient(relay); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(relay->backend, &QTcpSocket::readyRead, this, [this, relay] { fromBackend(relay); });
        // disconnectFromHost() sends pending data first, so the end of an answer still arrives
        // when the backend closes.
        connect(relay->backend, &QTcpSocket::disconnected, client,
                [client] { client->disconnectFromHost(); });
        relay->backend->connectToHost(QHostAddress::LocalHost, m_backendPort);
    }
}

// The path must end where the rule does: "GET /a" takes "GET /a HTTP/1.1" and "GET /a?x=1" but not
// "GET /ab". A match uses up one count, and a spent rule is passed over.
bool AnswerDroppingProxy::takesRule(const QByteArray& data) {
    for (Rule& rule : m_rules)
        if (rule.remaining > 0 && data.startsWith(rule.requestLine) &&
            (data.size() == rule.requestLine.size() || data[rule.requestLine.size()] == ' ' ||
             data[rule.requestLine.size()] == '?')) {
            --rule.remaining;
            return true;
        }
    return false;
}

void AnswerDroppingProxy::fromClient(Relay* relay) {
    const QByteArray data = relay->client->readAll();
    // A request's head arrives in one piece from the clients under test.
    if (takesRule(data))
        relay->dropsAnswer = true;
    relay->backend->write(data);
}

void AnswerDroppingProxy::fromBackend(Relay* relay) {
    const QByteArray answer = relay->backend->readAll();
    if (!relay->dropsAnswer) {
        if (relay->client)
            relay->client->write(answer);
        return;
    }
    // The backend has acted; its answer never reaches the client.
    relay->backend->abort();
    if (relay->client)
        relay->client->abort();
}

} // namespace vemlok::test
