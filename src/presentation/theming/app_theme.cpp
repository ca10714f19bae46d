/*
 * Derives a light and a dark colour scheme from the first palette colour of the branding, or from
 * a built-in colour when the palette is empty. Text colours on the base are picked by luminance,
 * while outlines and muted text are the base, black or white with a lowered alpha. The provider
 * watches the branding state, so a new branding yields new themes.
 */
#include "presentation/theming/app_theme.h"

#include "presentation/theming/branding_controller.h"

#include <algorithm>
#include <cmath>

namespace vemlok {
namespace {

const QColor white = QColor::fromRgba(0xFFFFFFFF);
const QColor black = QColor::fromRgba(0xFF000000);

// Replaces the alpha instead of scaling it, so a translucent input does not become fainter still:
// 0.35 gives qRound(89.25) = 89 whatever the alpha was.
QColor withOpacity(const QColor& color, qreal opacity) {
    QColor result = color;
    result.setAlpha(qRound(255 * opacity));
    return result;
}

// Relative luminance as WCAG 2.0 defines it; alpha plays no part.
qreal relativeLuminance(const QColor& color) {
    // Undoes the gamma encoding of one 0 to 255 channel, since the weights below apply to linear
    // light.
    const auto linear = [](int channel) {
        const qreal c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

QColor onColor(const QColor& color) {
    // The fallback orange FF5722 has a luminance of about 0.28, so it gets white text; white has
    // 1.0 and gets black.
    return relativeLuminance(color) > 0.55 ? black : white;
}

QColor shiftLightness(const QColor& color, qreal delta) {
    const QColor hsl = color.toHsl();
    // The clamp keeps the sum in the range fromHslF accepts: white shifted by 0.3 stays at 1.0.
    const qreal lightness = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
}

ColorScheme buildScheme(const BrandingState& branding, ThemeBrightness brightness) {
    const bool light = brightness == ThemeBrightness::light;
    // Only the first palette colour counts. The fallback differs by brightness: orange on light,
    // white on dark.
    const QColor base = !branding.palette.isEmpty() ? branding.palette.first()
                        : light                     ? QColor::fromRgba(0xFFFF5722)
                                                    : white;
    const QColor onBase = onColor(base);
    const QColor surface = light ? white : QColor::fromRgba(0xFF0F0F0F);
    const QColor onSurface = light ? black : white;
    return ColorScheme{
        .brightness = brightness,
        .primary = base,
        .onPrimary = onBase,
        .secondary = base,
        .onSecondary = onBase,
        .tertiary = base,
        .onTertiary = onBase,
        .error = QColor::fromRgba(0xFFBA1A1A),
        .onError = white,
        .surface = surface,
        .onSurface = onSurface,
        .background = light ? white : QColor::fromRgba(0xFF121212),
        .onBackground = onSurface,
        .surfaceContainerHighest = light ? QColor::fromRgba(0xFFF5F5F5) : QColor::fromRgba(0xFF1C1C1C),
        .onSurfaceVariant = light ? withOpacity(black, 0.87) : withOpacity(white, 0.70),
        .outline = light ? withOpacity(base, 0.35) : withOpacity(white, 0.24),
        .outlineVariant = light ? withOpacity(base, 0.15) : withOpacity(white, 0.10),
        .inversePrimary = shiftLightness(base, light ? -0.25 : 0.3),
    };
}

} // namespace

AppThemeData appThemeFor(const BrandingState& branding) {
    const QString font = QStringLiteral("Roboto");
    // Built ahead of the result because its surface colour also serves as the dark page
    // background.
    const ColorScheme dark = buildScheme(branding, ThemeBrightness::dark);
    return AppThemeData{
        .light = {.scheme = buildScheme(branding, ThemeBrightness::light),
                  .fontFamily = font,
                  .pageBackground = white},
        .dark = {.scheme = dark, .fontFamily = font, .pageBackground = dark.surface},
    };
}

const Provider<AppThemeData> appThemeProvider(QStringLiteral("appThemeProvider"), [](Ref& ref) {
    return appThemeFor(ref.watch(brandingStateProvider));
});

} // namespace vemlok
