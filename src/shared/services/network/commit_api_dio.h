#pragma once

#include "core/async/clock.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/config/server_config.h"

#include <QLatin1String>
#include <QUrl>

#include <chrono>
#include <memory>

namespace vemlok {

class ApiClient;
class PreferenceStore;

// The request extra that counts the retries of one request; absent means none yet.
inline constexpr QLatin1String retryAttemptExtra("vq_retry_attempt");
// The request extra that, when true, leaves a failed read unrepeated: its caller repeats it on its own terms.
inline constexpr QLatin1String noRetryExtra("vq_no_retry");

struct CommitApiTimeouts {
    Clock::Duration connectTimeout = std::chrono::seconds(10);
    Clock::Duration receiveTimeout = std::chrono::seconds(20);
};

// Whether both addresses have one scheme, host and port (the scheme's default port when none is
// given); an address without a host is no origin. The bearer token goes only to the backend's origin.
bool sameOrigin(const QUrl& a, const QUrl& b);

// A new backend client, for a store or repository to keep for its life. It asks for JSON, sends the
// bearer token stored under "vq_auth_token" (read afresh for every request, and only to the base
// URL's own origin), retries GET and HEAD on time-outs, connection errors and status 502, 503 and
// 504 (three times, after 300, 600 and 1200 ms), and reports a rejected token on status 401.
std::shared_ptr<ApiClient> createCommitApiClient(std::shared_ptr<PreferenceStore> preferences,
                                                 const QString& baseUrl, CommitApiTimeouts timeouts = {});

// The same on the run's preference store and commitApiBaseUrlProvider, read through a provider's
// Ref or a screen's WidgetRef.
template <typename Reader>
std::shared_ptr<ApiClient> createCommitApiClient(Reader& reader, CommitApiTimeouts timeouts = {}) {
    return createCommitApiClient(reader.read(preferenceStoreProvider), reader.read(commitApiBaseUrlProvider),
                                 timeouts);
}

} // namespace vemlok
