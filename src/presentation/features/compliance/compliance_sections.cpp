/*
 * Builds the widgets of the compliance page: filters, coloured counters, the data, timeline,
 * report and Miljöbyggnad cards, and the private customer's view. The build functions take
 * finished values and callbacks and return a new widget without a parent, which the caller must
 * place or delete. Those widgets do not follow later changes, so new values mean building them
 * again. ComplianceFilterBlock is the part that keeps state: input from the user goes into
 * m_filters, sync() brings the controls in line with it, and m_changed tells the owner that the
 * list must be made anew.
 */
#include "presentation/features/compliance/compliance_sections.h"

#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/features/compliance/compliance_palette.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/combo_choices.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace vemlok::compliance {
namespace {

namespace pal = palette;

// The colour is drawn into the pixmap, so another colour needs another label. The label belongs to
// nobody until a layout takes it in.
QLabel* iconLabel(const QString& name, const QColor& color, int size = 22) {
    QLabel* label = plainLabel();
    label->setPixmap(namedMaterialIcon(name, color).pixmap(size, size));
    return label;
}

QLabel* muted(const QString& text) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    return label;
}

// The name becomes the object name, by which the card can be found again among its parent's
// children.
QFrame* card(const char* name) {
    QFrame* frame = makeCard();
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

// Light text of a coloured card.
QLabel* onColour(const QString& text, TextStyle style, QFont::Weight weight, double opacity) {
    QLabel* label = makeTextLabel(text, style, weight);
    // The background is cleared so that the colour of the card behind shows through. Opacity runs
    // from 0 to 1 and sets how strongly the white text stands out.
    label->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(opacity));
    return label;
}

} // namespace

BreakpointRow::BreakpointRow(int breakpoint, QWidget* parent)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    // The row adds no margin of its own, so its first and last child line up with whatever stands
    // above and below.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
}

void BreakpointRow::add(QWidget* child, int stretch) {
    // The stretch works along the current direction: it shares out width while the children stand
    // side by side, and height once they are stacked.
    m_layout->addWidget(child, stretch);
}

void BreakpointRow::resizeEvent(QResizeEvent* event) {
    // The new width is taken from the event. The breakpoint itself still counts as wide: with 900,
    // a width of 900 stands side by side and 899 is stacked.
    const auto direction =
        event->size().width() >= m_breakpoint ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() != direction)
        m_layout->setDirection(direction);
    QWidget::resizeEvent(event);
}

