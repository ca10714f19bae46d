/*
 * Pins down the pure text rules for commits in the search: preview, clipping, performer, visible
 * tags, title and the match against permitted properties. No widgets or backend take part; records
 * are built by entry() and user() and handed straight to the functions. The larger rules are
 * tables of named cases, where std::nullopt as the expected value means that there is nothing to
 * show, as opposed to an empty text.
 */
#include "domain/entities/commit.h"
#include "presentation/features/search/commit_text_rules.h"
#include "shared/services/auth/user_records.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Fills the fields the rules need with fixed values, so that a case varies only the transcript and
// the creator. The date of 5 March 2024 comes back in the title test.
Commit entry(std::optional<QString> transcript = std::nullopt, const char* createdBy = "u1") {
    return Commit{.id = UniqueId("e1"),
                  .companyId = UniqueId("c1"),
                  .createdBy = UniqueId(QString::fromUtf8(createdBy)),
                  .propertyId = UniqueId("p1"),
                  .source = ZevivoVource::manual,
                  .date = Timestamp::local(2024, 3, 5, 12),
                  .transcript = std::move(transcript)};
}

AuthUserRecord user(const char* id, const char* email, std::optional<QString> displayName) {
    return AuthUserRecord(QString::fromUtf8(id), QString::fromUtf8(email), std::move(displayName),
                          "forvaltare", "c1", {}, {});
}

