/*
 * Shows the query field over a painted town and the offered actions below it, without any search
 * logic. Clicks and menu choices leave as signals and the owner answers through the setters, so a
 * chosen filter shows on the chip only once the owner has called setFilter. The text stays in the
 * line edit that the owner reaches through field(). The backdrop places the field row by hand on
 * each resize and paints its town again only when the needed pixel size changes. The constructor
 * makes the child widgets before it calls the setters, which use them directly.
 */
#include "presentation/features/search/search_hero.h"

#include "presentation/features/search/property_search.h"
#include "presentation/features/search/search_views.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>

#include <cmath>

namespace vemlok::search {
namespace {

constexpr int pictureHeight = 220;
constexpr int fieldHeight = 56;
constexpr int sideMargin = 16;
constexpr int quickActionsRowWidth = 720;

// A town at dusk: sky, two rows of houses with lit windows. Painted once per width.
QPixmap paintTown(int width, int height) {
    // Width and height are device pixels here. A new pixmap has undefined content, so the opaque
    // sky has to fill it before anything translucent is laid on top.
    QPixmap picture(width, height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
    sky.setColorAt(0.55, QColor(0x4b, 0x5d, 0x9b));
    sky.setColorAt(1, QColor(0xf2, 0xa6, 0x5a));
    painter.fillRect(picture.rect(), sky);
    QRadialGradient sun(width * 0.72, height * 0.78, height * 0.5);
    sun.setColorAt(0, QColor(255, 214, 150, 200));
    sun.setColorAt(1, QColor(255, 214, 150, 0));
    painter.fillRect(picture.rect(), sun);

    // The fixed seed repeats the town only for the same size and the same order of draws. One more
    // or one fewer call changes every house after it, and a wider picture uses up more numbers in
    // the far row, so the near row then differs too.
    QRandomGenerator random(7); // the same town every time
    // Draws one row from left to right. The baseline is a fraction of the picture height on which
    // the houses stand, and the scale sizes walls and windows alike.
    const auto row = [&](double baseline, double scale, const QColor& wall, const QColor& window,
                         int windowAlpha) {
        // Starts up to 39 pixels left of the edge, so the first house is usually cut off instead
        // of lining up with the border.
        double x = -random.bounded(40);
        while (x < width) {
            const double w = (50 + random.bounded(70)) * scale;
            const double h = (30 + random.bounded(70)) * scale;
            // The wall reaches a full picture height below the baseline, so its lower edge falls
            // outside the picture and no gap shows under the row.
            const QRectF house(x, height * baseline - h, w, h + height);
            QPainterPath shape;
            shape.addRect(house);
            // About one house in three gets a gable that overhangs the wall by 2 pixels on both
            // sides; simplified() then joins wall and roof into one outline for a single fill.
            if (random.bounded(3) == 0) {
                QPolygonF roof;
                roof << QPointF(x - 2, house.top()) << QPointF(x + w / 2, house.top() - h * 0.3)
                     << QPointF(x + w + 2, house.top());
                shape.addPolygon(roof);
            }
            painter.fillPath(shape.simplified(), wall);
            // The limits keep windows off the walls' edges: with scale 1 and a house 50 wide,
            // columns start at 8 and 24, while 40 fails the test against 36. Two windows in three
            // are lit, with an alpha up to 79 below the given one, so 170 gives 91 to 170.
            for (double wy = house.top() + 10 * scale; wy < height * baseline - 12 * scale; wy += 18 * scale)
                for (double wx = x + 8 * scale; wx < x + w - 14 * scale; wx += 16 * scale)
                    if (random.bounded(3) != 0)
                        painter.fillRect(QRectF(wx, wy, 7 * scale, 9 * scale),
                                         QColor(window.red(), window.green(), window.blue(),
                                                windowAlpha - int(random.bounded(80))));
            x += w + random.bounded(8);
        }
    };
    // The far row comes first because the near one is painted over it. The near baseline of 1.02
    // lies just below the picture, which lets those houses run off the lower edge.
    row(0.86, 0.9, QColor(0x3a, 0x3f, 0x6b), QColor(255, 226, 160), 170);
    row(1.02, 1.3, QColor(0x20, 0x22, 0x3d), QColor(255, 208, 120), 230);

    // Clear down to 35 % of the height, then darker towards the bottom, over sky and houses alike.
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0.35, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 150));
    painter.fillRect(picture.rect(), shade);
    return picture;
}

} // namespace

