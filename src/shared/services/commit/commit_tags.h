#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// A value made fit for a journal entry's tag: lower case, every run of characters other than a–z,
// 0–9, å, ä, ö, é, ü, ":", "-" and "_" one "_", no "_" twice in a row nor at either end. None gives
// the empty text.
QString sanitizeTag(const std::optional<QString>& value);

// Tags as an entry keeps them: trimmed, blanks dropped, each cut to 50 characters, repeats dropped
// (the first kept), at most 20.
QStringList normalizeCommitTags(const QStringList& tags);

} // namespace vemlok