TEST(CommitTextRulesTest, PreviewKeepsTheContentOfTheTranscriptLines) {
    struct Case {
        const char* name;
        std::optional<QString> transcript;
        std::optional<QString> preview;
    };
    // The first case shows the whole walk: the performer line goes, "Att göra:" and "#ovk -" are
    // cut from the second line, and everything from "Bilagor:" on is dropped, which leaves "byt
    // filter". A line starting with a dash is taken for an attachment only if it also has a bar,
    // so "- punkt ett" stays.
    const Case cases[] = {
        {"labels, tags, attachments",
         "Utförd av: A. Berg\nAtt göra: #ovk - byt filter\n\nBilagor:\n- foto.jpg | url=/x", "byt filter"},
        {"only a label and a tag", "Att göra: #ovk", std::nullopt},
        {"absent", std::nullopt, std::nullopt},
        {"blank", "  \n ", std::nullopt},
        {"lines joined by blanks", "Bytte filter\n  i fläktrummet  \n\nKlart",
         "Bytte filter i fläktrummet Klart"},
        {"attachment lines skipped before the section", "- ritning.pdf | url=/r\nKontroll gjord",
         "Kontroll gjord"},
        {"a dash line without a bar stays", "- punkt ett", "- punkt ett"},
        {"labels in any case", "VERIFIKAT/BILAGOR (BEVIS): protokoll\nkriterie-id: E1\nSymbol: ⚠",
         "protokoll E1 ⚠"},
        {"the section ends the walk in any case", "Text\nbilagor: a, b\nmer", "Text"},
        {"tags with an en dash", "#ovk #tak – tätat", "tätat"},
        {"tags without a dash", "#ovk  byt", "byt"},
        {"only tags", "#ovk #tak", std::nullopt},
        {"a performed-by line alone", "Utfört av: Kim", std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since the failing line is the same for every
        // row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commitPreviewText(entry(c.transcript)), c.preview);
    }
}

TEST(CommitTextRulesTest, ClipsAtTheMaximumWithThreeFullStops) {
    const QString long130 = QString(130, u'a');
    // The dots count towards the limit: 117 letters and three dots make 120.
    EXPECT_EQ(clipText(long130, 120), QString(117, u'a') + "...");
    EXPECT_EQ(commitPreviewText(entry(long130)), QString(117, u'a') + "...");
    // Runs of white space become one blank before the length is measured.
    EXPECT_EQ(clipText("  a \n\t b  ", 120), "a b");
    EXPECT_EQ(clipText("abcdef", 6), "abcdef");
    // With a limit of 3 there is no room for a letter and the dots, so the text is cut without
    // them.
    EXPECT_EQ(clipText("abcdef", 3), "abc");
    EXPECT_EQ(clipText("abcdef", 0), "");
    // UTF-16 code units: a character outside the basic plane counts twice.
    EXPECT_EQ(clipText(QString::fromUtf8("🙂🙂🙂"), 5), QString::fromUtf8("🙂") + "...");
}

TEST(CommitTextRulesTest, StripsPerformedByLines) {
    EXPECT_EQ(stripPerformedByLine(std::nullopt), std::nullopt);
    // A blank text comes back unchanged, blanks included, while a text made up of performer lines
    // alone turns into std::nullopt.
    EXPECT_EQ(stripPerformedByLine(QString("  ")), QString("  "));
    // Performer lines are removed wherever they stand, and both spellings, "Utförd" and "Utfört",
    // count. What is left is trimmed.
    EXPECT_EQ(stripPerformedByLine(QString("  Utförd av: A\nText\n Utfört av: B ")), QString("Text"));
    EXPECT_EQ(stripPerformedByLine(QString("Utförd av: A")), std::nullopt);
    // Case-sensitive, and a name is required.
    EXPECT_EQ(stripPerformedByLine(QString("utförd av: A\nUtförd av:")), QString("utförd av: A\nUtförd av:"));
}

TEST(CommitTextRulesTest, PerformerComesFromTheTranscriptElseTheCreator) {
    // The three users stand for the steps of the fallback: u1 has a name that needs trimming, u2
    // has only an e-mail address, and u3 has neither, its name being blank.
    const QHash<QString, AuthUserRecord> users{
        {"u1", user("u1", "anna@x.se", " Anna Berg ")},
        {"u2", user("u2", "bo@x.se", std::nullopt)},
        {"u3", user("u3", "", " ")},
    };
    struct Case {
        const char* name;
        Commit commit;
        std::optional<QString> label;
    };
    // The first performer line in the transcript wins over the creator and over later lines. After
    // that come display name, e-mail and finally the trimmed id, so " u9 ", which is not in the
    // table, still gives "u9". Only a blank creator gives no label.
    const Case cases[] = {
        {"transcript line", entry("Text\nUtförd av:  A. Berg \nUtförd av: B", "u1"), "A. Berg"},
        {"display name", entry("Ingen rad", "u1"), "Anna Berg"},
        {"e-mail without a name", entry(std::nullopt, "u2"), "bo@x.se"},
        {"id without name and e-mail", entry(std::nullopt, "u3"), "u3"},
        {"id of an unknown user", entry(std::nullopt, " u9 "), "u9"},
        {"no creator", entry(std::nullopt, " "), std::nullopt},
        {"lower-case label is no performer", entry("utförd av: X", "u2"), "bo@x.se"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commitPerformedByLabel(c.commit, users), c.label);
    }
}

TEST(CommitTextRulesTest, ShowsEachPlainTagOnce) {
    // Duplicates are found after trimming and without regard to case, and the first spelling is
    // kept: "OVK" beats "ovk", and " Tak " beats "tak". The hidden tags are matched in any case
    // too, as "MANUAL" and "MB_x" show.
    EXPECT_EQ(visibleCommitTags({"OVK", "ovk", "category:ventilation", "mb_e1", "auto", " Tak ", "", "MANUAL",
                                 "MB_x", "tak"}),
              QStringList({"OVK", "Tak"}));
}

TEST(CommitTextRulesTest, TitleFallsBackFromComponentToActionTypeToDate) {
    Commit commit = entry();
    commit.component = " Filterbyte ";
    commit.actionType = "service";
    EXPECT_EQ(commitTitle(commit), "Filterbyte");
    // A component of blanks counts as missing, so the action type takes over.
    commit.component = "  ";
    EXPECT_EQ(commitTitle(commit), "service");
    commit.actionType = std::nullopt;
    EXPECT_EQ(commitTitle(commit), "Commit 2024-03-05");
}

TEST(CommitTextRulesTest, MatchesTheMainOrARelatedProperty) {
    // P3 is not permitted, so the first check fails until the related list brings in P2; one hit
    // among the related ids is enough. The last check removes that list and matches on the main
    // property alone.
    const QSet<QString> permitted{"P1", "P2"};
    Commit commit = entry();
    commit.propertyId = UniqueId("P3");
    EXPECT_FALSE(commitMatchesAnyProperty(commit, permitted));
    commit.relatedPropertyIds = QStringList{"P9", "P2"};
    EXPECT_TRUE(commitMatchesAnyProperty(commit, permitted));
    commit.relatedPropertyIds = std::nullopt;
    commit.propertyId = UniqueId("P1");
    EXPECT_TRUE(commitMatchesAnyProperty(commit, permitted));
}

} // namespace
} // namespace vemlok