// The order of construction matters: the controls and chips are made first, then arrange() and
// applyWording() go over them, and the remaining signals are connected last. The callback is
// called without a check for empty, so the owner has to pass one.
ComplianceFilterBlock::ComplianceFilterBlock(std::function<void(FilterChange)> changed, QWidget* parent)
    : QWidget(parent)
    , m_changed(std::move(changed))
    , m_propertyField(new QLineEdit)
    , m_controlField(new QLineEdit)
    , m_property(new QComboBox)
    , m_propertyLabel(makeTextLabel(QString(), TextStyle::bodySmall))
    , m_propertyBox(new QWidget)
    , m_deviations(makeChip(QString()))
    , m_upcoming(makeChip(QString()))
    , m_missing(makeChip(QString()))
    , m_grid(new QGridLayout) {
    setObjectName(QStringLiteral("complianceFilters"));
    m_propertyField->setObjectName(QStringLiteral("propertyFilterField"));
    m_propertyField->addAction(materialIcon(QStringLiteral("search"), QColor(0x61, 0x61, 0x61)),
                               QLineEdit::LeadingPosition);
    m_controlField->setObjectName(QStringLiteral("controlQueryField"));
    m_controlField->addAction(materialIcon(QStringLiteral("rule_folder"), QColor(0x61, 0x61, 0x61)),
                              QLineEdit::LeadingPosition);
    m_property->setObjectName(QStringLiteral("propertyDropdown"));
    // The width asked for follows a fixed 12 characters and not the longest choice, so one long
    // property name cannot force the whole block wider.
    m_property->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_property->setMinimumContentsLength(12);
    m_propertyLabel->setObjectName(QStringLiteral("propertyDropdownLabel"));
    m_propertyLabel->setBuddy(m_property);
    // Label and drop-down share a box, so arrange() can move and size them as one.
    auto* propertyColumn = new QVBoxLayout(m_propertyBox);
    propertyColumn->setContentsMargins(0, 0, 0, 0);
    propertyColumn->setSpacing(2);
    propertyColumn->addWidget(m_propertyLabel);
    propertyColumn->addWidget(m_property);
    m_deviations->setObjectName(QStringLiteral("deviationsChip"));
    m_upcoming->setObjectName(QStringLiteral("upcomingChip"));
    m_missing->setObjectName(QStringLiteral("missingControlChip"));
    // The two arrays and the values 0 to 2 of GreenLoanFilterBucket go by the same index.
    // Reordering one of them alone would tie a chip to the wrong bucket.
    const char* loanNames[] = {"greenLoanEligibleChip", "greenLoanNearlyChip", "greenLoanNoneChip"};
    const QString loanTexts[] = {QStringLiteral("Grönt lån: kandidat"), QStringLiteral("Grönt lån: nära"),
                                 QStringLiteral("Utan grönt lån")};
    auto* chips = new WrapRow(8);
    chips->add(m_deviations);
    chips->add(m_upcoming);
    chips->add(m_missing);
    for (int i = 0; i < 3; ++i) {
        QPushButton* chip = makeChip(loanTexts[i]);
        chip->setObjectName(QString::fromLatin1(loanNames[i]));
        const auto bucket = GreenLoanFilterBucket(i);
        // toggled also fires when code changes the chip, so unchecking it in applyWording() comes
        // through here and reports a change. The chips for deviations, upcoming and missing use
        // clicked instead and report only the user's own clicks.
        connect(chip, &QPushButton::toggled, this, [this, bucket](bool on) {
            // Removing before adding keeps a bucket from standing in the list twice. The buckets
            // end up in the order they were switched on.
            m_filters.greenLoan.removeAll(bucket);
            if (on)
                m_filters.greenLoan.append(bucket);
            m_changed(FilterChange::picked);
        });
        m_greenLoan.append(chip);
        chips->add(chip);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    layout->addLayout(m_grid);
    layout->addWidget(chips);
    // The chips must all exist by now, because applyWording() walks through m_greenLoan and ends
    // in sync(), which sets the other three.
    arrange();
    applyWording();

    connect(m_propertyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The filter holds the trimmed text while the field keeps what was typed, so a field with
        // nothing but spaces filters nothing. Typing is reported as typed and all other input as
        // picked, which lets the owner treat the two differently.
        m_filters.propertyFilter = text.trimmed();
        m_changed(FilterChange::typed);
    });
    connect(m_controlField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filters.controlQuery = text.trimmed();
        // Looking for properties that lack a control means nothing without a control to look for,
        // so clearing the query switches it off. sync() then unticks and disables the chip before
        // the owner hears of the change.
        if (m_filters.controlQuery.isEmpty())
            m_filters.showMissingControl = false;
        sync();
        m_changed(FilterChange::typed);
    });
    // activated comes from a choice by the user and not from setCurrentIndex(), so sync() can move
    // the selection without ending up here.
    connect(m_property, &QComboBox::activated, this, [this](int index) {
        const QString value = m_property->itemData(index).toString();
        // The first row is the choice of all properties and holds no fingerprint, so the index
        // decides and not the value.
        m_filters.selectedFingerprint = index == 0 ? std::nullopt : std::optional<QString>(value);
        // Going back to all properties also ends the view of deviations only. sync() must follow,
        // or the chip would still look switched on.
        if (index == 0)
            m_filters.onlyDeviations = false;
        sync();
        m_changed(FilterChange::picked);
    });
    // One handler serves three chips, with the member pointer naming the flag it writes. The flag
    // is read back from the button, so the two cannot drift apart after a click.
    const auto chip = [this](QPushButton* button, bool ComplianceFilters::*field) {
        connect(button, &QPushButton::clicked, this, [this, button, field] {
            m_filters.*field = button->isChecked();
            m_changed(FilterChange::picked);
        });
    };
    chip(m_deviations, &ComplianceFilters::onlyDeviations);
    chip(m_upcoming, &ComplianceFilters::onlyUpcoming);
    chip(m_missing, &ComplianceFilters::showMissingControl);
    sync();
}

// Brings in the properties to choose from and the wording for the role. A change of role can call
// m_changed from inside this method, when applyWording() unticks green-loan chips that were on.
void ComplianceFilterBlock::setModels(const QList<PropertyComplianceModel>& models, bool authority) {
    if (authority != m_authority) {
        m_authority = authority;
        applyWording();
    }
    // The row for all properties must come first, since both the handler and sync() take index 0
    // to mean no choice. Two models thus give three rows, with the models at 1 and 2.
    QList<ComboChoice> choices{
        {authority ? QStringLiteral("Hela beståndet") : QStringLiteral("Alla fastigheter"), QVariant()}};
    // A company-wide record among the models gets a row too. Choosing it passes on its
    // fingerprint, which buildComplianceCardList() answers with the company-wide cards alone.
    for (const PropertyComplianceModel& model : models)
        choices.append({model.record.name, model.record.fingerprint});
    const QSignalBlocker block(m_property);
    // The rows may have moved, so the selection is looked up again by fingerprint.
    if (setChoices(*m_property, choices))
        sync();
}

