/*
 * Lays report content out as rows of known height and paints them into an A4 PDF held in memory.
 * Text, images, boxes and tables are measured when their Row is built; the Row keeps a closure
 * that paints it later at whatever position it gets. paginate then assigns rows to pages, and
 * paintFlow paints them once the page count is known. Measuring and painting use the same fonts
 * and the same device, which keeps heights and drawn text in step. A Document is built, given its
 * pages, and ended with finish(), which returns the bytes.
 */
#include "presentation/features/compliance/report_layout.h"

#include "core/error.h"
#include "presentation/utils/image_bytes.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QTextLayout>

#include <numeric>

namespace vemlok::report {
namespace {

constexpr double a4Width = 595.28;
constexpr double a4Height = 841.89;
// The grey lines above and below the flowing reports' bodies.
const TextStyle cornerTextStyle{9, false, mutedColor};

// The family of a font file, registered with the application once per file content.
QString registeredFamily(const QByteArray& bytes, const QString& assetPath) {
    // The mutex and the table are shared by the whole process, so documents built on different
    // threads do not register the same font twice.
    static QMutex mutex;
    static QHash<QByteArray, QString> families;
    const QMutexLocker locker(&mutex);
    // Looked up by content and not by path, so a replaced font source that returns other bytes for
    // the same path gets its own family.
    const auto found = families.constFind(bytes);
    if (found != families.cend())
        return *found;
    // A negative id means Qt rejected the data. Failures are not stored, so the next document
    // tries again.
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty())
        throw Error(QStringLiteral("Typsnittet kunde inte läsas: ") + assetPath);
    families.insert(bytes, names.first());
    return names.first();
}

QString loadFamily(const QString& assetPath) {
    const QByteArray bytes = fontSource()(assetPath);
    if (bytes.isEmpty())
        throw Error(QStringLiteral("Typsnittet saknas: ") + assetPath);
    return registeredFamily(bytes, assetPath);
}

// Lets the member initialiser list open the buffer before the writer is constructed on it, which
// is too early for the constructor body.
QBuffer* openedForWriting(QBuffer* buffer) {
    buffer->open(QIODevice::WriteOnly);
    return buffer;
}

// The lines the text breaks into at the width: explicit line breaks kept, the last kept line cut with
// "…" when there are more than maxLines.
QStringList wrappedLines(const QString& text, const QFont& font, QPaintDevice* device, double width,
                         int maxLines) {
    // Empty text still takes one line, so an empty cell or label keeps its height.
    if (text.isEmpty())
        return {QString()};
    QString laidOut = text;
    // QTextLayout breaks at a line separator but not at a newline. Swapping one character for one
    // keeps the positions valid for the slices taken below.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font, device);
    QTextOption option(Qt::AlignLeft);
    // Prefers word boundaries, but cuts inside a word that is wider than the line so that it does
    // not run out of its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Reached only when one more line exists than may be kept, so text of exactly maxLines
        // lines is left whole. With maxLines 2 and five lines, the third line triggers this: the
        // second is rebuilt from everything after its start, with breaks turned into spaces, and
        // shortened to the width.
        if (maxLines > 0 && lines.size() == maxLines) {
            QString rest = laidOut.mid(layout.lineAt(maxLines - 1).textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.last() = QFontMetricsF(font, device).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        QString part = laidOut.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines.append(part.trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Returns a reference to the one shared source, so assigning to it changes the fonts of documents
// constructed afterwards. Nothing locks it.
FontSource& fontSource() {
    static FontSource source = readFontAsset;
    return source;
}

QByteArray readFontAsset(const QString& assetPath) {
    // Only the part after the last slash is used: a path ending in "fonts/Roboto-Bold.ttf" is read
    // from ":/vemlok/fonts/Roboto-Bold.ttf".
    QFile file(QStringLiteral(":/vemlok/fonts/") + assetPath.section(QLatin1Char('/'), -1));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Typsnittet saknas: ") + assetPath);
    return file.readAll();
}

// The paint function is copied, so the new row does not depend on this one staying alive. The
// content keeps its width, so whoever indents a row must have laid it out narrower by the offset.
Row Row::indented(double offset) const {
    return {height, [paint = paint, offset](QPainter& p, QPointF at) { paint(p, at + QPointF(offset, 0)); }};
}

// The header counts once, however many pages the block ends up on: a header of 20 and three rows
// of 15 give 65.
double Block::height() const {
    return std::accumulate(rows.begin(), rows.end(), header ? header->height : 0.0,
                           [](double sum, const Row& row) { return sum + row.height; });
}

// Can stay undeclared in detail in the header because make_shared, below, sets up the deletion
// where the full type is known.
struct Document::Fonts {
    QString regular;
    QString bold;
};

// The fonts come first in member order, so a missing font throws before any PDF is started. The
// buffer writes into m_bytes, which must stay declared ahead of it, as the buffer must ahead of
// the writer.
Document::Document(const QString& title)
    : m_fonts(std::make_shared<Fonts>(Fonts{loadFamily(regularFontAsset), loadFamily(boldFontAsset)}))
    , m_buffer(&m_bytes)
    , m_writer(openedForWriting(&m_buffer)) {
    // At 72 dots per inch one painter unit is one point, which all sizes and positions here rely
    // on.
    m_writer.setResolution(72);
    m_writer.setTitle(title);
    m_writer.setCreator(QStringLiteral("Vemlok"));
    // The page itself has no margins, so the painter's origin is the corner of the sheet and
    // paintFlow adds its margins to the positions.
    m_writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(a4Width, a4Height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
}

// A document abandoned before finish(), for instance by an exception, still has a running painter;
// it is ended while the writer and buffer exist.
Document::~Document() {
    if (m_painter.isActive())
        m_painter.end();
}

QFont Document::font(const TextStyle& style) const {
    QFont font(style.bold ? m_fonts->bold : m_fonts->regular);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setKerning(true);
    return font;
}

QSizeF Document::pageSize() const {
    return {a4Width, a4Height};
}

// Beginning the painter already opens the first page, so the writer is asked for a new one only
// from the second call on.
QPainter& Document::newPage() {
    if (m_started) {
        m_writer.newPage();
    } else {
        m_painter.begin(&m_writer);
        m_started = true;
    }
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.setRenderHint(QPainter::Antialiasing);
    return m_painter;
}

// A PDF needs at least one page, so an untouched document gets a blank one. Ending the painter
// writes the rest of the file into the buffer, so the bytes are complete only after it. Call this
// once, as the last step.
QByteArray Document::finish() {
    if (!m_started)
        newPage();
    m_painter.end();
    m_buffer.close();
    return m_bytes;
}

double Document::lineHeight(const TextStyle& style) const {
    return QFontMetricsF(font(style), device()).lineSpacing();
}

double Document::ascent(const TextStyle& style) const {
    return QFontMetricsF(font(style), device()).ascent();
}

double Document::textWidth(const QString& text, const TextStyle& style) const {
    return QFontMetricsF(font(style), device()).horizontalAdvance(text);
}

// Counts the same lines paintText would draw: three lines with a spacing of 12 take 36.
double Document::textHeight(const QString& text, const TextStyle& style, double width, int maxLines) const {
    return double(lines(text, style, width, maxLines).size()) * lineHeight(style);
}

void Document::paintText(QPainter& painter, const QRectF& box, const QString& text, const TextStyle& style,
                         Qt::Alignment alignment, int maxLines) const {
    paintLines(painter, box, wrappedLines(text, font(style), device(), box.width(), maxLines), style,
               alignment);
}

// Reads only the box's top, left, right and width. Its height neither clips nor limits the lines,
// so the caller has to measure first.
void Document::paintLines(QPainter& painter, const QRectF& box, const QStringList& lines,
                          const TextStyle& style, Qt::Alignment alignment) const {
    const QFont used = font(style);
    const QFontMetricsF metrics(used, device());
    painter.setFont(used);
    painter.setPen(style.color);
    // drawText takes the baseline, so the first line sits one ascent below the top of the box.
    double y = box.top() + metrics.ascent();
    for (const QString& line : lines) {
        double x = box.left();
        if (alignment & Qt::AlignRight)
            x = box.right() - metrics.horizontalAdvance(line);
        else if (alignment & Qt::AlignHCenter)
            x = box.left() + (box.width() - metrics.horizontalAdvance(line)) / 2;
        painter.drawText(QPointF(x, y), line);
        y += metrics.lineSpacing();
    }
}

QStringList Document::lines(const QString& text, const TextStyle& style, double width, int maxLines) const {
    return wrappedLines(text, font(style), device(), width, maxLines);
}

// Qt's font metrics and text layout take a non-const device, although they only read its
// resolution here. Without the device, text would be measured for the screen and not for the PDF.
QPaintDevice* Document::device() const {
    return const_cast<QPdfWriter*>(&m_writer);
}

// Wraps once and keeps the lines, so the height used for paging matches what is painted. The
// closure holds this document's pointer, so the row must not be painted after the document is
// gone.
Row Document::text(const QString& text, const TextStyle& style, double width, Qt::Alignment alignment,
                   int maxLines) const {
    const QStringList laid = lines(text, style, width, maxLines);
    return {double(laid.size()) * lineHeight(style),
            [this, laid, style, width, alignment](QPainter& p, QPointF at) {
                paintLines(p, QRectF(at, QSizeF(width, 1e6)), laid, style, alignment);
            }};
}

Row Document::space(double height) {
    return {height, [](QPainter&, QPointF) {}};
}

Row Document::rule(double height, const QColor& color, double width) {
    return {height, [height, color, width](QPainter& p, QPointF at) {
                p.fillRect(QRectF(at, QSizeF(width, height)), color);
            }};
}

// Becomes a single row, so pagination never splits the box. Rows of 12 and 18 with a padding of 8
// give a height of 46. The inner rows must already be laid out for the width less twice the
// padding.
Row Document::box(const std::vector<Row>& inner, double width, double padding, const QColor& frame,
                  const QColor& fill, double radius) {
    double height = 2 * padding;
    for (const Row& row : inner)
        height += row.height;
    return {height, [inner, width, height, padding, frame, fill, radius](QPainter& p, QPointF at) {
                p.save();
                p.setPen(QPen(frame, 0.8));
                p.setBrush(fill);
                // Inset by half the pen's width of 0.8, so the stroke stays inside the row's own
                // area.
                p.drawRoundedRect(QRectF(at, QSizeF(width, height)).adjusted(0.4, 0.4, -0.4, -0.4), radius,
                                  radius);
                p.restore();
                QPointF cursor = at + QPointF(padding, padding);
                for (const Row& row : inner) {
                    row.paint(p, cursor);
                    cursor.ry() += row.height;
                }
            }};
}

// Only the size is worked out here; the picture is decoded when painted, so the row holds the
// encoded bytes until then. A 400 by 200 picture in a width of 200 and a height of at most 80
// becomes 160 by 80, moved 20 to the right. Smaller pictures are enlarged to fit.
Row Document::image(const QByteArray& bytes, double width, double maxHeight) const {
    const QSizeF fitted = QSizeF(shownImageSize(bytes)).scaled(QSizeF(width, maxHeight), Qt::KeepAspectRatio);
    return {fitted.height(), [bytes, width, fitted](QPainter& p, QPointF at) {
                const QRectF target(at + QPointF((width - fitted.width()) / 2, 0), fitted);
                p.drawImage(target, decodeImageBytes(bytes));
                p.save();
                p.setPen(QPen(lineColor, 0.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(target);
                p.restore();
            }};
}

// Weights are relative: 3 and 1 over a width of 400 give columns of 300 and 100. Their sum must
// not be zero, and rowsPerTable must be at least 1, since the loop advances by it. No rows give no
// tables, not even a header.
std::vector<Block> Document::chunkedTable(const std::vector<Column>& columns,
                                          const std::vector<std::vector<Cell>>& rows, int rowsPerTable,
                                          double width, const TableLook& look) const {
    const double total = std::accumulate(columns.begin(), columns.end(), 0.0,
                                         [](double s, const Column& c) { return s + c.weight; });
    std::vector<double> widths;
    for (const Column& column : columns)
        widths.push_back(width * column.weight / total);
    // Widths and look are captured by copy here and again in the paint closure, because the rows
    // are painted after this function has returned.
    const auto makeRow = [this, widths, width, look](const std::vector<Cell>& cells, const TextStyle& base,
                                                     const std::optional<QColor>& band) {
        double height = 0;
        std::vector<std::pair<QStringList, TextStyle>> laid;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // A row with too few cells is filled up with empty ones, and cells beyond the last
            // column are ignored.
            const Cell cell = i < cells.size() ? cells[i] : Cell{};
            const TextStyle style = cell.style.value_or(base);
            QStringList cellLines = lines(cell.text, style, widths[i] - 2 * look.padding);
            // The tallest cell sets the height of the whole row: three lines of 12 with a padding
            // of 4 give 44.
            height = std::max(height, double(cellLines.size()) * lineHeight(style));
            laid.emplace_back(std::move(cellLines), style);
        }
        height += 2 * look.padding;
        return Row{height, [this, laid, widths, width, height, look, band](QPainter& p, QPointF at) {
                       if (band)
                           p.fillRect(QRectF(at, QSizeF(width, height)), *band);
                       double x = at.x();
                       p.setPen(QPen(lineColor, 0.5));
                       if (look.grid) {
                           p.setBrush(Qt::NoBrush);
                           for (double w : widths) {
                               p.drawRect(QRectF(x, at.y(), w, height));
                               x += w;
                           }
                           // Drawing the frames moved x to the right edge, so it goes back before
                           // the text is placed.
                           x = at.x();
                       } else {
                           p.drawLine(QPointF(at.x(), at.y() + height),
                                      QPointF(at.x() + width, at.y() + height));
                       }
                       for (std::size_t i = 0; i < laid.size(); ++i) {
                           paintLines(p,
                                      QRectF(x + look.padding, at.y() + look.padding,
                                             widths[i] - 2 * look.padding, height),
                                      laid[i].first, laid[i].second);
                           x += widths[i];
                       }
                   }};
    };
    std::vector<Cell> headerCells;
    for (const Column& column : columns)
        headerCells.push_back({column.label, std::nullopt});
    const Row header = makeRow(headerCells, TextStyle{look.fontSize, true, textColor}, headerBand);
    std::vector<Block> tables;
    // 25 rows at 10 per table give tables of 10, 10 and 5, each with its own header.
    for (std::size_t start = 0; start < rows.size(); start += std::size_t(rowsPerTable)) {
        Block table{header, {}};
        const std::size_t end = std::min(rows.size(), start + std::size_t(rowsPerTable));
        for (std::size_t i = start; i < end; ++i)
            table.rows.push_back(makeRow(rows[i], TextStyle{look.fontSize, false, textColor}, std::nullopt));
        tables.push_back(std::move(table));
    }
    return tables;
}

// The placed rows point into body, so it must outlive the result and stay unchanged. There is at
// least one page, even for an empty body.
std::vector<std::vector<PlacedRow>> paginate(const std::vector<Block>& body, double pageHeight,
                                             double firstPageHeight) {
    std::vector<std::vector<PlacedRow>> pages(1);
    double y = 0;
    // Evaluated at each call, so the limit switches to pageHeight as soon as a second page exists.
    const auto room = [&] { return pages.size() == 1 ? firstPageHeight : pageHeight; };
    const auto place = [&](const Row& row) {
        pages.back().push_back({&row, y});
        y += row.height;
    };
    const auto breakPage = [&] {
        pages.emplace_back();
        y = 0;
    };
    for (const Block& block : body) {
        const double height = block.height();
        // Moves a block whole only when a later page can hold it. With pages of 700 and y at 600,
        // a block of 200 goes to the next page, while one of 900 starts here and is cut between
        // rows. The check on y avoids leaving an empty page behind.
        if (y > 0 && y + height > room() && height <= pageHeight)
            breakPage();
        if (block.header)
            place(*block.header);
        for (const Row& row : block.rows) {
            // After a break the row is placed without a second check, so one taller than a page
            // runs past the limit instead of causing endless breaks.
            if (y > 0 && y + row.height > room()) {
                breakPage();
                if (block.header)
                    place(*block.header);
            }
            place(row);
        }
    }
    return pages;
}

void Document::paintFlow(const std::vector<Block>& body, const QMarginsF& margins, const QString& title) {
    const double band = lineHeight(cornerTextStyle) + 8;
    const double content = a4Height - margins.top() - margins.bottom() - band;
    // All rows are assigned before the first page is painted, because every label names the total.
    const auto pages = paginate(body, content - band, content);
    const int count = int(pages.size());
    for (int index = 0; index < count; ++index) {
        QPainter& p = newPage();
        const double top = margins.top() + (index == 0 ? 0 : band);
        for (const PlacedRow& placed : pages[std::size_t(index)])
            placed.row->paint(p, QPointF(margins.left(), top + placed.top));
        if (index > 0)
            paintCornerText(title, margins, true);
        paintCornerText(pageLabel(index + 1, count), margins, false);
    }
}

// Paints with the document's own painter, so a page must have been started. The bottom line ends
// exactly at the bottom margin.
void Document::paintCornerText(const QString& text, const QMarginsF& margins, bool top) {
    const TextStyle& style = cornerTextStyle;
    const double height = lineHeight(style);
    const double y = top ? margins.top() : a4Height - margins.bottom() - height;
    paintText(m_painter, QRectF(margins.left(), y, a4Width - margins.left() - margins.right(), height), text,
              style, Qt::AlignRight);
}

QString pageLabel(int pageNumber, int pageCount) {
    return QStringLiteral("Sida %1 av %2").arg(pageNumber).arg(pageCount);
}

} // namespace vemlok::report
