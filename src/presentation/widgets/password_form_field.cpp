/*
 * Wraps a TextField as a password input with a button that switches between hidden and plain text.
 * The form calls validate(), which puts the validator's message under the field, while Enter is
 * passed on as submitted() without a check. setObscured() keeps the flag, the echo mode, the icon
 * and the tooltip in step, so visibility changes should go through it.
 */
#include "presentation/widgets/password_form_field.h"

#include "presentation/theming/material_icons.h"
#include "presentation/widgets/text_field.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vemlok {

PasswordFormField::PasswordFormField(const QString& label, Validator validator, QWidget* parent)
    : QWidget(parent)
    , m_field(new TextField(label, this))
    , m_validator(std::move(validator)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    // Focus given to this wrapper goes on to the inner field, so a form can treat it as one
    // control.
    setFocusProxy(m_field);
    QLineEdit* edit = m_field->lineEdit();
    edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_visibility = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_visibility->setObjectName(QStringLiteral("passwordVisibility"));
    connect(m_visibility, &QAction::triggered, this, [this] { setObscured(!m_obscured); });
    connect(edit, &QLineEdit::returnPressed, this, &PasswordFormField::submitted);
    // Must come after the action is created, because setObscured() sets its icon and tooltip.
    setObscured(true);
}

QLineEdit* PasswordFormField::lineEdit() const {
    return m_field->lineEdit();
}

QString PasswordFormField::text() const {
    return m_field->text();
}

void PasswordFormField::setText(const QString& text) {
    m_field->setText(text);
}

bool PasswordFormField::validate() {
    // Without a validator the message is empty, so every text passes. The message is handed on
    // even when empty, which replaces one from an earlier check.
    const QString message = m_validator ? m_validator(text()) : QString();
    m_field->setErrorText(message);
    return message.isEmpty();
}

void PasswordFormField::setObscured(bool obscured) {
    m_obscured = obscured;
    lineEdit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    const QColor colour = palette().color(QPalette::PlaceholderText);
    // The icon shows what a click will do, not the present state: a hidden password gets
    // "visibility".
    m_visibility->setIcon(
        materialIcon(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), colour));
    m_visibility->setToolTip(obscured ? QStringLiteral("Visa lösenord") : QStringLiteral("Dölj lösenord"));
}

} // namespace vemlok
