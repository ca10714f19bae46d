/*
 * Checks what the card of one commit shows and that a click on it reaches the callback. Each test
 * builds a Commit and passes it to show(), which puts the card into the harness window, then
 * processes events once and reads the labels by object name. The harness replaces the user lookup
 * with a ready result, so the performer name comes from that one record.
 */
#include "commit_search_fixture.h"
#include "presentation/features/search/commit_summary_card.h"
#include "presentation/features/search/search_views.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "shared/services/auth/user_records.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

class CommitSummaryCardTest : public ::testing::Test {
protected:
    CommitSummaryCard* show(const Commit& commit) {
        auto* card = new CommitSummaryCard(harness.container(), commit, [this] { ++taps; });
        harness.show(card, {480, 400});
        return card;
    }
    QStringList tags(const CommitSummaryCard* card) const {
        QStringList texts;
        // The pill texts are compared as a list, so the tests also fix the order in which the
        // pills stand.
        for (const QLabel* pill : card->findChildren<QLabel*>("commitTag"))
            texts.append(pill->text());
        return texts;
    }

    test::CommitSearchHarness harness{{assignableUserLookupProvider.overrideWith([](Ref&) {
        return makeReadyTask(QHash<QString, AuthUserRecord>{
            {"u1", AuthUserRecord("u1", "anna@x.se", "Anna Berg", "forvaltare", "c1", {}, {})}});
    })}};
    int taps = 0;
};

TEST_F(CommitSummaryCardTest, ShowsTitlePerformerPreviewAndVisibleTags) {
    Commit commit = test::makeEntry({.id = "e1", .component = "Filterbyte"});
    commit.dateContext = CommitDateContext::due;
    commit.transcript = "Att göra: #ovk - byt filter";
    // Of these six tags two become pills: "ovk" repeats "OVK", the category, "mb_e1" and "auto"
    // tags are hidden, and " Tak " is trimmed.
    commit.tags = QStringList{"OVK", "ovk", "category:ventilation", "mb_e1", "auto", " Tak "};
    CommitSummaryCard* card = show(commit);
    QCoreApplication::processEvents();

    EXPECT_EQ(card->findChild<QLabel*>("commitTitle")->text(), "Filterbyte");
    EXPECT_EQ(card->findChild<search::ElidedText*>("commitPreview")->text(), "byt filter");
    EXPECT_EQ(card->findChild<QLabel*>("commitPerformer")->text(), "Utförd av: Anna Berg");
    EXPECT_EQ(tags(card), QStringList({"#OVK", "#Tak"}));
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(CommitSummaryCardTest, AnEntryWithoutTextsGetsTheDateAsTitleAndNothingElse) {
    // A creator id of one blank counts as no creator, and an empty component leaves only the date
    // for the title.
    Commit commit = test::makeEntry({.id = "e1", .createdBy = " ", .component = ""});
    CommitSummaryCard* card = show(commit);
    QCoreApplication::processEvents();

    EXPECT_EQ(card->findChild<QLabel*>("commitTitle")->text(), "Commit 2024-05-01");
    EXPECT_FALSE(card->findChild<QWidget*>("commitPreview"));
    // The performer label exists but is hidden, whereas the preview widget is not created at all.
    EXPECT_FALSE(card->findChild<QLabel*>("commitPerformer")->isVisibleTo(card));
    EXPECT_TRUE(tags(card).isEmpty());
}

} // namespace
} // namespace vemlok
