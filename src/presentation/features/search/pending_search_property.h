#pragma once

#include "core/providers/state_provider.h"

#include <QString>

#include <optional>

namespace vemlok {

// The fingerprint of a property that another screen wants the search screen to open; the search
// screen opens its details once the record is in the inventory and clears it.
extern const StateProvider<std::optional<QString>> pendingSearchPropertyProvider;

} // namespace vemlok
