#pragma once

class QApplication;
class QPalette;
class QString;

namespace vemlok {

struct AppTheme;

// The theme value as Qt sees it: colour roles for the palette, and one style sheet for the shapes
// (rounded buttons, cards, chips, text fields) and for the parts of our own widgets that take
// colours from the theme.
QPalette paletteFor(const AppTheme& theme);
QString styleSheetFor(const AppTheme& theme);

// Puts the theme in force for the whole application (Fusion style, font, palette, style sheet).
// Applying the theme already in force does nothing, so a reload of the same branding costs nothing.
void applyTheme(QApplication& app, const AppTheme& theme);

} // namespace vemlok
