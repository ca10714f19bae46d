/*
 * Builds the framed dashboard card and the sections that can fill it: a loading placeholder, an
 * empty message, an error box and the sideways row of property tiles. The make functions return
 * widgets without a parent, so the caller must place them in a layout or hand them to
 * DashboardCard::setContent. For the row, each record becomes a PropertyCard that paints a panel
 * and stacks the picture and a text overlay on it. A click travels from the tile's PressableFrame
 * base through a stored lambda to onRecord, with the tile's own copy of the record.
 */
#include "presentation/features/dashboard/dashboard_sections.h"

#include "presentation/features/dashboard/dashboard_rules.h"
#include "presentation/features/dashboard/dashboard_widgets.h"
#include "presentation/features/search/hero_image.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/local_day.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_models.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vemlok::dashboard {
namespace {

constexpr int cardWidth = 230;
// Height of a tile and also the base of the scroll area's height, so the row grows with the tiles
// when this changes.
constexpr int rowHeight = 240;
// The panel and the overlay both round their corners with this value; if they differed, one would
// show behind the other at the corners.
constexpr int cardRadius = 18;

// The colour is a string that QColor can parse, such as "#616161", and goes into the palette
// rather than a style sheet.
QLabel* makeLabel(const QString& text, TextStyle style, QFont::Weight weight, const QString& color) {
    QLabel* label = makeTextLabel(text, style, weight);
    setTextColor(label, QColor(color));
    return label;
}

// The style is bound to the object name because QLabel is a QFrame too: a bare QFrame rule would
// also give the labels inside the box its background and rounded corners.
QWidget* makeMutedBox(const QString& name, const QString& style) {
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(name, style));
    return box;
}

// The texts of a property card over a dark gradient, drawn above its picture.
class PropertyCardOverlay final : public QWidget {
public:
    // Turns the record into finished strings once, so painting formats nothing and no reference to
    // the record is kept.
    PropertyCardOverlay(const PropertyWebsiteRecord& record, QWidget* parent)
        : QWidget(parent)
        , m_kind(isApartmentRecord(record) ? QStringLiteral("LÄGENHET") : QStringLiteral("FASTIGHET"))
        , m_name(shownText(record.name))
        , m_street(shownText(formatPropertyAddress(record.address)))
        , m_changed(QStringLiteral("Ändrad ") + localDayText(record.updatedAt)) {
        // The overlay covers the whole tile, so it lets mouse events through; the click is handled
        // by PressableFrame, the base of the tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Paints the kind label from the top left corner and the other texts from the bottom up, so
    // the date, street and name keep their place at the lower edge whatever the tile's height.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(rect(), cardRadius, cardRadius);
        // Black that grows denser downwards, from alpha 20 to 217 of 255 (about 85 %), so the
        // white texts at the bottom stay readable on a bright picture.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 20));
        shade.setColorAt(0.5, QColor(0, 0, 0, 128));
        shade.setColorAt(1, QColor(0, 0, 0, 217));
        painter.fillPath(shape, shade);

        QFont pill = textStyleFont(TextStyle::labelSmall);
        pill.setWeight(QFont::Bold);
        const QFontMetrics pillMetrics(pill);
        // The pill follows its text with 8 px on each side and 3 px above and below: a text of 60
        // by 14 px gives a pill of 76 by 20 px.
        const QRect pillRect(14, 14, pillMetrics.horizontalAdvance(m_kind) + 16, pillMetrics.height() + 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 230));
        // A radius of half the height makes the ends half circles.
        painter.drawRoundedRect(pillRect, pillRect.height() / 2.0, pillRect.height() / 2.0);
        painter.setFont(pill);
        painter.setPen(QColor(0x212121));
        painter.drawText(pillRect, Qt::AlignCenter, m_kind);

        const int textWidth = width() - 28;
        // The lower edge of the next line to draw; it moves up after each one. In a tile 240 px
        // high it starts at 226.
        int bottom = height() - 14;
        painter.setPen(QColor(255, 255, 255, 220));
        const QFont small = textStyleFont(TextStyle::bodySmall);
        painter.setFont(small);
        const QFontMetrics smallMetrics(small);
        // drawText takes the baseline, so the descent is subtracted to make the line end at the
        // lower edge.
        painter.drawText(14, bottom - smallMetrics.descent(), m_changed);
        bottom -= smallMetrics.height() + 2;
        if (!m_street.isEmpty()) {
            painter.drawText(14, bottom - smallMetrics.descent(),
                             smallMetrics.elidedText(m_street, Qt::ElideRight, textWidth));
            bottom -= smallMetrics.height() + 2;
        }
        QFont title = textStyleFont(TextStyle::titleMedium);
        title.setWeight(QFont::ExtraBold);
        const QFontMetrics titleMetrics(title);
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(14, bottom - titleMetrics.descent(),
                         titleMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    }

private:
    QString m_kind;
    QString m_name;
    QString m_street;
    QString m_changed;
};

