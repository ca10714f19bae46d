#pragma once

#include "core/providers/provider.h"

#include <QString>

namespace vemlok {

// The base URL of the backend's REST API, a build setting fixed for the run and used exactly as
// configured. Empty means there is no backend and every store works locally.
QString commitApiBaseUrl();
// The same address, for the property inventory.
QString propertyApiBaseUrl();

// commitApiBaseUrl, as the backend clients read it; tests override it with the fake backend's.
extern const Provider<QString> commitApiBaseUrlProvider;

} // namespace vemlok