// The backdrop picture across the full width, with the search field laid over its lower edge.
class HeroBackdrop final : public QWidget {
public:
    explicit HeroBackdrop(QWidget* overlay)
        : m_overlay(overlay) {
        setObjectName(QStringLiteral("searchHeroBackdrop"));
        overlay->setParent(this);
        // Half a field taller than the picture, 220 + 28 = 248, because a child widget is clipped
        // to its parent and the field hangs over the picture's lower edge.
        setFixedHeight(pictureHeight + fieldHeight / 2);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // There is no layout here, so this is what sizes the overlay: it spans y 192 to 248,
        // centred on the picture's edge at 220.
        m_overlay->setGeometry(sideMargin, pictureHeight - fieldHeight / 2, width() - 2 * sideMargin,
                               fieldHeight);
    }

    void paintEvent(QPaintEvent*) override {
        // Drawn for widths in steps, so that a scroll bar coming and going as results change does
        // not paint the town again each time; the picture is scaled to the exact width.
        constexpr int widthStep = 160;
        const qreal ratio = devicePixelRatioF();
        // Rounds the device width up to a multiple of 160: at ratio 1, widths from 641 to 800 all
        // give 800 and share one picture.
        const int stepped =
            std::max(widthStep, (int(std::lround(width() * ratio)) + widthStep - 1) / widthStep * widthStep);
        const int decodeWidth = std::clamp(stepped, 640, 1600);
        // The height follows the clamped width so the proportions hold. A width of 1000 at ratio 2
        // steps to 2080 and is clamped to 1600, and the height becomes 1600 * 220 * 2 / 2080,
        // about 338, instead of 440.
        const QSize size(decodeWidth, int(std::lround(decodeWidth * pictureHeight * ratio / stepped)));
        // The first paint always gets here because an empty pixmap has size 0 by 0. Comparing the
        // height as well catches steps that the lower clamp maps to the same width of 640.
        if (m_picture.size() != size)
            m_picture = paintTown(size.width(), size.height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in logical pixels and stops at the picture's height; the strip below,
        // beside the lower half of the field, keeps the widget's own background.
        painter.drawPixmap(QRect(0, 0, width(), pictureHeight), m_picture);
    }

private:
    QWidget* m_overlay;
    QPixmap m_picture;
};

// Invites a private customer to take over a property with a code.
class PrivateTransferCard final : public TappableCard {
public:
    // The action goes both to the base class and to the button. It is moved only in the button's
    // connect, so any further use of it has to come before that line.
    explicit PrivateTransferCard(std::function<void()> onTransfer)
        : TappableCard(onTransfer) {
        setObjectName(QStringLiteral("privateTransferCard"));
        // The frame rule is tied to the object name because QLabel is a QFrame too and would
        // otherwise get the border and the white background as well.
        setStyleSheet(
            QStringLiteral("QFrame#privateTransferCard { background: white; border: 1px solid #d6d9e4; "
                           "border-radius: 16px; } QLabel { background: transparent; }"));
        auto* title = plainLabel(QStringLiteral("Överför fastighet"));
        QFont bold = textStyleFont(TextStyle::titleMedium);
        bold.setBold(true);
        title->setFont(bold);
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        header->addWidget(makeIconLabel(QStringLiteral("house"), palette().color(QPalette::Highlight), 24));
        header->addWidget(title, 1);
        // Stays without text until setHasProperty() is called, which the hero does from its own
        // constructor.
        m_body = plainLabel();
        m_body->setObjectName(QStringLiteral("privateTransferText"));
        m_body->setWordWrap(true);
        m_body->setFont(textStyleFont(TextStyle::bodyMedium));
        auto* note = plainLabel(QStringLiteral("Du kan lägga till fler fastigheter men bara den aktiva går "
                                               "att använda för commits tills du byter."));
        QFont italic = textStyleFont(TextStyle::bodySmall);
        italic.setItalic(true);
        note->setFont(italic);
        note->setWordWrap(true);
        auto* button = makeButton(ButtonKind::filled, QStringLiteral("Byt med kod"));
        button->setObjectName(QStringLiteral("transferWithCode"));
        button->setIcon(materialIcon(QStringLiteral("key"), Qt::white));
        connect(button, &QPushButton::clicked, this, std::move(onTransfer));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(10);
        layout->addLayout(header);
        layout->addWidget(m_body);
        layout->addWidget(note);
        layout->addWidget(button);
    }