// Sets all texts that differ between the authority and the other roles. It runs once from the
// constructor and again when setModels() sees the role change.
void ComplianceFilterBlock::applyWording() {
    const bool a = m_authority;
    m_propertyLabel->setText(a ? QStringLiteral("Välj fastighet") : QStringLiteral("Fastighet"));
    m_property->setAccessibleName(m_propertyLabel->text());
    // In the constructor the drop-down has no rows yet, so there is nothing to rename.
    if (m_property->count() > 0)
        m_property->setItemText(0, a ? QStringLiteral("Hela beståndet") : QStringLiteral("Alla fastigheter"));
    m_propertyField->setPlaceholderText(a ? QStringLiteral("Filtrera beståndet (namn eller ort)")
                                          : QStringLiteral("Filtrera på fastighet eller ort"));
    m_controlField->setPlaceholderText(a ? QStringLiteral("Sök tillsynstyp (t.ex. OVK)")
                                         : QStringLiteral("Sök kontrolltyp (t.ex. OVK)"));
    m_deviations->setText(a ? QStringLiteral("Visa tillsynsärenden")
                            : QStringLiteral("Visa endast avvikelser"));
    m_upcoming->setText(a ? QStringLiteral("Visa kontroller inom 90 dagar")
                          : QStringLiteral("Visa det som händer inom kort"));
    m_missing->setText(a ? QStringLiteral("Visa saknad lagdata")
                         : QStringLiteral("Visa de som saknar kontrollen"));
    // The authority does not get the green-loan choices, so their chips are hidden and, below,
    // what they had set is taken back. Otherwise a filter would go on working with no control in
    // sight to end it.
    for (QPushButton* chip : m_greenLoan)
        chip->setVisible(!a);
    if (a) {
        // The list is cleared before the chips are unticked, because each chip that was on calls
        // m_changed at once: the owner then sees no green-loan bucket already at the first call.
        m_filters.greenLoan.clear();
        for (QPushButton* chip : m_greenLoan)
            chip->setChecked(false);
    }
    // The tooltip of the missing chip depends on the role as well, and sync() is where it is set.
    sync();
}

// The controls show the filters as they stand.
void ComplianceFilterBlock::sync() {
    // Moving the selection to match the filter is not a choice by the user, so the drop-down stays
    // silent while it happens.
    const QSignalBlocker blockCombo(m_property);
    const int index =
        m_filters.selectedFingerprint ? m_property->findData(*m_filters.selectedFingerprint) : 0;
    // findData() gives -1 for a fingerprint that has no row. The drop-down then shows the first
    // row and not a blank.
    m_property->setCurrentIndex(std::max(0, index));
    m_deviations->setChecked(m_filters.onlyDeviations);
    m_upcoming->setChecked(m_filters.onlyUpcoming);
    m_missing->setChecked(m_filters.showMissingControl);
    const bool query = !m_filters.controlQuery.isEmpty();
    // The chip can be used only while there is a query. Its tooltip says what it does, or else
    // that a control must be searched for first.
    m_missing->setEnabled(query);
    if (m_authority)
        m_missing->setToolTip(query
                                  ? QStringLiteral("Visa fastigheter som saknar vald tillsynstyp")
                                  : QStringLiteral("Sök en kontrolltyp för att hitta fastigheter utan data"));
    else
        m_missing->setToolTip(query ? QStringLiteral("Visa fastigheter som saknar denna kontroll")
                                    : QStringLiteral("Sök efter en kontrolltyp för att visa saknade poster"));
}

void ComplianceFilterBlock::resizeEvent(QResizeEvent* event) {
    // The fields are laid out again only when the width crosses the limit: 640 is wide and 639 is
    // narrow. Other resizes leave the grid alone.
    const bool wide = event->size().width() >= 640;
    if (wide != m_wide) {
        m_wide = wide;
        arrange();
    }
    QWidget::resizeEvent(event);
}

void ComplianceFilterBlock::arrange() {
    // The fields are taken out of the grid first, since their cells differ between the two
    // layouts. They stay children of this block, so nothing is lost, and the first call, with an
    // empty grid, finds nothing to remove.
    m_grid->removeWidget(m_propertyField);
    m_grid->removeWidget(m_propertyBox);
    m_grid->removeWidget(m_controlField);
    // Wide gives two rows, with the property text beside the drop-down and the control query
    // across both columns. Narrow gives three rows in one column.
    if (m_wide) {
        m_propertyBox->setFixedWidth(240);
        // The field lines up with the drop-down under its label.
        m_grid->addWidget(m_propertyField, 0, 0, Qt::AlignBottom);
        m_grid->addWidget(m_propertyBox, 0, 1);
        m_grid->addWidget(m_controlField, 1, 0, 1, 2);
    } else {
        // setFixedWidth() sets both the smallest and the largest width, so both must be released
        // here. With one left at 240 the box could not follow the narrow column.
        m_propertyBox->setMinimumWidth(0);
        m_propertyBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_grid->addWidget(m_propertyField, 0, 0);
        m_grid->addWidget(m_propertyBox, 1, 0);
        m_grid->addWidget(m_controlField, 2, 0);
    }
}

