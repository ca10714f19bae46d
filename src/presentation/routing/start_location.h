#pragma once

#include "core/providers/provider.h"

#include <QString>

namespace vemlok {

// Where every new router starts, before the redirect rules: "/dashboard", or the location given
// at launch to open a screen that no navigation item leads to.
extern const Provider<QString> startLocationProvider;

} // namespace vemlok
