/*
 * Turns a theme value into Qt's terms and puts it on the application. The colour scheme takes two
 * ways: into the roles of a palette, and as rgba text into the named tokens of one style sheet
 * template. Hover, pressed, tinted and disabled colours are not in the scheme but derived from it,
 * by mixing two colours or by lowering the opacity of one. Applying goes through style, font,
 * palette and sheet in that order, and leaves a part alone when it already equals what the theme
 * asks for.
 */
#include "presentation/theming/theme_style.h"

#include "presentation/theming/app_theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

namespace vemlok {
namespace {

QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The colour of a state layer: `over` laid on `base` at the given opacity.
QColor blend(const QColor& base, const QColor& over, qreal opacity) {
    // Plain linear mixing per channel: a base of 0.2 under an overlay of 1.0 at 0.08 gives 0.2 *
    // 0.92 + 1.0 * 0.08 = 0.264. The alpha of both colours is ignored and the result is opaque, so
    // a hovered filled button does not let the page shine through.
    const auto mix = [opacity](qreal a, qreal b) { return a * (1 - opacity) + b * opacity; };
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}

// Alpha is written from 0 to 255 like the other channels, which Qt style sheets accept where web
// CSS wants a fraction. An opaque colour lowered to 0.08 is written with alpha 20.
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Qt draws a radius larger than half the height as a broken shape where the original clamps it
// to a stadium, so the stadium shapes use half their height.
const char* const styleSheetTemplate = R"qss(
QPushButton[kind="filled"], QPushButton[kind="elevated"] {
    background: {primary}; color: {onPrimary}; border: none; border-radius: 20px;
    padding: 10px 20px; min-height: 20px; font-weight: 600;
}
QPushButton[kind="filled"]:hover, QPushButton[kind="elevated"]:hover { background: {primaryHover}; }
QPushButton[kind="filled"]:pressed, QPushButton[kind="elevated"]:pressed { background: {primaryPressed}; }
QPushButton[kind="outlined"] {
    background: transparent; color: {primary}; border: 1px solid {primary}; border-radius: 20px;
    padding: 9px 19px; min-height: 20px; font-weight: 600;
}
QPushButton[kind="text"] {
    background: transparent; color: {primary}; border: none; border-radius: 20px;
    padding: 10px 12px; min-height: 20px; font-weight: 600;
}
QPushButton[kind="outlined"]:hover, QPushButton[kind="text"]:hover { background: {primaryTint}; }
QPushButton[kind="filled"]:disabled, QPushButton[kind="elevated"]:disabled {
    background: {disabledContainer}; color: {disabledContent};
}
QPushButton[kind="outlined"]:disabled { border-color: {disabledContainer}; color: {disabledContent}; }
QPushButton[kind="text"]:disabled { color: {disabledContent}; }
QPushButton[kind="fab"] {
    background: {primary}; color: {onPrimary}; border: none; border-radius: 16px;
    padding: 16px 20px; font-weight: 500;
}
QPushButton[kind="fab"]:hover { background: {primaryHover}; }
QPushButton[kind="chip"] {
    background: white; color: {chipLabel}; border: 1px solid {outlineVariant}; border-radius: 16px;
    padding: 6px 12px; min-height: 18px;
}
QPushButton[kind="chip"]:checked { background: {primaryChip}; }
QPushButton[kind="chip"]:disabled { background: #eeeeee; }
QToolButton[kind="icon"] {
    background: transparent; border: none; border-radius: 20px; min-width: 40px; min-height: 40px;
}
QToolButton[kind="icon"]:hover { background: {onSurfaceHover}; }
QToolButton[kind="icon"]::menu-indicator { image: none; }
QFrame[card="true"] {
    background: {surface}; border: 1px solid {outlineVariant}; border-radius: 12px;
}
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: white; color: {onSurface}; border: 1px solid {inputBorder}; border-radius: 16px;
    padding: 12px 16px; selection-background-color: {primary}; selection-color: {onPrimary};
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus {
    border: 2px solid {primary}; padding: 11px 15px;
}
/* A field the user may not change must not look like one that takes input. */
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled,
QDoubleSpinBox:disabled, QDateEdit:disabled {
    background: #eeeeee; color: #8a8a8a; border: 1px solid #e0e0e0;
}
QComboBox::down-arrow:disabled { image: none; }
/* The default drop-down button draws its own square frame over the rounded border. */
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 32px;
}
QComboBox::down-arrow { image: url(:/vemlok/images/arrow_drop_down.svg); width: 24px; height: 24px; }
/* A plain list under the box: the menu-like popup cut a short list of this padded box to one item. */
QComboBox { combobox-popup: 0; }
QLineEdit[error="true"] { border: 1px solid {error}; }
QLineEdit[error="true"]:focus { border: 2px solid {error}; }
QLabel[fieldLabel="resting"] { color: {labelResting}; }
QLabel[fieldLabel="floating"] { color: {labelResting}; background: white; padding: 0px 4px; }
QLabel[fieldLabel="focused"] { color: {primary}; background: white; padding: 0px 4px; }
QLabel[fieldLabel="error"] { color: {error}; background: white; padding: 0px 4px; }
QLabel[fieldMessage="error"] { color: {error}; padding: 0px 16px; }
QMenu {
    background: {surface}; color: {onSurface}; border: 1px solid {outlineVariant}; border-radius: 4px;
    padding: 8px 0px;
}
QMenu::item { padding: 10px 24px 10px 12px; }
QMenu::icon { padding-left: 12px; }
QMenu::item:selected { background: {onSurfaceHover}; }
QToolTip { background: {onSurface}; color: {surface}; border: none; padding: 4px 8px; }
QFrame[overlay="dialog"] { background: {surface}; border-radius: 28px; }
QFrame[overlay="sheet"] {
    background: {surface}; border-top-left-radius: 28px; border-top-right-radius: 28px;
}
QFrame[overlay="dragHandle"] { background: {dragHandle}; border-radius: 2px; }
QLabel[overlay="title"] { color: {onSurface}; }
QLabel[overlay="body"] { color: {onSurfaceVariant}; }
QFrame#snackBar { background: {onSurface}; border-radius: 4px; }
QFrame#snackBar QLabel { color: {surface}; }
QWidget#offlineBanner { background: {error}; }
QWidget#offlineBanner QLabel { color: {onError}; }
QWidget#navigationBar { background: {surfaceContainerHighest}; }
QWidget[navIndicator="selected"] { background: {primaryChip}; border-radius: 16px; }
QLabel[navLabel="selected"] { color: {onSurface}; font-weight: 600; }
QLabel[navLabel="unselected"] { color: {onSurfaceVariant}; }
QCalendarWidget QAbstractItemView {
    selection-background-color: {primary}; selection-color: {onPrimary};
}
QCalendarWidget QWidget#qt_calendar_navigationbar { background: {surface}; }
QCalendarWidget QToolButton { color: {onSurface}; background: transparent; border: none; padding: 6px; }
)qss";

} // namespace

