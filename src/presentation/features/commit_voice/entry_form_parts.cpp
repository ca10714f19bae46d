/*
 * Builds the parts of the entry form: a tile for the property, a searchable choice of categories,
 * a card with a category's details and a tile for a date. The parts hold no decisions of their
 * own: the form pushes state in through the setters, and the user's actions go out as signals. In
 * the category selector the categories, the selected id and the search text together decide how
 * the chips look, so whatever changes one of them brings the chips into line again.
 */
#include "presentation/features/commit_voice/entry_form_parts.h"

#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace vemlok {
namespace {

constexpr int chipMaxWidth = 220;

QLabel* iconLabel(const QString& name, int size, QWidget* parent = nullptr) {
    auto* label = plainLabel({}, parent);
    label->setPixmap(namedMaterialIcon(name, QColor(0x44, 0x47, 0x46)).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Replaces only the picture. The label keeps the fixed size from iconLabel(), so pass the same
// size here.
void setIcon(QLabel* label, const QString& name, int size) {
    label->setPixmap(namedMaterialIcon(name, QColor(0x44, 0x47, 0x46)).pixmap(size, size));
}

const char* const helpLines[] = {
    "• Välj fastighet och (om det finns) lägenhet.",
    "• Välj åtgärdstyp: den hjälper med rubrik/lagrum och kan fylla i en malltext.",
    "• Skriv åtgärdstext och bifoga ev. foto/filer som bevis.",
    "• Välj datum: antingen när det utfördes eller sista datum att utföra.",
    "• Publicera: det skapar en commit i historiken.",
    "• Om du sparar i Zezavovazar skapas även en post/arbetsuppgift för uppföljning och den kan visas i "
    "Tillsyn "
    "för behöriga.",
    "• Klagomål ligger kvar i Zezavovazar tills arbetsuppgiften markeras som klar.",
    "• (Valfritt) Tilldela till: personen blir ansvarig även om arbetsuppgiften återskapas från Zezavovazar.",
};

} // namespace

QString propertyTileSubtitle(const std::optional<PropertyWebsiteRecord>& record, const QString& propertyText,
                             bool hasRecords) {
    // Without a record the reason is told in turn: nothing to choose from, nothing chosen, or an
    // id in the field that matches no record given here.
    if (!record) {
        if (!hasRecords)
            return QStringLiteral("Inga importerade objekt att välja");
        return propertyText.isEmpty() ? QStringLiteral("Ingen vald")
                                      : QStringLiteral("Nuvarande ID: ") + propertyText;
    }
    // One to three lines: the street and the unit are left out when missing, while the type is
    // always told.
    QStringList lines;
    if (const QString street = formatPropertyAddress(record->address); !street.isEmpty())
        lines.append(street);
    if (const auto unit = recordUnitValue(*record))
        lines.append(QStringLiteral("Objekt-ID: ") + *unit);
    lines.append(isApartmentRecord(*record) ? QStringLiteral("Typ: Lägenhet")
                                            : QStringLiteral("Typ: Fastighet"));
    return lines.join(QLatin1Char('\n'));
}

PropertySelectionTile::PropertySelectionTile(QWidget* parent)
    : QFrame(parent)
    , m_title(makeTextLabel(QString(), TextStyle::titleMedium))
    , m_subtitle(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_icon(iconLabel(QStringLiteral("search"), 24)) {
    setObjectName(QStringLiteral("propertyTile"));
    setProperty("card", true);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_title);
    text->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    // The labels are created without a parent; the layout gives them this tile as parent, which
    // then owns them.
    row->addWidget(iconLabel(QStringLiteral("home_work"), 24));
    row->addLayout(text, 1);
    row->addWidget(m_icon);
    m_title->setObjectName(QStringLiteral("propertyTileTitle"));
    m_subtitle->setObjectName(QStringLiteral("propertyTileSubtitle"));
    m_icon->setObjectName(QStringLiteral("propertyTileIcon"));
}

void PropertySelectionTile::setState(const std::optional<PropertyWebsiteRecord>& record,
                                     const QString& propertyText, bool enabled, bool hasRecords,
                                     bool hasAction) {
    m_title->setText(record ? record->name : QStringLiteral("Välj fastighet eller lägenhet"));
    m_subtitle->setText(propertyTileSubtitle(record, propertyText, hasRecords));
    setIcon(m_icon, enabled ? QStringLiteral("search") : QStringLiteral("lock"), 24);
    // The pixmap does not tell which icon it came from, so the name is kept as a property that can
    // be read back.
    m_icon->setProperty("iconName", enabled ? QStringLiteral("search") : QStringLiteral("lock"));
    // The tile reacts only when it is both enabled and has something to do. The lock icon follows
    // enabled alone, so a tile with the search icon may still not react.
    m_tappable = enabled && hasAction;
    setCursor(m_tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PropertySelectionTile::mouseReleaseEvent(QMouseEvent* event) {
    // The release must be inside the tile, so a press can be called off by dragging the pointer
    // away before letting go.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit pickRequested();
}

CategorySelector::CategorySelector(QWidget* parent)
    : QWidget(parent)
    , m_search(new QLineEdit)
    , m_newCommand(makeButton(ButtonKind::elevated, QStringLiteral("Nytt kortkommando")))
    , m_manage(makeButton(ButtonKind::outlined, QStringLiteral("Hantera")))
    , m_spinner(new ProgressCircle(18, 2))
    , m_sectionsHost(new QWidget) {
    setObjectName(QStringLiteral("categorySelector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* help = new QFrame;
    help->setObjectName(QStringLiteral("categoryHelp"));
    // The selector names this one frame. A bare QFrame rule would also reach the labels inside it,
    // as QLabel is a QFrame.
    help->setStyleSheet(QStringLiteral("QFrame#categoryHelp { background: rgba(204, 232, 231, 0.55); "
                                       "border-radius: 12px; }"));
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->setContentsMargins(12, 12, 12, 12);
    helpLayout->setSpacing(4);
    helpLayout->addWidget(
        makeTextLabel(QStringLiteral("Så använder du Zevivov"), TextStyle::titleSmall, QFont::DemiBold));
    for (const char* line : helpLines)
        helpLayout->addWidget(makeTextLabel(QString::fromUtf8(line), TextStyle::bodySmall));
    layout->addWidget(help);

    m_search->setObjectName(QStringLiteral("categorySearchField"));
    m_search->setPlaceholderText(QStringLiteral("Sök kortkommandon"));
    m_search->addAction(materialIcon(QStringLiteral("search"), QColor(0x44, 0x47, 0x46)),
                        QLineEdit::LeadingPosition);
    QAction* clear = m_search->addAction(materialIcon(QStringLiteral("clear"), QColor(0x44, 0x47, 0x46)),
                                         QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Rensa"));
    clear->setObjectName(QStringLiteral("categorySearchClear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        m_search->clear();
        emit searchTextChanged(QString());
    });
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        // A text of blanks only does not bring up the clear button, just as applyQuery() trims it
        // to an empty query.
        clear->setVisible(!text.trimmed().isEmpty());
        // The chips are filtered before the signal goes out, so a listener finds them already
        // matching the new text.
        applyQuery();
        emit searchTextChanged(text);
    });
    layout->addWidget(m_search);

    m_newCommand->setObjectName(QStringLiteral("newQuickCommandButton"));
    // On the raised button's primary fill, in the colour of its label.
    m_newCommand->setIcon(materialIcon(QStringLiteral("add"), Qt::white));
    m_manage->setObjectName(QStringLiteral("manageQuickCommandsButton"));
    m_manage->setIcon(materialIcon(QStringLiteral("tune"), QColor(0x44, 0x47, 0x46)));
    m_spinner->setObjectName(QStringLiteral("quickCommandsSpinner"));
    connect(m_newCommand, &QPushButton::clicked, this, &CategorySelector::newQuickCommandRequested);
    connect(m_manage, &QPushButton::clicked, this, &CategorySelector::manageQuickCommandsRequested);
    auto* adminRow = new QHBoxLayout;
    adminRow->addWidget(m_newCommand);
    adminRow->addWidget(m_manage);
    adminRow->addStretch();
    adminRow->addWidget(m_spinner);
    layout->addLayout(adminRow);

    auto* sections = new QVBoxLayout(m_sectionsHost);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(12);
    layout->addWidget(m_sectionsHost);
    // Hides the administrator's buttons and the spinner until the form has told the real state.
    setAdminState(false, false, false);
}

void CategorySelector::setAdminState(bool isAdministrator, bool hasManager, bool loading) {
    m_newCommand->setVisible(isAdministrator);
    // Managing needs a manager as well as the role; creating a command needs the role only.
    m_manage->setVisible(isAdministrator && hasManager);
    m_spinner->setVisible(loading);
}

void CategorySelector::setCategories(const QList<CommitCategory>& categories,
                                     const QList<CategoryGroup>& groups) {
    // Equal data keeps the chips that are there, which spares the costly rebuild when the form
    // passes the same lists again.
    if (categories == m_categories && groups == m_groups)
        return;
    m_categories = categories;
    m_groups = groups;
    m_indexById.clear();
    // When two categories have the same id the first one wins, and the chips and the search both
    // find it through this index.
    for (qsizetype i = 0; i < m_categories.size(); ++i)
        if (!m_indexById.contains(m_categories[i].id))
            m_indexById.insert(m_categories[i].id, static_cast<int>(i));
    // Deleting the frame deletes its heading and chips too and takes it out of the layout. The
    // chip pointers in the section are invalid from here, so the list is cleared right after.
    for (const Section& section : m_sections)
        delete section.frame;
    m_sections.clear();

    // The constructor gave the host a QVBoxLayout, which is what makes this cast valid.
    auto* layout = static_cast<QVBoxLayout*>(m_sectionsHost->layout());
    for (const CategoryGroup& group : m_groups) {
        Section section{new QWidget, {}};
        auto* column = new QVBoxLayout(section.frame);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(makeTextLabel(group.title, TextStyle::titleSmall, QFont::DemiBold));
        if (group.description && !group.description->isEmpty())
            column->addWidget(makeTextLabel(*group.description, TextStyle::bodySmall));
        auto* chips = new WrapRow;
        for (const QString& id : group.categoryIds) {
            // An id that a group names but the categories lack gets no chip. Every chip made below
            // therefore has an entry in the index, which applyQuery() relies on.
            const auto found = m_indexById.constFind(id);
            if (found == m_indexById.cend())
                continue;
            const CommitCategory& category = m_categories[*found];
            QPushButton* chip = makeChip(category.title);
            chip->setObjectName(QStringLiteral("categoryChip_") + category.id);
            chip->setIcon(namedMaterialIcon(category.icon, QColor(0x44, 0x47, 0x46)));
            chip->setIconSize(QSize(18, 18));
            // The title is cut to 220 - 56 = 164 pixels before each "&" is doubled. The other way
            // round, the extra marks would count in the width and a pair could be cut in half.
            chip->setMaximumWidth(chipMaxWidth);
            // A button reads "&" as a shortcut mark.
            chip->setText(chip->fontMetrics()
                              .elidedText(category.title, Qt::ElideRight, chipMaxWidth - 56)
                              .replace(QLatin1Char('&'), QStringLiteral("&&")));
            chip->setChecked(m_selectedId == category.id);
            // The id is captured as a copy, because category refers into m_categories, which the
            // next setCategories() replaces.
            connect(chip, &QPushButton::clicked, this, [this, id = category.id] {
                // A click on the selected chip asks for no category; a click on another asks for
                // that one. This is worked out from m_selectedId and not from the chip's checked
                // state, which the click itself may have changed.
                const std::optional<QString> chosen = m_selectedId == id ? std::nullopt : std::optional(id);
                // The chips show the form's choice, which comes back through setSelectedId.
                setSelectedId(m_selectedId);
                emit categoryChosen(chosen);
            });
            chips->add(chip);
            section.chips.append({category.id, chip});
        }
        column->addWidget(chips);
        layout->addWidget(section.frame);
        m_sections.append(std::move(section));
    }
    // The search field keeps its text through a rebuild, so the new chips must be filtered by it.
    applyQuery();
}

// Sets all the chips, since a category named by several groups has a chip in each. Without an id
// none is checked, as an empty optional equals no id.
void CategorySelector::setSelectedId(const std::optional<QString>& id) {
    m_selectedId = id;
    for (const Section& section : m_sections)
        for (const auto& [chipId, chip] : section.chips)
            chip->setChecked(m_selectedId == chipId);
}

void CategorySelector::applyQuery() {
    const QString query = m_search->text().trimmed().toLower();
    // Hundreds of chips change at once: one layout and one paint for them all.
    m_sectionsHost->setUpdatesEnabled(false);
    // The answer is kept per id, so a category that stands in several groups is matched against
    // the query only once.
    QHash<QString, bool> matches;
    for (const Section& section : m_sections) {
        bool any = false;
        for (const auto& [id, chip] : section.chips) {
            auto known = matches.constFind(id);
            if (known == matches.cend())
                known = matches.insert(id, categoryMatchesQuery(m_categories[m_indexById.value(id)], query));
            chip->setHidden(!*known);
            // Whether a section has a hit is taken from the matches and not from isVisible(),
            // which is false for every chip while the selector itself is not shown.
            any = any || *known;
        }
        // Hides the heading and description along with the chips, so that no empty section is
        // left.
        section.frame->setHidden(!any);
        // The row may need another height with other chips showing, so its layout is told to ask
        // for the size again.
        if (any)
            section.frame->findChild<WrapRow*>()->updateGeometry();
    }
    // Must be reached on every way out once updates are off, or the sections would stop painting;
    // keep this in mind when adding an early return.
    m_sectionsHost->setUpdatesEnabled(true);
}

// The card is a picture of the category at the time of the call and does not follow later changes;
// a new choice needs a new card.
QFrame* makeCategoryDetailsCard(const CommitCategory& category, QWidget* parent) {
    QFrame* card = makeCard(parent);
    card->setObjectName(QStringLiteral("categoryDetails"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    auto* head = new QHBoxLayout;
    QLabel* icon = iconLabel(category.icon, 20);
    icon->setObjectName(QStringLiteral("categoryDetailsIcon"));
    head->addWidget(icon);
    head->addWidget(makeTextLabel(category.title, TextStyle::titleSmall, QFont::DemiBold), 1);
    layout->addLayout(head);
    layout->addWidget(makeTextLabel(detailScopeLine(category), TextStyle::bodyMedium));
    layout->addWidget(makeTextLabel(detailReminderLine(category), TextStyle::bodyMedium));
    layout->addWidget(makeTextLabel(detailWarningLine(category), TextStyle::bodyMedium));
    // These two lines are for categories that cannot be repeated; the others go straight on to the
    // regulation.
    if (!category.repeatable) {
        for (const char* text : {"Klagomål – ligger kvar i Zezavovazar tills arbetsuppgiften stängs",
                                 "Obs tas bort i Zezavovazar när arbetsuppgift markerats som klar"}) {
            QLabel* line = makeTextLabel(QString::fromUtf8(text), TextStyle::bodyMedium);
            // The font is copied from the label and set back with one change, so the size and
            // weight of the text style stay.
            QFont font = line->font();
            font.setItalic(true);
            line->setFont(font);
            layout->addWidget(line);
        }
    }
    // The regulation is optional: without one the heading is left out too, and the value is read
    // only inside this test.
    if (category.regulation) {
        layout->addWidget(
            makeTextLabel(QStringLiteral("Huvudsakliga lagrum"), TextStyle::titleSmall, QFont::DemiBold));
        layout->addWidget(makeTextLabel(*category.regulation, TextStyle::bodyMedium));
    }
    return card;
}

DateChoiceTile::DateChoiceTile(const QString& label, QWidget* parent)
    : QFrame(parent)
    , m_title(makeTextLabel(label, TextStyle::titleMedium))
    , m_subtitle(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_clear(makeIconButton(QStringLiteral("Rensa datum")))
    , m_icon(iconLabel(QStringLiteral("calendar_today"), 24)) {
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    m_clear->setIcon(materialIcon(QStringLiteral("close"), QColor(0x44, 0x47, 0x46)));
    m_clear->setObjectName(QStringLiteral("clearDateButton"));
    m_subtitle->setObjectName(QStringLiteral("dateTileSubtitle"));
    // The button takes its own mouse events, so a click on it asks for clearing without also
    // counting as a tap on the tile.
    connect(m_clear, &QToolButton::clicked, this, &DateChoiceTile::clearRequested);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_title);
    text->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->addLayout(text, 1);
    row->addWidget(m_clear);
    row->addWidget(m_icon);
}

// Whether a date is set and whether it can be cleared are told apart: a set date gets the heavier
// title and the check mark even when it has no clear button.
void DateChoiceTile::setState(const QString& subtitle, bool isSet, bool clearable) {
    QFont font = m_title->font();
    font.setWeight(isSet ? QFont::DemiBold : QFont::Medium);
    m_title->setFont(font);
    m_subtitle->setText(subtitle);
    m_clear->setVisible(clearable);
    setIcon(m_icon, isSet ? QStringLiteral("check_circle") : QStringLiteral("calendar_today"), 24);
}

void DateChoiceTile::mouseReleaseEvent(QMouseEvent* event) {
    // As on the property tile, only a left button let go inside the tile counts. There is no
    // disabled state here, so each such release is a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace vemlok
