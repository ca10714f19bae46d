#pragma once

#include <QWidget>

#include <exception>

class QPushButton;

namespace vemlok {

// A register screen's page: a title bar over a body that shows loading, a message or content, and
// an optional add button floating at the bottom right.
class RegisterPage final : public QWidget {
    Q_OBJECT

public:
    explicit RegisterPage(const QString& title, QWidget* parent = nullptr);

    void showLoading();
    void showMessage(const QString& text);
    void showFailure(const std::exception_ptr& error);
    void showContent(QWidget* content);

    // An add button; the page keeps it at its bottom right corner.
    QPushButton* addActionButton(const QString& objectName);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBody(QWidget* body);
    void placeActionButton();

    QWidget* m_body = nullptr;
    QPushButton* m_actionButton = nullptr;
};

} // namespace vemlok
