/*
 * Turns icon names into scalable icons drawn from a bundled icon font. A name is looked up in a
 * table parsed once from a bundled text resource, and its codepoint goes to an icon engine that
 * paints the glyph at the requested size. Filled icons are drawn as text, the other style as the
 * stroked outline of the same glyph. The table and the font family are loaded on first use and
 * then kept.
 */
#include "presentation/theming/material_icons.h"

#include "core/log/log.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cctype>

namespace vemlok {
namespace {

const QString fontResource = QStringLiteral(":/vemlok/icons/MaterialIcons-Regular.ttf");
const QString codepointsResource = QStringLiteral(":/vemlok/icons/codepoints.scss");

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The package lists its glyphs as lines of the form `"name": e8b6,`. Read at the first icon of
// the run, so a plain scan rather than a regular expression.
QHash<QString, char32_t> readCodepoints() {
    QHash<QString, char32_t> table;
    QFile file(codepointsResource);
    if (!file.open(QIODevice::ReadOnly)) {
        logNamed(QStringLiteral("MaterialIcons"),
                 QStringLiteral("Codepoint list missing path=") + codepointsResource);
        return table;
    }
    const QByteArray text = file.readAll();
    // One entry per line is expected, so the line count avoids rehashing while the table fills.
    table.reserve(text.count('\n') + 1);
    const char* const end = text.constEnd();
    for (const char* at = text.constBegin(); at != end; ++at) {
        if (*at != '"')
            continue;
        const char* const name = at + 1;
        const char* cursor = name;
        while (cursor != end && isNameCharacter(*cursor))
            ++cursor;
        // Accepts only a non-empty name whose closing quote is directly followed by a colon. The
        // end test must precede cursor[1], which would otherwise read past the text.
        if (cursor == name || cursor == end || *cursor != '"' || cursor + 1 == end || cursor[1] != ':')
            continue;
        const char* const nameEnd = cursor;
        // Skips the quote and the colon. For "name": e8b6, the digits then run up to the comma and
        // give 0xE8B6.
        cursor += 2;
        while (cursor != end && QChar::isSpace(uchar(*cursor)))
            ++cursor;
        const char* const digits = cursor;
        while (cursor != end && std::isxdigit(uchar(*cursor)))
            ++cursor;
        if (cursor == digits)
            continue;
        bool ok = false;
        // The raw data is not copied, which is fine while text lives. A number beyond 32 bits
        // leaves ok false and the entry is skipped.
        const char32_t codepoint = QByteArray::fromRawData(digits, cursor - digits).toUInt(&ok, 16);
        if (ok)
            table.insert(QString::fromLatin1(name, nameEnd - name), codepoint);
        // One step back because the loop advances again; when the digits end the text, this stops
        // the pointer from passing end.
        at = cursor - 1;
    }
    return table;
}

const QHash<QString, char32_t>& codepoints() {
    // A failed read is kept too: the table stays empty for the rest of the run and every name is
    // unknown.
    static const QHash<QString, char32_t> table = readCodepoints();
    return table;
}

QString fontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(fontResource);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // If the bundled font cannot be loaded the family list is empty, and the fixed name can
        // still match an installed font.
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

// Paints at whatever size is asked for instead of scaling a stored image. Of the modes only
// Disabled changes the look, and the on/off state is ignored.
class MaterialIconEngine final : public QIconEngine {
public:
    // The glyph is kept as a string because a codepoint above 0xFFFF takes two UTF-16 units.
    MaterialIconEngine(char32_t codepoint, QColor color, IconStyle style)
        : m_glyph(QString::fromUcs4(&codepoint, 1))
        , m_color(color)
        , m_style(style) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color;
        // Scales the existing alpha, so a colour at 0.5 is drawn at 0.19 when disabled.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        // The shorter side decides: a 40 by 24 rectangle gives a glyph of 24 pixels, centred.
        const int size = qMin(rect.width(), rect.height());
        const QFont font = materialIconFont(size);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_style == IconStyle::filled) {
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(rect, Qt::AlignCenter, m_glyph);
        } else {
            // The glyph's em box is square, so its origin sits on the baseline of a centred box.
            QPainterPath path;
            const QFontMetricsF metrics(font);
            const QRectF box(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
            // addText places text by its baseline, not its top. With size 24, line height 28 and
            // ascent 22 the baseline lies (24 - 28) / 2 + 22 = 20 below the box's top.
            const qreal baseline = box.top() + (size - metrics.height()) / 2 + metrics.ascent();
            path.addText(QPointF(box.left(), baseline), font, m_glyph);
            // The stroke grows with the icon, about 1.7 at size 24, but never falls below 1, so
            // small icons stay visible.
            painter->setPen(QPen(color, qMax(1.0, size / 14.0)));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(path);
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap holds undefined pixels, so it must be cleared before the glyph is painted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MaterialIconEngine(*this); }

private:
    QString m_glyph;
    QColor m_color;
    IconStyle m_style;
};

} // namespace

std::optional<char32_t> materialIconCodepoint(const QString& name) {
    const auto it = codepoints().constFind(name);
    if (it == codepoints().constEnd())
        return std::nullopt;
    return *it;
}

QFont materialIconFont(int pixelSize) {
    QFont font(fontFamily());
    // Qt rejects pixel sizes of zero or less, which an empty paint rectangle would produce.
    font.setPixelSize(qMax(1, pixelSize));
    // Keeps Qt from taking a glyph this font lacks out of some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon materialIcon(const QString& name, const QColor& color, IconStyle style) {
    const auto codepoint = materialIconCodepoint(name);
    if (!codepoint) {
        logNamed(QStringLiteral("MaterialIcons"), QStringLiteral("Unknown icon name=") + name);
        return {};
    }
    // The icon takes ownership of the engine, so it must not be deleted here.
    return QIcon(new MaterialIconEngine(*codepoint, color, style));
}

} // namespace vemlok
