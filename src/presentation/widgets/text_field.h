#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vemlok {

// A text field with a floating label: the label rests inside the empty field and moves onto its
// top border while the field has focus or text. An error text below the field turns the border and
// the label to the error colour.
class TextField final : public QWidget {
    Q_OBJECT

public:
    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    // For everything a line edit does (echo mode, validators, trailing actions).
    QLineEdit* lineEdit() const { return m_edit; }

    QString text() const;
    void setText(const QString& text);
    QString label() const;
    void setLabel(const QString& label);
    QString errorText() const;
    // An empty text removes the error.
    void setErrorText(const QString& text);

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool labelFloats() const;
    void updateLabel();
    void placeLabel();

    QLineEdit* m_edit;
    QLabel* m_label;
    QLabel* m_error;
};

} // namespace vemlok
