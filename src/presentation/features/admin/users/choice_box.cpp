/*
 * Fills a combo box from a whole list of choices through a small model of its own. The model swaps
 * the list inside one reset and hands the old one back, which setChoices passes on for release in
 * the background. The chosen value is carried across the swap by value, not by row.
 */
#include "presentation/features/admin/users/choice_box.h"

#include "core/async/background.h"

#include <QAbstractListModel>

namespace vemlok {

class ChoiceBox::Model final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<AssigneeChoice>& choices() const { return m_choices; }
    // Returns the replaced choices.
    QList<AssigneeChoice> setChoices(QList<AssigneeChoice> choices) {
        beginResetModel();
        std::swap(m_choices, choices);
        endResetModel();
        return choices;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_choices.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_choices.size())
            return {};
        const AssigneeChoice& choice = m_choices[index.row()];
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return choice.label;
        // itemData and currentData ask for this role by default, which is how setChoices reads the
        // chosen value.
        if (role == Qt::UserRole)
            return choice.value;
        return {};
    }

private:
    QList<AssigneeChoice> m_choices;
};

ChoiceBox::ChoiceBox(QWidget* parent)
    : QComboBox(parent)
    , m_model(new Model(this)) {
    setModel(m_model);
}

void ChoiceBox::setChoices(const QList<AssigneeChoice>& choices) {
    if (m_model->choices() == choices)
        return;
    // Read before the swap, because resetting the model clears the current index.
    const QString chosen = currentData().toString();
    const QSignalBlocker blocker(this);
    // The replaced list may hold thousands of choices.
    releaseInBackground(m_model->setChoices(choices));
    const auto kept =
        chosen.isEmpty() ? choices.cend() : std::ranges::find(choices, chosen, &AssigneeChoice::value);
    // With "b" chosen, going from a, b to b, c moves the index from 1 to 0; if "b" is gone,
    // nothing is chosen.
    setCurrentIndex(kept == choices.cend() ? -1 : int(kept - choices.cbegin()));
}

} // namespace vemlok
