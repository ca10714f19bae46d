/*
 * Lets the user choose which properties work towards Miljöbyggnad, shows how far the obligatory
 * controls have come, and creates entries for those still lacking. The picker keeps one list of
 * chosen fingerprints that the select-all box and the row boxes share, and redraws itself from
 * that list and the search text after each change. Separately, entries are matched to criteria to
 * give rows that are done, present or missing. The obligatory dialog groups those rows and hands
 * the criteria behind a pressed add button to its callback. Such criteria can then become new
 * entries, split between the property's record and the company's, and saved one record after the
 * other.
 */
#include "presentation/features/compliance/miljobyggnad_dialogs.h"

#include "core/async/task.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace vemlok {
namespace {

QLabel* mutedSmall(const QString& text) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    return label;
}

// Both the search filter and the picker's rows take the street from here, so a search matches the
// same text as the row shows.
QString streetLine(const PropertyWebsiteRecord& record) {
    return formatAddress(record.address).trimmed();
}

// "Fastigheter mot Miljöbyggnad": a search, "select all" for what the search shows, one box per property.
class MiljobyggnadPicker final : public DialogFrame {
public:
    MiljobyggnadPicker(QList<PropertyComplianceModel> properties, QStringList selected,
                       OverlayRoute<QStringList> route)
        : DialogFrame(QStringLiteral("Fastigheter mot Miljöbyggnad"))
        , m_properties(std::move(properties))
        , m_selected(std::move(selected))
        , m_route(std::move(route)) {
        setObjectName(QStringLiteral("miljobyggnadPicker"));
        setMinimumWidth(460);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeTextLabel(
            QStringLiteral(
                "Valda fastigheter visar poäng och obligatoriska kontroller för Miljöbyggnad iDrift."),
            TextStyle::bodySmall));
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        m_search->setPlaceholderText(QStringLiteral("Sök fastighet"));
        m_search->addAction(materialIcon(QStringLiteral("search"), QColor(0x61, 0x61, 0x61)),
                            QLineEdit::LeadingPosition);
        layout->addWidget(m_search);
        m_all = new QCheckBox;
        m_all->setObjectName(QStringLiteral("pickerSelectAll"));
        layout->addWidget(m_all);
        m_count = mutedSmall(QString());
        m_count->setObjectName(QStringLiteral("pickerCount"));
        layout->addWidget(m_count);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(160);
        m_rows = new QWidget;
        // The layout installs itself on m_rows, so no pointer is kept; rebuild() gets it back
        // through m_rows->layout().
        new QVBoxLayout(m_rows);
        scroll->setWidget(m_rows);
        layout->addWidget(scroll, 1);
        addContent(content);
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("pickerCancel"));
        QPushButton* save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("pickerSave"));
        // Cancel pops without a list, so the ticks made here are dropped with the dialog.
        connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        // Pops the whole selection, including properties that the current search hides. It may
        // also be empty.
        connect(save, &QPushButton::clicked, this, [this] { m_route.pop(m_selected); });
        connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
        // Listens to clicked, not toggled: rebuild() calls setChecked on this box, which would
        // emit toggled and run this handler again without a click from the user.
        connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
            m_selected = toggleVisibleSelection(m_selected, visibleFingerprints(), on);
            rebuild();
        });
        // The first build must come last, since it reads the search field, both labelled controls
        // and the row container made above.
        rebuild();
    }

