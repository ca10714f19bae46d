#include "shared/config/server_config.h"

namespace vemlok {

QString commitApiBaseUrl() {
    return QStringLiteral(VEMLOK_API_BASE_URL);
}

QString propertyApiBaseUrl() {
    return commitApiBaseUrl();
}

} // namespace vemlok
