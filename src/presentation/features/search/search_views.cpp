/*
 * Draws the small pieces of the search page: badges, icon labels, text cut after a number of
 * lines, state labels and the tiles for entries and documents. A tile is built once in its
 * constructor from the texts that the rule functions return, and optional texts get a label only
 * when they exist. Both tiles share the same header and frame helpers and differ in accent colour
 * and in whether a tap does something. ElidedText measures and paints through the same
 * line-breaking helper, which keeps its height and its drawn lines in step.
 */
#include "presentation/features/search/search_views.h"

#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/breakable_text.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/user_records.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace vemlok::search {
namespace {

// Both accents lie below the 0.55 luminance limit of badgeTextColor, at about 0.17 and 0.33, so
// their badges get white ink. A much lighter accent would switch the ink to black.
const QColor commitAccent(0x7c, 0x4d, 0xff);
const QColor documentAccent(0x0e, 0xa5, 0xe9);
constexpr int roundBadgeSize = 36;
constexpr int badgeTextWidth = 200;

// The lines of the text laid out in the width, the last cut with an ellipsis when more would follow.
QStringList layoutLines(const QString& wholeText, const QFont& font, int width, int maxLines) {
    // Line positions below index into this converted text, not into the argument, whose length may
    // differ.
    const QString text = shownText(wholeText);
    QStringList lines;
    QTextLayout layout(text, font);
    layout.setTextOption(wrapAnywhereWhenNeeded());
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line is read, because it decides how many characters
        // the line takes.
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // On the last allowed line the whole remainder is elided, not just the part that fits;
        // otherwise no ellipsis would appear. With two lines allowed and 50 characters, of which
        // the first line takes 0 to 19 and the second 20 to 39, the second entry is made from 20
        // to 49.
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // A wrapped line can end in the space at which it was broken.
        lines.append(part.trimmed());
    }
    layout.endLayout();
    return lines;
}

QLabel* makeRoundBadge(const QString& icon, const QColor& accent) {
    auto* badge = makeIconLabel(icon, accent, 20);
    // makeIconLabel has fixed the label at the icon's 20 px, so the size is set again to leave
    // room for the circle. The radius is half of that, 18 px, and the alpha of 36 out of 255 tints
    // the field by about 14 percent.
    badge->setFixedSize(roundBadgeSize, roundBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 36); border-radius: %4px;")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue())
                             .arg(roundBadgeSize / 2));
    return badge;
}

// The round icon and the badge that open a tile.
QHBoxLayout* makeTileHeader(const QString& icon, const QString& badge, const QColor& accent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(makeRoundBadge(icon, accent));
    row->addWidget(new Badge(badge, accent));
    // The stretch takes the spare width and keeps the icon and badge at the left.
    row->addStretch();
    return row;
}

// The tile's object name must be set before this call, since the style selector is built from it.
// The selector is needed because QLabel is itself a QFrame: without the name, each label in the
// tile would get the border and the white field too. Badges keep their colour because a widget's
// own style sheet wins over that of its parent.
QBoxLayout* makeTileLayout(QFrame* tile, const QColor& accent) {
    tile->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid rgba(%2, %3, %4, 64); "
                       "border-radius: 16px; } QLabel { background: transparent; }")
            .arg(tile->objectName())
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue()));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    return layout;
}

QHBoxLayout* makeIconRow(const QString& icon, const QColor& color, QWidget* text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(makeIconLabel(icon, color, 16), 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

} // namespace

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(parent) {
    // Markup in the text, such as "<b>", is shown literally instead of being interpreted.
    setTextFormat(Qt::PlainText);
    QFont font = textStyleFont(TextStyle::labelSmall);
    font.setBold(true);
    setFont(font);
    setElidedText(this, text, badgeTextWidth);
    const QColor ink = badgeTextColor(color);
    setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 3px 8px;")
                      .arg(color.name(), ink.name()));
    // Maximum stops a layout from stretching the coloured field beyond the size the text asks for.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

ElidedText::ElidedText(const QString& text, const QFont& font, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(maxLines) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy carries this flag; without it the
    // widget would be given the height of a single line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ElidedText::heightForWidth(int width) const {
    // The text is broken anew on each call, and a width of zero or less is raised to 1. Three
    // resulting lines with a line spacing of 18 px give a height of 54.
    const qsizetype lines = layoutLines(m_text, font(), std::max(width, 1), m_maxLines).size();
    return int(lines) * fontMetrics().lineSpacing();
}

QSize ElidedText::sizeHint() const {
    // Asks for the whole text on one line, as wide as it would be without a break; a narrower
    // place makes heightForWidth add lines.
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().lineSpacing()};
}

QSize ElidedText::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the widget below the text's width, so that long
    // text wraps or is cut instead of widening the page.
    return {0, fontMetrics().lineSpacing()};
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    // Uses the same text, font and line limit as heightForWidth, so at the same width the lines
    // fill exactly the height that was reported. Changing one of the two calls means changing the
    // other.
    for (const QString& line : layoutLines(m_text, font(), width(), m_maxLines)) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += fontMetrics().lineSpacing();
    }
}