private:
    // Runs the same filter on the same search text as rebuild(), so "select all" changes exactly
    // the properties whose rows are on screen.
    QStringList visibleFingerprints() const {
        QStringList fingerprints;
        for (const PropertyComplianceModel& model :
             visibleMiljobyggnadProperties(m_properties, m_search->text()))
            fingerprints.append(model.record.fingerprint);
        return fingerprints;
    }

    // Draws the rows, the select-all box and the count anew from m_selected and the search text.
    // The widgets hold no state of their own worth keeping, so every handler changes m_selected
    // first and then calls this.
    void rebuild() {
        const QList<PropertyComplianceModel> visible =
            visibleMiljobyggnadProperties(m_properties, m_search->text());
        const QStringList fingerprints = visibleFingerprints();
        // Trimmed like the query in the filter: a search of blanks shows every property, and the
        // text then says "Välj alla" as well.
        m_all->setText(m_search->text().trimmed().isEmpty() ? QStringLiteral("Välj alla")
                                                            : QStringLiteral("Välj alla i sökningen"));
        m_all->setEnabled(!visible.isEmpty());
        // std::all_of is true for an empty range, so without the first test the box would be
        // ticked when the search finds nothing.
        m_all->setChecked(!visible.isEmpty() &&
                          std::all_of(fingerprints.begin(), fingerprints.end(),
                                      [this](const QString& f) { return m_selected.contains(f); }));
        // Counts the whole selection, not the visible part: with 5 chosen and a search that shows
        // 2 of them, it still says "5 valda".
        m_count->setText(QString::number(m_selected.size()) + QStringLiteral(" valda"));
        QLayout* layout = m_rows->layout();
        // takeAt gives up the layout item but leaves its widget with the parent, so both need
        // deleting. The stretch from the previous build has no widget, and deleting null does
        // nothing.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (visible.isEmpty()) {
            QLabel* none =
                makeTextLabel(QStringLiteral("Inga fastigheter matchar sökningen."), TextStyle::bodyMedium);
            none->setObjectName(QStringLiteral("pickerNone"));
            none->setAlignment(Qt::AlignCenter);
            layout->addWidget(none);
        }
        for (const PropertyComplianceModel& model : visible) {
            // A copy for the click handler to capture, because the list behind "model" ends with
            // this call.
            const QString fingerprint = model.record.fingerprint;
            const QString street = streetLine(model.record);
            // A property without a name is shown by its fingerprint, so that its row is never
            // blank. The street follows on a second line when there is one.
            QString text = model.record.name.isEmpty() ? fingerprint : model.record.name;
            if (!street.isEmpty())
                text += QLatin1Char('\n') + street;
            auto* box = new QCheckBox(text);
            box->setObjectName(QStringLiteral("pickerRow"));
            box->setProperty("fingerprint", fingerprint);
            box->setChecked(m_selected.contains(fingerprint));
            connect(box, &QCheckBox::clicked, this, [this, fingerprint](bool on) {
                // Removing before appending keeps a fingerprint in the list at most once. From [A,
                // B], ticking C gives [A, B, C], and then unticking A gives [B, C].
                m_selected.removeAll(fingerprint);
                if (on)
                    m_selected.append(fingerprint);
                rebuild();
            });
            layout->addWidget(box);
        }
        // The cast holds because the constructor gave m_rows a QVBoxLayout. The stretch keeps a
        // few rows together at the top; it is taken out with the rows on the next build.
        static_cast<QVBoxLayout*>(layout)->addStretch();
    }

    QList<PropertyComplianceModel> m_properties;
    // Fingerprints in the order they were chosen, starting with the initial selection. Entries
    // stay when a search hides their rows.
    QStringList m_selected;
    OverlayRoute<QStringList> m_route;
    QLineEdit* m_search;
    QCheckBox* m_all;
    QLabel* m_count;
    QWidget* m_rows;
};

// Starts from the "missing" look and replaces it when the row is done or present. Done is tested
// first, because a done row is normally present too and would otherwise be shown as pending.
QWidget* obligatoryRow(const ObligatoryMbidRow& row) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    QString status = QStringLiteral("Saknas – inte upplagd ännu");
    QString icon = QStringLiteral("radio_button_off");
    QColor color(0xF4, 0x51, 0x1E);
    if (row.done) {
        status = QStringLiteral("Klar");
        icon = QStringLiteral("check_circle");
        color = QColor(0x38, 0x8E, 0x3C);
    } else if (row.present) {
        status = QStringLiteral("Finns men är inte klarmarkerad");
        icon = QStringLiteral("pending");
        color = QColor(0xFF, 0x8F, 0x00);
    }
    // The outlined style goes with the pending icon alone, that is, present but not done; the
    // other two states are filled.
    QLabel* picture = plainLabel();
    picture->setPixmap(
        materialIcon(icon, color, row.present && !row.done ? IconStyle::outlined : IconStyle::filled)
            .pixmap(20, 20));
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(makeTextLabel(row.criterion.title, TextStyle::bodyMedium));
    // Joins three parts into one line: the criterion's id, its scope and the status, as in "<id> •
    // Per fastighet • Klar".
    texts->addWidget(mutedSmall(QStringList{row.criterion.id,
                                            row.companyWide ? QStringLiteral("Gäller samtliga fastigheter")
                                                            : QStringLiteral("Per fastighet"),
                                            status}
                                    .join(QStringLiteral(" • "))));
    layout->addLayout(texts, 1);
    return box;
}

} // namespace

