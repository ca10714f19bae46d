#include "presentation/utils/shown_text.h"

#include <algorithm>

namespace vemlok {

QString shownText(const QString& text, qsizetype longest) {
    if (text.size() <= longest)
        return text;
    // The ellipsis takes the last place, so that a text shown once is shown again as it is.
    qsizetype kept = std::max<qsizetype>(longest - 1, 0);
    if (kept > 0 && text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

} // namespace vemlok
