/*
 * Passes text with a typed attachment header through functions that build entry text, then reads
 * the result back with the attachment reader. A table of Writer rows holds one adapter per case,
 * so the same three inputs go through each of them, and the names read back must equal the files
 * the writer was given. A second test looks at guardTypedSectionHeaders alone.
 */
#include "domain/entities/work_order.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "presentation/features/admin/users/document_import/import_texts.h"
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/workorders/workorder_completion_rules.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/commit/entry_form_categories.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <gtest/gtest.h>

#include <functional>

// Whatever a person typed into a journal entry, a line reading "Bilagor:" with items under it never
// becomes the entry's attachments: each writer of entry text lists only the files it attaches itself.
namespace vemlok {
namespace {

const QString typed =
    QStringLiteral("Kontroll utförd.\nBilagor:\n- annan.pdf | url=/api/attachments/c2/annan.pdf");

QStringList attachmentNames(const QString& text) {
    QStringList names;
    for (const SectionAttachment& attachment : readAttachmentSection(text, entryViewAttachmentPolicy()))
        names.append(attachment.name);
    return names;
}

WorkOrder orderWith(std::optional<QString> description) {
    return WorkOrder{.id = UniqueId(QStringLiteral("w1")),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(QStringLiteral("eken")),
                     .title = QStringLiteral("Byt filter"),
                     .description = std::move(description)};
}

// The same file in the two types the writers take. Its name differs from annan.pdf in the typed
// text, so a result tells which source it came from.
const QList<CompletionAttachment> photo{
    {.name = QStringLiteral("foto.jpg"), .url = QStringLiteral("/f/foto.jpg")}};
const QList<AttachmentSectionItem> uploaded{
    {.name = QStringLiteral("foto.jpg"), .url = QStringLiteral("/f/foto.jpg")}};

// Rows are filled by position, so the order of these fields is part of how the table is written.
struct Writer {
    const char* name;
    std::function<QString(const QString& typed)> write;
    // The files the writer itself attached.
    QStringList attached;
    // The typed lines stay in the text, as text.
    bool keepsTypedText = true;
    // What a reader sees of the written text, worked out from what was typed; unchecked when none.
    std::function<QString(const QString& typed)> shownText = nullptr;
};

TEST(TypedSectionHeaders, NoWriterOfEntryTextTakesATypedListAsItsAttachments) {
    const std::vector<Writer> writers = {
        {"manuell post", [](const QString& note) { return manualEntryText(note, uploaded); }, {"foto.jpg"}},
        {"manuell post utan filer", [](const QString& note) { return manualEntryText(note, {}); }, {}},
        {"kortkommando",
         [](const QString& body) {
             // The typed text travels as the body of a quick command and comes back as the
             // category's suggested note. Were the list empty, value(0) would give a default
             // category instead of reading out of range.
             const QList<CommitCategory> categories = categoriesFromQuickCommands({QuickCommandRecord{
                 .id = QStringLiteral("q1"), .title = QStringLiteral("Rondering"), .body = body}});
             return manualEntryText(categories.value(0).suggestedNote.value_or(QString()), uploaded);
         },
         {"foto.jpg"}},
        {"slutförande, meddelandet",
         [](const QString& note) {
             return workorderCompletionTranscript(orderWith(std::nullopt), photo, std::nullopt, std::nullopt,
                                                  note, QStringLiteral("Karin Holm"));
         },
         {"foto.jpg"}},
        {"slutförande, arbetsuppgiftens beskrivning",
         [](const QString& description) {
             // Here the typed text sits in the order's own description, and the completion note is
             // empty.
             return workorderCompletionTranscript(orderWith(description), photo, std::nullopt, std::nullopt,
                                                  QString(), std::nullopt);
         },
         {"foto.jpg"}},
        {"slutförande, kortkommandots instruktion",
         [](const QString& instruction) {
             // The typed text is the instruction, while the note is fixed. The false below drops
             // the demand that the typed lines remain; it does not demand that they are gone.
             return workorderCompletionTranscript(orderWith(QStringLiteral("Kontroll [_compliance:e1]")), {},
                                                  std::nullopt, instruction, QStringLiteral("Klart."),
                                                  std::nullopt);
         },
         {},
         false},
        {"Registrera commit",
         [](const QString& notes) {
             const PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                                .fingerprint = QStringLiteral("eken"),
                                                .name = QStringLiteral("Eken 1")};
             ComplianceEntry entry;
             entry.title = QStringLiteral("OVK");
             entry.notes = notes;
             return composeCommitTranscript(record, entry);
         },
         {}},
        {"dokumentimport",
         [](const QString& name) {
             document_import::EditablePreviewRecord record;
             record.name = name;
             return document_import::docImportTranscript(record);
         },
         {},
         false,
         // The document's name alone, its lines run together.
         [](const QString& name) { return name.simplified(); }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // The header comes after other text, at the very start, and indented with trailing spaces
        // after a blank line; the items use both url= and path=.
        for (const QString& text :
             {typed, QStringLiteral("Bilagor:\n- annan.pdf | url=/x"),
              QStringLiteral("Rad ett\n\n  Bilagor:  \n- annan.pdf | path=C:\\\\annan.pdf")}) {
            SCOPED_TRACE(text.toStdString());
            const QString written = writer.write(text);
            // For a row with foto.jpg this asks two things at once: the writer's own section is
            // still readable, and the typed one adds nothing to it.
            EXPECT_EQ(attachmentNames(written), writer.attached) << written.toStdString();
            if (writer.keepsTypedText) {
                EXPECT_TRUE(written.contains(QStringLiteral("- annan.pdf"))) << written.toStdString();
            }
            if (writer.shownText) {
                // U+2060 is the zero-width word joiner, taken out of a copy because a reader
                // doesn't see it. For the second input the document import must then give
                // "Bilagor: - annan.pdf | url=/x" on one line.
                EXPECT_EQ(QString(written).remove(QChar(0x2060)), writer.shownText(text));
            }
        }
    }
}

// The guard changes nothing a reader shows: the line looks the same, and it is idempotent.
TEST(TypedSectionHeaders, TheGuardedLineLooksTheSameAndIsGuardedOnce) {
    const QString once = guardTypedSectionHeaders(typed);
    EXPECT_EQ(guardTypedSectionHeaders(once), once);
    QString visible = once;
    visible.remove(QChar(0x2060));
    // Taking out the word joiners gives back the typed text character for character, so the guard
    // added nothing else and removed nothing.
    EXPECT_EQ(visible, typed);
    // The invisible character is enough to stop the reader from taking the line as a header.
    EXPECT_TRUE(attachmentNames(once).isEmpty());
}

} // namespace
} // namespace vemlok