// Colours for what the style draws from the palette. Where a rule of the style sheet sets a colour
// for a widget, that rule wins over the role given here, so a colour change may be needed in both
// places.
QPalette paletteFor(const AppTheme& theme) {
    const ColorScheme& s = theme.scheme;
    QPalette palette;
    palette.setColor(QPalette::Window, theme.pageBackground);
    palette.setColor(QPalette::WindowText, s.onBackground);
    palette.setColor(QPalette::Base, s.surface);
    palette.setColor(QPalette::AlternateBase, s.surfaceContainerHighest);
    palette.setColor(QPalette::Text, s.onSurface);
    palette.setColor(QPalette::Button, s.surface);
    palette.setColor(QPalette::ButtonText, s.onSurface);
    palette.setColor(QPalette::BrightText, s.onError);
    palette.setColor(QPalette::Highlight, s.primary);
    palette.setColor(QPalette::HighlightedText, s.onPrimary);
    palette.setColor(QPalette::Link, s.primary);
    palette.setColor(QPalette::LinkVisited, s.primary);
    // Placeholder text is the normal text colour at reduced opacity, so it follows the scheme and
    // stays weaker than typed text.
    palette.setColor(QPalette::PlaceholderText, withAlpha(s.onSurface, 0.54));
    palette.setColor(QPalette::ToolTipBase, s.onSurface);
    palette.setColor(QPalette::ToolTipText, s.surface);
    // Must come after the calls above: setColor without a group writes the role for all groups,
    // the disabled one included, and would overwrite these dimmed colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, withAlpha(s.onSurface, 0.38));
    return palette;
}

