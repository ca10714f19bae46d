/*
 * Lays out and paints the evidence package as a PDF. evidencePackagePdfBytes settles the page
 * numbers before it paints, because the contents come first and the footers name the total. It
 * then paints in the same order: contents, a title page and the images per property, and the list
 * of what was left out. The page painters start one page each and print the number they are given,
 * so they have to be called in page order. buildEvidencePackagePdf does this work in the
 * background.
 */
#include "presentation/features/compliance/evidence_package_pdf.h"

#include "core/async/background.h"
#include "presentation/features/compliance/report_layout.h"
#include "presentation/utils/image_bytes.h"

#include <QPainterPath>

namespace vemlok {
namespace {

using namespace report;

// Both limits serve to count the contents pages and to cut the list into pages. The 3 in
// evidenceContentsPageCount follows from them as 38 - 1 - 34, so it has to change with either.
constexpr int firstContentsLines = 34;
constexpr int furtherContentsLines = 38;
const QMarginsF textMargins(40, 36, 40, 32);
const QMarginsF imageMargins(28, 22, 28, 22);
const TextStyle footerStyle{9, false, mutedColor};
const TextStyle tocStyle{11, true, textColor};

struct TocLine {
    QString label;
    QString pages;
};

// The footer's top: 6 points below what stands above it, the text on the bottom margin.
double footerTop(const Document& doc, const QMarginsF& margins) {
    return doc.pageSize().height() - margins.bottom() - doc.lineHeight(footerStyle);
}

void paintFooter(Document& doc, const QMarginsF& margins, int page, int count) {
    doc.paintCornerText(pageLabel(page, count), margins, false);
}

void paintContentsPage(Document& doc, const QList<TocLine>& lines, int page, int count) {
    QPainter& p = doc.newPage();
    const double width = doc.pageSize().width() - textMargins.left() - textMargins.right();
    double y = textMargins.top();
    const TextStyle heading{20, true, textColor};
    doc.paintText(p, QRectF(textMargins.left(), y, width, 100), QStringLiteral("Innehållsförteckning"),
                  heading);
    y += doc.lineHeight(heading) + 12;
    if (lines.isEmpty())
        doc.paintText(p, QRectF(textMargins.left(), y, width, 100),
                      QStringLiteral("Inga bevis hittades för urvalet."), {11, false, mutedColor});
    const double lineHeight = doc.lineHeight(tocStyle);
    // The lines a page holds are fixed; their spacing shrinks where they would not fit otherwise.
    const double room = footerTop(doc, textMargins) - 6 - y;
    // Splits what is left of each line's share of the room above and below it. With 600 of room,
    // 34 lines and a line height of 14, the share is 17.65 and the padding 1.82. Few lines stop at
    // 3.5 and do not spread over the page.
    const double padding =
        lines.isEmpty() ? 3.5 : std::clamp((room / double(lines.size()) - lineHeight) / 2, 0.0, 3.5);
    for (const TocLine& line : lines) {
        y += padding;
        // Keeps the label to one line at most 400 wide, so that the page range has room at the
        // right. value(0) gives an empty string should no line come back.
        const QString label = doc.lines(line.label, tocStyle, 400, 1).value(0);
        const double labelWidth = doc.textWidth(label, tocStyle);
        const double pagesWidth = doc.textWidth(line.pages, tocStyle);
        doc.paintLines(p, QRectF(textMargins.left(), y, labelWidth + 1, lineHeight), {label}, tocStyle);
        doc.paintLines(p, QRectF(textMargins.left(), y, width, lineHeight), {line.pages}, tocStyle,
                       Qt::AlignRight);
        // The leader: a dotted line between label and page range, near the base line.
        const double leaderY = y + lineHeight - 3 - 0.3;
        const double from = textMargins.left() + labelWidth + 6;
        const double to = textMargins.left() + width - pagesWidth - 6;
        // A long label and a wide page range can leave no gap, and then the leader is left out.
        if (to > from) {
            QPen dots(QColor(0xD9, 0xD9, 0xD9), 0.8);
            // Qt counts dash lengths in pen widths, so 1 / 0.8 with a pen of 0.8 gives dashes and
            // gaps of 1 point.
            dots.setDashPattern({1 / 0.8, 1 / 0.8});
            p.setPen(dots);
            p.drawLine(QPointF(from, leaderY), QPointF(to, leaderY));
        }
        y += lineHeight + padding;
    }
    paintFooter(doc, textMargins, page, count);
}

void paintTitlePage(Document& doc, const QString& name, int page, int count) {
    QPainter& p = doc.newPage();
    const double width = doc.pageSize().width() - textMargins.left() - textMargins.right();
    const TextStyle style{32, true, textColor};
    const QStringList lines = doc.lines(name, style, width, 4);
    const double height = double(lines.size()) * doc.lineHeight(style);
    // The name is centred in the room above the footer: with 700 of room and two lines of 40, it
    // starts (700 - 80) / 2 = 310 below the top margin.
    const double room = footerTop(doc, textMargins) - 6 - textMargins.top();
    doc.paintLines(p, QRectF(textMargins.left(), textMargins.top() + (room - height) / 2, width, height),
                   lines, style, Qt::AlignHCenter);
    paintFooter(doc, textMargins, page, count);
}

void paintEvidencePage(Document& doc, const QString& name, const QByteArray& image, int page, int count) {
    QPainter& p = doc.newPage();
    const double width = doc.pageSize().width() - imageMargins.left() - imageMargins.right();
    const TextStyle nameStyle{8, false, mutedColor};
    doc.paintLines(p, QRectF(imageMargins.left(), imageMargins.top(), width, 20),
                   doc.lines(name, nameStyle, width, 1), nameStyle);
    const double top = imageMargins.top() + doc.lineHeight(nameStyle) + 4;
    const QRectF room(imageMargins.left(), top, width, footerTop(doc, imageMargins) - 6 - top);
    const QImage decoded = decodeImageBytes(image, evidenceImageLongestSide);
    // Fits the image into the room with its proportions kept, and enlarges a small one too. An
    // image of 1000 x 700 in a room of 500 x 700 becomes 500 x 350, with 175 free above and below.
    const QSizeF fitted = QSizeF(decoded.size()).scaled(room.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), decoded);
    paintFooter(doc, imageMargins, page, count);
}

const QString omittedHeading = QStringLiteral("Utelämnat ur underlaget");

// The room for rows on a page of the list of what was left out.
double placedPageHeight(const Document& doc) {
    return footerTop(doc, textMargins) - 6 - textMargins.top();
}

// Per file that was left out, whole or in part: the property and the file, and why.
std::vector<Block> omissionBody(const Document& doc, const QList<EvidencePackageProperty>& properties) {
    // Goes through all properties, also those without page images, which get no title page. The
    // note decides, not failed, so a PDF that was cut is listed here besides having its pages in
    // the package.
    const double width = doc.pageSize().width() - textMargins.left() - textMargins.right();
    std::vector<Block> body;
    for (const EvidencePackageProperty& property : properties)
        for (const EvidencePackageAttachment& attachment : property.attachments)
            if (attachment.note)
                body.push_back(
                    {std::nullopt,
                     {doc.text(property.name + QStringLiteral(" – ") + attachment.label,
                               {10, true, textColor}, width),
                      doc.text(*attachment.note, {9, false, mutedColor}, width), Document::space(8)}});
    // The heading is added only when something stands under it. An empty result thus tells
    // evidencePackagePdfBytes to leave out these pages and their line in the contents.
    if (body.empty())
        return body;
    body.insert(
        body.begin(),
        Block{std::nullopt, {doc.text(omittedHeading, {20, true, textColor}, width), Document::space(12)}});
    return body;
}

void paintPlacedPage(Document& doc, const std::vector<PlacedRow>& rows, int page, int count) {
    QPainter& p = doc.newPage();
    for (const PlacedRow& placed : rows)
        placed.row->paint(p, QPointF(textMargins.left(), textMargins.top() + placed.top));
    paintFooter(doc, textMargins, page, count);
}

} // namespace

