#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QUrl>

class QNetworkAccessManager;

namespace vemlok::bench {

// The body of a GET over a bare QNetworkAccessManager: the baseline of what our client adds.
Task<QByteArray> bareGet(QNetworkAccessManager& network, QUrl url);

// baseUrl + path with the query items given as name, value pairs.
QUrl urlOf(const QString& baseUrl, const QString& path, const QList<std::pair<QString, QString>>& query);

} // namespace vemlok::bench
