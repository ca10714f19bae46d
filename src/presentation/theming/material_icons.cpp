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
#include <QRegularExpression>

namespace vemlok {
namespace {

const QString fontResource = QStringLiteral(":/vemlok/icons/MaterialIcons-Regular.ttf");
const QString codepointsResource = QStringLiteral(":/vemlok/icons/codepoints.scss");

// The package lists its glyphs as lines of the form `"name": e8b6,`.
QHash<QString, char32_t> readCodepoints() {
    QHash<QString, char32_t> table;
    QFile file(codepointsResource);
    if (!file.open(QIODevice::ReadOnly)) {
        logNamed(QStringLiteral("MaterialIcons"),
                 QStringLiteral("Codepoint list missing path=") + codepointsResource);
        return table;
    }
    static const QRegularExpression entry(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-fA-F]+))re"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        table.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    return table;
}

const QHash<QString, char32_t>& codepoints() {
    static const QHash<QString, char32_t> table = readCodepoints();
    return table;
}

QString fontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(fontResource);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

class MaterialIconEngine final : public QIconEngine {
public:
    MaterialIconEngine(char32_t codepoint, QColor color, IconStyle style)
        : m_glyph(QString::fromUcs4(&codepoint, 1))
        , m_color(color)
        , m_style(style) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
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
            const qreal baseline = box.top() + (size - metrics.height()) / 2 + metrics.ascent();
            path.addText(QPointF(box.left(), baseline), font, m_glyph);
            painter->setPen(QPen(color, qMax(1.0, size / 14.0)));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(path);
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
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
    font.setPixelSize(qMax(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon materialIcon(const QString& name, const QColor& color, IconStyle style) {
    const auto codepoint = materialIconCodepoint(name);
    if (!codepoint) {
        logNamed(QStringLiteral("MaterialIcons"), QStringLiteral("Unknown icon name=") + name);
        return {};
    }
    return QIcon(new MaterialIconEngine(*codepoint, color, style));
}

} // namespace vemlok
