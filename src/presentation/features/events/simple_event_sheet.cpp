/*
 * Shows a modal bottom sheet in which a simple event is written or edited, and hands the stored
 * entry back to the caller. Both public show functions go through showSheet(), which builds the
 * same widget; whether an existing entry was passed decides heading, button text, prefilled fields
 * and how the entry is stored. The fields hold title and note, while the date lives in m_date and
 * is changed by the picker. Saving checks the title, locks the controls, awaits the store and
 * closes the route with the result; a failure unlocks the sheet again. The free functions at the
 * end hold the date rules and the test for a simple event.
 */
#include "presentation/features/events/simple_event_sheet.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/commit/zevivo_vervice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace vemlok {
namespace {

// Written on new entries by store() and compared in isSimpleEventCommit(), so changing it would
// stop entries already stored from being recognised. It is spelled without the dots, unlike the
// "händelse" tag given to new entries.
const QString simpleEventActionType = QStringLiteral("handelse");

// A note field of three lines that grows with its text up to eight.
class GrowingNoteField final : public QPlainTextEdit {
public:
    // The first fit() is called by hand, since an empty document has not yet signalled a change
    // and the field would otherwise keep its default height.
    GrowingNoteField() {
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fit(); });
        fit();
    }

private:
    // Fixes the height from the line count, held between 3 and 8: one line still gives room for
    // three, and twelve lines give room for eight, with the rest reached by scrolling. With a line
    // spacing of 17 and margins of 10 in total, five lines give 5 * 17 + 10 + 4 = 99 pixels.
    void fit() {
        const int lines = qBound(3, document()->lineCount(), 8);
        const int margins = contentsMargins().top() + contentsMargins().bottom() +
                            2 * static_cast<int>(document()->documentMargin());
        setFixedHeight(lines * fontMetrics().lineSpacing() + margins + 4);
    }
};

