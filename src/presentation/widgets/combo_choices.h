#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;

namespace vemlok {

// One item of a drop-down: the text it shows and the value it stands for.
struct ComboChoice {
    QString label;
    QVariant value;

    bool operator==(const ComboChoice&) const = default;
};

// Makes `box` list `choices`, leaving it untouched when it lists exactly these already: screens hand
// their lists over again at every refresh, and filling a list anew takes the highlighted item away
// from someone choosing in it. True when the items were replaced.
bool setChoices(QComboBox& box, const QList<ComboChoice>& choices);

} // namespace vemlok
