#pragma once

#include "core/async/clock.h"
#include "core/async/shared_task.h"
#include "core/async/task.h"
#include "shared/services/branding/host_lookup.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace vemlok {

// The reach of one website import. The host the user typed (with its port) is fetched wherever it
// is; any other host only when it resolves to no address of this computer or a local network. Each
// host name is looked up once per import and connected to only at the addresses that answer gave,
// so a name that answers differently later cannot lead past the check. The import's whole time, its
// budget of bytes and the user's stop end every fetch at once.
class WebsiteFetcher final {
public:
    struct Limits {
        Clock::Duration wholeTime;
        qint64 bytes;
    };

    WebsiteFetcher(QNetworkAccessManager& network, HostLookup lookUp, QUrl typed, std::stop_token stop,
                   Limits limits);
    ~WebsiteFetcher();
    WebsiteFetcher(const WebsiteFetcher&) = delete;
    WebsiteFetcher& operator=(const WebsiteFetcher&) = delete;

    // The document after at most five redirects, each checked as above, cut off at `maxBytes` or
    // where the import's budget runs out. Fails with ApiError when it cannot be fetched, with
    // WebsiteImportError when an address is refused or the import's time is up.
    Task<QByteArray> fetch(QUrl url, qint64 maxBytes);

    // Whether an address is http or https with a host that may be reached (see above).
    Task<bool> mayReach(QUrl url);

    // Raises what ended the import (the time, the user's stop), if anything did.
    void throwIfEnded() const;

    // Called with what ended the import once it ends, or at once when it has.
    void onEnd(std::function<void(std::exception_ptr)> react);

private:
    struct Answer {
        QByteArray body;
        std::optional<QUrl> redirect;
    };

    Task<Answer> fetchOnce(QUrl url, QList<QHostAddress> addresses, qint64 maxBytes);
    // The addresses of the host, from the one lookup of this import.
    Task<QList<QHostAddress>> addressesOf(const QString& host);
    Task<QList<QHostAddress>> lookUp(const QString& name);
    void end(std::exception_ptr reason);

    QNetworkAccessManager& m_network;
    HostLookup m_lookUp;
    QUrl m_typed;
    qint64 m_bytesLeft;
    std::exception_ptr m_ended;
    std::vector<QPointer<QNetworkReply>> m_replies;
    std::map<QString, SharedTask<QList<QHostAddress>>> m_addresses;
    // The lookups under way, each failed at once with what ended the import.
    std::vector<TaskSource<QList<QHostAddress>>> m_lookups;
    std::unique_ptr<ClockTimer> m_deadline;
    std::vector<std::function<void(std::exception_ptr)>> m_onEnd;
    std::optional<std::stop_callback<std::function<void()>>> m_stopped;
};

} // namespace vemlok