// Creates a simple event, or edits one when it is opened with an entry.
class SimpleEventSheet final : public QWidget {
public:
    // The initialisers read m_existing, not the parameter, which has been moved from by then. This
    // relies on m_existing being declared before m_date and the buttons, as members are
    // initialised in the order of their declaration.
    SimpleEventSheet(ProviderContainer& container, QString companyId, QString propertyId,
                     const std::optional<QString>& propertyLabel, std::optional<Commit> existing,
                     OverlayRoute<Commit> route)
        : m_container(container)
        , m_companyId(std::move(companyId))
        , m_propertyId(std::move(propertyId))
        , m_existing(std::move(existing))
        , m_route(std::move(route))
        , m_date(m_existing ? m_existing->date : Timestamp::now())
        , m_dateButton(makeButton(ButtonKind::outlined, QString()))
        , m_title(new TextField(QStringLiteral("Titel")))
        , m_note(new GrowingNoteField)
        , m_save(makeButton(ButtonKind::filled, m_existing ? QStringLiteral("Spara ändringar")
                                                           : QStringLiteral("Spara händelse")))
        , m_cancel(makeButton(ButtonKind::text, QStringLiteral("Avbryt"))) {
        setObjectName(QStringLiteral("simpleEventSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 8, 24, 24);
        layout->setSpacing(12);
        auto* heading =
            plainLabel(m_existing ? QStringLiteral("Redigera händelse") : QStringLiteral("Skapa händelse"));
        heading->setObjectName(QStringLiteral("simpleEventHeading"));
        QFont headingFont = textStyleFont(TextStyle::titleLarge);
        headingFont.setWeight(QFont::ExtraBold);
        heading->setFont(headingFont);
        layout->addWidget(heading);
        // The property is named only for a new entry, and a label of nothing but spaces counts as
        // none, so no blank row appears.
        if (const QString label = propertyLabel.value_or(QString()).trimmed();
            !m_existing && !label.isEmpty()) {
            auto* subtitle = plainLabel(label);
            subtitle->setObjectName(QStringLiteral("simpleEventPropertyLabel"));
            subtitle->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(subtitle);
        }

        auto* caption = plainLabel(QStringLiteral("Datum utfört"));
        caption->setFont(textStyleFont(TextStyle::labelLarge));
        layout->addWidget(caption);
        m_dateButton->setObjectName(QStringLiteral("simpleEventDate"));
        m_dateButton->setIcon(
            materialIcon(QStringLiteral("calendar_today"), palette().color(QPalette::Highlight)));
        m_dateButton->setStyleSheet(QStringLiteral("text-align: left;"));
        connect(m_dateButton, &QPushButton::clicked, this, [this] { pickDate().detach(); });
        layout->addWidget(m_dateButton);
        showDate();

        m_title->setObjectName(QStringLiteral("simpleEventTitle"));
        m_title->lineEdit()->setPlaceholderText(QStringLiteral("T.ex. Bytt lampa i trapphuset"));
        // The title is kept in the entry's component. An entry without one shows its action type
        // instead, and that text is then saved as the title unless it is changed.
        if (m_existing)
            m_title->setText(m_existing->component.value_or(m_existing->actionType.value_or(QString())));
        // The error goes away at the first edit; save() checks the title again at the next
        // attempt.
        connect(m_title, &TextField::textChanged, this, [this] { m_title->setErrorText({}); });
        // Return in the title moves on to the note instead of saving.
        connect(m_title->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_note->setFocus(); });
        layout->addWidget(m_title);

        m_note->setObjectName(QStringLiteral("simpleEventNote"));
        m_note->setPlaceholderText(QStringLiteral("Anteckning (valfritt)"));
        if (m_existing)
            m_note->setPlainText(m_existing->transcript.value_or(QString()));
        layout->addWidget(m_note);

        m_save->setObjectName(QStringLiteral("simpleEventSave"));
        m_save->setIcon(materialIcon(QStringLiteral("check"), Qt::white));
        connect(m_save, &QPushButton::clicked, this, [this] { save().detach(); });
        layout->addWidget(m_save);
        m_cancel->setObjectName(QStringLiteral("simpleEventCancel"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        layout->addWidget(m_cancel);

        // Focus is set once control is back in the event loop, after the sheet has been handed to
        // its route. The line edit is the timer's receiver, so nothing is called if it is
        // destroyed first. An edit opens without moving the focus to the title.
        if (!m_existing)
            QTimer::singleShot(0, m_title->lineEdit(), qOverload<>(&QWidget::setFocus));
    }

private:
    void showDate() {
        m_dateButton->setText(m_date.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Changes only m_date and the button text; nothing is stored until save(). Closing the picker
    // without a choice leaves the date as it was.
    BoundTask<void> pickDate() {
        const DatePickerOptions options = simpleEventDatePickerOptions(m_date, QDate::currentDate());
        auto picking = showAppDatePicker(this, options);
        const std::optional<QDate> picked = co_await std::move(picking);
        if (!picked)
            co_return;
        m_date = simpleEventDateOnDay(m_date, *picked);
        showDate();
    }

    // Refuses a title that is empty after trimming before anything is locked or stored. After a
    // success the controls stay locked because the sheet closes; after a failure they are unlocked
    // with the typed text still in place.
    BoundTask<void> save() {
        const QString title = m_title->text().trimmed();
        if (title.isEmpty()) {
            m_title->setErrorText(QStringLiteral("Skriv en titel"));
            co_return;
        }
        m_title->setErrorText({});
        // Must come before the first co_await: while the store is pending, a second click on the
        // button would otherwise start another one and could create the entry twice.
        setSaving(true);
        // Copied into the callback below, which may run after the sheet is gone and therefore must
        // not use any of its members.
        const QString failureLead = QStringLiteral("Kunde inte spara händelsen: ");
        try {
            // Runs to its end when the sheet is dismissed meanwhile; its failure is then told by the window.
            auto storing = outlivingWork<Commit>(
                this, store(title, guardTypedSectionHeaders(m_note->toPlainText().trimmed())),
                [failureLead](const std::exception_ptr& failure) {
                    return failureLead + failureText(failure);
                });
            const Commit stored = co_await std::move(storing);
            m_route.pop(stored);
        } catch (const std::exception& error) {
            setSaving(false);
            showSnackBar(this, failureLead + failureText(error));
        }
    }

    // An edit starts from a copy of the whole entry and replaces four fields, so the others go
    // back to the repository unchanged. Only a new entry needs a signed-in user, whose id is sent
    // along.
    Task<Commit> store(const QString& title, const QString& note) {
        if (m_existing) {
            Commit changed = *m_existing;
            changed.component = title;
            changed.transcript = note;
            changed.date = m_date;
            changed.dateContext = CommitDateContext::performed;
            return m_container.read(commitRepositoryProvider)->update(std::move(changed));
        }
        const AuthSessionPtr session = m_container.read(authSessionProvider);
        const QString userId = session ? session->userId().trimmed() : QString();
        // A missing session and a blank user id are treated alike. The error is returned as a
        // failed task, so it reaches save() through the same co_await as a failed store.
        if (userId.isEmpty())
            return makeFailedTask<Commit>(
                std::runtime_error("Du behöver vara inloggad för att skapa en händelse."));
        return m_container.read(zevivoVerviceProvider)
            ->publishManual(m_companyId, m_propertyId, note, simpleEventActionType, m_date, title, userId,
                            CommitDateContext::performed, QStringList{QStringLiteral("händelse")});
    }

    // Locks the date, the fields and both buttons together, so the values being stored cannot be
    // changed under way.
    void setSaving(bool saving) {
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_dateButton, m_title, m_note, m_save, m_cancel})
            control->setEnabled(!saving);
        setButtonBusy(m_save, saving, 18, 2);
    }

    // Held by reference, so the container has to outlive the sheet.
    ProviderContainer& m_container;
    QString m_companyId;
    QString m_propertyId;
    std::optional<Commit> m_existing;
    OverlayRoute<Commit> m_route;
    Timestamp m_date;
    QPushButton* m_dateButton;
    TextField* m_title;
    QPlainTextEdit* m_note;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// The builder is handed on in the options, so it captures copies of the arguments instead of
// references to the caller's. The container is the exception: it is looked up from the context
// here and captured by reference.
Task<std::optional<Commit>> showSheet(const QWidget* context, const QString& companyId,
                                      const QString& propertyId, const std::optional<QString>& propertyLabel,
                                      const std::optional<Commit>& existing) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    return showAppModalBottomSheet<Commit>(
        context,
        {.builder =
             [&container, companyId, propertyId, propertyLabel, existing](const OverlayRoute<Commit>& route) {
                 return new SimpleEventSheet(container, companyId, propertyId, propertyLabel, existing,
                                             route);
             },
         .showDragHandle = true,
         .isScrollControlled = true,
         .useSafeArea = true});
}

} // namespace

// With today in 2024 the last day is 2029-12-31, and an entry dated 1850-06-01 opens the picker at
// 1900-01-01. The entry's own date changes only when a day is picked.
DatePickerOptions simpleEventDatePickerOptions(const Timestamp& date, const QDate& today) {
    const QDate first(1900, 1, 1);
    const QDate last(today.year() + 5, 12, 31);
    // An entry dated outside the range opens the picker at the nearest day it offers.
    const QDate initial = qBound(first, date.toDateTime().toLocalTime().date(), last);
    return {.initialDate = initial,
            .firstDate = first,
            .lastDate = last,
            .helpText = QStringLiteral("Datum utfört"),
            .cancelText = QStringLiteral("Avbryt"),
            .confirmText = QStringLiteral("Välj")};
}

// Reads the time and builds the result both in local time, so the picked day cannot shift across
// midnight. A previous 2024-03-05 14:37:20 with 1 March picked gives 2024-03-01 14:37.
Timestamp simpleEventDateOnDay(const Timestamp& previous, const QDate& day) {
    const QTime time = previous.toDateTime().toLocalTime().time();
    return Timestamp::local(day.year(), day.month(), day.day(), time.hour(), time.minute());
}

// The comparison is exact, including case, and an entry without an action type does not match.
bool isSimpleEventCommit(const Commit& commit) {
    return commit.actionType == simpleEventActionType;
}

Task<std::optional<Commit>> showCreateSimpleEventSheet(const QWidget* context, const QString& companyId,
                                                       const QString& propertyId,
                                                       const std::optional<QString>& propertyLabel) {
    return showSheet(context, companyId, propertyId, propertyLabel, std::nullopt);
}

// The entry must carry both a company id and a property id. They only fill the sheet's members
// here, as an edit is stored with the ids already in the entry.
Task<std::optional<Commit>> showEditSimpleEventSheet(const Commit& commit, const QWidget* context) {
    return showSheet(context, commit.companyId.value(), commit.propertyId.value(), std::nullopt, commit);
}

} // namespace vemlok
