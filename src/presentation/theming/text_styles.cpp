/*
 * Builds the font for a text style by taking a copy of the application font and laying the style's
 * size, weight and letter spacing over it, so the family is the one set on the application when
 * the call is made.
 */
#include "presentation/theming/text_styles.h"

#include <QFont>
#include <QGuiApplication>

namespace vemlok {
namespace {

struct Metrics {
    int pixelSize;
    QFont::Weight weight;
    qreal letterSpacing;
};

Metrics metricsOf(TextStyle style) {
    switch (style) {
    case TextStyle::labelSmall:
        return {11, QFont::Medium, 0.5};
    case TextStyle::labelMedium:
        return {12, QFont::Medium, 0.5};
    case TextStyle::labelLarge:
        return {14, QFont::Medium, 0.1};
    case TextStyle::bodySmall:
        return {12, QFont::Normal, 0.4};
    case TextStyle::bodyMedium:
        return {14, QFont::Normal, 0.25};
    case TextStyle::bodyLarge:
        return {16, QFont::Normal, 0.5};
    case TextStyle::titleSmall:
        return {14, QFont::Medium, 0.1};
    case TextStyle::titleMedium:
        return {16, QFont::Medium, 0.15};
    case TextStyle::titleLarge:
        return {22, QFont::Normal, 0};
    case TextStyle::headlineSmall:
        return {24, QFont::Normal, 0};
    }
    // Reached only by a value outside the enumerators, since each of them returns above; it has
    // bodyMedium's size and weight with no extra spacing.
    return {14, QFont::Normal, 0};
}

} // namespace

QFont textStyleFont(TextStyle style) {
    const Metrics metrics = metricsOf(style);
    QFont font = QGuiApplication::font();
    font.setPixelSize(metrics.pixelSize);
    font.setWeight(metrics.weight);
    // AbsoluteSpacing adds the value in pixels after each letter; in percentage mode 0.5 would
    // squeeze the text almost to nothing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, metrics.letterSpacing);
    return font;
}

} // namespace vemlok