// The title page is not counted; evidencePackagePdfBytes adds it. At 0 the property gets neither
// pages nor a line in the contents.
int EvidencePackageProperty::evidencePageCount() const {
    int count = 0;
    for (const EvidencePackageAttachment& attachment : attachments)
        count += int(attachment.pageImages.size());
    return count;
}

QString evidencePageRange(int first, int last) {
    if (first == last)
        return QStringLiteral("sida %1").arg(first);
    return QStringLiteral("sida %1–%2").arg(first).arg(last);
}

int evidenceContentsPageCount(int properties) {
    if (properties <= firstContentsLines)
        return 1;
    // Rounds the lines beyond the first page up to whole pages: 35 gives 38 / 38 + 1 = 2, 72 gives
    // 75 / 38 + 1 = 2, and 73 gives 76 / 38 + 1 = 3.
    return (properties + 3) / furtherContentsLines + 1;
}

QByteArray evidencePackagePdfBytes(const QList<EvidencePackageProperty>& properties) {
    Document doc(QStringLiteral("Underlag"));
    QList<const EvidencePackageProperty*> included;
    for (const EvidencePackageProperty& property : properties)
        if (property.evidencePageCount() > 0)
            included.append(&property);
    const std::vector<Block> omissions = omissionBody(doc, properties);
    const auto omissionPages = omissions.empty()
                                   ? std::vector<std::vector<PlacedRow>>{}
                                   : paginate(omissions, placedPageHeight(doc), placedPageHeight(doc));
    // The omissions take one line of the contents, so 34 properties with omissions make 35 lines
    // and two pages.
    const int contentsPages = evidenceContentsPageCount(int(included.size()) + !omissions.empty());
    QList<TocLine> toc;
    QList<int> starts;
    // With one contents page and two properties of 3 and 1 images, the first runs from its title
    // page 2 to 2 + 3 = 5 and the second from 6 to 7, which leaves next at 8. One page of
    // omissions is then page 8, and the total is 8 - 1 + 1 = 8.
    int next = contentsPages + 1;
    for (const EvidencePackageProperty* property : included) {
        starts.append(next);
        const int last = next + property->evidencePageCount();
        toc.append({QString::number(toc.size() + 1) + QStringLiteral(". ") + property->name,
                    evidencePageRange(next, last)});
        next = last + 1;
    }
    if (!omissions.empty())
        toc.append({omittedHeading, evidencePageRange(next, next + int(omissionPages.size()) - 1)});
    const int total = next - 1 + int(omissionPages.size());
    for (int page = 1; page <= contentsPages; ++page) {
        const int from = page == 1 ? 0 : firstContentsLines + furtherContentsLines * (page - 2);
        const int size = page == 1 ? firstContentsLines : furtherContentsLines;
        paintContentsPage(doc, toc.mid(from, size), page, total);
    }
    for (qsizetype i = 0; i < included.size(); ++i) {
        // Stands on the title page and is raised before each image, so it ends on the last page
        // worked out for this property above.
        int page = starts[i];
        paintTitlePage(doc, included[i]->name, page, total);
        for (const EvidencePackageAttachment& attachment : included[i]->attachments)
            for (const QByteArray& image : attachment.pageImages)
                paintEvidencePage(doc, included[i]->name + QStringLiteral(" – ") + attachment.label, image,
                                  ++page, total);
    }
    for (std::size_t i = 0; i < omissionPages.size(); ++i)
        paintPlacedPage(doc, omissionPages[i], next + int(i), total);
    return doc.finish();
}

Task<QByteArray> buildEvidencePackagePdf(QList<EvidencePackageProperty> properties) {
    // The closure owns the list, as the work may go on after this function has returned.
    return runInBackground(
        [properties = std::move(properties)] { return evidencePackagePdfBytes(properties); });
}

} // namespace vemlok
