#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

namespace vemlok::test {

class FakeBackend;

// Where the backend serves the documents below, followed by a document's file name.
inline constexpr char demoReportsPath[] = "/demo/dokument/";

// The PDF documents of the demonstration world by file name, in Swedish and dated relative to
// `today`: the OVK protocol of Gottsunda 6:12 (3 pages), the energy declaration of Fålhagen 3:7
// (2 pages) and the operating manual of Kvarnen 2 (70 pages). Text is laid out with the system's
// fonts, so a QGuiApplication must exist.
QMap<QString, QByteArray> drawDemoReports(QDate today);

// Draws the documents and serves them on GET /demo/dokument/<name>; the backend's attachment
// analysis answers the energy declaration's address with the values printed in it.
void installDemoReports(FakeBackend& backend, QDate today);

} // namespace vemlok::test
