/*
 * Stores the searched property's id under its own preference key, or removes that key for an empty
 * id, and then removes the keys of the other search filters.
 */
#include "shared/services/prefs/search_prefs.h"

#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"

namespace vemlok {

SearchPrefsService::SearchPrefsService(std::shared_ptr<PreferenceStore> preferences)
    : m_preferences(std::move(preferences)) {}

Task<void> SearchPrefsService::save(QString propertyId) const {
    // The coroutine's own pointer keeps the store alive across the waits, even if the service is
    // destroyed meanwhile.
    const auto preferences = m_preferences;
    const QString propertyKey = QStringLiteral("search_property_id");
    if (!propertyId.isEmpty())
        co_await preferences->setString(propertyKey, propertyId);
    else
        co_await preferences->remove(propertyKey);
    // Runs on every save, also when the property is unchanged. The keys go one at a time, so an
    // error leaves the later ones stored.
    for (const char* filterKey : {"search_component", "search_action_type", "search_from_date",
                                  "search_to_date", "search_tags_csv"}) {
        const QString key = QString::fromLatin1(filterKey);
        co_await preferences->remove(key);
    }
}

const Provider<std::shared_ptr<SearchPrefsService>>
    searchPrefsServiceProvider(QStringLiteral("searchPrefsServiceProvider"), [](Ref& ref) {
        return std::make_shared<SearchPrefsService>(ref.read(preferenceStoreProvider));
    });

} // namespace vemlok