// Gathers the criterion ids found in the entries into two sets, then walks the criteria once. The
// rows therefore follow the order of the criteria, not of the entries, and several entries for one
// criterion still give one row.
QList<ObligatoryMbidRow> obligatoryMbidRows(const QList<ComplianceEntry>& companyWideEntries,
                                            bool companyWideOnly, const QList<ComplianceEntry>& entries,
                                            Timestamp now, const MbidCriteriaIndex& criteria) {
    const QSet<QString> obligatory = mbidObligatoryCriterionIds(criteria);
    QSet<QString> present;
    QSet<QString> done;
    const auto collect = [&](const QList<ComplianceEntry>& list, bool countDone) {
        for (const ComplianceEntry& entry : list) {
            // An entry that maps to no criterion becomes an empty id here and is skipped, as is
            // one whose criterion is not obligatory.
            const QString id = mbidCriterionIdFromEntry(entry, criteria).value_or(QString()).trimmed();
            if (id.isEmpty() || !obligatory.contains(id))
                continue;
            // Present is set before the done test, so each id in "done" is also in "present". One
            // completed and valid entry is enough to make the criterion done, whatever its other
            // entries say.
            present.insert(id);
            if (countDone && isMbidEntryCompletedAndValid(entry, now, criteria))
                done.insert(id);
        }
    };
    collect(entries, true);
    // Entries from the company-wide list make a criterion present but do not make it done; that
    // state comes from "entries" alone.
    collect(companyWideEntries, false);
    QList<ObligatoryMbidRow> rows;
    for (const MbidCriterionFacts& criterion : criteria.criteria()) {
        if (!obligatory.contains(criterion.id))
            continue;
        // The scope is looked up for every row, since the dialog sorts and labels rows by it; with
        // companyWideOnly it also drops the criteria that apply per property.
        const bool companyScope = isCompanyWideMbidCriterionId(criterion.id, criteria);
        if (companyWideOnly && !companyScope)
            continue;
        rows.append({criterion, done.contains(criterion.id), present.contains(criterion.id), companyScope});
    }
    return rows;
}

// Builds an entry in memory and saves nothing. Whether the criterion is company-wide is not
// recorded in the entry, so the caller must choose the record it goes into.
ComplianceEntry missingObligatoryEntry(const MbidCriterionFacts& criterion, qint64 epochMilliseconds,
                                       int position) {
    ComplianceEntry entry;
    // Entries made in one batch share the milliseconds, so the position keeps their ids apart:
    // 1000 with positions 0 and 1 gives "entry_1000_0" and "entry_1000_1". Callers must not repeat
    // a position within a batch.
    entry.id = QStringLiteral("entry_%1_%2").arg(epochMilliseconds).arg(position);
    entry.title = criterion.title;
    // A blank requirement leaves the regulation at its default instead of storing blanks.
    if (!criterion.requirement.trimmed().isEmpty())
        entry.regulation = criterion.requirement.trimmed();
    entry.warningDays = 90;
    entry.dataSource = QStringLiteral("manual");
    // A criterion without an interval is treated as yearly, and further down as repeatable.
    entry.cycleDays = criterion.interval ? criterion.interval->cycleDays : 365;
    entry.categoryId = QStringLiteral("miljobyggnad");
    entry.programId = QStringLiteral("miljobyggnad");
    entry.criterionId = criterion.id;
    entry.uniqueKey = QStringLiteral("miljobyggnad:") + criterion.id;
    entry.points = criterion.points;
    entry.repeatable = criterion.interval ? criterion.interval->repeatable : true;
    return entry;
}

// Changes only the visible fingerprints and leaves the rest of the selection in place and in
// order. With [A, B] selected and [B, C] visible, selecting gives [A, B, C] and deselecting gives
// [A].
QStringList toggleVisibleSelection(QStringList selected, const QStringList& visible, bool select) {
    for (const QString& fingerprint : visible) {
        // The second branch tests "select" again: a fingerprint that is already chosen fails this
        // condition too, and a plain else would remove it while selecting.
        if (select && !selected.contains(fingerprint))
            selected.append(fingerprint);
        else if (!select)
            selected.removeAll(fingerprint);
    }
    return selected;
}