    void setHasProperty(bool hasProperty) {
        m_body->setText(
            hasProperty
                ? QStringLiteral("Du kan alltid ange en ny kod. Din nuvarande fastighet ligger kvar tills "
                                 "överföringen är klar, men nya objekt förblir låsta tills dess.")
                : QStringLiteral("Har du fått en kod från en fastighetsägare? Lägg till fastigheten i "
                                 "ditt konto genom att ange koden."));
    }

private:
    QLabel* m_body;
};

SearchHero::SearchHero(QWidget* parent)
    : QWidget(parent)
    , m_filter(SearchFilter::property) {
    setObjectName(QStringLiteral("searchHero"));
    // makeFieldRow() labels the chip from m_filter, which is why the filter is set in the
    // initialiser list. The backdrop becomes the parent of the returned box.
    m_backdrop = new HeroBackdrop(makeFieldRow());
    m_privateAdd = makeButton(ButtonKind::filled, QStringLiteral("Lägg till fastighet"));
    m_privateAdd->setObjectName(QStringLiteral("privateAddProperty"));
    m_privateAdd->setIcon(materialIcon(QStringLiteral("add_business"), Qt::white));
    connect(m_privateAdd, &QPushButton::clicked, this, &SearchHero::privateAddRequested);
    m_transferCard = new PrivateTransferCard([this] { emit transferRequested(); });

    auto* below = new QVBoxLayout;
    below->setContentsMargins(sideMargin, 16, sideMargin, 0);
    below->setSpacing(12);
    below->addWidget(makeQuickActions());
    below->addWidget(m_privateAdd);
    below->addWidget(m_transferCard);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_backdrop);
    layout->addLayout(below);
    // Everything optional starts hidden until the owner offers it. The last call also gives the
    // transfer card its first text.
    setQuickActions(false);
    setShowPrivateAdd(false);
    setTransferCard(false, false);
}

QWidget* SearchHero::makeFieldRow() {
    m_fieldBox = new QFrame;
    m_fieldBox->setObjectName(QStringLiteral("searchFieldBox"));
    m_fieldBox->setStyleSheet(
        QStringLiteral("QFrame#searchFieldBox { background: white; border-radius: 28px; "
                       "border: 1px solid rgba(0, 0, 0, 30); } "
                       "QLineEdit { border: none; background: transparent; padding: 0px; }"));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("Börja skriva…"));
    m_field->setFont(textStyleFont(TextStyle::bodyLarge));
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText);
    // Connected before the clear button exists, which works because nothing changes the text until
    // the row is finished.
    connect(m_field, &QLineEdit::textChanged, this, &SearchHero::updateClearButton);

    m_filterButton = makeChip(searchFilterLabel(m_filter));
    m_filterButton->setObjectName(QStringLiteral("searchFilterButton"));
    m_filterButton->setCheckable(false);
    m_filterButton->setToolTip(QStringLiteral("Filtrera sökresultat"));
    m_filterButton->setIcon(materialIcon(QStringLiteral("filter_list"), QColor(0x44, 0x44, 0x44)));
    connect(m_filterButton, &QPushButton::clicked, this, &SearchHero::openFilterMenu);

    m_clearButton = makeIconButton(QStringLiteral("Rensa sökning"));
    m_clearButton->setObjectName(QStringLiteral("clearSearch"));
    m_clearButton->setIcon(materialIcon(QStringLiteral("close"), QColor(0x44, 0x44, 0x44)));
    connect(m_clearButton, &QToolButton::clicked, this, &SearchHero::clearRequested);

    auto* row = new QHBoxLayout(m_fieldBox);
    row->setContentsMargins(18, 0, 8, 0);
    row->setSpacing(10);
    row->addWidget(makeIconLabel(QStringLiteral("search"), QColor(0x55, 0x55, 0x55), 24));
    row->addWidget(m_field, 1);
    row->addWidget(m_filterButton);
    row->addWidget(m_clearButton);
    // textChanged comes only with a change, so the empty field needs this call to start without a
    // clear button.
    updateClearButton();
    return m_fieldBox;
}

