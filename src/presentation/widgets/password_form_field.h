#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;

namespace vemlok {

class TextField;

// A password field whose text is hidden until its eye button shows it. It offers no suggestions
// and no corrections. Its check runs only when the form is sent (validate).
class PasswordFormField final : public QWidget {
    Q_OBJECT

public:
    // The message under the field for a text, or an empty one when the text passes.
    using Validator = std::function<QString(const QString&)>;

    explicit PasswordFormField(const QString& label, Validator validator = {}, QWidget* parent = nullptr);

    TextField* textField() const { return m_field; }
    QLineEdit* lineEdit() const;
    QString text() const;
    void setText(const QString& text);
    bool isObscured() const { return m_obscured; }
    // The eye button at the end of the field.
    QAction* visibilityAction() const { return m_visibility; }

    // Runs the check and shows its message; true when the text passes.
    bool validate();

signals:
    // Enter was pressed in the field.
    void submitted();

private:
    void setObscured(bool obscured);

    TextField* m_field;
    QAction* m_visibility;
    Validator m_validator;
    bool m_obscured = true;
};

} // namespace vemlok