// Three cards side by side, or stacked below a width of 900. The third differs by role: the
// authority sees how many properties there are, the others how many have few entries.
QWidget* buildSummaryRow(const ComplianceSummaryCounts& counts, const QColor& brandColor, bool authority) {
    struct Summary {
        QString title;
        QString subtitle;
        int value;
        QColor color;
        QString icon;
    };
    // This line counts properties with no entry at all, while the card it stands on shows those
    // with fewer than five. With 3 thin properties of which 1 is empty, the card reads 3 and the
    // line speaks of 1.
    const QString emptyLine = counts.empty == 0
                                  ? QStringLiteral("Alla fastigheter har minst en post")
                                  : QString::number(counts.empty) + QStringLiteral(" utan någon post");
    const QList<Summary> cards =
        authority ? QList<Summary>{{"Akuta avvikelser", "Kräver tillsyn direkt", counts.overdue,
                                    pal::red600(), "warning_amber"},
                                   {"Kommande tillsyn", "Planerade kontroller inom 90 dagar", counts.warning,
                                    pal::orange600(), "rule_folder"},
                                   {"Fastigheter i uppdrag", "Aktuellt företag i Zezavovazar",
                                    counts.properties, brandColor, "apartment"}}
                  : QList<Summary>{{"Försenade åtgärder", "Måste hanteras direkt", counts.overdue,
                                    pal::red600(), "warning"},
                                   {"Händer inom kort", "Planerade kontroller", counts.warning,
                                    pal::orange600(), "calendar_month"},
                                   {"Saknar lagdata", emptyLine, counts.thin, brandColor, "info_outline"}};
    auto* row = new BreakpointRow(900);
    row->setObjectName(QStringLiteral("summaryRow"));
    int index = 0;
    for (const Summary& summary : cards) {
        auto* frame = new QFrame;
        // The running number makes the names differ, from summaryCard0 to summaryCard2. The style
        // sheet below is tied to that name, so the name has to be set first, and the colour and
        // round corners stay on the frame without spreading to the labels inside.
        frame->setObjectName(QStringLiteral("summaryCard%1").arg(index++));
        frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; }")
                                 .arg(frame->objectName(), summary.color.name()));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->addWidget(iconLabel(summary.icon, Qt::white, 26));
        QLabel* value = onColour(QString::number(summary.value), TextStyle::headlineSmall, QFont::Bold, 1.0);
        value->setObjectName(QStringLiteral("summaryValue"));
        layout->addWidget(value);
        layout->addWidget(onColour(summary.title, TextStyle::titleSmall, QFont::DemiBold, 0.9));
        QLabel* subtitle = onColour(summary.subtitle, TextStyle::bodySmall, QFont::Normal, 0.8);
        subtitle->setObjectName(QStringLiteral("summarySubtitle"));
        layout->addWidget(subtitle);
        row->add(frame);
    }
    return row;
}

QWidget* buildDataOverviewCard(const DataOverview& overview, bool authority) {
    QFrame* frame = card("dataOverviewCard");
    auto* layout = new QVBoxLayout(frame);
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("storage"), QColor(0x45, 0x5A, 0x64)));
    head->addWidget(makeTextLabel(authority ? QStringLiteral("Tillsynsdata") : QStringLiteral("Dataöversikt"),
                                  TextStyle::titleMedium, QFont::DemiBold),
                    1);
    layout->addLayout(head);
    QLabel* count = makeTextLabel(overview.countLine, TextStyle::bodyMedium);
    count->setObjectName(QStringLiteral("dataCountLine"));
    layout->addWidget(count);
    // An empty index line is left out altogether, so that it leaves no gap.
    if (!overview.indexLine.isEmpty())
        layout->addWidget(muted(overview.indexLine));
    // Spare height goes to the bottom, which keeps the lines at the top when the card stands next
    // to a taller one.
    layout->addStretch();
    return frame;
}

