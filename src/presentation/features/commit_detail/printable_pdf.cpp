/*
 * Turns attachments and makes them into PDF documents in memory. buildPrintablePdf() picks the way
 * by the file's name and leaves the decoding and painting to background work, through
 * imagesToPdf() or textToPdf(). Both paint through PointPdf, which owns the bytes, the writer and
 * the painter and starts the A4 pages; TextPages adds line layout and page breaks to it. Sizes are
 * in points throughout, so the page and margin constants can be used as they are.
 */
#include "presentation/features/commit_detail/printable_pdf.h"

#include "core/async/background.h"
#include "core/error.h"
#include "presentation/utils/image_bytes.h"
#include "presentation/utils/pdf_raster.h"
#include "shared/services/commit/attachment_section.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace vemlok {
namespace {

constexpr int printedPdfPageLimit = 200;
constexpr PdfRasterQuality printedPdfQuality{150, pdf_raster::printedLongestSide};

// The remainder of a negative number is negative in C++, hence the added 4: -1 gives 3, which is
// the same turn, and 5 gives 1.
int normalisedTurns(int quarterTurns) {
    return ((quarterTurns % 4) + 4) % 4;
}

bool isPdfName(const QString& name) {
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

bool isImageName(const QString& name) {
    for (const QString& ending : entryViewAttachmentPolicy().imageEndings) {
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isTextLikeName(const QString& name) {
    static const QStringList textLike = {
        QStringLiteral("txt"),  QStringLiteral("csv"), QStringLiteral("log"),  QStringLiteral("md"),
        QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("yaml"), QStringLiteral("yml")};
    // The whole extension must match, and it is already in lower case: "LOG" is found, "logs" is
    // not.
    return textLike.contains(extensionOf(name));
}

QPageLayout a4Layout(QPageLayout::Orientation orientation) {
    // ExactMatch keeps the size given instead of snapping to a near standard size. The margins are
    // zero because the painting code keeps its own.
    const QPageSize a4(QSizeF(a4WidthPoints, a4HeightPoints), QPageSize::Point, QString(),
                       QPageSize::ExactMatch);
    return QPageLayout(a4, orientation, QMarginsF());
}

// Lets the buffer be opened within the initialiser list, before the writer gets it as its device.
QBuffer* openedForWriting(QBuffer* buffer) {
    buffer->open(QIODevice::WriteOnly);
    return buffer;
}

// A writer in points onto bytes; pages are started with the layout given.
class PointPdf final {
public:
    // The members are built in the order they are declared: bytes, buffer, writer, painter. Keep
    // that order, as each uses the one before it and they are destroyed the other way round.
    PointPdf()
        : m_buffer(&m_bytes)
        , m_writer(openedForWriting(&m_buffer)) {
        // At 72 dots per inch one painter unit is one point.
        m_writer.setResolution(72);
    }

    QPainter& startPage(QPageLayout::Orientation orientation) {
        // The layout has to be set before the page begins, since it applies to the page started
        // next and not to the one being painted.
        m_writer.setPageLayout(a4Layout(orientation));
        if (m_painter.isActive())
            m_writer.newPage();
        else
            m_painter.begin(&m_writer);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        return m_painter;
    }

    QSizeF pageSize() const { return m_writer.pageLayout().fullRect(QPageLayout::Point).size(); }

    QByteArray finish() {
        // A document without pages still gets one blank page, so that the result is a valid PDF.
        if (!m_painter.isActive())
            startPage(QPageLayout::Portrait);
        // Ending the painter writes the closing part of the PDF, so it must come before the buffer
        // is closed and the bytes are returned.
        m_painter.end();
        m_buffer.close();
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfWriter m_writer;
    QPainter m_painter;
};

// Text laid out and painted line by line onto A4 pages in the writer's default font at 10 points.
// A long paragraph is laid out a piece at a time, so memory follows the page, not the text.
class TextPages final {
public:
    TextPages()
        : m_painter(&m_pdf.startPage(QPageLayout::Portrait))
        , m_font(m_painter->font()) {
        m_font.setPointSizeF(10);
        m_painter->setFont(m_font);
        const QSizeF page = m_pdf.pageSize();
        // On an A4 page of about 595 by 842 points this leaves lines about 531 wide, and the last
        // line must end by about 810.
        m_width = page.width() - 2 * textPageMarginPoints;
        m_bottom = page.height() - textPageMarginPoints;
    }

    // Lays out at most layoutPiece characters at a time. A paragraph of 40000 characters starts
    // with 0 to 16383; if the last line of that piece begins at 16300, the next piece starts
    // there. An empty paragraph still gives one line, which keeps blank lines in the print.
    void addParagraph(QStringView paragraph) {
        qsizetype offset = 0;
        while (true) {
            const QStringView piece = paragraph.sliced(offset, qMin(layoutPiece, paragraph.size() - offset));
            const bool lastPiece = offset + piece.size() == paragraph.size();
            QTextLayout layout(piece.toString(), m_font, m_painter->device());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(m_width);
            layout.endLayout();
            // The last line of a cut piece may end where it was cut: it is laid out again with what follows.
            const int complete =
                lastPiece || layout.lineCount() < 2 ? layout.lineCount() : layout.lineCount() - 1;
            for (int i = 0; i < complete; ++i)
                paintLine(layout.lineAt(i));
            if (lastPiece)
                return;
            // Every round moves forward. The line held back is at least the second one, so it
            // starts after 0; a cut piece that fits on a single line is painted whole and skipped
            // by its full size.
            const QTextLine next = complete < layout.lineCount() ? layout.lineAt(complete) : QTextLine();
            offset += next.isValid() ? next.textStart() : piece.size();
        }
    }

    QByteArray finish() { return m_pdf.finish(); }

private:
    static constexpr qsizetype layoutPiece = 16384;

    void paintLine(const QTextLine& line) {
        // The second test lets a line taller than the page be painted at the top of a page instead
        // of leaving that page blank.
        if (m_y + line.height() > m_bottom && m_y > textPageMarginPoints) {
            m_painter = &m_pdf.startPage(QPageLayout::Portrait);
            m_painter->setFont(m_font);
            m_y = textPageMarginPoints;
        }
        line.draw(m_painter, QPointF(textPageMarginPoints, m_y - line.y()));
        m_y += line.height();
    }

    PointPdf m_pdf;
    QPainter* m_painter;
    QFont m_font;
    double m_width = 0;
    double m_bottom = 0;
    double m_y = textPageMarginPoints;
};

} // namespace

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString stripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A result of 0 or -1 keeps the whole name, so ".pdf" stays as it is, while "plan.v2.pdf"
    // becomes "plan.v2".
    return dot > 0 ? name.left(dot) : name;
}

QByteArray rotateImageBytes(const QByteArray& bytes, int quarterTurns) {
    const int turns = normalisedTurns(quarterTurns);
    if (turns == 0)
        return bytes;
    const QByteArray png =
        encodePng(turnedClockwise(decodeImageBytes(bytes, pdf_raster::printedLongestSide), turns));
    if (png.isEmpty())
        throw Error(QStringLiteral("Kunde inte rotera bilden"));
    return png;
}

QByteArray imagesToPdf(const QList<QByteArray>& images) {
    PointPdf pdf;
    for (const QByteArray& bytes : images) {
        // The size as shown is needed before the page starts, because it decides the orientation.
        const QSize shown = shownImageSize(bytes);
        QPainter& painter =
            pdf.startPage(shown.width() > shown.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QImage image = decodeImageBytes(bytes, pdf_raster::printedLongestSide);
        // Read after startPage(), as the width and height follow the orientation just set.
        const QSizeF page = pdf.pageSize();
        const QSizeF room(page.width() - 2 * imagePageMarginPoints,
                          page.height() - 2 * imagePageMarginPoints);
        // A picture of 4000 by 3000 on a landscape page has room for about 810 by 563 points. The
        // height is the tighter limit, so it becomes about 751 by 563, with about 45 points free
        // on either side.
        const QSizeF fitted = QSizeF(shown).scaled(room, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((page.width() - fitted.width()) / 2, (page.height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image);
    }
    return pdf.finish();
}

QByteArray textToPdf(const QString& text) {
    TextPages pages;
    qsizetype start = 0;
    // The test includes the end of the text, so an empty text gives one empty paragraph, and "a\n"
    // gives "a" and an empty one after it.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView paragraph = QStringView(text).sliced(start, end - start);
        // Files with "\r\n" line ends leave the "\r" at the end of the paragraph, where it is not
        // to be laid out.
        if (paragraph.endsWith(QLatin1Char('\r')))
            paragraph.chop(1);
        pages.addParagraph(paragraph);
        start = end + 1;
    }
    return pages.finish();
}

Task<std::optional<QByteArray>> buildPrintablePdf(QByteArray bytes, QString name, int quarterTurns) {
    const int turns = normalisedTurns(quarterTurns);
    if (isPdfName(name)) {
        if (turns == 0)
            co_return bytes;
        auto rasterising = renderPdfAllPagesPng(bytes, printedPdfPageLimit, printedPdfQuality);
        const QList<QByteArray> pages = co_await std::move(rasterising);
        // With no page to turn, the PDF is returned as it came, without the turn.
        if (pages.isEmpty())
            co_return bytes;
        // The captured copies share their data with the originals, so handing them to the
        // background costs little.
        auto turning = runInBackground([pages, turns] {
            QList<QByteArray> turned;
            turned.reserve(pages.size());
            for (const QByteArray& page : pages)
                turned.append(rotateImageBytes(page, turns));
            return imagesToPdf(turned);
        });
        co_return co_await std::move(turning);
    }
    if (isImageName(name)) {
        // The turn is applied to the image first, so the page's orientation follows the turned
        // picture. With no turn the bytes go straight on to the page.
        auto making =
            runInBackground([bytes, turns] { return imagesToPdf({rotateImageBytes(bytes, turns)}); });
        co_return co_await std::move(making);
    }
    if (isTextLikeName(name)) {
        // Bytes that are not valid UTF-8 do not stop the print: the conversion replaces or drops
        // them.
        auto making = runInBackground([bytes] { return textToPdf(QString::fromUtf8(bytes)); });
        co_return co_await std::move(making);
    }
    co_return std::nullopt;
}

} // namespace vemlok
