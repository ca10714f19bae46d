#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vemlok::test {

// Takes the place of the browser for the given schemes while it lives and remembers what it was
// asked to open. Schemes it does not serve fail to open under the offscreen platform.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(QStringList schemes = {QStringLiteral("https"), QStringLiteral("http")})
        : m_schemes(std::move(schemes)) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList m_schemes;
};

} // namespace vemlok::test