// Expects rows from complianceTimeline(), already sorted and cut to length. They are shown in the
// order given.
QWidget* buildTimelineSection(const QList<ComplianceTimelineEntry>& rows) {
    QFrame* frame = card("timelineSection");
    auto* layout = new QVBoxLayout(frame);
    // With nothing due the card stays, carrying a reassuring text in place of the heading and
    // rows.
    if (rows.isEmpty()) {
        layout->addWidget(
            makeTextLabel(QStringLiteral("Inga kommande åtgärder"), TextStyle::titleSmall, QFont::DemiBold));
        layout->addWidget(makeTextLabel(
            QStringLiteral("Alla lagstadgade kontroller är inom giltiga intervall."), TextStyle::bodyMedium));
        return frame;
    }
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("timeline"), QColor(0x45, 0x5A, 0x64)));
    head->addWidget(makeTextLabel(QStringLiteral("Lagkalender – nästa åtgärder"), TextStyle::titleMedium,
                                  QFont::DemiBold),
                    1);
    layout->addLayout(head);
    // Read once, so that all rows are coloured by the same moment.
    const Timestamp now = Timestamp::now();
    for (const ComplianceTimelineEntry& row : rows) {
        // The colour of the severity is shared by the icon and the date, so both always tell the
        // same story.
        const QColor color = colorOf(row.entry.severity(now));
        auto* line = new QHBoxLayout;
        line->addWidget(iconLabel(row.entry.icon(), color), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        QLabel* title =
            makeTextLabel(shownText(row.entry.title) + QStringLiteral(" – ") + shownText(row.propertyName),
                          TextStyle::bodyMedium);
        title->setObjectName(QStringLiteral("timelineTitle"));
        texts->addWidget(title);
        texts->addWidget(muted(timelineSubtitle(row)));
        line->addLayout(texts, 1);
        // The date is dereferenced without a check: complianceTimeline() lets in no entry without
        // a next due date, and rows from anywhere else must keep to that.
        QLabel* date =
            makeTextLabel(complianceDate(*row.entry.nextDue), TextStyle::bodyMedium, QFont::DemiBold);
        date->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        line->addWidget(date, 0, Qt::AlignTop);
        layout->addLayout(line);
    }
    return frame;
}

namespace {

// Filled and elevated buttons stand on the primary colour: their icon is light like their text.
bool onPrimaryFill(ButtonKind kind) {
    return kind == ButtonKind::filled || kind == ButtonKind::elevated;
}

} // namespace

// Makes the report buttons and the logout button. The busy state is fixed when the section is
// built, so a report that starts or ends shows only once the section is made again.
QWidget* buildAdminSection(const AdminActions& actions) {
    QFrame* frame = card("adminSection");
    auto* layout = new QVBoxLayout(frame);
    // While busy, a button shows its busy text and an hourglass and is disabled, so the same
    // report cannot be started twice from here.
    const auto button = [&](ButtonKind kind, const QString& text, const QString& busyText, bool busy,
                            const char* icon, const char* name, const std::function<void()>& onClick) {
        QPushButton* b = makeButton(kind, busy ? busyText : text);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(materialIcon(busy ? QStringLiteral("hourglass_empty") : QString::fromLatin1(icon),
                                onPrimaryFill(kind) ? Qt::white : QColor(0x45, 0x5A, 0x64),
                                IconStyle::outlined));
        b->setEnabled(!busy);
        // The callback is copied into the connection, since the button lives longer than the
        // actions passed in. An unset callback makes the click do nothing.
        QObject::connect(b, &QPushButton::clicked, b, [onClick] {
            if (onClick)
                onClick();
        });
        layout->addWidget(b, 0, Qt::AlignLeft);
    };
    button(ButtonKind::filled, QStringLiteral("Skapa sammanfattning"),
           QStringLiteral("Skapar sammanfattning…"), actions.creatingSummary, "picture_as_pdf",
           "createSummary", actions.onSummary);
    layout->addWidget(muted(
        QStringLiteral("Skapar en PDF-sammanfattning av Zezavovazar som du kan ladda ner eller skriva ut.")));
    button(ButtonKind::elevated, QStringLiteral("Skapa underlag"), QStringLiteral("Skapar underlag…"),
           actions.creatingEvidence, "folder_copy", "createEvidence", actions.onEvidence);
    layout->addWidget(
        muted(QStringLiteral("Välj fastigheter och kontroller – du får en utskriftsklar PDF med "
                             "innehållsförteckning och alla uppladdade bevis per fastighet.")));
    // Logging out has no busy state, so its busy text is empty and never shown.
    button(ButtonKind::outlined, QStringLiteral("Logga ut"), QString(), false, "logout", "logoutButton",
           actions.onLogout);
    return frame;
}

QString miljobyggnadStatusLine(const QList<PropertyComplianceModel>& models,
                               const std::optional<QSet<QString>>& followed) {
    // No set at all means that no selection narrows the properties. An empty set is something
    // else: it gives a line with 0 followed.
    if (!followed)
        return QStringLiteral("Alla fastigheter visar Miljöbyggnad-poäng.");
    int properties = 0;
    int following = 0;
    for (const PropertyComplianceModel& model : models) {
        // The company-wide record is no property and would make the total one too high. With that
        // record and two properties, one of them followed, the line says 1 of 2.
        if (isCompanyRegelcenterRecord(model.record))
            continue;
        ++properties;
        following += followed->contains(model.record.fingerprint);
    }
    return QStringLiteral("%1 av %2 fastigheter går mot Miljöbyggnad.").arg(following).arg(properties);
}

