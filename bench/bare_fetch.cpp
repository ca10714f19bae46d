/*
 * Sends HTTP requests straight through Qt's network manager and hands back the answer's body. The
 * three senders build their request with jsonRequest and pass the running reply to answerOf, which
 * waits, throws on failure and frees the reply. recordedRequests turns what the fake backend
 * received into plain values, and replayInTurn feeds those through the same senders.
 */
#include "bare_fetch.h"

#include "core/async/network_reply.h"
#include "fake_backend/fake_backend.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace vemlok::bench {

namespace {

Task<QByteArray> answerOf(QNetworkReply* sent) {
    // deleteLater runs on the return and on the throw alike, and leaves the reply alive until its
    // own signal handling has finished.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        sent, [](QNetworkReply* done) { done->deleteLater(); });
    co_await awaitFinished(reply.get());
    // Qt reports HTTP statuses from 400 up as errors too, so such an answer throws and its body is
    // dropped.
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    co_return reply->readAll();
}

QNetworkRequest jsonRequest(const QUrl& url, const QByteArray& authorization) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    return request;
}

} // namespace

// This is no coroutine: the request is already under way when the task is returned, so several
// calls can run side by side.
Task<QByteArray> bareGet(QNetworkAccessManager& network, QUrl url, QByteArray authorization) {
    return answerOf(network.get(jsonRequest(url, authorization)));
}

Task<QByteArray> bareSend(QNetworkAccessManager& network, QUrl url, QByteArray method, QByteArray body,
                          QByteArray contentType, QByteArray authorization) {
    QNetworkRequest request = jsonRequest(url, authorization);
    request.setRawHeader("Content-Type", contentType);
    return answerOf(network.sendCustomRequest(request, method, body));
}

Task<QByteArray> barePostForm(QNetworkAccessManager& network, QUrl url, QHttpMultiPart* form,
                              QByteArray authorization) {
    QNetworkReply* reply = network.post(jsonRequest(url, authorization), form);
    // The form must live as long as the upload reads from it; as the reply's child it is deleted
    // together with the reply.
    form->setParent(reply);
    return answerOf(reply);
}

QList<RecordedRequest> recordedRequests(const test::FakeBackend& backend) {
    QList<RecordedRequest> requests;
    for (const test::ReceivedRequest& received : backend.requests()) {
        QUrlQuery query;
        for (const auto& [name, value] : received.query)
            query.addQueryItem(name, value);
        const QString encodedQuery = query.toString(QUrl::FullyEncoded);
        // The question mark is added only when there are query items: "/things" with id=1 becomes
        // "/things?id=1", and without items stays "/things".
        requests += RecordedRequest{
            .method = received.method.toUtf8(),
            .pathAndQuery =
                received.rawPath + (encodedQuery.isEmpty() ? QString() : QLatin1Char('?') + encodedQuery),
            .body = received.body,
            .authorization = received.header("Authorization")};
    }
    return requests;
}

Task<void> replayInTurn(QNetworkAccessManager& network, QString baseUrl, QList<RecordedRequest> requests) {
    for (const RecordedRequest& request : requests) {
        const QUrl url(baseUrl + request.pathAndQuery);
        auto sent = request.method == "GET" ? bareGet(network, url, request.authorization)
                                            : bareSend(network, url, request.method, request.body,
                                                       "application/json", request.authorization);
        // Awaiting inside the loop keeps one request in flight at a time, and a failed one ends
        // the replay by throwing.
        const QByteArray answer = co_await std::move(sent);
        // The parser throws on empty input, so an answer without a body must skip it.
        if (!answer.isEmpty())
            benchmark::DoNotOptimize(nlohmann::json::parse(answer.cbegin(), answer.cend()).size());
    }
}

void writeFileBare(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The checks run in order and stop at the first failure; without a commit, QSaveFile leaves an
    // existing file at the path untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QUrl urlOf(const QString& baseUrl, const QString& path, const QList<std::pair<QString, QString>>& query) {
    QUrl url(baseUrl + path);
    QUrlQuery items;
    for (const auto& [name, value] : query)
        items.addQueryItem(name, value);
    // setQuery replaces a query already present in path, so items belong in the list.
    url.setQuery(items);
    return url;
}

} // namespace vemlok::bench
