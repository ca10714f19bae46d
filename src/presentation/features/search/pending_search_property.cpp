/*
 * Defines the one shared provider instance, which starts empty: no property waits to open.
 */
#include "presentation/features/search/pending_search_property.h"

namespace vemlok {

const StateProvider<std::optional<QString>> pendingSearchPropertyProvider =
    StateProvider<std::optional<QString>>(QStringLiteral("pendingSearchPropertyProvider"), std::nullopt);

} // namespace vemlok