// Matches the query anywhere in the name or the street line, ignoring case, and keeps the order of
// the properties. A blank query lets all of them through.
QList<PropertyComplianceModel> visibleMiljobyggnadProperties(const QList<PropertyComplianceModel>& properties,
                                                             const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return properties;
    QList<PropertyComplianceModel> visible;
    for (const PropertyComplianceModel& model : properties)
        if (model.record.name.toLower().contains(q) || streetLine(model.record).toLower().contains(q))
            visible.append(model);
    return visible;
}

Task<std::optional<QStringList>> pickMiljobyggnadPropertiesDialog(QWidget* context,
                                                                  QList<PropertyComplianceModel> properties,
                                                                  QStringList initialSelection) {
    auto picking = showAppDialog<QStringList>(
        context, {.builder = [properties, initialSelection](const OverlayRoute<QStringList>& route) {
            // The picker gets its own copies, so ticks reach the caller through the popped list
            // and not through initialSelection.
            return new MiljobyggnadPicker(properties, initialSelection, route);
        }});
    co_return co_await std::move(picking);
}

Task<void> showObligatoryMbidDialog(QWidget* context, QString title, QList<ObligatoryMbidRow> rows,
                                    std::function<void(QList<MbidCriterionFacts>)> onAddMissing) {
    // Pressing an add button closes the dialog first, then adds.
    auto chosen = std::make_shared<QList<MbidCriterionFacts>>();
    // The builder and the code after the wait share "chosen", which is how the pressed button's
    // criteria outlive the dialog.
    auto showing = showAppDialog<void>(
        context,
        {.builder = [title, rows, onAddMissing, chosen](const OverlayRoute<void>& route) -> QWidget* {
            auto* dialog = new DialogFrame(QStringLiteral("Obligatoriska kontroller"));
            dialog->setObjectName(QStringLiteral("obligatoryDialog"));
            dialog->setMinimumWidth(520);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(makeTextLabel(title, TextStyle::titleSmall));
            // Done plus remaining adds up to all rows: 5 done of 12 reads "5 av 12 klara • 7
            // kvar".
            const auto done = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.done; });
            QLabel* tally = mutedSmall(QStringLiteral("%1 av %2 klara • %3 kvar")
                                           .arg(done)
                                           .arg(rows.size())
                                           .arg(rows.size() - done));
            tally->setObjectName(QStringLiteral("obligatoryTally"));
            layout->addWidget(tally);
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setMinimumHeight(160);
            auto* sections = new QWidget;
            auto* sectionLayout = new QVBoxLayout(sections);
            // Adds one group to the list: heading with count, note, add button, then rows. It
            // captures the builder's locals by reference, so it may only be called while the
            // builder runs.
            const auto section = [&](const QString& text, const auto& test, bool addButton,
                                     const QString& note = {}) {
                QList<ObligatoryMbidRow> members;
                for (const ObligatoryMbidRow& row : rows)
                    if (test(row))
                        members.append(row);
                // A group without rows leaves no heading behind.
                if (members.isEmpty())
                    return;
                sectionLayout->addWidget(
                    makeTextLabel(QStringLiteral("%1 (%2)").arg(text).arg(members.size()),
                                  TextStyle::titleSmall, QFont::Bold));
                if (!note.isEmpty())
                    sectionLayout->addWidget(mutedSmall(note));
                // In the company-wide group, rows that are present but not done are left out, so
                // the button does not add a second entry for them. With 4 rows of which 1 is
                // present, the heading says 4 and the button 3.
                QList<MbidCriterionFacts> missing;
                for (const ObligatoryMbidRow& row : members)
                    if (!row.present || !row.companyWide)
                        missing.append(row.criterion);
                // No button without a callback to receive the criteria, or when there is nothing
                // to add.
                if (addButton && onAddMissing && !missing.isEmpty()) {
                    QPushButton* add =
                        makeButton(ButtonKind::elevated,
                                   QStringLiteral("Lägg till alla %1 kontroller").arg(missing.size()));
                    add->setObjectName(QStringLiteral("addMissingObligatory"));
                    add->setIcon(materialIcon(QStringLiteral("playlist_add"), QColor(0x45, 0x5A, 0x64)));
                    // "missing" is captured by copy because it ends with this call of section. The
                    // choice is stored before the pop, since the code that waits for the dialog
                    // reads it afterwards.
                    QObject::connect(add, &QPushButton::clicked, add, [route, chosen, missing] {
                        *chosen = missing;
                        route.pop();
                    });
                    sectionLayout->addWidget(add, 0, Qt::AlignLeft);
                }
                for (const ObligatoryMbidRow& row : members)
                    sectionLayout->addWidget(obligatoryRow(row));
            };
            // The four tests split the rows without overlap: done rows go last, unfinished
            // company-wide rows have their own group, and the remaining ones are divided by
            // whether they are present. A changed test must keep each row in exactly one group.
            section(
                QStringLiteral("Finns men är inte klarmarkerade"),
                [](const auto& r) { return !r.done && !r.companyWide && r.present; }, false);
            section(
                QStringLiteral("Saknas på fastigheten"),
                [](const auto& r) { return !r.done && !r.companyWide && !r.present; }, true);
            section(
                QStringLiteral("Kvar – gäller samtliga fastigheter"),
                [](const auto& r) { return !r.done && r.companyWide; }, true,
                QStringLiteral("Dessa kontroller registreras på kortet “Gäller samtliga fastigheter”."));
            section(
                QStringLiteral("Klara"), [](const auto& r) { return r.done; }, false);
            sectionLayout->addStretch();
            scroll->setWidget(sections);
            layout->addWidget(scroll, 1);
            dialog->addContent(content);
            QPushButton* close = dialog->addAction(QStringLiteral("Stäng"));
            close->setObjectName(QStringLiteral("obligatoryClose"));
            // Closing this way leaves "chosen" empty, so the callback is not called.
            QObject::connect(close, &QPushButton::clicked, close, [route] { route.pop(); });
            return dialog;
        }});
    co_await std::move(showing);
    if (!chosen->isEmpty() && onAddMissing)
        onAddMissing(*chosen);
}

