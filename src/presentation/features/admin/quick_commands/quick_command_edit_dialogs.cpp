/*
 * Builds two modal edit forms for quick commands and turns stored records into the text drafts
 * those forms show. The two of() functions make a draft from a record, the show functions open a
 * dialog filled from it, and Save reads the widgets back into a new draft. Day counts stay text
 * all the way, so an empty field can mean "no value of its own" and half-typed input survives
 * until it is checked. Save hands the draft to the overlay route only when no check gives an
 * error; otherwise the dialog stays open with the message below its fields. Nothing is stored
 * here: what becomes of the draft is up to the caller.
 */
#include "presentation/features/admin/quick_commands/quick_command_edit_dialogs.h"

#include "core/async/task.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace vemlok {
namespace {

// No value becomes an empty text, which the forms explain as the default or automatic choice; 0
// stays "0" and is thus kept apart from it.
QString daysText(std::optional<int> days) {
    return days ? QString::number(*days) : QString();
}

QLabel* note(const QString& text) {
    QLabel* label = makeTextLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    return label;
}

// The numeric flag only hints to input methods which keyboard to show. It does not stop letters
// from a hardware keyboard or the clipboard, so the day fields still have to be checked on Save.
TextField* field(const QString& label, const QString& objectName, const QString& text, bool numeric = false) {
    auto* field = new TextField(label);
    field->setObjectName(objectName);
    field->setText(text);
    if (numeric)
        field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// The height is fixed from the font: with a line spacing of 16 pixels, 10 lines give 16 * 10 + 12
// = 172. Longer text scrolls inside the editor instead of stretching the form.
QPlainTextEdit* bodyEditor(const QString& text, int lines) {
    auto* editor = new QPlainTextEdit(text);
    editor->setObjectName(QStringLiteral("quickCommandBody"));
    editor->setPlaceholderText(QStringLiteral("Text (mall)"));
    editor->setFixedHeight(editor->fontMetrics().lineSpacing() * lines + 12);
    return editor;
}

// A switch with its title and explanation to its left.
QWidget* switchRow(const QString& title, const QString& explanation, ToggleSwitch* toggle) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTextLabel(title, TextStyle::bodyLarge));
    texts->addWidget(note(explanation));
    // The stretch of 1 gives the texts all spare width, while the toggle with 0 keeps its own size
    // at the right edge.
    line->addLayout(texts, 1);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Starts hidden, so it takes no room in the form until showError() gives it a text.
QLabel* errorLine() {
    QLabel* error = makeTextLabel(QString(), TextStyle::bodyMedium);
    error->setObjectName(QStringLiteral("quickCommandError"));
    error->setStyleSheet(QStringLiteral("color: #b3261e;"));
    error->hide();
    return error;
}

// A dialog whose fields scroll when the window is low.
class ScrollingEditDialog : public DialogFrame {
public:
    ScrollingEditDialog(const QString& title, int width)
        : DialogFrame(title)
        , m_fields(new QWidget) {
        setFixedWidth(width);
        m_layout = new QVBoxLayout(m_fields);
        // The right margin keeps the fields clear of the vertical scroll bar.
        m_layout->setContentsMargins(0, 0, 8, 0);
        m_layout->setSpacing(8);
        m_scroll = new QScrollArea;
        // Makes the field column follow the width of the viewport; without it the column would
        // keep its own size inside the scroll area.
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // With no sideways scrolling, anything wider than the fixed dialog width would be cut off,
        // so added rows have to fit or wrap.
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(m_fields);
        m_scroll->setMinimumHeight(420);
        addContent(m_scroll);
    }

protected:
    // Appends to the scrolled column, so the order of the calls is the order on screen. Buttons go
    // through addAction() instead and are not part of this column.
    void add(QWidget* widget) { m_layout->addWidget(widget); }