QWidget* SearchHero::makeQuickActions() {
    m_quickActions = new QWidget;
    m_quickActions->setObjectName(QStringLiteral("quickActions"));
    m_quickLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_quickActions);
    m_quickLayout->setContentsMargins(0, 0, 0, 0);
    m_quickLayout->setSpacing(12);
    const struct {
        const char* name;
        const char* text;
        const char* icon;
        // Each entry is wired straight to a signal of the hero, so a new action needs a signal
        // without parameters. The texts hold non-ASCII letters and are therefore read as UTF-8.
        void (SearchHero::*signal)();
    } actions[] = {
        {"quickAddProperty", "Lägg till fastighet", "add_business", &SearchHero::createPropertyRequested},
        {"quickAddApartment", "Lägg till lägenhet", "meeting_room", &SearchHero::createApartmentRequested},
        {"quickNewCommit", "Ny commit", "add_task", &SearchHero::newCommitRequested},
    };
    for (const auto& action : actions) {
        auto* button = makeButton(ButtonKind::filled, QString::fromUtf8(action.text));
        button->setObjectName(QString::fromUtf8(action.name));
        button->setIcon(materialIcon(QString::fromUtf8(action.icon), Qt::white));
        connect(button, &QPushButton::clicked, this, action.signal);
        m_quickLayout->addWidget(button, 1);
    }
    return m_quickActions;
}

// Emits nothing, so the owner can call it on every render without setting off filterChosen.
void SearchHero::setFilter(SearchFilter filter) {
    m_filter = filter;
    m_filterButton->setText(searchFilterLabel(filter));
}

void SearchHero::setShowFilter(bool show) {
    m_filterButton->setVisible(show);
}

void SearchHero::setQuickActions(bool offered) {
    m_quickActions->setVisible(offered);
}

void SearchHero::setShowPrivateAdd(bool show) {
    m_privateAdd->setVisible(show);
}

void SearchHero::setTransferCard(bool show, bool hasProperty) {
    // The text is set even while the card stays hidden, so it is right whenever the card appears.
    m_transferCard->setHasProperty(hasProperty);
    m_transferCard->setVisible(show);
}

void SearchHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeQuickActions();
}

// The buttons stand in a row when the width between the margins reaches 720, so from a hero width
// of 752; at 751 they are stacked.
void SearchHero::arrangeQuickActions() {
    const auto direction =
        width() - 2 * sideMargin >= quickActionsRowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_quickLayout->direction() != direction)
        m_quickLayout->setDirection(direction);
}

// Builds a new menu for each click, so the tick follows m_filter, and lets it delete itself on
// closing. popup() returns at once; choosing the ticked entry again still emits filterChosen.
void SearchHero::openFilterMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("searchFilterMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(QStringLiteral("Filtrera sökresultat"));
    for (const SearchFilter filter :
         {SearchFilter::property, SearchFilter::apartment, SearchFilter::commit}) {
        QAction* action = menu->addAction(searchFilterLabel(filter));
        action->setCheckable(true);
        action->setChecked(filter == m_filter);
        connect(action, &QAction::triggered, this, [this, filter] { emit filterChosen(filter); });
    }
    menu->popup(m_filterButton->mapToGlobal(QPoint(0, m_filterButton->height())));
}

void SearchHero::updateClearButton() {
    // Tests the raw text, so a field with only spaces can still be cleared although the search
    // counts it as no query.
    m_clearButton->setVisible(!m_field->text().isEmpty());
}

} // namespace vemlok::search
