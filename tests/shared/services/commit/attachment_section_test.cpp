/*
 * Pins the text format that a list of attachments takes inside a note: a "Bilagor:" header
 * followed by lines of the form "- name | key=value". Notes are written with
 * composeNoteWithAttachments, read back with readAttachmentSection and cleared of their sections
 * with stripAttachmentsSection. Writing first removes the sections already in the note, so
 * composing again replaces the items instead of adding to them. Reading takes one of two policies,
 * which differ in the image endings they know and in whether garbled names are repaired.
 */
#include "shared/services/commit/attachment_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using Attachments = QList<SectionAttachment>;

// Builds the expected value of one item read back. A path or url left out stays nullopt, which is
// not equal to an empty string, and both type flags are false unless the test sets them.
SectionAttachment named(const char* name, std::optional<QString> path = {}, std::optional<QString> url = {},
                        bool isImage = false, bool isPdf = false) {
    return SectionAttachment{.name = QString::fromUtf8(name),
                             .path = std::move(path),
                             .url = std::move(url),
                             .isImage = isImage,
                             .isPdf = isPdf};
}

TEST(AttachmentSectionWriting, ListsEachItemUnderTheHeaderAfterAnEmptyLine) {
    const QString note = composeNoteWithAttachments(
        QStringLiteral("  Bytte filter i FTX-aggregatet.\n"),
        {{.name = QStringLiteral("tak.jpg"),
          .url = QStringLiteral(" /uploads/tak.jpg "),
          .path = QStringLiteral("/tmp/tak.jpg")},
         {.name = QStringLiteral("protokoll.pdf"), .path = QStringLiteral("/home/karin/protokoll.pdf")},
         {.name = QStringLiteral("anteckning")}});
    // tak.jpg has both a url and a path: the url is written, without its outer spaces, and the
    // path is left out. An item with neither is written as its bare name, with no bar after it.
    EXPECT_EQ(note, "Bytte filter i FTX-aggregatet.\n\nBilagor:\n- tak.jpg | url=/uploads/tak.jpg\n"
                    "- protokoll.pdf | path=/home/karin/protokoll.pdf\n- anteckning");

    // With no items there is no header, just the trimmed text. With no text the header opens the
    // note, with no empty line before it.
    EXPECT_EQ(composeNoteWithAttachments(QStringLiteral(" Text "), {}), "Text");
    EXPECT_EQ(composeNoteWithAttachments(QString(),
                                         {{.name = QStringLiteral("a.pdf"), .url = QStringLiteral("u")}}),
              "Bilagor:\n- a.pdf | url=u");
    // An item without a name could not be read back as itself.
    EXPECT_EQ(composeNoteWithAttachments(QStringLiteral("Text"),
                                         {{.name = QStringLiteral(" "), .url = QStringLiteral("u")}}),
              "Text");
}

TEST(AttachmentSectionWriting, NamesAndPlacesWithBarsOrLineBreaksReadBackWholeAndLaterItemsStay) {
    const QString note = composeNoteWithAttachments(
        QStringLiteral("Rond"),
        {{.name = QStringLiteral("plan|A.pdf"), .url = QStringLiteral("/f/1/plan|A.pdf")},
         {.name = QStringLiteral("rad ett\nrad två.png"), .path = QStringLiteral("/tmp/rad\r\ntvå.png")},
         {.name = QStringLiteral("sist.pdf"), .url = QStringLiteral("/f/3")}});
    // A bar in a name would cut the name when it is read, so it is written as a space, while a bar
    // in the address comes back as it was. Each line break character becomes one space, so "\r\n"
    // in the path gives two. The third item shows that a line break in the second did not end the
    // section early.
    EXPECT_EQ(readAttachmentSection(note, attachmentLoaderPolicy()),
              (Attachments{named("plan A.pdf", {}, "/f/1/plan|A.pdf", false, true),
                           named("rad ett rad två.png", "/tmp/rad  två.png", {}, true, false),
                           named("sist.pdf", {}, "/f/3", false, true)}));
}

