#pragma once

class QFont;

namespace vemlok {

// The roles of the theme's type scale, in logical pixels.
enum class TextStyle {
    labelSmall,
    labelMedium,
    labelLarge,
    bodySmall,
    bodyMedium,
    bodyLarge,
    titleSmall,
    titleMedium,
    titleLarge,
    headlineSmall,
};

// The application font (the theme's family) in the style's size, weight and spacing.
QFont textStyleFont(TextStyle style);

} // namespace vemlok