// Sorts the new entries by scope and appends them to up to two records. A failed save is reported
// here and not thrown on to the caller.
Task<void> addMissingObligatoryEntries(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                       QList<MbidCriterionFacts> criteria) {
    if (criteria.isEmpty())
        co_return;
    // One time value serves the whole batch. The index runs over all criteria, not per list, so
    // ids stay distinct across both records: if the second of three is company-wide, the property
    // gets positions 0 and 2 and the company gets 1.
    const qint64 now = uniqueEpochMilliseconds();
    QList<ComplianceEntry> forProperty;
    QList<ComplianceEntry> forCompany;
    for (int i = 0; i < criteria.size(); ++i) {
        const ComplianceEntry entry = missingObligatoryEntry(criteria[i], now, i);
        (criteria[i].interval && criteria[i].interval->companyScope ? forCompany : forProperty).append(entry);
    }
    // Gives the save step a function that holds its own copy of the new entries and appends them
    // to the list it is handed, so entries already in that list are kept.
    const auto appending = [](QList<ComplianceEntry> added) {
        return [added](QList<ComplianceEntry>& stored) { stored.append(added); };
    };
    // The property's entries are saved before the company's. If the second save fails, the first
    // has already finished; the error is reported and the closing message is left out.
    try {
        if (!forProperty.isEmpty())
            co_await env.saveStep->persistEntries(record, appending(forProperty));
        // The company's record is fetched or created only when there is something to put in it. If
        // the given record already is the company's, it is used directly.
        if (!forCompany.isEmpty()) {
            // Not a conditional expression: this compiler destroys the temporary of a co_await inside one
            // twice.
            PropertyWebsiteRecord target = record;
            if (!isCompanyRegelcenterRecord(record))
                target = co_await env.saveStep->getOrCreateCompanyRegelcenterRecord(record.companyId);
            co_await env.saveStep->persistEntries(target, appending(forCompany));
        }
    } catch (const std::exception& error) {
        // The dialog is closed by now and the screen may be too: the window tells it.
        env.report(savingFailedText(error));
        co_return;
    }
    // Reached when no save has failed, so the count covers the entries of both records.
    env.tell(QString::number(criteria.size()) + QStringLiteral(" kontroller tillagda i Zezavovazar"));
}

} // namespace vemlok
