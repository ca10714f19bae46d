/*
 * Reads and writes two system preferences: a list of property ids for each company and the time of
 * the last index rebuild. A value that was never stored comes back as none, distinct from an empty
 * list.
 */
#include "shared/services/prefs/system_prefs.h"

#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/time/timestamp.h"

namespace vemlok {
namespace {

// Each company has its own key: "a1" gives "miljobyggnad_property_ids_a1".
QString miljobyggnadKey(const QString& companyId) {
    return QStringLiteral("miljobyggnad_property_ids_") + companyId;
}

} // namespace

SystemPrefsService::SystemPrefsService(std::shared_ptr<PreferenceStore> preferences)
    : m_preferences(std::move(preferences)) {}

Task<std::optional<QStringList>> SystemPrefsService::getMiljobyggnadPropertyIds(QString companyId) const {
    const QString key = miljobyggnadKey(companyId);
    const auto stored = co_await m_preferences->getStringList(key);
    if (!stored)
        co_return std::nullopt;
    QStringList ids;
    for (const QString& id : *stored) {
        // Trimming serves the blank test only: "a", " ", " a", "a" gives "a" and " a".
        if (!id.trimmed().isEmpty() && !ids.contains(id))
            ids += id;
    }
    co_return ids;
}

Task<void> SystemPrefsService::setMiljobyggnadPropertyIds(QString companyId, QStringList propertyIds) const {
    // The first of equal ids keeps its place. Blank ids are stored as they are and dropped on
    // reading.
    propertyIds.removeDuplicates();
    return m_preferences->setStringList(miljobyggnadKey(companyId), propertyIds);
}

Task<std::optional<Timestamp>> SystemPrefsService::getLastIndexRebuild() const {
    const QString key = QStringLiteral("system_last_index_rebuild");
    const auto stored = co_await m_preferences->getString(key);
    if (!stored)
        co_return std::nullopt;
    co_return Timestamp::parse(*stored);
}

const Provider<std::shared_ptr<SystemPrefsService>>
    systemPrefsServiceProvider(QStringLiteral("systemPrefsServiceProvider"), [](Ref& ref) {
        return std::make_shared<SystemPrefsService>(ref.read(preferenceStoreProvider));
    });

} // namespace vemlok
