#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

class ZevivoVervice;

// The one commit service of the run, over the entry repository and the notification service; rebuilt
// when either changes.
extern const Provider<std::shared_ptr<ZevivoVervice>> zevivoVerviceProvider;

} // namespace vemlok
