/*
 * Draws one search result as a rounded white card: a picture field on top, the title below it, and
 * the day with an arrow at the bottom. The constructor settles what depends on the record and its
 * state and builds the child widgets; resizeEvent places them from the current size, and
 * paintEvent draws what lies beneath them. Both use pictureRect(), so the child picture and the
 * painted text stay aligned. Clicks pass through the picture and the covers to the card, which
 * runs the tap callback.
 */
#include "presentation/features/search/property_card.h"

#include "presentation/features/search/hero_image.h"
#include "presentation/features/search/search_views.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/local_day.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/breakable_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace vemlok::search {
namespace {

constexpr int radius = 16;
constexpr int padding = 12;

const QString defaultLockHint =
    QStringLiteral("Låst i privat läge. Överför bort din aktiva fastighet för att byta.");

// The title in at most two lines, the second cut with an ellipsis.
void paintTitle(QPainter& painter, const QString& wholeTitle, const QRect& area) {
    const QString title = shownText(wholeTitle);
    QFont font = textStyleFont(TextStyle::titleMedium);
    font.setBold(true);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    QTextLayout layout(title, font);
    layout.setTextOption(wrapAnywhereWhenNeeded());
    layout.beginLayout();
    int y = area.top();
    for (int lineIndex = 0; lineIndex < 2; ++lineIndex) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line has no text length until its width is set, so this must come before textStart()
        // and textLength() are read.
        line.setLineWidth(area.width());
        QString text = title.mid(line.textStart(), line.textLength()).trimmed();
        // When text remains after the second line, everything from that line's start is elided,
        // not just the part that fitted: elidedText adds the ellipsis only to input wider than the
        // area.
        if (lineIndex == 1 && line.textStart() + line.textLength() < title.size())
            text = metrics.elidedText(title.mid(line.textStart()), Qt::ElideRight, area.width());
        painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

// The pale cover of a locked card, above the picture.
class LockCover final : public QWidget {
public:
    LockCover(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(outline, QColor(255, 255, 255, 235));
        // The icon shrinks on a low card: at height 160 it is 40 pixels, and from height 224 it
        // stays at 56.
        const int iconSize = std::min(56, height() / 4);
        const QFont font = textStyleFont(TextStyle::bodyMedium);
        const QRect textBox(padding * 2, 0, width() - padding * 4, height());
        // Measured with the same font, width and wrapping as the drawing below, so the centring
        // uses the height the text really takes.
        const QRect text =
            QFontMetrics(font).boundingRect(textBox, Qt::AlignHCenter | Qt::TextWordWrap, m_text);
        // Centres icon, 8-pixel gap and text as one block: height 300, icon 56 and text 40 give
        // (300 - 56 - 8 - 40) / 2 = 98.
        const int top = (height() - iconSize - 8 - text.height()) / 2;
        materialIcon(QStringLiteral("close"), QColor(0x45, 0x45, 0x45))
            .paint(&painter, QRect(width() / 2 - iconSize / 2, top, iconSize, iconSize));
        painter.setFont(font);
        painter.setPen(QColor(0x30, 0x30, 0x30));
        painter.drawText(textBox.adjusted(0, top + iconSize + 8, 0, 0),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    QString m_text;
};

// The border of the active card, above the picture.
class SelectionOutline final : public QWidget {
public:
    SelectionOutline(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 2));
        // The 2-pixel pen straddles its path, so the inset of 1 keeps the whole stroke inside the
        // widget instead of being clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

private:
    QColor m_color;
};

} // namespace

// Members are initialised in the order the header declares them, so m_apartment must stay ahead of
// m_accent, which reads it. A locked card drops its callback here, which lets the cursor and
// mouseReleaseEvent test m_onTap alone. Siblings stack in order of creation: picture first, then
// badges, and the cover last so that it lies on top.
PropertyCard::PropertyCard(const PropertyWebsiteRecord& record, const PropertyCardState& state,
                           const QColor& primary, const QColor& secondary, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent)
    , m_fingerprint(record.fingerprint)
    , m_title(record.name.isEmpty() ? formatPropertyAddress(record.address) : record.name)
    , m_day(localDayText(record.updatedAt))
    , m_apartment(isApartmentRecord(record))
    , m_state(state)
    , m_accent(m_apartment ? secondary : primary)
    , m_onTap(state.locked ? std::function<void()>() : std::move(onTap)) {
    setObjectName(QStringLiteral("propertyCard"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    // Without a picture address m_picture stays null, and paintEvent fills the field with the
    // accent colour and an icon instead.
    if (const auto url = propertyImageUrl(record)) {
        m_picture = new HeroImage(url, this);
        // The badges and the cover are painted by the card; the picture must not take the clicks.
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_kindBadge =
        new Badge(m_apartment ? QStringLiteral("Lägenhet") : QStringLiteral("Fastighet"), primary, this);
    if (state.selected) {
        m_activeBadge = new Badge(QStringLiteral("Aktiv"), primary, this);
        m_activeBadge->setObjectName(QStringLiteral("activeBadge"));
    }
    // An outline keeps the badges apart from a picture field of their own colour.
    for (QWidget* badge : {m_kindBadge, m_activeBadge})
        if (badge)
            badge->setStyleSheet(badge->styleSheet() +
                                 QStringLiteral(" border: 1px solid rgba(255, 255, 255, 190);"));
    // Selected goes before locked: a card with both flags gets the outline, yet its tap callback
    // is still dropped.
    if (state.selected)
        m_cover = new SelectionOutline(primary, this);
    else if (state.locked)
        m_cover = new LockCover(lockText(), this);
}

QString PropertyCard::lockText() const {
    if (!m_state.locked)
        return {};
    // Only a missing hint falls back to the default; a hint that is set but empty is kept.
    return m_state.lockHint.value_or(defaultLockHint);
}

QRect PropertyCard::pictureRect() const {
    // The field is 4:3 and follows the width alone: a card 320 wide gets a field 240 high.
    return {0, 0, width(), width() * 3 / 4};
}

void PropertyCard::resizeEvent(QResizeEvent*) {
    m_kindBadge->adjustSize();
    m_kindBadge->move(padding, padding);
    if (m_activeBadge) {
        // The size must be settled before the move, because the right-aligned position is counted
        // from the badge's width.
        m_activeBadge->adjustSize();
        m_activeBadge->move(width() - padding - m_activeBadge->width(), padding);
    }
    if (m_cover)
        m_cover->setGeometry(rect());
    if (m_picture) {
        m_picture->setGeometry(pictureRect());
        QPainterPath top;
        // Rounds only the top corners: the path reaches one radius below the picture, and the
        // intersection cuts that part off. For a 240-pixel picture the path is 256 high, so its
        // lower curves start where the picture ends.
        top.addRoundedRect(QRectF(pictureRect()).adjusted(0, 0, 0, radius), radius, radius);
        m_picture->setMask(QRegion(top.toFillPolygon().toPolygon()).intersected(pictureRect()));
    }
}

void PropertyCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border drawn at the end on pixel centres, which keeps
    // its straight edges sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.fillPath(outline, Qt::white);

    const QRect picture = pictureRect();
    if (!m_picture) {
        // The clip gives the colour field the card's rounded top corners; save and restore keep it
        // from affecting the later drawing.
        painter.save();
        painter.setClipPath(outline);
        painter.fillRect(picture, m_accent);
        const int iconSize = picture.height() / 3;
        const QIcon icon = materialIcon(m_apartment ? QStringLiteral("apartment") : QStringLiteral("house"),
                                        QColor(255, 255, 255, 220));
        icon.paint(&painter,
                   QRect(picture.center() - QPoint(iconSize / 2, iconSize / 2), QSize(iconSize, iconSize)));
        painter.restore();
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect text(padding, picture.bottom() + padding, width() - 2 * padding, height() - picture.bottom());
    paintTitle(painter, m_title, text);

    const QFont small = textStyleFont(TextStyle::bodySmall);
    const int rowHeight = 24;
    const QRect row(padding, height() - padding - rowHeight, width() - 2 * padding, rowHeight);
    materialIcon(QStringLiteral("calendar_today"), palette().color(QPalette::PlaceholderText))
        .paint(&painter, QRect(row.left(), row.center().y() - 8, 16, 16));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // Leaves 22 pixels on the left for the 16-pixel icon and a gap, and 28 on the right for the
    // arrow.
    painter.drawText(row.adjusted(22, 0, -28, 0), Qt::AlignLeft | Qt::AlignVCenter, m_day);
    materialIcon(QStringLiteral("arrow_forward"), m_accent)
        .paint(&painter, QRect(row.right() - 20, row.center().y() - 10, 20, 20));

    painter.setPen(QPen(QColor(0, 0, 0, 28), 1));
    painter.drawPath(outline);
}

void PropertyCard::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the card does nothing, so a press can be cancelled by dragging away.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vemlok::search