// The status line comes ready made, as from miljobyggnadStatusLine(). Without canPick the button
// stays visible but disabled.
QWidget* buildMiljobyggnadCard(const QString& statusLine, bool canPick, std::function<void()> onPick) {
    QFrame* frame = card("miljobyggnadCard");
    auto* layout = new QVBoxLayout(frame);
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(QStringLiteral("eco_outlined"), pal::green700()));
    head->addWidget(
        makeTextLabel(QStringLiteral("Miljöbyggnad iDrift"), TextStyle::titleMedium, QFont::DemiBold), 1);
    layout->addLayout(head);
    QLabel* status = makeTextLabel(statusLine, TextStyle::bodyMedium);
    status->setObjectName(QStringLiteral("miljobyggnadStatus"));
    layout->addWidget(status);
    layout->addWidget(
        muted(QStringLiteral("Endast valda fastigheter visar poäng- och obligatoriska-märkena.")));
    QPushButton* pick = makeButton(ButtonKind::outlined, QStringLiteral("Välj fastigheter"));
    pick->setObjectName(QStringLiteral("pickMiljobyggnad"));
    pick->setIcon(materialIcon(QStringLiteral("checklist"), QColor(0x45, 0x5A, 0x64)));
    pick->setEnabled(canPick);
    // The callback is moved into the connection and lives as long as the button. Unset, it makes
    // the click do nothing.
    QObject::connect(pick, &QPushButton::clicked, pick, [onPick = std::move(onPick)] {
        if (onPick)
            onPick();
    });
    layout->addWidget(pick, 0, Qt::AlignLeft);
    layout->addStretch();
    return frame;
}

namespace {

// A centred message that takes the place of the private view when there is no property to show.
QWidget* privateMessage(const QString& icon, const QString& title, const QString& message) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("privateMessage"));
    auto* layout = new QVBoxLayout(box);
    // The fixed space above and the stretch at the end hold the message near the top, whatever the
    // height of the page.
    layout->addSpacing(80);
    QLabel* picture = iconLabel(icon, QColor(0x19, 0x76, 0xD2), 48);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel* head = makeTextLabel(title, TextStyle::titleMedium, QFont::Bold);
    head->setObjectName(QStringLiteral("privateMessageTitle"));
    head->setAlignment(Qt::AlignCenter);
    layout->addWidget(head);
    QLabel* text = makeTextLabel(message, TextStyle::bodyMedium);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

QWidget* privateStat(const QString& label, int value, const QString& caption, const QColor& color,
                     const QString& icon, const char* name) {
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    QColor tint = color;
    tint.setAlphaF(0.08);
    // The background is a pale wash of the badge's colour: an alpha of 20 out of 255 is about 8
    // percent. The rule is tied to the object name, so the labels inside do not take on the
    // background and corners.
    frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,20); border-radius: 14px; }")
                             .arg(frame->objectName())
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    auto* layout = new QVBoxLayout(frame);
    QLabel* badge = iconLabel(icon, Qt::white, 22);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px; padding: 6px;").arg(color.name()));
    layout->addWidget(badge, 0, Qt::AlignLeft);
    layout->addWidget(makeTextLabel(label, TextStyle::bodyMedium));
    QLabel* number = makeTextLabel(QString::number(value), TextStyle::headlineSmall, QFont::Bold);
    number->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(number);
    layout->addWidget(muted(caption));
    return frame;
}

QString privateStatus(const ComplianceEntry& entry, ComplianceSeverity severity) {
    // A complaint that is in order is described as being watched, not as up to date. With any
    // other severity it gets the same words as a check.
    if (entry.isComplaint() && severity == ComplianceSeverity::ok)
        return QStringLiteral("Bevakas");
    switch (severity) {
    case ComplianceSeverity::ok:
        return QStringLiteral("Aktuell");
    case ComplianceSeverity::warning:
        return QStringLiteral("Planerad");
    case ComplianceSeverity::overdue:
        return QStringLiteral("Försenad");
    // Leaves the switch for the text below it, which says that a date is missing.
    case ComplianceSeverity::unknown:
        break;
    }
    return QStringLiteral("Saknar datum");
}

