#pragma once

#include <QString>

#include <optional>

namespace vemlok {

// Icons are kept as names of the material icon set ("bolt", "eco_outlined"); the screens draw them.

// The icon of a compliance category; the fallback for no category or one that is not known. The id
// is matched exactly.
QString complianceIconFor(const std::optional<QString>& categoryId,
                          const QString& fallback = QStringLiteral("fact_check"));

// A Miljöbyggnad pictogram name as looked up: trimmed, lower case, å and ä as a, ö as o, white space
// runs as one blank.
QString normalizeMbSymbol(const QString& symbol);

// The icon of a Miljöbyggnad pictogram; "eco_outlined" for one that is not known.
QString mbIconForSymbol(const QString& symbol);

} // namespace vemlok
