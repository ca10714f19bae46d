/*
 * Runs the dialog in which the user picks the entries for an evidence package.
 * showEvidencePackageDialog gives showAppDialog a builder, which creates the dialog around an
 * EvidenceSelection holding all that is chosen. The checkboxes and buttons in the list are drawn
 * from that selection: a click goes through change(), which edits the selection and then calls
 * rebuild() to draw the list anew. The result leaves through the route, where Skapa PDF pops the
 * selected keys and Avbryt pops without a value.
 */
#include "presentation/features/compliance/evidence_package_dialog.h"

#include "presentation/features/compliance/evidence_package.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace vemlok {
namespace {

const QColor approvedColor(0x38, 0x8E, 0x3C);
const QColor errorColor(0xB3, 0x26, 0x1E);
const QColor mutedColor(0x61, 0x61, 0x61);

// The grey is the one in mutedColor, written out for the style sheet, so the two have to change
// together. It stays on the label when setText replaces the text, as rebuild() does with m_count.
QLabel* muted(const QString& text) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    return label;
}

// A warning still counts as Godkänd in the wording, while overdue and unknown both read Ej
// godkänd. The unknown case leaves the switch and takes the last return, so a severity without a
// case of its own would also be shown as a missing date.
QString statusWord(ComplianceSeverity severity) {
    switch (severity) {
    case ComplianceSeverity::ok:
        return QStringLiteral("Godkänd");
    case ComplianceSeverity::warning:
        return QStringLiteral("Godkänd – förfaller snart");
    case ComplianceSeverity::overdue:
        return QStringLiteral("Ej godkänd – försenad");
    case ComplianceSeverity::unknown:
        break;
    }
    return QStringLiteral("Ej godkänd – datum saknas");
}

// A checkbox in front of a title and a second line.
QWidget* checkRow(const QString& objectName, const QString& title, QLabel* second, bool checked,
                  std::function<void(bool)> onChange) {
    // Made without a parent; the row gets one when the caller adds it to the layout of a widget.
    // second may be null, which gives a row with the title alone.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* box = new QCheckBox;
    box->setObjectName(objectName);
    box->setChecked(checked);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(makeTextLabel(title, TextStyle::bodyMedium));
    if (second)
        texts->addWidget(second);
    layout->addLayout(texts, 1);
    // clicked reports an activation of the box, not a setChecked call, so filling in the state
    // cannot come back as an edit. With box as the context object the connection ends when the box
    // is deleted.
    QObject::connect(box, &QCheckBox::clicked, box, [onChange](bool on) { onChange(on); });
    return row;
}

class EvidencePackageDialog final : public QFrame {
public:
    EvidencePackageDialog(QList<PropertyComplianceModel> candidates, Timestamp now,
                          OverlayRoute<QSet<QString>> route)
        : m_selection(std::move(candidates), now)
        , m_now(now)
        , m_route(std::move(route)) {
        setObjectName(QStringLiteral("evidencePackageDialog"));
        setProperty("overlay", QStringLiteral("dialog"));
        setFixedWidth(600);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 16);
        layout->addWidget(makeTextLabel(QStringLiteral("Skapa underlag"), TextStyle::titleLarge));
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("evidenceList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        m_content = new QWidget;
        // QScrollArea wants the layout in place before setWidget, or the content stays invisible.
        // rebuild() fetches this layout and casts it to QVBoxLayout, so its type has to stay the
        // same.
        new QVBoxLayout(m_content);
        scroll->setWidget(m_content);
        layout->addWidget(scroll, 1);
        auto* actions = new QHBoxLayout;
        m_count = muted(QString());
        m_count->setObjectName(QStringLiteral("evidenceCount"));
        actions->addWidget(m_count, 1);
        QPushButton* cancel = makeButton(ButtonKind::text, QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("evidenceCancel"));
        m_create = makeButton(ButtonKind::filled, QStringLiteral("Skapa PDF"));
        m_create->setObjectName(QStringLiteral("evidenceCreate"));
        m_create->setIcon(materialIcon(QStringLiteral("picture_as_pdf"), Qt::white, IconStyle::outlined));
        actions->addWidget(cancel);
        actions->addWidget(m_create);
        layout->addLayout(actions);
        connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        // The selection is read at the click, so the result includes the latest edit. rebuild()
        // disables the button while the selection is empty.
        connect(m_create, &QPushButton::clicked, this, [this] { m_route.pop(m_selection.selection()); });
        // Has to come last: it fills m_content and writes to m_count and m_create, which have no
        // value before the lines above have run.
        rebuild();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFrame::showEvent(event);
        // The size depends on the surrounding window, which the dialog lacks in its constructor
        // because it is made without a parent. It takes 70 % of that height but at least 360: a
        // window 1000 high gives 700, one 500 high gives 350 and therefore 360.
        if (const QWidget* top = window())
            setFixedHeight(std::max(360, int(top->height() * 0.7)));
    }

private:
    // Runs the edit at once and then redraws. Callers pass lambdas that capture by reference,
    // which works because edit is not stored and has finished before this returns.
    void change(const std::function<void()>& edit) {
        edit();
        rebuild();
    }