// Replaces each token of the template by its colour. The closing brace is part of the token, so
// "{primary}" does not match inside "{primaryHover}" and the order of the rows does not matter.
// The braces of the CSS rules are followed by a space or a line break and are therefore never
// taken for a token.
QString styleSheetFor(const AppTheme& theme) {
    const ColorScheme& s = theme.scheme;
    const QColor black(Qt::black);
    // A token used in the template needs a row here; without one it stays in the sheet as literal
    // text, which Qt cannot parse as a colour. The hover and pressed fills are opaque blends
    // because they replace a solid background, while the tints stay translucent to work on
    // whatever lies below. The input border takes onBackground when the scheme has no valid
    // outlineVariant.
    const std::pair<const char*, QColor> roles[] = {
        {"{primary}", s.primary},
        {"{onPrimary}", s.onPrimary},
        {"{primaryHover}", blend(s.primary, s.onPrimary, 0.08)},
        {"{primaryPressed}", blend(s.primary, s.onPrimary, 0.12)},
        {"{primaryTint}", withAlpha(s.primary, 0.08)},
        {"{primaryChip}", withAlpha(s.primary, 0.10)},
        {"{disabledContainer}", withAlpha(s.onSurface, 0.12)},
        {"{disabledContent}", withAlpha(s.onSurface, 0.38)},
        {"{chipLabel}", withAlpha(black, 0.87)},
        {"{labelResting}", withAlpha(black, 0.54)},
        {"{outlineVariant}", s.outlineVariant},
        {"{inputBorder}", s.outlineVariant.isValid() ? s.outlineVariant : s.onBackground},
        {"{surface}", s.surface},
        {"{onSurface}", s.onSurface},
        {"{onSurfaceHover}", withAlpha(s.onSurface, 0.08)},
        {"{onSurfaceVariant}", s.onSurfaceVariant},
        {"{surfaceContainerHighest}", s.surfaceContainerHighest},
        {"{dragHandle}", withAlpha(s.onSurfaceVariant, 0.4)},
        {"{error}", s.error},
        {"{onError}", s.onError},
    };
    // The template is read as Latin-1, so text added to it has to stay within that character set.
    QString sheet = QString::fromLatin1(styleSheetTemplate);
    // replace() changes all occurrences of the token, so one row serves any number of rules. The
    // inserted rgba text holds no braces and cannot be matched by a later row.
    for (const auto& [token, color] : roles)
        sheet.replace(QLatin1String(token), css(color));
    return sheet;
}

// Each part is compared with what is in force before it is set, because a new font, palette or
// sheet makes Qt notify and update the widgets of the whole application.
void applyTheme(QApplication& app, const AppTheme& theme) {
    // Fusion takes its colours from the palette on all platforms, while native styles may ignore
    // some roles. The application takes ownership of the style that is created here.
    if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(theme.fontFamily);
    // The size for text that asks for no style of its own, equal to bodyMedium. textStyleFont
    // copies the application font, so the family set here reaches those fonts too, but one made
    // earlier keeps the old family.
    font.setPixelSize(14);
    if (app.font() != font)
        app.setFont(font);
    const QPalette palette = paletteFor(theme);
    if (app.palette() != palette)
        app.setPalette(palette);
    const QString sheet = styleSheetFor(theme);
    // The whole text is compared, so a change to a single colour is enough to set the sheet again.
    if (app.styleSheet() != sheet)
        app.setStyleSheet(sheet);
}

} // namespace vemlok
