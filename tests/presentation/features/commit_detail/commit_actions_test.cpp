/*
 * Checks the rules that turn a commit into other things: a compliance note, edited tags and
 * attachments, and a text to share. They are plain functions tested on values, without a screen or
 * backend. The compliance tests start from one sample commit with padded and blank fields, so that
 * trimming and fallbacks show in the results.
 */
#include "domain/entities/commit.h"
#include "presentation/features/commit_detail/commit_actions.h"
#include "shared/services/compliance/compliance_entry_service.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Tags and date context vary between tests, the rest is fixed. The action type is blank and the
// component padded, so the title has to come from the trimmed component. Passing {} means no tags
// at all, not an empty list.
Commit entry(std::optional<QStringList> tags,
             std::optional<CommitDateContext> context = CommitDateContext::performed) {
    return Commit{.id = UniqueId(QStringLiteral("e7")),
                  .companyId = UniqueId(QStringLiteral("c1")),
                  .createdBy = UniqueId(QStringLiteral("u1")),
                  .propertyId = UniqueId(QStringLiteral("house")),
                  .source = ZevivoVource::manual,
                  .dateContext = context,
                  .date = Timestamp::local(2025, 3, 4, 10, 15),
                  .actionType = QStringLiteral("  "),
                  .component = QStringLiteral(" Bullerklagomål "),
                  .tags = std::move(tags),
                  .transcript = QStringLiteral("  Hörde buller.\n\nBilagor:\n- a.pdf | url=/files/a.pdf ")};
}

// Timestamps count microseconds, and a day has 86,400 seconds of a million each. Fourteen days are
// 1,209,600,000,000.
qint64 days(qint64 count) {
    return count * 86'400'000'000LL;
}

TEST(CommitComplianceNoteTest, TakesTheCategoryFromTheTagsWithoutRegardToCase) {
    const FreeformNote note = commitComplianceNote(entry(QStringList{"manual", "category:BULLER"}));
    // The id stays as written in the tag, though it is matched without regard to case to find the
    // 14-day cycle and the regulation.
    EXPECT_EQ(note.categoryId, "BULLER");
    EXPECT_EQ(note.cycleDays, 14);
    EXPECT_FALSE(note.repeatable);
    EXPECT_EQ(note.warningDays, 90);
    ASSERT_TRUE(note.regulation.has_value());
    EXPECT_TRUE(note.regulation->startsWith("Miljöbalken"));
    EXPECT_EQ(note.lastPerformed, entry({}).date);
    EXPECT_EQ(note.nextDue->microsecondsSinceEpoch(), entry({}).date.microsecondsSinceEpoch() + days(14));
    EXPECT_EQ(note.linkedCommitId, "e7");
    EXPECT_EQ(note.linkedCommitAt, entry({}).date);
    EXPECT_EQ(note.uniqueKey, "commit:e7");
    EXPECT_EQ(note.dataSource, "manual");
    EXPECT_EQ(note.title, "Bullerklagomål");
    EXPECT_EQ(note.notes, "Hörde buller.\n\nBilagor:\n- a.pdf | url=/files/a.pdf");
    EXPECT_FALSE(note.allowNullLastPerformed);
}

// Case is ignored in the category's name but not in the prefix, so "Category:buller" is no
// category tag. Without a known category there is no cycle, hence no next due date, and the note
// is repeatable.
TEST(CommitComplianceNoteTest, ABlankOrUnknownCategoryGivesTheDefaults) {
    for (const QStringList& tags :
         {QStringList{"category:  "}, QStringList{"Category:buller"}, QStringList{"category:okand"}}) {
        const FreeformNote note = commitComplianceNote(entry(tags));
        EXPECT_EQ(note.cycleDays, std::nullopt) << tags.join(',').toStdString();
        EXPECT_EQ(note.nextDue, std::nullopt);
        EXPECT_EQ(note.regulation, std::nullopt);
        EXPECT_TRUE(note.repeatable);
        EXPECT_EQ(note.warningDays, 90);
    }
    EXPECT_EQ(commitComplianceNote(entry(QStringList{"category:  "})).categoryId, std::nullopt);
    // An unknown id is still passed on, whereas a blank one counts as none.
    EXPECT_EQ(commitComplianceNote(entry(QStringList{"category:okand"})).categoryId, "okand");
}

TEST(CommitComplianceNoteTest, ADeadlineIsTheNextDueDateAndNoCheckDone) {
    const Commit due = entry(QStringList{"category:buller"}, CommitDateContext::due);
    const FreeformNote note = commitComplianceNote(due);
    EXPECT_TRUE(note.allowNullLastPerformed);
    EXPECT_EQ(note.lastPerformed, std::nullopt);
    // The commit's date is itself the deadline; the category's 14 days are not added to it.
    EXPECT_EQ(note.nextDue, due.date);
}

