#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace vemlok::test {
class FakeBackend;
}

namespace vemlok::bench {

// The body of a GET over a bare QNetworkAccessManager: the baseline of what our client adds. An
// authorization, when given, goes along as the Authorization header, as the product's client sends it.
Task<QByteArray> bareGet(QNetworkAccessManager& network, QUrl url, QByteArray authorization = {});

// The body of the answer to a request with a body over a bare QNetworkAccessManager.
Task<QByteArray> bareSend(QNetworkAccessManager& network, QUrl url, QByteArray method, QByteArray body,
                          QByteArray contentType, QByteArray authorization = {});
// The body of the answer to a form posted over a bare QNetworkAccessManager, which takes the form.
Task<QByteArray> barePostForm(QNetworkAccessManager& network, QUrl url, QHttpMultiPart* form,
                              QByteArray authorization = {});

// A request as the fake backend received it, to be sent again bare.
struct RecordedRequest {
    QByteArray method;
    QString pathAndQuery; // as sent, percent-encoded
    QByteArray body;
    QByteArray authorization; // as sent, none when the request carried none
};

// Every request the backend received so far, in the order of arrival.
QList<RecordedRequest> recordedRequests(const test::FakeBackend& backend);
// Sends the requests one after another to baseUrl over a bare QNetworkAccessManager, JSON bodies as
// they are, and parses each answer that has a body.
Task<void> replayInTurn(QNetworkAccessManager& network, QString baseUrl, QList<RecordedRequest> requests);

// Writes the bytes to the file through a QSaveFile, as the bare side's disk write; throws when it cannot.
void writeFileBare(const QString& path, const QByteArray& bytes);

// baseUrl + path with the query items given as name, value pairs.
QUrl urlOf(const QString& baseUrl, const QString& path, const QList<std::pair<QString, QString>>& query);

} // namespace vemlok::bench
