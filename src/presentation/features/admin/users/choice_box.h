#pragma once

#include "presentation/features/admin/users/default_assignee_choices.h"

#include <QComboBox>

namespace vemlok {

// A drop-down over a list of choices: thousands of them go in with one reset of its model instead
// of an item each. Shows the labels; itemData gives the values.
class ChoiceBox final : public QComboBox {
    Q_OBJECT

public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    // Puts the choices in unless it holds them already, keeping the chosen value when it is still
    // offered; the change of index is not reported.
    void setChoices(const QList<AssigneeChoice>& choices);

private:
    class Model;
    Model* m_model;
};

} // namespace vemlok
