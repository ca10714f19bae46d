/*
 * Feeds one build-time address to two plain functions and a provider; overriding the provider
 * leaves the functions' answer unchanged.
 */
#include "shared/config/server_config.h"

namespace vemlok {

QString commitApiBaseUrl() {
    return QStringLiteral(VEMLOK_API_BASE_URL);
}

QString propertyApiBaseUrl() {
    return commitApiBaseUrl();
}

const Provider<QString> commitApiBaseUrlProvider(QStringLiteral("commitApiBaseUrlProvider"),
                                                 [](Ref&) { return commitApiBaseUrl(); });

} // namespace vemlok
