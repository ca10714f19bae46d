#pragma once

#include "core/providers/provider.h"
#include "core/providers/state_provider.h"

namespace vemlok {

// The number of overlays opened through the overlay functions and not yet closed.
inline const StateProvider<int> globalOverlayCountProvider("globalOverlayCountProvider", 0);

// Whether one of them is open.
inline const Provider<bool> globalOverlayActiveProvider("globalOverlayActiveProvider", [](Ref& ref) {
    return ref.watch(globalOverlayCountProvider) > 0;
});

} // namespace vemlok
