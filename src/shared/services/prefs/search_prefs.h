#pragma once

#include "core/providers/provider.h"

#include <QString>

#include <memory>

namespace vemlok {

class PreferenceStore;
template <typename T>
class Task;

// Remembers the property last chosen for searching and clears the other stored search filters.
class SearchPrefsService final {
public:
    explicit SearchPrefsService(std::shared_ptr<PreferenceStore> preferences);

    // An empty id forgets the stored property.
    Task<void> save(QString propertyId) const;

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

extern const Provider<std::shared_ptr<SearchPrefsService>> searchPrefsServiceProvider;

} // namespace vemlok