// One record as a tile: its picture (or a plain panel), the dark gradient and its texts.
class PropertyCard final : public PressableFrame {
public:
    // The children are created from back to front, since later siblings are drawn above earlier
    // ones: first the picture, then the overlay.
    PropertyCard(const PropertyWebsiteRecord& record, std::function<void()> onPressed)
        : PressableFrame(std::move(onPressed))
        , m_image(resolvePropertyImage(record)) {
        setObjectName(QStringLiteral("propertyCard"));
        // The class is local to this file, so the dynamic property is how other code can read from
        // the widget which record it shows.
        setProperty("fingerprint", record.fingerprint);
        // The size must be fixed before the children are added: no layout places them, and their
        // geometry is read once from rect().
        setFixedSize(cardWidth, rowHeight);
        if (m_image)
            (new HeroImage(m_image, this))->setGeometry(rect());
        (new PropertyCardOverlay(record, this))->setGeometry(rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(rect(), cardRadius, cardRadius);
        // The panel is painted under a picture too; just the icon below depends on there being
        // none.
        painter.fillPath(shape, QColor(0xCFD8DC));
        // The 48 px icon ends at the middle of the tile (from 72 to 120 of 240 px), which leaves
        // the lower half to the texts.
        if (!m_image)
            materialIcon(QStringLiteral("image"), QColor(0x90A4AE))
                .paint(&painter, QRect(width() / 2 - 24, height() / 2 - 48, 48, 48));
    }

private:
    // Empty when no picture was found for the record; the constructor then adds no HeroImage and
    // paintEvent draws the icon.
    std::optional<QString> m_image;
};

QWidget* makeHeading(const QColor& primary, std::function<void()> onOpenSearch) {
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeLabel(QStringLiteral("Senast ändrat"), TextStyle::titleLarge, QFont::Bold,
                                QStringLiteral("#1f1f1f")));
    titles->addWidget(makeLabel(QStringLiteral("Direkt från söket"), TextStyle::bodyMedium, QFont::Normal,
                                QStringLiteral("#616161")));
    row->addLayout(titles, 1);
    auto* open = new QPushButton(QStringLiteral("Öppna sök"));
    open->setObjectName(QStringLiteral("openSearchButton"));
    open->setIcon(materialIcon(QStringLiteral("chevron_right"), primary));
    // Right-to-left layout puts the arrow after the text instead of before it.
    open->setLayoutDirection(Qt::RightToLeft);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                       "padding: 6px 8px; font-weight: 600; }")
                            .arg(cssColor(primary)));
    // The function is called without a check, so the caller must pass one that is set.
    QObject::connect(open, &QPushButton::clicked, heading,
                     [onOpenSearch = std::move(onOpenSearch)] { onOpenSearch(); });
    row->addWidget(open, 0, Qt::AlignTop);
    return heading;
}

} // namespace

DashboardCard::DashboardCard(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("dashboardCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QFrame#dashboardCard { background: palette(base); border: 1px solid #e3e3e3;"
                       " border-radius: 24px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
}

// The old view is deleted at once, not later, so this must not be called from one of its own
// handlers, and the new content must be another widget than the one framed now. Adding it to the
// layout makes the card its parent.
void DashboardCard::setContent(QWidget* content) {
    delete m_content;
    m_content = content;
    layout()->addWidget(content);
}

QWidget* makeSectionSkeleton(int height) {
    QWidget* box = makeMutedBox(QStringLiteral("sectionSkeleton"),
                                QStringLiteral("background: #eceff1; border-radius: 18px;"));
    box->setFixedHeight(height);
    return box;
}

QWidget* makeSectionEmptyState(const QString& message) {
    QWidget* box = makeMutedBox(QStringLiteral("sectionEmptyState"),
                                QStringLiteral("background: #f1f3f4; border-radius: 18px;"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(makeLabel(message, TextStyle::bodyMedium, QFont::Normal, QStringLiteral("#616161")));
    return box;
}

QWidget* makeSectionError(const QString& title, const QString& message) {
    QWidget* box = makeMutedBox(QStringLiteral("sectionError"),
                                QStringLiteral("background: #ffebee; border-radius: 18px;"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(4);
    QLabel* heading = makeLabel(title, TextStyle::titleSmall, QFont::Bold, QStringLiteral("#b71c1c"));
    heading->setObjectName(QStringLiteral("sectionErrorTitle"));
    layout->addWidget(heading);
    QLabel* text = makeLabel(message, TextStyle::bodySmall, QFont::Normal, QStringLiteral("#757575"));
    text->setObjectName(QStringLiteral("sectionErrorMessage"));
    layout->addWidget(text);
    return box;
}

// Shows the records in the order given, without sorting or limiting them; an empty list leaves the
// heading with a message under it.
QWidget* makePropertyHighlightsSection(const QList<PropertyWebsiteRecord>& shown, const QColor& primary,
                                       std::function<void()> onOpenSearch,
                                       std::function<void(const PropertyWebsiteRecord&)> onRecord) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("propertyHighlights"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeHeading(primary, std::move(onOpenSearch)));

    if (shown.isEmpty()) {
        column->addWidget(
            makeSectionEmptyState(QStringLiteral("Inga fastigheter eller lägenheter har ändrats ännu.")));
        return section;
    }
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The lambda holds copies of the callback and the record, so a click still works after the
    // caller's list is gone.
    for (const PropertyWebsiteRecord& record : shown)
        row->addWidget(new PropertyCard(record, [onRecord, record] { onRecord(record); }));
    // Takes up the spare width, so that a few tiles stay together at the left.
    row->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("highlightsRow"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(strip);
    // The strip fills the view when the tiles fit and scrolls when they don't: five tiles need 5 *
    // 230 + 4 * 16 = 1214 px.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for the scroll bar is added below the tiles; without it the bar would take its height
    // from them, and vertical scrolling is off.
    scroll->setFixedHeight(rowHeight + scroll->horizontalScrollBar()->sizeHint().height());
    // QScrollArea makes its widget fill its own background, so the first rule clears the strip to
    // let the card show through. The zero-width lines remove the arrow buttons.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:horizontal { height: 6px; background: transparent; margin-top: 2px; }"
        "QScrollBar::handle:horizontal { background: #c9c9c9; border-radius: 3px; min-width: 40px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"));
    column->addWidget(scroll);
    return section;
}

} // namespace vemlok::dashboard
