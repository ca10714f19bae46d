/*
 * Compares a combo box item by item with a wanted list and refills it on the first difference.
 */
#include "presentation/widgets/combo_choices.h"

#include "presentation/utils/shown_text.h"

#include <QComboBox>

namespace vemlok {

bool setChoices(QComboBox& box, const QList<ComboChoice>& choices) {
    bool same = box.count() == choices.size();
    // The counts were compared first, so choices[i] stays within the list.
    for (int i = 0; same && i < box.count(); ++i)
        same = box.itemText(i) == shownText(choices[i].label) && box.itemData(i) == choices[i].value;
    if (same)
        return false;
    box.clear();
    for (const ComboChoice& choice : choices)
        box.addItem(shownText(choice.label), choice.value);
    return true;
}

} // namespace vemlok