TEST(AttachmentSectionWriting, ComposingOverASectionLeavesOneSectionAndKeepsTextAfterIt) {
    const QString first = composeNoteWithAttachments(
        QStringLiteral("Rond"), {{.name = QStringLiteral("gammal.pdf"), .url = QStringLiteral("/f/1")}});
    const QString edited = first + QStringLiteral("\n\nUtförd av: Karin");
    const QString second = composeNoteWithAttachments(
        edited, {{.name = QStringLiteral("ny.pdf"), .url = QStringLiteral("/f/2")}});
    // The line typed after the old section is kept and moves up to the body with one empty line
    // before it; the new section goes last.
    EXPECT_EQ(second, "Rond\n\nUtförd av: Karin\n\nBilagor:\n- ny.pdf | url=/f/2");
    EXPECT_EQ(second.count(QStringLiteral("Bilagor:")), 1);

    // A line that merely begins with the header's word is body text, and so is all that follows it.
    const QString body = QStringLiteral("Bilagor: se pärmen\nRad två");
    EXPECT_EQ(
        composeNoteWithAttachments(body, {{.name = QStringLiteral("a.pdf"), .url = QStringLiteral("u")}}),
        "Bilagor: se pärmen\nRad två\n\nBilagor:\n- a.pdf | url=u");
    // A header on the first line is found as the readers find it.
    EXPECT_EQ(composeNoteWithAttachments(QStringLiteral("Bilagor:\n- x.pdf | url=/x"), {}), "");
}

TEST(AttachmentSectionWriting, ComposingOverTwoSectionsLeavesOnlyTheNewItems) {
    const QString twice =
        QStringLiteral("Rond\n\nBilagor:\n- a.pdf | url=/f/a\n\nBilagor:\n- b.pdf | url=/f/b");
    const QString composed =
        composeNoteWithAttachments(twice, {{.name = QStringLiteral("c.pdf"), .url = QStringLiteral("/f/c")}});
    // Readers take the last section, so removing just that one would leave a.pdf standing in the
    // body above the new items.
    EXPECT_EQ(composed, "Rond\n\nBilagor:\n- c.pdf | url=/f/c");
}

TEST(AttachmentSectionWriting, AnAttachmentNamedABarReadsBackAsItsAddress) {
    const QString text = composeNoteWithAttachments(
        QStringLiteral("Text"),
        {{.name = QStringLiteral("|"), .url = QStringLiteral("/api/f/c1/ritning.pdf")}});
    // The bar is written as a blank name, so the reader falls back on the last part of the
    // address: "/api/f/c1/ritning.pdf" gives "ritning.pdf".
    EXPECT_EQ(readAttachmentSection(text, entryViewAttachmentPolicy()),
              (Attachments{named("ritning.pdf", {}, "/api/f/c1/ritning.pdf", false, true)}));
}

// A name of bars alone is written blank; the address names the file, even one that ends in a slash.
TEST(AttachmentSectionWriting, AnAttachmentNamedABarBesideAFolderAddressIsKept) {
    const QString text = composeNoteWithAttachments(
        QStringLiteral("Text"),
        {{.name = QStringLiteral("||"), .url = QStringLiteral("https://x.se/arkiv/ovk/")},
         {.name = QStringLiteral("|"), .url = QStringLiteral("/")}});
    // The slash at the end is passed over, so an address ending in "arkiv/ovk/" gives "ovk". An
    // address of "/" has no part to take and serves as the name itself.
    EXPECT_EQ(readAttachmentSection(text, attachmentLoaderPolicy()),
              (Attachments{named("ovk", {}, "https://x.se/arkiv/ovk/"), named("/", {}, "/")}));
}

