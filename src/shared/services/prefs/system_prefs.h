#pragma once

#include "core/providers/provider.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vemlok {

class PreferenceStore;
class Timestamp;
template <typename T>
class Task;

// A company's chosen Miljöbyggnad properties and the time of the last search-index rebuild.
class SystemPrefsService final {
public:
    explicit SystemPrefsService(std::shared_ptr<PreferenceStore> preferences);

    // The stored property ids that are not blank, untrimmed, without repeats, in stored order; none
    // when the company never stored a set.
    Task<std::optional<QStringList>> getMiljobyggnadPropertyIds(QString companyId) const;
    // Stores the ids in their order, without repeats; an empty list is kept as such.
    Task<void> setMiljobyggnadPropertyIds(QString companyId, QStringList propertyIds) const;
    // None when nothing is stored or the stored text is not a date and time.
    Task<std::optional<Timestamp>> getLastIndexRebuild() const;

private:
    std::shared_ptr<PreferenceStore> m_preferences;
};

extern const Provider<std::shared_ptr<SystemPrefsService>> systemPrefsServiceProvider;

} // namespace vemlok
