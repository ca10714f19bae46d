/*
 * Checks that a chip keeps an ampersand as text: Qt reads a single & in a button's label as a
 * shortcut mark, so the label must hold it doubled.
 */
#include "presentation/widgets/material_controls.h"

#include <QKeySequence>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace vemlok {
namespace {

TEST(Chip, AnAmpersandInItsLabelIsTextNotAShortcut) {
    const std::unique_ptr<QPushButton> chip(makeChip(QStringLiteral("Fukt & mikroorganismer (klagomål)")));
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty());
    EXPECT_EQ(chip->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Fukt & mikroorganismer (klagomål)"));
}

} // namespace
} // namespace vemlok
