/*
 * Makes one PreferenceStore on its default folder when a container first uses the provider, shared
 * by pointer.
 */
#include "core/prefs/preference_store_provider.h"

#include "core/prefs/preference_store.h"

namespace vemlok {

const Provider<std::shared_ptr<PreferenceStore>>
    preferenceStoreProvider(QStringLiteral("preferenceStoreProvider"),
                            [](Ref&) { return std::make_shared<PreferenceStore>(); });

} // namespace vemlok
