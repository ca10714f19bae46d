#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

class PreferenceStore;

// The one preference store of the run, in the application data folder.
extern const Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

} // namespace vemlok
