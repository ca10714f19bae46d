#pragma once

#include <QIcon>

#include <optional>

class QColor;
class QFont;
class QString;

namespace vemlok {

enum class IconStyle { filled, outlined };

// The glyph of a material icon by its name, such as "search" or "gavel"; none for an unknown name.
std::optional<char32_t> materialIconCodepoint(const QString& name);

// The font that draws the glyphs, registered from the resources on first use.
QFont materialIconFont(int pixelSize);

// An icon by name in one colour, sharp at any size. The embedded font carries the filled forms
// only, so the outlined style draws the contour of the filled glyph. An unknown name gives a null
// icon and a log line.
QIcon materialIcon(const QString& name, const QColor& color, IconStyle style = IconStyle::filled);

} // namespace vemlok
