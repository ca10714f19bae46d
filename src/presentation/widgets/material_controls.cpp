/*
 * Creates Qt controls tagged with a dynamic property, "kind" or "card", that a style sheet can
 * select on. New widgets can take the property directly, because they have not been polished yet;
 * setButtonKind goes through setStyleProperty, so it also works on a button already on screen. A
 * control made without a parent belongs to the caller.
 */
#include "presentation/widgets/material_controls.h"

#include <QFrame>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace vemlok {
namespace {

// These strings are the values a style sheet has to match, so renaming one means changing its
// selectors too. The switch has no default, which lets a compiler warn when a new kind is not
// handled.
const char* kindName(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::filled:
        return "filled";
    case ButtonKind::elevated:
        return "elevated";
    case ButtonKind::outlined:
        return "outlined";
    case ButtonKind::text:
        return "text";
    case ButtonKind::fab:
        return "fab";
    }
    return "text";
}

} // namespace

QPushButton* makeButton(ButtonKind kind, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    setButtonKind(button, kind);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setButtonKind(QAbstractButton* button, ButtonKind kind) {
    setStyleProperty(button, "kind", QString::fromLatin1(kindName(kind)));
}

QToolButton* makeIconButton(const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("kind", QStringLiteral("icon"));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* makeChip(const QString& text, QWidget* parent) {
    // A button reads "&" as a shortcut mark; chip labels come from data ("Fukt & mikroorganismer").
    auto* chip = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    chip->setProperty("kind", QStringLiteral("chip"));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

QFrame* makeCard(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    return card;
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    // An unchanged value skips the polishing, which is costly when called often. A property not
    // yet set reads as an invalid variant, so the first real value passes this check.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // The style sheet sees a changed property only once the widget is polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace vemlok
