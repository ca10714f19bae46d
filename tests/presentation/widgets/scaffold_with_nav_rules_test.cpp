/*
 * Feeds plain values to free functions and compares what comes back, so no navigation widget has
 * to be built. ExperienceFlags choose the list of items, and that list is then passed to
 * indexForLocation, which turns a location into a position in it; the same location can therefore
 * give different indexes for different users. Label shortening is tested apart from the decision
 * whether shortening is needed, which depends on font metrics and width. The quick action rules
 * run as a table with one test per row.
 */
#include "presentation/widgets/scaffold_with_nav_rules.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Keeps the labels in list order, so one comparison covers count, content and order of the items.
QStringList labelsOf(const QList<NavItemConfig>& items) {
    QStringList labels;
    for (const auto& item : items)
        labels.append(item.label);
    return labels;
}

TEST(NavItemsTest, EachExperienceHasItsItemsInOrder) {
    // Flags left at their defaults stand for the full experience with all five items.
    EXPECT_EQ(labelsOf(navItemsFor({})),
              (QStringList{"Översikt", "Sök", "Zevivov", "Arbetsorder", "Zezavovazar"}));
    EXPECT_EQ(labelsOf(navItemsFor({.privateUser = true})), (QStringList{"Sök", "Zevivov", "Zezavovazar"}));
    EXPECT_EQ(labelsOf(navItemsFor({.authority = true})), (QStringList{"Tillsyn", "Zezavovazar"}));
    // With both caretaker flags set the simple one decides: two items instead of the four that
    // caretaker alone gives.
    EXPECT_EQ(labelsOf(navItemsFor({.caretaker = true, .simpleCaretaker = true})),
              (QStringList{"Sök", "Arbetsorder"}));
    EXPECT_EQ(labelsOf(navItemsFor({.caretaker = true})),
              (QStringList{"Översikt", "Sök", "Arbetsorder", "Zezavovazar"}));
}

TEST(NavItemsTest, SelectionFollowsPrefixesAndFallsBackToTheFirstItem) {
    const auto& full = navItemsFor({});
    const auto& simple = navItemsFor({.caretaker = true, .simpleCaretaker = true});
    const auto& privateItems = navItemsFor({.privateUser = true});
    EXPECT_EQ(indexForLocation(full, "/dashboard"), 0);
    // Locations that begin alike can belong to different items: "/document_detail" selects Sök at
    // 1, while "/documents" below selects Zevivov at 2.
    EXPECT_EQ(indexForLocation(full, "/document_detail"), 1);
    EXPECT_EQ(indexForLocation(full, "/commit_detail"), 2);
    EXPECT_EQ(indexForLocation(full, "/documents"), 2);
    // Zevivov is at 1 in this shorter list. The simple caretaker has no such item, so the same
    // location falls back to 0 there.
    EXPECT_EQ(indexForLocation(privateItems, "/commit_detail"), 1);
    EXPECT_EQ(indexForLocation(simple, "/commit_detail"), 0);
    EXPECT_EQ(indexForLocation(simple, "/workorders"), 1);
    // No item covers these two locations, so the first one is selected.
    EXPECT_EQ(indexForLocation(full, "/energy"), 0);
    EXPECT_EQ(indexForLocation(full, "/admin/users"), 0);
}

TEST(NavLabelTest, ShortForms) {
    // Up to four characters stay whole, five keep four, and longer labels normally keep five:
    // "Abcde" gives "Abcd..." and "Abcdef" gives "Abcde...". Zezavovazar, Arbetsorder and Zevivov
    // have short forms that do not follow this count. Surrounding spaces are trimmed, but a label
    // of spaces alone comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {"Zezavovazar", "Regel..."},
        {"Arbetsorder", "Arbets..."},
        {"Översikt", "Övers..."},
        {"Zevivov", "Comm..."},
        {"Tillsyn", "Tills..."},
        {"Sök", "Sök"},
        {"  Sök ", "Sök"},
        {"Abcd", "Abcd"},
        {"Abcde", "Abcd..."},
        {"Abcdef", "Abcde..."},
        {"   ", "   "},
        {"Inställningar", "Instä..."},
    };
    for (const auto& [label, expected] : cases)
        EXPECT_EQ(shortNavLabel(label), expected) << label.toStdString();
}