QLabel* makeEmptyState(const QString& text, QWidget* parent) {
    auto* label = makeTextLabel(text, TextStyle::bodyMedium, QFont::Normal, parent);
    label->setObjectName(QStringLiteral("emptyState"));
    return label;
}

QLabel* makeErrorState(const QString& errorText, const ColorScheme& scheme, QWidget* parent) {
    auto* label = makeTextLabel(QStringLiteral("Kunde inte läsa resultat: ") + errorText,
                                TextStyle::bodyMedium, QFont::Normal, parent);
    label->setObjectName(QStringLiteral("errorState"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    return label;
}

QLabel* makeIconLabel(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* label = plainLabel({}, parent);
    label->setPixmap(materialIcon(icon, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

TappableCard::TappableCard(std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap)) {
    // A card without a handler keeps the normal cursor and does not look clickable.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still lie inside the card, so pressing and then dragging off it cancels the
    // tap. Returning early leaves the event accepted; other releases go to the base class, which
    // lets them pass on to the parent widget.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

CommitTile::CommitTile(const Commit& commit, const QHash<QString, AuthUserRecord>& users,
                       std::function<void()> onTap, QWidget* parent)
    : TappableCard(std::move(onTap), parent) {
    // Has to come before makeTileLayout, which reads the name for its style selector.
    setObjectName(QStringLiteral("commitTile"));
    setProperty("commitId", commit.id.value());
    auto* layout = makeTileLayout(this, commitAccent);
    layout->addLayout(
        makeTileHeader(QStringLiteral("event_note"), commitBadgeText(commit.actionType), commitAccent));
    auto* title = makeTextLabel(breakableText(commitTitle(commit)), TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("commitTitle"));
    layout->addWidget(title);
    // An entry without a preview gets no label, so the layout leaves no gap for it.
    if (const auto preview = commitPreviewText(commit)) {
        auto* text = makeTextLabel(breakableText(*preview), TextStyle::bodyMedium);
        text->setObjectName(QStringLiteral("commitPreview"));
        layout->addWidget(text);
    }

    auto* details = new QVBoxLayout;
    // The date context, the day and the performer sit closer together than the 8 px between the
    // tile's other rows. The day is the only one of the three that is always present.
    details->setSpacing(2);
    if (const auto context = commitDateContextLabel(commit)) {
        auto* label = makeTextLabel(*context, TextStyle::labelMedium);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(commitAccent.name()));
        details->addWidget(label);
    }
    details->addWidget(makeTextLabel(commitDay(commit), TextStyle::bodySmall));
    if (const auto performer = commitPerformedByLabel(commit, users)) {
        auto* label =
            makeTextLabel(breakableText(QStringLiteral("Utförd av: ") + *performer), TextStyle::bodySmall);
        label->setObjectName(QStringLiteral("commitPerformer"));
        details->addLayout(makeIconRow(QStringLiteral("person"), QColor(0x60, 0x60, 0x60), label));
    }
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(makeIconLabel(QStringLiteral("calendar_today"), commitAccent, 18), 0, Qt::AlignTop);
    // The stretch of 1 gives the details all spare width and pushes the arrow to the right edge.
    footer->addLayout(details, 1);
    footer->addWidget(makeIconLabel(QStringLiteral("arrow_forward"), commitAccent, 20), 0, Qt::AlignVCenter);
    layout->addLayout(footer);
}

DocumentTile::DocumentTile(const Document& document, QWidget* parent)
    : TappableCard({}, parent) {
    setObjectName(QStringLiteral("documentTile"));
    setProperty("documentId", document.id.value());
    auto* layout = makeTileLayout(this, documentAccent);
    // The category appears twice: in the badge, limited to 200 px, and below it as the title,
    // which has no such limit here.
    const QString category = documentCategory(document);
    layout->addLayout(makeTileHeader(QStringLiteral("description"), category, documentAccent));
    layout->addWidget(makeTextLabel(breakableText(category), TextStyle::titleMedium));
    // There is no subtitle when the document has no file name, property or recognised text; the
    // row is then left out.
    if (const auto subtitle = documentSubtitle(document)) {
        auto* text = makeTextLabel(breakableText(*subtitle), TextStyle::bodyMedium);
        text->setObjectName(QStringLiteral("documentSubtitle"));
        layout->addWidget(text);
    }
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(makeIconLabel(QStringLiteral("storage"), documentAccent, 16));
    footer->addWidget(
        makeTextLabel(breakableText(QStringLiteral("ID: ") + document.id.value()), TextStyle::bodySmall), 1);
    footer->addWidget(makeIconLabel(QStringLiteral("arrow_forward"), documentAccent, 20));
    layout->addLayout(footer);
}

} // namespace vemlok::search
