/*
 * Drives the date picker through its child widgets, found by object name, and through its setter.
 * One test covers the default Swedish texts and confirming, the other custom texts, the date range
 * and cancelling. The chosen date travels as the argument of the confirmed signal.
 */
#include "presentation/widgets/date_picker_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(DatePickerDialogTest, SwedishTextsByDefaultAndTheChosenDateOnConfirm) {
    DatePickerDialog picker(
        {.initialDate = QDate(2024, 3, 5), .firstDate = QDate(2024, 1, 1), .lastDate = QDate(2024, 12, 31)});
    // 5 March 2024 is a Tuesday; weekday and month are abbreviated or written in lower case,
    // without the year.
    EXPECT_EQ(picker.findChild<QLabel*>("datePickerSelection")->text(), "tis 5 mars");
    EXPECT_EQ(picker.findChild<QPushButton*>("datePickerCancel")->text(), "Avbryt");
    EXPECT_EQ(picker.findChild<QPushButton*>("datePickerConfirm")->text(), "OK");
    EXPECT_NE(picker.findChild<QLabel*>(QString())->text(), QString());

    // Listening starts before the date is set, so a count of one also shows that selecting alone
    // does not confirm.
    QSignalSpy confirmed(&picker, &DatePickerDialog::confirmed);
    picker.setSelectedDate(QDate(2024, 6, 1));
    EXPECT_EQ(picker.findChild<QLabel*>("datePickerSelection")->text(), "lör 1 juni");
    QTest::mouseClick(picker.findChild<QPushButton*>("datePickerConfirm"), Qt::LeftButton);
    // Stops the test here on a missing signal, because first() needs a non-empty list.
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.first().first().toDate(), QDate(2024, 6, 1));
}

TEST(DatePickerDialogTest, GivenTextsAndRangeLimitTheChoice) {
    DatePickerDialog picker({.initialDate = QDate(2024, 3, 5),
                             .firstDate = QDate(2024, 3, 1),
                             .lastDate = QDate(2024, 3, 31),
                             .helpText = "Förfallodatum",
                             .cancelText = "Stäng",
                             .confirmText = "Välj"});
    EXPECT_EQ(picker.findChild<QPushButton*>("datePickerCancel")->text(), "Stäng");
    EXPECT_EQ(picker.findChild<QPushButton*>("datePickerConfirm")->text(), "Välj");
    // A date past the range is moved to its nearest end rather than refused: 1 May becomes 31
    // March.
    picker.setSelectedDate(QDate(2024, 5, 1));
    EXPECT_EQ(picker.selectedDate(), QDate(2024, 3, 31));

    QSignalSpy cancelled(&picker, &DatePickerDialog::cancelled);
    QTest::mouseClick(picker.findChild<QPushButton*>("datePickerCancel"), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
}

} // namespace
} // namespace vemlok