TEST(AttachmentSectionWriting, WrittenItemsReadBackUnchanged) {
    // The names here hold no bars, line breaks or garbled letters, because those are changed on
    // the way and could not come back equal. Bars appear in addresses, where they must survive.
    const struct {
        const char* name;
        AttachmentSectionItem item;
    } cases[] = {
        {"address", {.name = "tak.jpg", .url = "/api/attachments/c1/tak.jpg"}},
        {"address with bars", {.name = "plan.pdf", .url = "https://x.se/f?a=1|2&b=|"}},
        {"address with a bar before a key", {.name = "a.pdf", .url = "/f/a| path=/etc/passwd"}},
        {"local path", {.name = "mätning.csv", .path = "/home/karin/mätning.csv"}},
        {"windows path", {.name = "TAK.JPG", .path = "C:\\Users\\karin\\TAK.JPG"}},
        {"bare name", {.name = "anteckning"}},
        {"name with spaces and dashes", {.name = "Protokoll - OVK 2024.pdf", .url = "/f/p"}},
        {"name with a slash", {.name = "Protokoll 2024/05.pdf", .url = "/f/p"}},
        {"name with backslashes", {.name = "C:\\bilder\\tak.jpg", .url = "/f/t"}},
        {"name with a slash beside a path", {.name = "OVK 1/2", .path = "/home/karin/ovk.pdf"}},
    };
    QList<AttachmentSectionItem> items;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        items.append(c.item);
        const QString text = composeNoteWithAttachments(QStringLiteral("Text"), {c.item});
        // The policies are listed by address because a braced list cannot hold references. The
        // same text must read the same under both.
        for (const AttachmentReadPolicy* policy : {&attachmentLoaderPolicy(), &entryViewAttachmentPolicy()}) {
            const Attachments read = readAttachmentSection(text, *policy);
            ASSERT_EQ(read.size(), 1);
            // A name that looks like a path, such as "C:\bilder\tak.jpg", stays whole when a url
            // stands beside it. Without a key, such a line is taken as a path and cut down to its
            // file name.
            EXPECT_EQ(read[0].name, c.item.name);
            // A missing url is nullopt in what is read but an empty string in the item, so
            // value_or brings the two together. For the address that contains "| path=", this line
            // and the next show that the tail stays in the url and is not taken for a path.
            EXPECT_EQ(read[0].url.value_or(QString()), c.item.url);
            EXPECT_EQ(read[0].path.value_or(QString()), c.item.path);
        }
    }
    // All in one section, in order.
    const Attachments all = readAttachmentSection(composeNoteWithAttachments(QStringLiteral("Text"), items),
                                                  attachmentLoaderPolicy());
    ASSERT_EQ(all.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(all[i].url.value_or(QString()), items[i].url);
}

struct StripCase {
    const char* name;
    QString text;
    QString stripped;
};

TEST(AttachmentSectionStripping, RemovesTheSectionOnly) {
    // Text without a section is trimmed, yet blank text comes back untouched. Once a plain line
    // has ended the section, a later "- b" is body text and stays. In the case with three sections
    // the last header follows an item directly, with no empty line, and still starts a section to
    // remove.
    const std::vector<StripCase> cases = {
        {"no section", "  Text\nmer ", "Text\nmer"},
        {"blank text stays as it is", "  ", "  "},
        {"section at the end", "Text\n\nBilagor:\n- a.pdf | url=/a", "Text"},
        {"empty line ends the section and goes with it", "Text\n\nBilagor:\n- a\n\nEfter", "Text\n\nEfter"},
        {"a non-item line ends the section and stays", "Text\nBilagor:\n- a\nUtförd av: Karin\n- b",
         "Text\nUtförd av: Karin\n- b"},
        {"header indented and first", "  Bilagor:  \n-\n- a", ""},
        {"every section", "Text\n\nBilagor:\n- a\n\nBilagor:\n- b\nBilagor:\n- c", "Text"},
        {"header word inside a line", "Bilagor: två st\n- a", "Bilagor: två st\n- a"},
    };
    for (const StripCase& c : cases)
        EXPECT_EQ(stripAttachmentsSection(c.text), c.stripped) << c.name;
}

// The expected items hold for attachmentLoaderPolicy; what the other policy reads differently has
// a test of its own.
struct ReadCase {
    const char* name;
    QString text;
    Attachments loader;
};

