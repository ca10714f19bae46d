#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <variant>

namespace vemlok {

// What a preference key holds: a text or a list of texts.
using PreferenceValue = std::variant<QString, QStringList>;
// All preferences by key, in sorted key order.
using Preferences = QMap<QString, PreferenceValue>;

// Reads the preferences file at path; a missing file holds no preferences. A damaged file (not JSON,
// or not an object of texts and text lists) is renamed aside, logged, and read as holding none.
// Throws PreferenceStoreError when the file cannot be read or moved aside.
Preferences readPreferenceFile(const QString& path);

// Replaces the file at path in one step, creating its folder. Throws PreferenceStoreError.
void writePreferenceFile(const QString& path, const Preferences& preferences);
// Removes the file at path if it is there. Throws PreferenceStoreError.
void removePreferenceFile(const QString& path);

} // namespace vemlok
