#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <optional>

namespace vemlok {

// The location given at launch to open a screen that no navigation item leads to: every new router
// and the sign-in go there, under the redirect rules, instead of their usual first location.
extern const Provider<std::optional<QString>> startLocationProvider;

} // namespace vemlok