    // The line below the fields says what keeps the save from going through, scrolled into view.
    void showError(QLabel* line, const QString& text) {
        // An empty text clears and hides the line, so callers can pass the result of a check
        // straight on, whether it failed or not.
        line->setText(text);
        line->setVisible(!text.isEmpty());
        // The scroll waits for the next turn of the event loop, because a line that was just shown
        // has no place in the layout yet. Passing the line as context drops the call if the dialog
        // is destroyed first.
        if (!text.isEmpty())
            QTimer::singleShot(0, line, [scroll = m_scroll, line] { scroll->ensureWidgetVisible(line); });
    }

private:
    QWidget* m_fields;
    QVBoxLayout* m_layout;
    QScrollArea* m_scroll;
};

// The form for a global command, new or existing; isNew changes nothing but the title. The one-off
// switch governs the interval: while it is on, the field is disabled and its text is left out of
// the checks.
class GlobalEditDialog final : public ScrollingEditDialog {
public:
    GlobalEditDialog(bool isNew, const GlobalQuickCommandDraft& draft,
                     OverlayRoute<GlobalQuickCommandDraft> route)
        : ScrollingEditDialog(isNew ? QStringLiteral("Nytt globalt kortkommando")
                                    : QStringLiteral("Redigera globalt kortkommando"),
                              560) {
        setObjectName(QStringLiteral("globalQuickCommandDialog"));
        m_title = field(QStringLiteral("Titel"), QStringLiteral("quickCommandTitle"), draft.title);
        m_body = bodyEditor(draft.body, 10);
        m_heading =
            field(QStringLiteral("Rubrik (valfritt)"), QStringLiteral("quickCommandHeading"), draft.heading);
        m_oneOff = new ToggleSwitch;
        m_oneOff->setObjectName(QStringLiteral("quickCommandOneOff"));
        m_oneOff->setAccessibleName(QStringLiteral("Engångsåtgärd"));
        // The switch asks the opposite of what the draft holds: repeatable = true shows it off.
        // current() turns it back.
        m_oneOff->setChecked(!draft.repeatable);
        m_interval = field(QStringLiteral("Tidsintervall (dagar)"), QStringLiteral("quickCommandInterval"),
                           draft.intervalDays, true);
        m_warning = field(QStringLiteral("Varning (dagar innan)"), QStringLiteral("quickCommandWarning"),
                          draft.warningDays, true);
        m_error = errorLine();
        add(m_title);
        add(m_body);
        add(m_heading);
        add(note(QStringLiteral("Lämna tomt för standardrubrik.")));
        add(switchRow(
            QStringLiteral("Engångsåtgärd"),
            QStringLiteral("Om markerad skapas alltid en arbetsuppgift i Zezavovazar vid publicering."),
            m_oneOff));
        add(m_interval);
        add(note(QStringLiteral("Gäller endast återkommande uppgifter.")));
        add(m_warning);
        add(note(QStringLiteral("Lämna tomt för automatisk varning (intervall/4).")));
        add(m_error);
        // Set by hand because the switch got its first state before the handler below was
        // connected, so no signal does it.
        m_interval->setEnabled(draft.repeatable);
        // Disabling keeps the typed interval, so switching back brings it up again. The message is
        // cleared since it may concern an interval that no longer counts.
        connect(m_oneOff, &ToggleSwitch::toggled, this, [this](bool oneOff) {
            m_interval->setEnabled(!oneOff);
            showError(m_error, QString());
        });
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("quickCommandCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(); });
        QPushButton* save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("quickCommandSave"));
        connect(save, &QPushButton::clicked, this, [this, route] {
            const GlobalQuickCommandDraft typed = current();
            // A one-off sends no interval, so whatever its disabled field holds is not looked at.
            QString error =
                unreadableDaysError({typed.repeatable ? typed.intervalDays : QString(), typed.warningDays});
            if (error.isEmpty())
                error = quickCommandEditError(typed.title, typed.body, typed.repeatable,
                                              typed.repeatable ? parseDays(typed.intervalDays) : std::nullopt,
                                              parseDays(typed.warningDays));
            showError(m_error, error);
            // The draft handed over still carries the interval text as it stands in the field,
            // even for a one-off, so its reader has to look at repeatable first.
            if (error.isEmpty())
                route.pop(typed);
        });
    }

private:
    // The values are matched by position, in the same order as in GlobalQuickCommandDraft::of().
    // The first five are all strings, so a swapped pair would compile and land in the wrong field.
    GlobalQuickCommandDraft current() const {
        return {m_title->text(),    m_body->toPlainText(), m_heading->text(),
                m_interval->text(), m_warning->text(),     !m_oneOff->isChecked()};
    }

