/*
 * Checks that filling a combo box with choices it already has does nothing, while a difference in
 * label, value or number replaces the list. The return value of setChoices tells which of the two
 * happened.
 */
#include "presentation/widgets/combo_choices.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

const QList<ComboChoice> people{{QStringLiteral("Alla"), QVariant()},
                                {QStringLiteral("Anna"), QStringLiteral("u1")},
                                {QStringLiteral("Bertil"), QStringLiteral("u2")}};

QStringList labels(const QComboBox& box) {
    QStringList shown;
    for (int i = 0; i < box.count(); ++i)
        shown.append(box.itemText(i));
    return shown;
}

// Someone is choosing in the open list when the same choices arrive again; other choices replace them.
TEST(ComboChoices, TheSameChoicesLeaveAnOpenListAsItIsAndOthersReplaceThem) {
    QComboBox box;
    box.resize(200, 30);
    box.show();
    ASSERT_TRUE(setChoices(box, people));
    box.showPopup();
    // Moves the highlight in the open list without choosing, so a rebuilt list would be noticed by
    // the lost row.
    box.view()->setCurrentIndex(box.model()->index(2, 0));

    EXPECT_FALSE(setChoices(box, people));
    EXPECT_TRUE(box.view()->isVisible());
    EXPECT_EQ(box.view()->currentIndex().row(), 2);

    const struct {
        const char* change;
        QList<ComboChoice> choices;
    } cases[] = {
        {"a label", {people[0], people[1], {QStringLiteral("Bertil Berg"), QStringLiteral("u2")}}},
        {"a value", {people[0], people[1], {QStringLiteral("Bertil"), QStringLiteral("u3")}}},
        {"one more", {people[0], people[1], people[2], {QStringLiteral("Cecilia"), QStringLiteral("u4")}}},
        {"one less", {people[0], people[1]}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Puts the starting list back, since the previous case left its own; in the first round
        // this changes nothing.
        setChoices(box, people);
        EXPECT_TRUE(setChoices(box, c.choices));
        QStringList expected;
        for (const ComboChoice& choice : c.choices)
            expected.append(choice.label);
        EXPECT_EQ(labels(box), expected);
        // The labels are the same when just the value goes from u2 to u3, so the stored data has
        // to be compared too.
        EXPECT_EQ(box.itemData(box.count() - 1), c.choices.last().value);
    }
}

} // namespace
} // namespace vemlok
