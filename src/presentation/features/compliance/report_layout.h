#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vemlok::report {

// The two faces every report is written in, as asset paths.
inline const QString regularFontAsset =
    QStringLiteral("packages/vemlok_presentation/assets/fonts/Roboto-Regular.ttf");
inline const QString boldFontAsset =
    QStringLiteral("packages/vemlok_presentation/assets/fonts/Roboto-Bold.ttf");

// Reads an asset's bytes; throws when it cannot. Replaceable so that a test can make it fail.
using FontSource = std::function<QByteArray(const QString& assetPath)>;
FontSource& fontSource();
// The source of the application: the fonts compiled into the resources.
QByteArray readFontAsset(const QString& assetPath);

// The report's colours that more than one report uses.
inline const QColor textColor(0x1A, 0x1A, 0x1A);
inline const QColor mutedColor(0x6B, 0x72, 0x80);
inline const QColor lineColor(0xE3, 0xE3, 0xE3);
inline const QColor headerBand(0xF2, 0xF4, 0xF5);

struct TextStyle {
    double size = 9;
    bool bold = false;
    QColor color = textColor;
};

// The piece of a page that one block paints: its top left corner and the width of the column.
using Paint = std::function<void(QPainter& painter, QPointF topLeft)>;

// A stretch of the body that is never cut: it goes whole onto the page it starts on.
struct Row {
    double height = 0;
    Paint paint;

    // The same row moved right by the offset.
    Row indented(double offset) const;
};

// Rows that stay together when they fit on one page; a block taller than a page is cut between its
// rows, the header painted again at the top of each page it continues on.
struct Block {
    std::optional<Row> header;
    std::vector<Row> rows;
    double height() const;
};

// One table column: its share of the width and its header label.
struct Column {
    double weight = 1;
    QString label;
};

struct Cell {
    QString text;
    std::optional<TextStyle> style;
};

struct TableLook {
    double fontSize = 9;
    double padding = 4;
    // Every cell framed (else only thin lines between the rows).
    bool grid = false;
};

// A PDF in points (A4 portrait) on the report fonts, with its title. Bodies are laid out before
// anything is painted, so every page knows the page count.
class Document final {
public:
    // Throws when a font cannot be read or used.
    explicit Document(const QString& title);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    QFont font(const TextStyle& style) const;
    QSizeF pageSize() const;
    QPainter& painter() { return m_painter; }
    // Starts a page (the first one at the first call).
    QPainter& newPage();
    QByteArray finish();

    // Measuring and painting text.
    double lineHeight(const TextStyle& style) const;
    double ascent(const TextStyle& style) const;
    double textWidth(const QString& text, const TextStyle& style) const;
    // The height of the text wrapped into the width, at most maxLines lines (0: any number).
    double textHeight(const QString& text, const TextStyle& style, double width, int maxLines = 0) const;
    // Paints the wrapped text; lines beyond maxLines are dropped and the last one ends in "…".
    void paintText(QPainter& painter, const QRectF& box, const QString& text, const TextStyle& style,
                   Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0) const;

    QStringList lines(const QString& text, const TextStyle& style, double width, int maxLines = 0) const;
    void paintLines(QPainter& painter, const QRectF& box, const QStringList& lines, const TextStyle& style,
                    Qt::Alignment alignment = Qt::AlignLeft) const;

    // Building blocks of a body of the given width.
    Row text(const QString& text, const TextStyle& style, double width,
             Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0) const;
    static Row space(double height);
    static Row rule(double height, const QColor& color, double width);
    // A framed box with rounded corners around the rows, padded.
    static Row box(const std::vector<Row>& inner, double width, double padding, const QColor& frame,
                   const QColor& fill = Qt::transparent, double radius = 6);
    // The picture scaled whole into the width and at most the height, centred, in a thin frame.
    Row image(const QByteArray& bytes, double width, double maxHeight) const;
    // One table per chunk of rows, each with its header row.
    std::vector<Block> chunkedTable(const std::vector<Column>& columns,
                                    const std::vector<std::vector<Cell>>& rows, int rowsPerTable,
                                    double width, const TableLook& look) const;

    // Lays the blocks onto pages of the content area and paints them; every page after the first has
    // the title at its top, and every page "Sida x av y" at its bottom.
    void paintFlow(const std::vector<Block>& body, const QMarginsF& margins, const QString& title);

    // The decorations of the flowing reports: a right-aligned grey line at the top or the bottom.
    void paintCornerText(const QString& text, const QMarginsF& margins, bool top);

private:
    QPaintDevice* device() const;

    struct Fonts;
    std::shared_ptr<const Fonts> m_fonts;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfWriter m_writer;
    QPainter m_painter;
    bool m_started = false;
};

// "Sida x av y".
QString pageLabel(int pageNumber, int pageCount);

// The blocks laid onto pages: per page, the rows and their offsets from the top of the content area.
struct PlacedRow {
    const Row* row = nullptr;
    double top = 0;
};
std::vector<std::vector<PlacedRow>> paginate(const std::vector<Block>& body, double pageHeight,
                                             double firstPageHeight);

} // namespace vemlok::report