TEST(AttachmentSectionReading, FollowsTheCommonGrammar) {
    // Keys match in either case and values are trimmed, so "URL= /f/1 " gives "/f/1", and an empty
    // url counts as none. The type flags can come from the path as well as the name: "a" has no
    // ending, but its last path "/y.png" makes it an image.
    const std::vector<ReadCase> cases = {
        {"no header", "Text\n- a.pdf | url=/a", {}},
        {"blank", " \n ", {}},
        {"url in capitals and a pdf",
         "Text\n\nBilagor:\n- Rapport.PDF | URL= /f/1 ",
         {named("Rapport.PDF", {}, "/f/1", false, true)}},
        {"bare windows path",
         "Bilagor:\n- C:\\Users\\karin\\Bilder\\TAK.JPG",
         {named("TAK.JPG", "C:\\Users\\karin\\Bilder\\TAK.JPG", {}, true, false)}},
        {"network path",
         "Bilagor:\n- \\\\server\\delat\\ritning.dwg",
         {named("ritning.dwg", "\\\\server\\delat\\ritning.dwg")}},
        {"empty url", "Bilagor:\n- a.txt | url=", {named("a.txt")}},
        {"later key wins, others ignored",
         "Bilagor:\n- a | path=/x | storlek=3 | PATH=/y.png",
         {named("a", "/y.png", {}, true, false)}},
        {"single dash skipped, empty line ends", "Bilagor:\n-\n- a\n\n- b", {named("a")}},
        {"plain line ends",
         "Bilagor:\n- a.gif | path=/a.gif\nMer text\n- b",
         {named("a.gif", "/a.gif", {}, true, false)}},
        {"a bar as written by old versions cuts the name",
         "Bilagor:\n- plan|A.pdf | url=/f/1",
         {named("plan", {}, "/f/1")}},
        {"header found on the first line", "Bilagor:\n- x.bmp", {named("x.bmp", {}, {}, true, false)}},
        {"header with the word inside a line is no header", "Bilagor: x\n- a", {}},
        {"the last section, not a typed one above it",
         "Se nedan\nBilagor:\n- skrivet.pdf | url=/falsk\n\nBilagor:\n- tak.jpg | url=/f/tak.jpg",
         {named("tak.jpg", {}, "/f/tak.jpg", true, false)}},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(readAttachmentSection(c.text, attachmentLoaderPolicy()), c.loader) << c.name;
}

TEST(AttachmentSectionReading, ThePoliciesDifferInImageEndingsAndNameRepair) {
    // "Ã¥" is what the two UTF-8 bytes C3 A5 of "å" look like when each is read as one Latin-1
    // character, and the repair turns them back. The last name also holds U+0100, which does not
    // fit in one byte, so it cannot be turned back and must stay as it is.
    const QString text =
        QStringLiteral("Bilagor:\n- skiss.bmp\n- BesiktningsutlÃ¥tande.pdf | url=/f/1\n- Ã\u0100.png");
    EXPECT_EQ(readAttachmentSection(text, attachmentLoaderPolicy()),
              (Attachments{named("skiss.bmp", {}, {}, true, false),
                           named("BesiktningsutlÃ¥tande.pdf", {}, "/f/1", false, true),
                           named("Ã\u0100.png", {}, {}, true, false)}));
    // bmp is an image ending for the loader but not for this policy; png is one for both.
    EXPECT_EQ(readAttachmentSection(text, entryViewAttachmentPolicy()),
              (Attachments{named("skiss.bmp"), named("Besiktningsutlåtande.pdf", {}, "/f/1", false, true),
                           named("Ã\u0100.png", {}, {}, true, false)}));
}

TEST(AttachmentSectionReading, ABarePathIsRepairedBeforeItBecomesThePath) {
    const QString text = QStringLiteral("Bilagor:\n- C:\\Data\\MÃ¤tning.pdf\n- /home/karin/MÃ¤tning.pdf");
    // The repair runs on the whole line item, before the file name is split off. Repairing the
    // name alone would leave the garbled letters in the path, and the two would no longer agree.
    EXPECT_EQ(readAttachmentSection(text, entryViewAttachmentPolicy()),
              (Attachments{named("Mätning.pdf", "C:\\Data\\Mätning.pdf", {}, false, true),
                           named("Mätning.pdf", "/home/karin/Mätning.pdf", {}, false, true)}));
}

} // namespace
} // namespace vemlok