TEST(NavLabelTest, LabelsAreShortenedOnlyWhenTheyDoNotFit) {
    QFont font(QStringLiteral("Roboto"));
    // A size in pixels keeps the measured widths independent of the screen's resolution setting.
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    // The width is shared by five items: 1280 leaves 256 pixels for each, 200 leaves 40.
    EXPECT_EQ(fittedNavLabel("Zezavovazar", metrics, 1280, 5), "Zezavovazar");
    EXPECT_EQ(fittedNavLabel("Zezavovazar", metrics, 200, 5), "Regel...");
    // Holds whether or not the label fits, since the short form of Sök is Sök itself.
    EXPECT_EQ(fittedNavLabel("Sök", metrics, 200, 5), "Sök");
    // However narrow the item, a label of up to 40 pixels fits.
    EXPECT_TRUE(fitsWithinNavItem(QStringLiteral("Ab"), metrics, 1));
    EXPECT_FALSE(fitsWithinNavItem(QStringLiteral("A much longer label than fits"), metrics, 100));
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; an expected value of nullopt means that the button is hidden.
struct QuickActionCase {
    const char* name;
    const char* location;
    ExperienceFlags experience;
    bool overlayActive;
    bool fullTransferRights;
    std::optional<QuickActionMode> expected;
};

// A failing case names itself in the test output.
void PrintTo(const QuickActionCase& c, std::ostream* out) {
    *out << c.name;
}

class QuickActionTest : public ::testing::TestWithParam<QuickActionCase> {};

TEST_P(QuickActionTest, ModeOrHidden) {
    const auto& c = GetParam();
    EXPECT_EQ(quickActionModeFor(c.location, c.experience, c.overlayActive, c.fullTransferRights),
              c.expected);
}

// Neighbouring rows differ in few inputs, to show which one decides. On "/search" the transfer
// rights alone switch between transfer and commit, while "/dashboard" gives commit even with those
// rights. The overlayOpen row repeats the dashboard row with an overlay active and expects no
// button.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickActionTest,
    ::testing::Values(
        QuickActionCase{"dashboard", "/dashboard", {}, false, true, QuickActionMode::commit},
        QuickActionCase{"searchWithTransferRights", "/search", {}, false, true, QuickActionMode::transfer},
        QuickActionCase{"searchWithoutTransferRights", "/search", {}, false, false, QuickActionMode::commit},
        QuickActionCase{"workOrders", "/workorders", {}, false, true, std::nullopt},
        QuickActionCase{"entries", "/commit", {}, false, true, std::nullopt},
        QuickActionCase{"documents", "/documents", {}, false, true, std::nullopt},
        QuickActionCase{"overlayOpen", "/dashboard", {}, true, true, std::nullopt},
        QuickActionCase{"private", "/search", {.privateUser = true}, false, true, std::nullopt},
        QuickActionCase{"authority", "/search", {.authority = true}, false, false, std::nullopt},
        QuickActionCase{"caretaker", "/dashboard", {.caretaker = true}, false, false, std::nullopt},
        QuickActionCase{"simpleCaretaker",
                        "/search",
                        {.caretaker = true, .simpleCaretaker = true},
                        false,
                        false,
                        std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountMenuTest, EntriesPerState) {
    // The second flag adds the user administration entry for a signed-in user; signed out it
    // changes nothing.
    EXPECT_EQ(accountMenuEntries(false, true), QList{AccountMenuEntry::signIn});
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(accountMenuEntries(true, false),
              (QList{AccountMenuEntry::notifications, AccountMenuEntry::signOut}));
    EXPECT_EQ(
        accountMenuEntries(true, true),
        (QList{AccountMenuEntry::adminUsers, AccountMenuEntry::notifications, AccountMenuEntry::signOut}));
}

} // namespace
} // namespace vemlok
