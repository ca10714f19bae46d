#include "bare_fetch.h"

#include "core/async/network_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>

namespace vemlok::bench {

Task<QByteArray> bareGet(QNetworkAccessManager& network, QUrl url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(request), [](QNetworkReply* done) { done->deleteLater(); });
    co_await awaitFinished(reply.get());
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    co_return reply->readAll();
}

QUrl urlOf(const QString& baseUrl, const QString& path, const QList<std::pair<QString, QString>>& query) {
    QUrl url(baseUrl + path);
    QUrlQuery items;
    for (const auto& [name, value] : query)
        items.addQueryItem(name, value);
    url.setQuery(items);
    return url;
}

} // namespace vemlok::bench
