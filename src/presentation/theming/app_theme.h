#pragma once

#include "core/providers/provider.h"

#include <QColor>
#include <QString>

namespace vemlok {

struct BrandingState;

enum class ThemeBrightness { light, dark };

// The colour roles of one theme.
struct ColorScheme final {
    ThemeBrightness brightness;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inversePrimary;

    bool operator==(const ColorScheme&) const = default;
};

// One theme as a value; the widget layer turns it into a palette and a style sheet.
struct AppTheme final {
    ColorScheme scheme;
    QString fontFamily;
    QColor pageBackground;

    bool operator==(const AppTheme&) const = default;
};

struct AppThemeData final {
    AppTheme light;
    AppTheme dark;

    bool operator==(const AppThemeData&) const = default;
};

// The two themes of a branding: built on its first palette colour.
AppThemeData appThemeFor(const BrandingState& branding);

// The themes of the branding in force.
extern const Provider<AppThemeData> appThemeProvider;

} // namespace vemlok