QString privateNext(const ComplianceEntry& entry) {
    // Complaints are answered in full here: the date while one is open, a fixed text otherwise.
    // The wording for missing and permanent dates below is thus for other checks alone.
    if (entry.isComplaint())
        return entry.isOpenComplaint() ? complianceDate(*entry.nextDue)
                                       : QStringLiteral("Inga aktiva klagomål");
    if (!entry.nextDue)
        return QStringLiteral("Saknas");
    // A permanent date is put into words, because a day in year 9999 would read as a real
    // deadline.
    return isPermanentDate(*entry.nextDue) ? QStringLiteral("Gäller tills vidare")
                                           : complianceDate(*entry.nextDue);
}

// One check with its status, dates, notes and buttons. The moment is passed in, so that the cards
// and the counters above them judge severity alike.
QWidget* privateEntryCard(const ComplianceEntry& entry, Timestamp now, const PrivateEntryActions& actions) {
    QFrame* frame = card("privateEntryCard");
    // Lets the card of a given entry be told from the others, which all have the same object name.
    frame->setProperty("entryId", entry.id);
    const ComplianceSeverity severity = entry.severity(now);
    const QColor color = colorOf(severity);
    auto* layout = new QVBoxLayout(frame);
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(entry.icon(), color));
    head->addWidget(makeTextLabel(shownText(entry.title), TextStyle::bodyLarge, QFont::Bold), 1);
    QLabel* status = plainLabel(privateStatus(entry, severity));
    status->setObjectName(QStringLiteral("privateStatus"));
    status->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; border-radius: 11px;"
                       " padding: 3px 10px; }")
            .arg(color.name()));
    head->addWidget(status);
    layout->addLayout(head);
    if (entry.regulation && !entry.regulation->isEmpty())
        layout->addWidget(muted(*entry.regulation));
    auto* dates = new QHBoxLayout;
    // Both columns get the same stretch, so the two dates share the width evenly.
    const auto column = [&](const QString& label, const QString& value, const char* name) {
        auto* box = new QVBoxLayout;
        box->addWidget(muted(label));
        QLabel* text = makeTextLabel(value, TextStyle::bodyMedium, QFont::DemiBold);
        text->setObjectName(QString::fromLatin1(name));
        box->addWidget(text);
        dates->addLayout(box, 1);
    };
    column(QStringLiteral("Senast utförd"),
           entry.lastPerformed ? complianceDate(*entry.lastPerformed) : QStringLiteral("Saknas"),
           "privateLast");
    column(QStringLiteral("Nästa åtgärd"), privateNext(entry), "privateNext");
    layout->addLayout(dates);
    if (const QString source = entry.sourceInfo(); !source.isEmpty())
        layout->addWidget(muted(source));
    if (entry.notes) {
        // The test for empty comes after trimming and repair, so notes of nothing but spaces add
        // no blank line.
        const QString notes = repairMojibake(entry.notes->trimmed());
        if (!notes.isEmpty())
            layout->addWidget(makeTextLabel(notes, TextStyle::bodyMedium));
    }
    // Fields that still lack a value are listed on one red line, and a complete entry gets no
    // line.
    if (const QStringList missing = entry.missingFields(); !missing.isEmpty()) {
        QLabel* line = makeTextLabel(QStringLiteral("Saknar: ") + missing.join(QStringLiteral(", ")),
                                     TextStyle::bodySmall);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(pal::red700().name()));
        layout->addWidget(line);
    }
    auto* buttons = new WrapRow(8);
    // Makes one button and returns it, so that a caller can style it further, as the delete button
    // does.
    const auto add = [&](ButtonKind kind, const QString& text, const QString& icon, const char* name,
                         const std::function<void(const ComplianceEntry&)>& action, const QColor& iconColor) {
        QPushButton* b = makeButton(kind, text);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(materialIcon(icon, iconColor, IconStyle::outlined));
        // Callback and entry are both copied into the connection, because the list the entry comes
        // from is gone when the button is clicked. The action therefore receives the entry as it
        // was when the card was built.
        QObject::connect(b, &QPushButton::clicked, b, [action, entry] {
            if (action)
                action(entry);
        });
        buttons->add(b);
        return b;
    };
    add(ButtonKind::filled, QStringLiteral("Markera utförd"), QStringLiteral("check_circle"),
        "privateComplete", actions.onComplete, Qt::white);
    add(ButtonKind::outlined, QStringLiteral("Ändra datum"), QStringLiteral("edit"), "privateEdit",
        actions.onEdit, QColor(0x45, 0x5A, 0x64));
    // The style sheet colours the text only. The icon is a finished picture and gets the same red
    // by its own argument.
    add(ButtonKind::text, QStringLiteral("Ta bort"), QStringLiteral("delete_outline"), "privateDelete",
        actions.onDelete, pal::red700())
        ->setStyleSheet(QStringLiteral("color: %1;").arg(pal::red700().name()));
    layout->addWidget(buttons);
    return frame;
}

} // namespace

