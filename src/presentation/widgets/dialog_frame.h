#pragma once

#include "presentation/widgets/material_controls.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vemlok {

// The card of a dialog: a title, content below it and a row of actions at the bottom right.
class DialogFrame : public QFrame {
    Q_OBJECT

public:
    explicit DialogFrame(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Content goes below the title, in the order it is added.
    void addContent(QWidget* content);
    QLabel* addMessage(const QString& text);
    QPushButton* addAction(const QString& text, ButtonKind kind = ButtonKind::text);

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
};

} // namespace vemlok
