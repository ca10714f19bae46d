#pragma once

#include "core/providers/future_provider.h"

#include <QList>

namespace vemlok {

struct Commit;

// The search's journal entries: those of the active company that match the trimmed query, on the
// permitted properties when the user is limited to some, newest first, at most 25. None without a
// query or an active company.
extern const FutureProvider<QList<Commit>> commitResultsProvider;

} // namespace vemlok
