#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace vemlok::test {

// A TCP relay on 127.0.0.1 in front of a backend, as a flaky network is: it passes every request on
// and, for the requests it is told to, lets the backend act on them and then cuts the client's
// connection before a single byte of the answer arrives. That is where HTTP clients send a request
// again unasked. Runs on the thread that made it, whose event loop the test spins.
class AnswerDroppingProxy final : public QObject {
public:
    explicit AnswerDroppingProxy(quint16 backendPort);

    QString baseUrl() const; // "http://127.0.0.1:<port>"
    // The answers to the next `times` requests whose request line starts with "<method> <path>" are lost.
    void dropAnswers(const QByteArray& method, const QByteArray& path, int times = 1);

private:
    struct Rule {
        QByteArray requestLine;
        int remaining;
    };
    struct Relay {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> backend;
        bool dropsAnswer = false;
    };

    void accept();
    void fromClient(Relay* relay);
    void fromBackend(Relay* relay);
    bool takesRule(const QByteArray& data);

    quint16 m_backendPort;
    QTcpServer m_server;
    QList<Rule> m_rules;
};

} // namespace vemlok::test
