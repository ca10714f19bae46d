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

// Reads the preferences file at path; a missing file holds no preferences. The keys that hold neither
// a text nor a list of texts are set aside in a file of their own, logged, and the file is written
// again with the keys that read. A file a person edited is read as mended where it can be (UTF-16
// or a byte that is no UTF-8 as Latin-1 read as such, a comma before a closing bracket dropped). A
// file that is no JSON object even so (text after the object, cut off, a comment, a missing comma,
// single quotes) is renamed aside, logged, and read as holding the keys before the damage, which
// are written anew. Throws PreferenceStoreError when the file cannot be read or set aside.
Preferences readPreferenceFile(const QString& path);

// Replaces the file at path in one step, creating its folder, through a temporary file beside it
// named "<file name>.writing-" and six letters or digits, which the next read removes if a write
// was cut short. Throws PreferenceStoreError.
void writePreferenceFile(const QString& path, const Preferences& preferences);
// Removes the file at path if it is there. Throws PreferenceStoreError.
void removePreferenceFile(const QString& path);

} // namespace vemlok