// The private view goes through three cases in order: no property tied to the account, a tied
// property that is not among the models, and the property itself. Entries of other properties are
// never shown.
QWidget* buildPrivateBody(const QList<PropertyComplianceModel>& models,
                          const std::optional<QString>& lockedPropertyId,
                          const PrivateEntryActions& actions) {
    // An empty id counts as no property, just like a missing one.
    if (!lockedPropertyId || lockedPropertyId->isEmpty())
        return privateMessage(
            QStringLiteral("home_work_outlined"), QStringLiteral("Ingen fastighet kopplad"),
            QStringLiteral("Ditt privatkonto är begränsat till en fastighet men ingen är kopplad ännu."));
    // Points into the caller's list, which is not changed here, so it stays valid until the
    // function returns. The first record with the fingerprint is used.
    const PropertyComplianceModel* model = nullptr;
    for (const PropertyComplianceModel& candidate : models)
        if (candidate.record.fingerprint == *lockedPropertyId) {
            model = &candidate;
            break;
        }
    if (!model)
        return privateMessage(QStringLiteral("search_off"), QStringLiteral("Fastigheten hittades inte"),
                              QStringLiteral("Lägg till fastigheten i ditt konto för att visa Zezavovazar."));

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("privateBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // One moment for the whole page: the counters and the status on the cards would otherwise
    // disagree on a check falling due in between.
    const Timestamp now = Timestamp::now();
    // A sorted copy, so the model keeps its own order. The count, the counters and the cards all
    // go over this one list.
    const QList<ComplianceEntry> entries = privateEntriesByDueDate(model->entries);

    QFrame* propertyCard = card("privatePropertyCard");
    auto* propertyLayout = new QVBoxLayout(propertyCard);
    propertyLayout->addWidget(
        makeTextLabel(shownText(model->record.name), TextStyle::titleLarge, QFont::ExtraBold));
    if (const QString address = formatAddress(model->record.address, true); !address.isEmpty())
        propertyLayout->addWidget(makeTextLabel(address, TextStyle::bodyMedium));
    auto* facts = new QHBoxLayout;
    facts->addWidget(iconLabel(QStringLiteral("fact_check_outlined"), QColor(0x45, 0x5A, 0x64), 18));
    QLabel* count =
        makeTextLabel(QString::number(entries.size()) + QStringLiteral(" kontroller"), TextStyle::bodyMedium);
    count->setObjectName(QStringLiteral("privateEntryCount"));
    facts->addWidget(count, 1);
    facts->addWidget(iconLabel(QStringLiteral("fingerprint"), QColor(0x45, 0x5A, 0x64), 18));
    QLabel* fingerprint = plainLabel(model->record.fingerprint);
    // The cap keeps a long fingerprint from taking the room of the entry count beside it.
    fingerprint->setMaximumWidth(260);
    facts->addWidget(fingerprint);
    propertyLayout->addLayout(facts);
    layout->addWidget(propertyCard);

    int overdue = 0;
    int warning = 0;
    // Entries that are in order or have no known severity add to neither counter, so the two
    // numbers need not add up to the count above.
    for (const ComplianceEntry& entry : entries) {
        const ComplianceSeverity severity = entry.severity(now);
        overdue += severity == ComplianceSeverity::overdue;
        warning += severity == ComplianceSeverity::warning;
    }
    // The two counters stand side by side from a width of 720 and are stacked below that.
    auto* stats = new BreakpointRow(720);
    stats->add(privateStat(QStringLiteral("Försenade"), overdue, QStringLiteral("Måste åtgärdas"),
                           pal::red600(), QStringLiteral("warning"), "privateOverdue"));
    stats->add(privateStat(QStringLiteral("Inom kort"), warning, QStringLiteral("Planerade kontroller"),
                           pal::orange600(), QStringLiteral("schedule"), "privateWarning"));
    layout->addWidget(stats);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Kontroller för denna fastighet"), TextStyle::titleMedium, QFont::Bold));
    // The counters stay even without entries, both at 0, and this card explains why no checks
    // follow. The loop below then adds nothing.
    if (entries.isEmpty()) {
        QFrame* empty = card("privateEmptyCard");
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->addWidget(
            makeTextLabel(QStringLiteral("Inga kontroller ännu"), TextStyle::bodyLarge, QFont::Bold));
        emptyLayout->addWidget(
            makeTextLabel(QStringLiteral("När din fastighet får kontroller eller besiktningar visas de här."),
                          TextStyle::bodyMedium));
        layout->addWidget(empty);
    }
    for (const ComplianceEntry& entry : entries)
        layout->addWidget(privateEntryCard(entry, now, actions));
    // Takes up the spare height, so that a few cards stay at the top instead of being spread over
    // the page.
    layout->addStretch();
    return body;
}

} // namespace vemlok::compliance
