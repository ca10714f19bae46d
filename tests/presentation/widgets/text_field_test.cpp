/*
 * Checks the floating label of the text field through what it exposes: the label's geometry and
 * the properties that name its state. The state follows from the text and the error: resting
 * inside an empty field, floating on the edge once there is text, and error while an error text is
 * set. Positions are read after the field has been sized and shown.
 */
#include "presentation/widgets/text_field.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// The label is recognised by a property that other labels lack; null if there is none.
QLabel* labelOf(const TextField& field) {
    for (auto* label : field.findChildren<QLabel*>())
        if (label->property("fieldLabel").isValid())
            return label;
    return nullptr;
}

TEST(TextFieldTest, LabelRestsInsideUntilTheFieldHasText) {
    TextField field(QStringLiteral("E-post"));
    field.resize(300, 80);
    field.show();
    QLabel* label = labelOf(field);
    ASSERT_NE(label, nullptr);
    const QRect edit = field.lineEdit()->geometry();
    EXPECT_EQ(label->property("fieldLabel"), "resting");
    EXPECT_TRUE(edit.contains(label->geometry()));

    field.setText(QStringLiteral("anna@example.se"));
    EXPECT_EQ(label->property("fieldLabel"), "floating");
    // Together these two lines say that the floating label straddles the upper edge of the edit.
    EXPECT_LT(label->geometry().top(), edit.top());
    EXPECT_GT(label->geometry().bottom(), edit.top());
}

TEST(TextFieldTest, ARestingLabelStandsClearOfALeadingIcon) {
    TextField field(QStringLiteral("Sök"));
    QPixmap icon(16, 16);
    icon.fill(Qt::black);
    field.lineEdit()->addAction(QIcon(icon), QLineEdit::LeadingPosition);
    field.resize(300, 80);
    field.show();
    QLabel* label = labelOf(field);
    ASSERT_NE(label, nullptr);
    QWidget* iconButton = nullptr;
    // The icon becomes a child widget of the line edit. Only visible children count, so the field
    // must have been shown before this search.
    for (QWidget* child : field.lineEdit()->findChildren<QWidget*>())
        if (child->isVisible() && child != label)
            iconButton = child;
    ASSERT_NE(iconButton, nullptr);
    // Brings the icon into the field's coordinates, which the label's geometry uses as well.
    const QRect iconArea(iconButton->mapTo(&field, QPoint(0, 0)), iconButton->size());
    EXPECT_FALSE(label->geometry().intersects(iconArea));

    // A trailing icon leaves the label where it rests without one.
    TextField plain(QStringLiteral("Lösenord"));
    TextField trailing(QStringLiteral("Lösenord"));
    trailing.lineEdit()->addAction(QIcon(icon), QLineEdit::TrailingPosition);
    // Both fields get the same size, so that the positions of their labels can be compared.
    for (TextField* shown : {&plain, &trailing}) {
        shown->resize(240, 80);
        shown->show();
    }
    EXPECT_EQ(labelOf(trailing)->x(), labelOf(plain)->x());
}

TEST(TextFieldTest, ErrorTextMarksFieldAndLabel) {
    TextField field(QStringLiteral("Lösenord"));
    field.setErrorText(QStringLiteral("Ange lösenord"));
    EXPECT_EQ(field.errorText(), "Ange lösenord");
    EXPECT_EQ(field.lineEdit()->property("error"), true);
    EXPECT_EQ(labelOf(field)->property("fieldLabel"), "error");

    // An empty text removes the error, and the label rests again because the field is still empty.
    field.setErrorText({});
    EXPECT_EQ(field.lineEdit()->property("error"), false);
    EXPECT_EQ(labelOf(field)->property("fieldLabel"), "resting");
}

} // namespace
} // namespace vemlok