    // The widgets belong to their Qt parents once they are added to the form; these pointers only
    // reach them and are never deleted here.
    TextField* m_title;
    QPlainTextEdit* m_body;
    TextField* m_heading;
    ToggleSwitch* m_oneOff;
    TextField* m_interval;
    TextField* m_warning;
    QLabel* m_error;
};

// The form for changing a built-in command. Instead of a switch it has three modes, so "follow the
// built-in setting" can be told apart from an explicit yes or no, and its notes quote the seed's
// values as what an empty field falls back to.
class BuiltInEditDialog final : public ScrollingEditDialog {
public:
    BuiltInEditDialog(const BuiltInQuickCommandSeed& seed, const QStringList& headings,
                      const BuiltInQuickCommandDraft& draft, OverlayRoute<BuiltInQuickCommandDraft> route)
        : ScrollingEditDialog(QStringLiteral("Redigera globalt kortkommando (") + seed.key + u')', 640) {
        setObjectName(QStringLiteral("builtInQuickCommandDialog"));
        m_title = field(QStringLiteral("Titel"), QStringLiteral("quickCommandTitle"), draft.title);
        m_body = bodyEditor(draft.body, 12);
        m_heading =
            field(QStringLiteral("Rubrik (valfritt)"), QStringLiteral("quickCommandHeading"), draft.heading);
        add(m_title);
        add(m_body);
        add(m_heading);
        add(note(QStringLiteral("Lämna tomt för att använda standardgrupperingen.")));
        if (!headings.isEmpty()) {
            // Wrapped: the dialog has a fixed width and its fields do not scroll sideways.
            auto* chips = new WrapRow;
            // At most the first five headings are offered: seven give five chips, three give
            // three.
            for (const QString& heading : headings.mid(0, 5)) {
                QPushButton* chip = makeChip(heading);
                chip->setCheckable(false);
                chip->setObjectName(QStringLiteral("headingChip"));
                // The heading is captured by copy because the loop variable refers into a
                // temporary list. A click replaces whatever the field holds.
                connect(chip, &QPushButton::clicked, this, [this, heading] { m_heading->setText(heading); });
                chips->add(chip);
            }
            add(chips);
        }
        m_mode = new QComboBox;
        m_mode->setObjectName(QStringLiteral("quickCommandMode"));
        m_mode->setToolTip(QStringLiteral("Engång/återkommande"));
        // The second argument is the value the draft stores and repeatable() compares; the first
        // is only the label. "default" has to stay first, since the fallback below and the reset
        // both rely on index 0.
        m_mode->addItem(QStringLiteral("Standard"), QStringLiteral("default"));
        m_mode->addItem(QStringLiteral("Återkommande"), QStringLiteral("repeatable"));
        m_mode->addItem(QStringLiteral("Engångsåtgärd"), QStringLiteral("oneoff"));
        // findData() gives -1 for a mode that is not in the list, and max(0, -1) then selects
        // "default" rather than leaving the box empty.
        m_mode->setCurrentIndex(std::max(0, m_mode->findData(draft.mode)));
        add(makeTextLabel(QStringLiteral("Engång/återkommande"), TextStyle::labelMedium));
        add(m_mode);
        add(note(QStringLiteral("Välj Standard för att behålla inbyggda inställningar.")));
        m_interval = field(QStringLiteral("Tidsintervall (dagar)"), QStringLiteral("quickCommandInterval"),
                           draft.intervalDays, true);
        add(m_interval);
        add(note(QStringLiteral("Lämna tomt för standard: %1 dagar.").arg(seed.intervalDays)));
        m_warning = field(QStringLiteral("Varning (dagar innan)"), QStringLiteral("quickCommandWarning"),
                          draft.warningDays, true);
        add(m_warning);
        add(note(seed.warningDays
                     ? QStringLiteral("Lämna tomt för standard: %1 dagar.").arg(*seed.warningDays)
                     : QStringLiteral("Lämna tomt för automatisk varning (intervall/4).")));
        m_hidden = new QCheckBox(QStringLiteral("Dölj i appen (gäller alla)"));
        m_hidden->setObjectName(QStringLiteral("quickCommandHidden"));
        m_hidden->setChecked(draft.hidden);
        add(m_hidden);
        add(note(QStringLiteral("Om markerad syns kortkommandot inte i Zevivov.")));
        m_error = errorLine();
        add(m_error);
        // Connected only after the fields are filled and m_error exists, because the handlers use
        // that pointer and filling the fields would already set them off.
        connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { showError(m_error, QString()); });
        connect(m_hidden, &QCheckBox::toggled, this, [this] { showError(m_error, QString()); });

        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("quickCommandCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(); });
        QPushButton* reset = addAction(QStringLiteral("Återställ standard"));
        reset->setObjectName(QStringLiteral("quickCommandResetDialog"));
        // Only refills the form; nothing is handed over until Save, and Cancel still drops it. The
        // seed is captured by copy, as the constructor's reference need not live as long as the
        // dialog.
        connect(reset, &QPushButton::clicked, this, [this, seed] {
            m_title->setText(seed.title);
            m_body->setPlainText(seed.body);
            for (TextField* cleared : {m_heading, m_interval, m_warning})
                cleared->setText(QString());
            m_mode->setCurrentIndex(0);
            m_hidden->setChecked(false);
            showError(m_error, QString());
        });
        QPushButton* save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("quickCommandSave"));
        connect(save, &QPushButton::clicked, this, [this, route] {
            const BuiltInQuickCommandDraft typed = current();
            // Unlike in the global form, both day texts are checked in every mode, since the
            // interval field is never disabled here. The rules get true for repeatable only in the
            // mode "repeatable"; "default" and "oneoff" both pass false.
            QString error = unreadableDaysError({typed.intervalDays, typed.warningDays});
            if (error.isEmpty())
                error =
                    quickCommandEditError(typed.title, typed.body, typed.mode == QLatin1String("repeatable"),
                                          parseDays(typed.intervalDays), parseDays(typed.warningDays));
            showError(m_error, error);
            if (error.isEmpty())
                route.pop(typed);
        });
    }

private:
    BuiltInQuickCommandDraft current() const {
        // The mode comes from the item's data, not its visible label, so relabelling an item does
        // not change what is handed over.
        return {m_title->text(),      m_body->toPlainText(), m_heading->text(),
                m_interval->text(),   m_warning->text(),     m_mode->currentData().toString(),
                m_hidden->isChecked()};
    }