    // An empty allOn leaves out the toggle button, and toggleName and onToggle then go unused.
    // Otherwise true offers Avmarkera alla and false Markera alla. The wording is fixed when the
    // header is built and keeps up with the selection because change() builds a new header.
    QWidget* sectionHeader(const QString& title, const QString& subtitle, const QString& toggleName,
                           std::optional<bool> allOn, std::function<void()> onToggle) {
        auto* header = new QWidget;
        auto* layout = new QHBoxLayout(header);
        layout->setContentsMargins(0, 8, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->addWidget(makeTextLabel(title, TextStyle::titleSmall, QFont::Bold));
        if (!subtitle.isEmpty())
            texts->addWidget(muted(subtitle));
        layout->addLayout(texts, 1);
        if (allOn) {
            QPushButton* toggle = makeButton(ButtonKind::text, *allOn ? QStringLiteral("Avmarkera alla")
                                                                      : QStringLiteral("Markera alla"));
            toggle->setObjectName(toggleName);
            connect(toggle, &QPushButton::clicked, this, [this, onToggle] { change(onToggle); });
            layout->addWidget(toggle);
        }
        return header;
    }

    static QFrame* divider() {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        return line;
    }

    void rebuild() {
        auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
        // takeAt(0) returns null once the layout is empty, which ends the loop. The item is
        // deleted here, but its widget goes by deleteLater, because rebuild() can be running
        // inside the clicked signal of a button or checkbox within that widget. Deleting it at
        // once would destroy the sender and the running lambda with its captures.
        while (QLayoutItem* item = layout->takeAt(0)) {
            // The stretch added at the end is an item without a widget.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        layout->addWidget(
            muted(QStringLiteral("Välj vad som ska med. Du får en PDF med innehållsförteckning och sedan "
                                 "fastighet för fastighet alla uppladdade bevis – redo att skriva ut.")));
        layout->addWidget(sectionHeader(QStringLiteral("1. Status"), {}, {}, std::nullopt, {}));
        layout->addWidget(checkRow(QStringLiteral("statusApproved"), QStringLiteral("Godkända"),
                                   muted(QStringLiteral("Inklusive kontroller som snart förfaller")),
                                   m_selection.includeApproved(),
                                   [this](bool on) { change([&] { m_selection.setIncludeApproved(on); }); }));
        layout->addWidget(checkRow(
            QStringLiteral("statusNotApproved"), QStringLiteral("Ej godkända"),
            muted(QStringLiteral("Försenade eller saknar datum – kan också väljas per kontroll nedan")),
            m_selection.includeNotApproved(),
            [this](bool on) { change([&] { m_selection.setIncludeNotApproved(on); }); }));
        layout->addWidget(divider());
        const auto types = m_selection.visibleTypes();
        // Without visible types there is nothing to toggle, so the header gets nullopt and no
        // button, and the hint below asks for a property instead.
        layout->addWidget(
            sectionHeader(QStringLiteral("2. Kontroller"), {}, QStringLiteral("toggleTypes"),
                          types.isEmpty() ? std::nullopt : std::optional(m_selection.allVisibleTypesOn()),
                          [this] { m_selection.toggleVisibleTypes(); }));
        if (types.isEmpty())
            layout->addWidget(muted(QStringLiteral("Välj minst en fastighet.")));
        // value() gives 0 for a type that is not in the hash, which is then shown as 0 st.
        const QHash<QString, int> counts = m_selection.typeCounts();
        for (const auto& [key, label] : types)
            layout->addWidget(checkRow(
                QStringLiteral("type:") + key, label,
                muted(QString::number(counts.value(key)) + QStringLiteral(" st")), m_selection.hasType(key),
                [this, key](bool on) { change([&] { m_selection.setType(key, on); }); }));
        layout->addWidget(divider());
        layout->addWidget(
            sectionHeader(QStringLiteral("3. Fastigheter"),
                          QStringLiteral("Tryck på en fastighet för att välja enskilda kontroller."),
                          QStringLiteral("toggleProperties"), m_selection.allPropertiesOn(),
                          [this] { m_selection.toggleAllProperties(); }));
        for (const PropertyComplianceModel& model : m_selection.candidates())
            addPropertyRows(layout, model);
        layout->addStretch();
        m_count->setText(m_selection.countText());
        // Asks for the same set that the button's click returns, so the button is also disabled
        // when properties are ticked but the statuses and types leave no entry chosen.
        m_create->setEnabled(!m_selection.selection().isEmpty());
    }

    // Adds a header row for the property and, when it is expanded, a second widget with its
    // entries. Chosen and expanded are read separately, so a property can be open without being
    // part of the package.
    void addPropertyRows(QVBoxLayout* layout, const PropertyComplianceModel& model) {
        const QString fingerprint = model.record.fingerprint;
        const bool chosen = m_selection.hasProperty(fingerprint);
        const bool open = m_selection.isExpanded(fingerprint);
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 2, 0, 2);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("property:") + fingerprint);
        box->setChecked(chosen);
        connect(box, &QCheckBox::clicked, this,
                [this, fingerprint](bool on) { change([&] { m_selection.setProperty(fingerprint, on); }); });
        row->addWidget(box);
        auto* area = new QToolButton;
        area->setObjectName(QStringLiteral("expand:") + fingerprint);
        area->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Right-to-left puts the icon after the text, so the arrow stands to the right of it.
        area->setLayoutDirection(Qt::RightToLeft);
        area->setAutoRaise(true);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A chosen property with two of five entries selected reads 2 av 5 kontroller valda.
        const QString second = chosen ? QStringLiteral("%1 av %2 kontroller valda")
                                            .arg(m_selection.chosenEntries(model))
                                            .arg(model.entries.size())
                                      : QStringLiteral("Tas inte med");
        area->setText(evidencePropertyName(model.record) + QLatin1Char('\n') + second +
                      QStringLiteral(" · ") +
                      (open ? QStringLiteral("Dölj") : QStringLiteral("Välj kontroller")));
        area->setIcon(materialIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                   QColor(0xE8, 0x55, 0x1F)));
        connect(area, &QToolButton::clicked, this,
                [this, fingerprint] { change([&] { m_selection.toggleExpanded(fingerprint); }); });
        row->addWidget(area, 1);
        layout->addWidget(header);
        if (!open)
            return;
        auto* entries = new QWidget;
        auto* inner = new QVBoxLayout(entries);
        inner->setContentsMargins(32, 0, 0, 4);
        // Compared with the full number of entries: at 5 of 5 the button offers the way back to
        // the general choice, at 4 of 5 it offers to take them all. Both wordings lead to the same
        // toggleWholeProperty call.
        const bool allChosen = m_selection.chosenEntries(model) == model.entries.size();
        QPushButton* whole =
            makeButton(ButtonKind::text, allChosen ? QStringLiteral("Återställ till urvalet ovan")
                                                   : QStringLiteral("Ta med alla, även ej godkända"));
        whole->setObjectName(QStringLiteral("whole:") + fingerprint);
        whole->setIcon(
            materialIcon(allChosen ? QStringLiteral("undo") : QStringLiteral("done_all"), mutedColor));
        // The model is captured as a copy, so the handler does not depend on how long the
        // reference passed in stays valid.
        connect(whole, &QPushButton::clicked, this,
                [this, model] { change([&] { m_selection.toggleWholeProperty(model); }); });
        inner->addWidget(whole, 0, Qt::AlignLeft);
        // Sorts a copy by title without regard to case, so the model keeps its own order. The sort
        // is stable: entries with equal titles stay in the order they have in the model.
        QList<ComplianceEntry> sorted = model.entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return lowerCaseLess(a.title, b.title); });
        for (const ComplianceEntry& entry : sorted) {
            QLabel* status = makeTextLabel(statusWord(entry.severity(m_now)), TextStyle::bodySmall);
            status->setStyleSheet(
                QStringLiteral("color: %1;")
                    .arg((m_selection.isApproved(entry) ? approvedColor : errorColor).name()));
            // NUL characters in the key become slashes in the object name. The click hands model
            // and entry to the selection, so the changed name plays no part in the choice.
            inner->addWidget(checkRow(
                QStringLiteral("entry:") +
                    evidenceEntryKey(model.record, entry).replace(QChar(0), QLatin1Char('/')),
                entry.title, status, m_selection.isChosen(model, entry),
                [this, model, entry](bool on) { change([&] { m_selection.setEntry(model, entry, on); }); }));
        }
        layout->addWidget(entries);
    }

    EvidenceSelection m_selection;
    // The same time that m_selection was given. It stays fixed while the dialog is open, so the
    // status words do not shift between redraws.
    Timestamp m_now;
    OverlayRoute<QSet<QString>> m_route;
    // Stays for the life of the dialog, while rebuild() replaces the widgets inside it.
    QWidget* m_content;
    QLabel* m_count;
    QPushButton* m_create;
};

} // namespace

Task<std::optional<QSet<QString>>>
showEvidencePackageDialog(const QWidget* context, QList<PropertyComplianceModel> candidates, Timestamp now) {
    // The builder holds its own copies, since the parameters of this function are gone once it has
    // returned the task.
    return showAppDialog<QSet<QString>>(
        context, {.builder = [candidates, now](const OverlayRoute<QSet<QString>>& route) -> QWidget* {
            return new EvidencePackageDialog(candidates, now, route);
        }});
}

} // namespace vemlok
