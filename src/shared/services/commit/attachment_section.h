#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// A journal entry keeps its files at the end of its text, in a plain section:
//
//   <body>
//
//   Bilagor:
//   - <name> | url=<backend address>
//   - <name> | path=<local path>
//   - <name>
//
// This file is the one definition of that section for every writer and reader. The writers put the
// section last and keep a header line that a person typed from reading as one.

// An attachment as a writer lists it: the address wins over the path; neither gives a bare name.
struct AttachmentSectionItem final {
    QString name;
    QString url;
    QString path;
};

// The text with every line that would read as the section's header made to read as text instead,
// looking the same.
QString guardTypedSectionHeaders(const QString& text);

// The text with its old sections removed and, when at least one item has a name, a new section listing
// those items after the trimmed body and an empty line (the header alone starts the text when the body
// is blank). A bar in an address is written "%7C" (read back as a bar); a bar in a name or path, and a
// line break anywhere, becomes a blank: either would cut the item, or every later item, when the section
// is read again.
QString composeNoteWithAttachments(const QString& note, const QList<AttachmentSectionItem>& attachments);

// One item line of the section ("- <name> | url=<address>"), as the writer above puts it.
QString attachmentItemLine(const AttachmentSectionItem& item);

// The text without its sections: each header line found as the readers find it, the item lines after it
// and the empty line that ends them are removed; the lines before and a non-item line that ends a section,
// with everything after it, are kept. The result is trimmed ("" when nothing remains); a blank text is
// given back unchanged.
QString stripAttachmentsSection(const QString& text);

// How one reader of the section decides what it found.
struct AttachmentReadPolicy final {
    // Lower-case endings of images, such as ".jpg".
    QStringList imageEndings;
    // Whether a name holding "Ã" or "Â" is taken as UTF-8 that was read as Latin-1 and repaired.
    bool repairMisreadUtf8Names = false;
};

// The entry detail view and its actions.
const AttachmentReadPolicy& entryViewAttachmentPolicy();
// The attachment loader of the preview tiles.
const AttachmentReadPolicy& attachmentLoaderPolicy();

// An attachment as the section names it.
struct SectionAttachment final {
    QString name;
    std::optional<QString> path;
    std::optional<QString> url;
    bool isImage = false;
    bool isPdf = false;

    bool operator==(const SectionAttachment&) const = default;
};

// The attachments of the last section of the text: the lines after the last line that trims to
// "Bilagor:", up to an empty line or a line that does not begin with "-".
QList<SectionAttachment> readAttachmentSection(const QString& text, const AttachmentReadPolicy& policy);

// One item line (leading "-" included); none for a line that names nothing. A blank name is the last
// segment of the address or path. For readers that collect item lines from anywhere in a text.
std::optional<SectionAttachment> readAttachmentItem(const QString& line, const AttachmentReadPolicy& policy);

} // namespace vemlok
