#pragma once

#include "core/providers/future_provider.h"

#include <QList>

namespace vemlok {

struct Commit;

// The newest journal entries the signed-in user may see.
extern const FutureProvider<QList<Commit>> latestZevivovProvider;

} // namespace vemlok