TEST(CommitComplianceNoteTest, TheTitleFallsBackToTheActionTypeThenKontroll) {
    Commit commit = entry({});
    // Blank counts as missing, so the title moves on to the action type, and to "Kontroll" when
    // that is gone too.
    commit.component = QStringLiteral(" ");
    commit.actionType = QStringLiteral(" filterbyte ");
    EXPECT_EQ(commitComplianceNote(commit).title, "filterbyte");
    commit.actionType.reset();
    commit.transcript = QStringLiteral("  ");
    EXPECT_EQ(commitComplianceNote(commit).title, "Kontroll");
    EXPECT_EQ(commitComplianceNote(commit).notes, std::nullopt);
}

TEST(CommitEditRulesTest, TagsOfTheTagsField) {
    EXPECT_EQ(commitTagsFromText(""), std::nullopt);
    EXPECT_EQ(commitTagsFromText("  "), std::nullopt);
    // Separators alone give an empty list, which differs from a blank field, where there are no
    // tags at all.
    EXPECT_EQ(commitTagsFromText(",,,"), QStringList());
    // The commas make four pieces. The blank second and the empty fourth are dropped and the
    // others trimmed, leaving two.
    EXPECT_EQ(commitTagsFromText(" ovk, ,category:ovk ,"), (QStringList{"ovk", "category:ovk"}));
}

TEST(CommitEditRulesTest, TheSectionIsWrittenFromTheListOrLeftOut) {
    const TranscriptAttachment uploaded{.name = "foto.jpg", .url = " /files/f.jpg ", .isImage = true};
    const TranscriptAttachment local{.name = "rapport.pdf", .path = "/home/a/rapport.pdf", .isPdf = true};
    const TranscriptAttachment nameless{.name = "  ", .path = "/tmp/x"};
    // The old section is replaced, not extended, so "gammal.pdf" goes. A url is trimmed and a
    // local file is written with its path, while an attachment with a blank name is left out.
    EXPECT_EQ(appendAttachmentsToTranscript("Text\n\nBilagor:\n- gammal.pdf | url=/old",
                                            {uploaded, local, nameless}),
              "Text\n\nBilagor:\n- foto.jpg | url=/files/f.jpg\n- rapport.pdf | path=/home/a/rapport.pdf");
    EXPECT_EQ(appendAttachmentsToTranscript("Text\n\nBilagor:\n- gammal.pdf | url=/old", {}), "Text");
    // With no text before it the section starts at once, without the blank line that otherwise
    // separates them.
    EXPECT_EQ(appendAttachmentsToTranscript("  ", {uploaded}), "Bilagor:\n- foto.jpg | url=/files/f.jpg");
}

TEST(CommitEditRulesTest, APickedFileIsNamedAndKindedByNameOrPath) {
    const TranscriptAttachment image = pickedAttachment("/home/a/IMG_1.JPG", "IMG_1.JPG");
    EXPECT_EQ(image.name, "IMG_1.JPG");
    EXPECT_EQ(image.path, "/home/a/IMG_1.JPG");
    EXPECT_TRUE(image.isImage);
    EXPECT_FALSE(image.url.has_value());
    // A blank name is replaced by the last part of the path, which may use backslashes, and the
    // kind is found whatever the case of the extension.
    const TranscriptAttachment unnamed = pickedAttachment("C:\\Users\\a\\Protokoll.PDF", " ");
    EXPECT_EQ(unnamed.name, "Protokoll.PDF");
    EXPECT_TRUE(unnamed.isPdf);
    // "Ã¶" is what the two UTF-8 bytes of "ö" look like when read as Latin-1. The name is put
    // right while the path still has to match the file on disk.
    EXPECT_EQ(pickedAttachment("/x/Besiktningsprotokoll_Ã¶.pdf", "Besiktningsprotokoll_Ã¶.pdf").name,
              "Besiktningsprotokoll_ö.pdf");
}

TEST(CommitShareTextTest, HoldsTheIdTheTitlesAndTheWholeTranscript) {
    Commit commit = entry({});
    commit.component.reset();
    commit.actionType = QStringLiteral("ovk");
    commit.transcript = QStringLiteral("Text\nUtförd av: Karin\n\nBilagor:\n- a.pdf");
    // The missing component leaves its place before the slash empty, and the transcript follows
    // whole, with its attachment section.
    EXPECT_EQ(commitShareText(commit), "Commit e7\n / ovk\nText\nUtförd av: Karin\n\nBilagor:\n- a.pdf");
}

} // namespace
} // namespace vemlok
