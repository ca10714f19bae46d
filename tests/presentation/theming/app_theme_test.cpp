/*
 * Checks the light and dark colour schemes that appThemeFor derives from a company's branding. The
 * first palette colour becomes the primary, secondary and tertiary repeat it, and the text on it
 * is black or white by luminance. Colours are compared as ARGB numbers with alpha in the top byte,
 * so a changed tint or opacity shows up as a different value.
 */
#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

BrandingState brandedWith(QRgb primary) {
    // The green second entry would surface in the results if a scheme took its primary from
    // anywhere but the front of the palette.
    return BrandingState{.palette = {QColor::fromRgba(primary), QColor::fromRgba(0xFF00FF00)},
                         .logoUrl = {},
                         .companyId = "A"};
}

struct SchemeCase {
    const char* name;
    BrandingState branding;
    QRgb lightPrimary;
    QRgb lightOnPrimary;
    QRgb darkPrimary;
    QRgb darkOnPrimary;
};

TEST(AppTheme, PrimaryColourAndTheTextOnIt) {
    // Text on the primary turns from white to black around a relative luminance of 0.55: grey C4
    // comes to about 0.552 and gets black, C3 to about 0.546 and gets white. An empty palette
    // falls back to a different primary in each scheme, orange in light and white in dark.
    const QList<SchemeCase> cases{
        {"empty palette", BrandingState{}, 0xFFFF5722, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},
        {"white, luminance 1.0", brandedWith(0xFFFFFFFF), 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
        {"near black", brandedWith(0xFF1A1A1A), 0xFF1A1A1A, 0xFFFFFFFF, 0xFF1A1A1A, 0xFFFFFFFF},
        {"grey just above 0.55", brandedWith(0xFFC4C4C4), 0xFFC4C4C4, 0xFF000000, 0xFFC4C4C4, 0xFF000000},
        {"grey just below 0.55", brandedWith(0xFFC3C3C3), 0xFFC3C3C3, 0xFFFFFFFF, 0xFFC3C3C3, 0xFFFFFFFF},
        {"translucent primary keeps its alpha", brandedWith(0x80FF0000), 0x80FF0000, 0xFFFFFFFF, 0x80FF0000,
         0xFFFFFFFF},
    };
    for (const SchemeCase& c : cases) {
        const AppThemeData theme = appThemeFor(c.branding);
        const ColorScheme& light = theme.light.scheme;
        const ColorScheme& dark = theme.dark.scheme;
        EXPECT_EQ(light.primary.rgba(), c.lightPrimary) << c.name;
        EXPECT_EQ(light.onPrimary.rgba(), c.lightOnPrimary) << c.name;
        EXPECT_EQ(dark.primary.rgba(), c.darkPrimary) << c.name;
        EXPECT_EQ(dark.onPrimary.rgba(), c.darkOnPrimary) << c.name;
        for (const ColorScheme* scheme : {&light, &dark}) {
            EXPECT_EQ(scheme->secondary, scheme->primary) << c.name;
            EXPECT_EQ(scheme->tertiary, scheme->primary) << c.name;
            EXPECT_EQ(scheme->onSecondary, scheme->onPrimary) << c.name;
            EXPECT_EQ(scheme->onTertiary, scheme->onPrimary) << c.name;
        }
    }
}

TEST(AppTheme, FixedRolesOfTheLightAndDarkSchemes) {
    const AppThemeData theme = appThemeFor(brandedWith(0xFFFF0000));
    const ColorScheme& light = theme.light.scheme;
    const ColorScheme& dark = theme.dark.scheme;

    EXPECT_EQ(light.brightness, ThemeBrightness::light);
    EXPECT_EQ(light.error.rgba(), 0xFFBA1A1Au);
    EXPECT_EQ(light.surface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.onSurface.rgba(), 0xFF000000u);
    EXPECT_EQ(light.background.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.surfaceContainerHighest.rgba(), 0xFFF5F5F5u);
    EXPECT_EQ(light.onSurfaceVariant.rgba(), 0xDE000000u);
    // The light outlines are the primary at lower alpha: 0x59 is 89 of 255, about 35 percent, and
    // 0x26 about 15. The dark ones are white at low alpha instead.
    EXPECT_EQ(light.outline.rgba(), 0x59FF0000u);
    EXPECT_EQ(light.outlineVariant.rgba(), 0x26FF0000u);
    // Pure red has HSL lightness 0.5. The light scheme takes off 0.25, giving 800000; the dark one
    // adds 0.3, giving FF9999.
    EXPECT_EQ(light.inversePrimary.rgba(), 0xFF800000u);

    EXPECT_EQ(dark.brightness, ThemeBrightness::dark);
    EXPECT_EQ(dark.onError.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.surface.rgba(), 0xFF0F0F0Fu);
    EXPECT_EQ(dark.onSurface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.background.rgba(), 0xFF121212u);
    EXPECT_EQ(dark.onBackground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.surfaceContainerHighest.rgba(), 0xFF1C1C1Cu);
    EXPECT_EQ(dark.onSurfaceVariant.rgba(), 0xB3FFFFFFu);
    EXPECT_EQ(dark.outline.rgba(), 0x3DFFFFFFu);
    EXPECT_EQ(dark.outlineVariant.rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(dark.inversePrimary.rgba(), 0xFFFF9999u);

    EXPECT_EQ(theme.light.fontFamily, "Roboto");
    EXPECT_EQ(theme.dark.fontFamily, "Roboto");
    EXPECT_EQ(theme.light.pageBackground.rgba(), 0xFFFFFFFFu);
    // The dark page takes surface, 0F0F0F, and not the slightly lighter background role, 121212.
    EXPECT_EQ(theme.dark.pageBackground, dark.surface);
}

TEST(AppTheme, InversePrimaryClampsLightnessAndKeepsGreysGrey) {
    // Lightness stops at the ends: white cannot go above 1, and 1A, about 0.10, less 0.25 ends at
    // black. Grey 80 lands on 40 with its alpha kept; a grey has no hue, so its saturation must
    // stay zero.
    EXPECT_EQ(appThemeFor(brandedWith(0xFFFFFFFF)).dark.scheme.inversePrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(appThemeFor(brandedWith(0xFF1A1A1A)).light.scheme.inversePrimary.rgba(), 0xFF000000u);
    EXPECT_EQ(appThemeFor(brandedWith(0x80808080)).light.scheme.inversePrimary.rgba(), 0x80404040u);
}

} // namespace
} // namespace vemlok
