#pragma once

class QAbstractButton;
class QFrame;
class QPushButton;
class QString;
class QToolButton;
class QVariant;
class QWidget;

namespace vemlok {

// The shapes of the theme's buttons; the style sheet of the theme draws each kind.
enum class ButtonKind { filled, elevated, outlined, text, fab };

QPushButton* makeButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);
void setButtonKind(QAbstractButton* button, ButtonKind kind);

// A round button that shows only an icon (set by the caller).
QToolButton* makeIconButton(const QString& toolTip, QWidget* parent = nullptr);

// A checkable chip: white, selected in a tint of the primary colour; the text shows as it stands.
QPushButton* makeChip(const QString& text, QWidget* parent = nullptr);

// A rounded card on the surface colour.
QFrame* makeCard(QWidget* parent = nullptr);

// Sets a property that the theme's style sheet selects on, and lets the new value take effect.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

} // namespace vemlok
