#include "shared/services/commit/attachment_section.h"

#include <QRegularExpression>

namespace vemlok {
namespace {

const QString header = QStringLiteral("Bilagor:");

// A bar would end the name or value; a line break would end the item, and the section with it.
QString itemText(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

// An address keeps its bars as "%7C", which names the same address and is read back as a bar.
const QString encodedBar = QStringLiteral("%7C");

// Put before a header line that a person typed, so that it reads as text: an invisible character that
// trimming keeps.
constexpr QChar typedHeaderGuard(0x2060);

// The index of the first header line, or -1.
qsizetype headerIndex(const QStringList& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == header)
            return i;
    return -1;
}

// The index of the last header line, or -1: the writers put their section at the end, below anything
// typed, so a stored text whose note once held a header line of its own still reads its real section.
qsizetype lastHeaderIndex(const QStringList& lines) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].trimmed() == header)
            return i;
    return -1;
}

bool looksLikePath(const QString& name) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:\\\\"));
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(QLatin1String("\\\\")) || drive.match(trimmed).hasMatch() ||
           trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QLatin1Char('/'));
}

QString lastPathSegment(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The name of a file the section lists by its address or path alone: the last segment, that of a
// folder when it ends in a separator, or the whole text when it has no segment.
QString nameFromSource(const QString& source) {
    QString folder = source;
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    const QString segment = lastPathSegment(folder);
    return segment.isEmpty() ? source : segment;
}

// UTF-8 that was once read as Latin-1 ("BesiktningsprotokollÃ¤") made readable again.
QString repairedName(const QString& name) {
    if (!name.contains(QChar(0xC3)) && !name.contains(QChar(0xC2)))
        return name;
    QByteArray bytes;
    bytes.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return name;
        bytes.append(char(c.unicode()));
    }
    const QString repaired = QString::fromUtf8(bytes).trimmed();
    return repaired.isEmpty() ? name : repaired;
}

std::optional<QString> valueAfter(const QString& part, QLatin1String key) {
    if (!part.startsWith(key, Qt::CaseInsensitive))
        return std::nullopt;
    return part.mid(key.size()).trimmed();
}

bool endsWithAny(const QString& text, const QStringList& endings) {
    const QString lower = text.trimmed().toLower();
    return std::any_of(endings.begin(), endings.end(), [&](const QString& e) { return lower.endsWith(e); });
}

} // namespace

QString attachmentItemLine(const AttachmentSectionItem& item) {
    QString line = QStringLiteral("- ") + itemText(item.name);
    if (QString url = item.url.trimmed(); !url.isEmpty())
        line += QStringLiteral(" | url=") + itemText(url.replace(QLatin1Char('|'), encodedBar));
    else if (const QString path = item.path.trimmed(); !path.isEmpty())
        line += QStringLiteral(" | path=") + itemText(path);
    return line;
}

QString guardTypedSectionHeaders(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.trimmed() == header)
            line.insert(line.indexOf(header), typedHeaderGuard);
    return lines.join(QLatin1Char('\n'));
}

QString composeNoteWithAttachments(const QString& note, const QList<AttachmentSectionItem>& attachments) {
    const QString body = stripAttachmentsSection(note).trimmed();
    QStringList lines;
    for (const AttachmentSectionItem& item : attachments)
        if (!item.name.trimmed().isEmpty())
            lines.append(attachmentItemLine(item));
    if (lines.isEmpty())
        return body;
    lines.prepend(header);
    return (body.isEmpty() ? QString() : body + QStringLiteral("\n\n")) + lines.join(QLatin1Char('\n'));
}

QString stripAttachmentsSection(const QString& text) {
    if (text.trimmed().isEmpty())
        return text;
    QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    // Every section goes: a text that holds two would otherwise show, or keep, the older one.
    for (qsizetype start = headerIndex(lines); start >= 0; start = headerIndex(lines)) {
        qsizetype end = start + 1;
        while (end < lines.size() && lines[end].trimmed().startsWith(QLatin1Char('-')))
            ++end;
        if (end < lines.size() && lines[end].trimmed().isEmpty())
            ++end;
        lines.remove(start, end - start);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

const AttachmentReadPolicy& entryViewAttachmentPolicy() {
    static const AttachmentReadPolicy policy{.imageEndings = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                                              QStringLiteral(".png"), QStringLiteral(".webp"),
                                                              QStringLiteral(".gif")},
                                             .repairMisreadUtf8Names = true};
    return policy;
}

const AttachmentReadPolicy& attachmentLoaderPolicy() {
    static const AttachmentReadPolicy policy{
        .imageEndings = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                         QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp")},
        .repairMisreadUtf8Names = false};
    return policy;
}

// A blank name is that of the address's or path's last segment, of a folder for one that ends in a
// separator; a name alone that looks like a path is read as the path.
std::optional<SectionAttachment> readAttachmentItem(const QString& line, const AttachmentReadPolicy& policy) {
    QString rest = line.trimmed();
    if (!rest.startsWith(QLatin1Char('-')))
        return std::nullopt;
    rest = rest.mid(1).trimmed();
    if (rest.isEmpty())
        return std::nullopt;

    QStringList parts;
    for (const QString& part : rest.split(QLatin1Char('|')))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);

    // A name that a writer left blank ("-  | url=...") is taken from the address or path below.
    const bool blankName = rest.startsWith(QLatin1Char('|'));
    SectionAttachment attachment;
    if (parts.size() >= 2 || (blankName && !parts.isEmpty())) {
        if (!blankName)
            attachment.name = parts.takeFirst();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (auto path = valueAfter(parts[i], QLatin1String("path=")))
                attachment.path = std::move(path);
            else if (auto url = valueAfter(parts[i], QLatin1String("url=")))
                attachment.url = url->replace(encodedBar, QLatin1String("|"), Qt::CaseInsensitive);
        }
    } else {
        attachment.name = rest;
    }
    if (attachment.path && attachment.path->isEmpty())
        attachment.path.reset();
    if (attachment.url && attachment.url->isEmpty())
        attachment.url.reset();
    if (attachment.name.isEmpty())
        attachment.name = nameFromSource(attachment.url.value_or(attachment.path.value_or(QString())));
    if (attachment.name.isEmpty())
        return std::nullopt;
    // Repaired first, so that a bare path names the file as it is called on disk.
    if (policy.repairMisreadUtf8Names)
        attachment.name = repairedName(attachment.name);
    // Only an item of a name alone may be a path written as its name; beside an address or path the
    // name is the file's name, separators and all.
    if (!attachment.path && !attachment.url && looksLikePath(attachment.name)) {
        attachment.path = attachment.name;
        attachment.name = lastPathSegment(attachment.name);
    }

    const QStringList candidates{attachment.name, attachment.path.value_or(QString()),
                                 attachment.url.value_or(QString())};
    for (const QString& candidate : candidates) {
        attachment.isImage = attachment.isImage || endsWithAny(candidate, policy.imageEndings);
        attachment.isPdf = attachment.isPdf || endsWithAny(candidate, {QStringLiteral(".pdf")});
    }
    return attachment;
}

QList<SectionAttachment> readAttachmentSection(const QString& text, const AttachmentReadPolicy& policy) {
    if (text.trimmed().isEmpty())
        return {};
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    QList<SectionAttachment> attachments;
    for (qsizetype i = lastHeaderIndex(lines) + 1; i > 0 && i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (!line.startsWith(QLatin1Char('-')))
            break; // an empty line ends the section too
        if (auto attachment = readAttachmentItem(line, policy))
            attachments.append(std::move(*attachment));
    }
    return attachments;
}

} // namespace vemlok