    TextField* m_title;
    QPlainTextEdit* m_body;
    TextField* m_heading;
    QComboBox* m_mode;
    TextField* m_interval;
    TextField* m_warning;
    QCheckBox* m_hidden;
    QLabel* m_error;
};

} // namespace

// Fills gaps for editing: a record without an interval shows "180" and one without a repeatable
// value counts as repeatable, so saving unchanged hands both over as explicit values. A missing
// warning stays empty.
GlobalQuickCommandDraft GlobalQuickCommandDraft::of(const QuickCommandRecord& record) {
    return {record.title,
            record.body,
            record.groupTitle.value_or(QString()),
            record.intervalDays ? QString::number(*record.intervalDays) : QStringLiteral("180"),
            daysText(record.warningDays),
            record.repeatable.value_or(true)};
}

// Without an override the form starts from the seed's title and body, and the other members keep
// their own defaults. With one, title and body come from the override alone, and missing days
// become empty texts instead of the seed's numbers.
BuiltInQuickCommandDraft BuiltInQuickCommandDraft::of(const BuiltInQuickCommand& builtIn) {
    if (!builtIn.override)
        return {builtIn.seed.title, builtIn.seed.body};
    const QuickCommandRecord& record = *builtIn.override;
    // Three states: no value gives "default", true gives "repeatable", false gives "oneoff".
    // repeatable() below is the way back, so the strings must match in both.
    const QString mode = !record.repeatable   ? QStringLiteral("default")
                         : *record.repeatable ? QStringLiteral("repeatable")
                                              : QStringLiteral("oneoff");
    return {record.title,
            record.body,
            record.groupTitle.value_or(QString()),
            daysText(record.intervalDays),
            daysText(record.warningDays),
            mode,
            record.isHidden};
}

std::optional<bool> BuiltInQuickCommandDraft::repeatable() const {
    if (mode == QLatin1String("repeatable"))
        return true;
    if (mode == QLatin1String("oneoff"))
        return false;
    // "default" and any unknown mode end here: no value, meaning no choice of its own.
    return std::nullopt;
}

Task<std::optional<GlobalQuickCommandDraft>> showGlobalEditDialog(const QWidget* context, bool isNew,
                                                                  GlobalQuickCommandDraft draft) {
    // The builder holds its own copies of the arguments, so it does not depend on this function's
    // parameters still existing when the overlay calls it.
    return showAppDialog<GlobalQuickCommandDraft>(
        context, {.builder = [isNew, draft](const OverlayRoute<GlobalQuickCommandDraft>& route) {
            return new GlobalEditDialog(isNew, draft, route);
        }});
}

Task<std::optional<BuiltInQuickCommandDraft>> showBuiltInEditDialog(const QWidget* context,
                                                                    BuiltInQuickCommandSeed seed,
                                                                    QStringList headings,
                                                                    BuiltInQuickCommandDraft draft) {
    // Seed, headings and draft are copied into the builder for the same reason; the dialog takes
    // them by reference and copies what its button handlers need later.
    return showAppDialog<BuiltInQuickCommandDraft>(
        context, {.builder = [seed, headings, draft](const OverlayRoute<BuiltInQuickCommandDraft>& route) {
            return new BuiltInEditDialog(seed, headings, draft, route);
        }});
}

} // namespace vemlok
