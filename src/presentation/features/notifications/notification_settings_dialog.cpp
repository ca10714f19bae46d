/*
 * Shows the account's notification settings as a form over a draft copy. load() fills the draft
 * from the store, each edit writes straight into it, and save() sends the whole draft and closes
 * the overlay on success. Both set their flags and call render() before and after the wait, and
 * render() alone picks the visible page and the state of the buttons. A failure in either one
 * becomes text on the same error page.
 */
#include "presentation/features/notifications/notification_settings_dialog.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/toggle_switch.h"
#include "shared/services/notifications/notification_preferences.h"
#include "shared/services/notifications/notification_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vemlok {
namespace {

using Flag = bool NotificationPreferences::*;

// One line of the form. The key only ends up in the toggle's object name ("overdueEnabled" gives
// "switch_overdueEnabled"), while the member pointer decides which bool of the draft the toggle
// reads and writes.
struct SwitchRow {
    const char* key;
    Flag field;
    QString title;
    QString explanation;
};

// The order here is the order of the combo box items, because render() uses a value's position in
// this list as the item index: 7 days is index 2. A stored value that is not listed, such as 5,
// gives -1 and leaves the box without a selection; the draft keeps the 5 until the user picks
// another.
const QList<int> dueSoonChoices{1, 3, 7, 14, 30};

// The caller makes and connects the toggle; here it is only placed, and the layout hands it and
// both labels to the returned widget. That widget has no parent yet, so the caller must put it in
// a layout. The texts get all the spare width and wrap within it.
QWidget* makeSwitchRow(const SwitchRow& row, ToggleSwitch* toggle) {
    auto* widget = new QWidget;
    auto* title = plainLabel(row.title);
    title->setFont(textStyleFont(TextStyle::bodyLarge));
    title->setWordWrap(true);
    auto* explanation = plainLabel(row.explanation);
    explanation->setFont(textStyleFont(TextStyle::bodyMedium));
    explanation->setProperty("overlay", QStringLiteral("body"));
    explanation->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(explanation);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addLayout(texts, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return widget;
}

// The dialog's state and what it shows: loading, an error, or the form over a draft that only
// "Spara" sends.
class NotificationSettingsDialog final : public DialogFrame {
public:
    // The width is taken once, from the window as it is when the dialog opens. load() has to come
    // last: it renders, and render() uses m_cancel and m_save, which are null until addAction()
    // has returned them.
    NotificationSettingsDialog(ProviderContainer& container, const QWidget* context,
                               detail::OverlayHandle handle)
        : DialogFrame(QStringLiteral("Notisinställningar"))
        , m_container(container)
        , m_context(const_cast<QWidget*>(context))
        , m_handle(std::move(handle))
        , m_pages(new QStackedWidget(this))
        , m_error(plainLabel({}, this))
        , m_dueSoonDays(new QComboBox(this)) {
        setObjectName(QStringLiteral("notificationSettingsDialog"));
        m_pages->setObjectName(QStringLiteral("notificationSettingsPages"));
        const int width = notificationSettingsContentWidth(context->window()->width());
        m_pages->setFixedWidth(width);
        // The pages must be added in the order of the Page enum, since render() passes its values
        // as stack indexes. The plain QWidget stands at emptyPage.
        m_pages->addWidget(makeLoadingPage());
        m_pages->addWidget(makeErrorPage());
        m_pages->addWidget(new QWidget);
        m_pages->addWidget(makeFormPage());
        addContent(m_pages);
        m_cancel = addAction(QStringLiteral("Avbryt"));
        m_cancel->setObjectName(QStringLiteral("notificationSettingsCancel"));
        m_save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        m_save->setObjectName(QStringLiteral("notificationSettingsSave"));
        // Cancelling needs no undo, as the edits live only in m_draft and go away with the dialog.
        connect(m_cancel, &QPushButton::clicked, this, [this] { detail::closeOverlay(m_handle); });
        connect(m_save, &QPushButton::clicked, this, [this] { save().detach(); });
        load().detach();
    }

private:
    // The values are positions in m_pages; a new page needs the same place here and in the
    // constructor.
    enum Page { loadingPage, errorPage, emptyPage, formPage };

    QWidget* makeLoadingPage() {
        auto* page = new QWidget;
        page->setFixedHeight(180);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new ProgressCircle(36, 4), 0, Qt::AlignCenter);
        return page;
    }

    // Retrying runs load() whichever step failed. After a failed save it therefore reads the
    // stored settings again and, if that succeeds, replaces the edited draft with them. To send
    // the edited draft again the user presses "Spara", which stays enabled on this page.
    QWidget* makeErrorPage() {
        auto* page = new QWidget;
        m_error->setObjectName(QStringLiteral("notificationSettingsError"));
        m_error->setWordWrap(true);
        // The message contains the text of a failure, which must not be read as markup.
        m_error->setTextFormat(Qt::PlainText);
        auto* retry = makeButton(ButtonKind::text, QStringLiteral("Försök igen"));
        retry->setObjectName(QStringLiteral("notificationSettingsRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { load().detach(); });
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_error);
        layout->addWidget(retry, 0, Qt::AlignRight);
        layout->addStretch();
        return page;
    }

    // The order of the calls is the order on the page, since addSwitches appends to the layout at
    // once; that is why the day choice is built between two groups of switches.
    QWidget* makeFormPage() {
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 8, 0);
        layout->setSpacing(4);
        auto* intro =
            plainLabel(QStringLiteral("Desktopnotiser visas bara när desktopappen redan är öppen och "
                                      "inte är i fokus. Ingen autostart används."));
        intro->setFont(textStyleFont(TextStyle::bodySmall));
        intro->setWordWrap(true);
        layout->addWidget(intro);
        const auto addSwitches = [&](std::initializer_list<SwitchRow> rows) {
            for (const SwitchRow& row : rows) {
                auto* toggle = new ToggleSwitch;
                toggle->setObjectName(QStringLiteral("switch_") + QLatin1String(row.key));
                toggle->setAccessibleName(row.title);
                // Copied out of the row, because the initializer list is gone long before the
                // toggle is used.
                const Flag field = row.field;
                connect(toggle, &ToggleSwitch::toggled, this, [this, field](bool on) {
                    if (m_draft)
                        (*m_draft).*field = on;
                });
                // Registered so that render() can set the toggle from the draft; a toggle left out
                // of this list would keep its initial position.
                m_switches.append({toggle, field});
                layout->addWidget(makeSwitchRow(row, toggle));
            }
        };
        using P = NotificationPreferences;
        addSwitches({{"assignmentEnabled", &P::assignmentEnabled, QStringLiteral("Ny tilldelad åtgärd"),
                      QStringLiteral("När en arbetsuppgift tilldelas dig.")},
                     {"dueSoonEnabled", &P::dueSoonEnabled, QStringLiteral("Snart förfallen"),
                      QStringLiteral("Till exempel OVK inom ett visst antal dagar.")}});
        auto* daysLabel = plainLabel(QStringLiteral("Antal dagar för snart-förfallen"));
        daysLabel->setFont(textStyleFont(TextStyle::bodySmall));
        layout->addWidget(daysLabel);
        m_dueSoonDays->setObjectName(QStringLiteral("dueSoonDays"));
        // The number of days is stored as item data, so the handler does not have to parse "7
        // dagar".
        for (const int days : dueSoonChoices)
            m_dueSoonDays->addItem(QStringLiteral("%1 dagar").arg(days), days);
        // activated is emitted only for a choice by the user, so the setCurrentIndex in render()
        // does not come back here and overwrite the draft, even when it selects nothing.
        connect(m_dueSoonDays, &QComboBox::activated, this, [this](int index) {
            if (m_draft)
                m_draft->dueSoonDays = m_dueSoonDays->itemData(index).toInt();
        });
        layout->addWidget(m_dueSoonDays);
        addSwitches({{"overdueEnabled", &P::overdueEnabled, QStringLiteral("Förfallen åtgärd"),
                      QStringLiteral("När ett datum redan har passerat.")},
                     {"dueDateChangedEnabled", &P::dueDateChangedEnabled, QStringLiteral("Datum ändrat"),
                      QStringLiteral("När ett befintligt datum flyttas.")}});
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
        addSwitches({{"mobilePushEnabled", &P::mobilePushEnabled, QStringLiteral("Mobilnotiser"),
                      QStringLiteral("Push till Android och iPhone för ditt konto.")},
                     {"desktopToastEnabled", &P::desktopToastEnabled, QStringLiteral("Desktopnotiser"),
                      QStringLiteral("Windows-toast när appen är öppen men inte aktiv.")},
                     {"muteWhileActive", &P::muteWhileActive,
                      QStringLiteral("Ingen notis när du redan är inne i appen"),
                      QStringLiteral("Händelsen konsumeras tyst medan appen är aktiv.")},
                     {"muteWhenAnotherDeviceActive", &P::muteWhenAnotherDeviceActive,
                      QStringLiteral("Undvik dubbletter mellan enheter"),
                      QStringLiteral("Försök att inte skicka samma notis till flera aktiva enheter.")}});
        layout->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("notificationSettingsForm"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(form);
        // Measured after the form is filled, or the size hint would be too small. A form 380 high
        // gets 380; one 600 high gets 420 and scrolls.
        scroll->setMinimumHeight(qMin(form->sizeHint().height(), 420));
        return scroll;
    }

    // The order of the tests matters. Loading hides an earlier error, and an error goes before the
    // draft because a failed save leaves the draft in place.
    void render() {
        if (m_loading)
            m_pages->setCurrentIndex(loadingPage);
        else if (m_errorText)
            m_pages->setCurrentIndex(errorPage);
        else if (!m_draft)
            m_pages->setCurrentIndex(emptyPage);
        else
            m_pages->setCurrentIndex(formPage);
        m_error->setText(m_errorText.value_or(QString()));
        if (m_draft) {
            for (const auto& [toggle, field] : m_switches) {
                // Without this, setting the toggle would run its handler, which writes to the
                // draft being read here.
                const QSignalBlocker quiet(toggle);
                toggle->setChecked((*m_draft).*field);
            }
            m_dueSoonDays->setCurrentIndex(dueSoonChoices.indexOf(m_draft->dueSoonDays));
        }
        m_cancel->setEnabled(!m_saving);
        // Saving needs a draft, so the button stays disabled after a failed first load but works
        // again after a failed save.
        m_save->setEnabled(!m_saving && !m_loading && m_draft);
        setButtonBusy(m_save, m_saving, 18, 2);
    }

    // Clears the old error before the first render(), so that a retry shows the progress circle.
    // If reading throws, the assignment does not happen and m_draft keeps what it had, which on
    // the first load is nothing.
    BoundTask<void> load() {
        m_loading = true;
        m_errorText.reset();
        render();
        try {
            auto loaded = m_container.read(notificationStoreProvider)->loadSettings();
            m_draft = co_await std::move(loaded);
        } catch (const std::exception& error) {
            m_errorText = QStringLiteral("Kunde inte läsa notisinställningar: ") + failureText(error);
        }
        m_loading = false;
        render();
    }

    // With the error cleared, render() shows the form with a busy button while the save is under
    // way. Both buttons are disabled for that time, so a second save cannot be started from the
    // dialog.
    BoundTask<void> save() {
        if (!m_draft)
            co_return;
        // Static, so that the lambda below needs no capture and the text exists whenever the
        // lambda runs, even after this coroutine has ended.
        static const QString failureLead = QStringLiteral("Kunde inte spara notisinställningarna: ");
        m_saving = true;
        m_errorText.reset();
        render();
        try {
            auto saved = outlivingWork<NotificationPreferences>(
                this, m_container.read(notificationStoreProvider)->updateSettings(*m_draft),
                [](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
            const NotificationPreferences answer = co_await std::move(saved);
            // Closing frees the dialog; the message goes over the page that opened it.
            const QPointer<QWidget> context = m_context;
            // From here on no member may be used, which is why the context was copied to a local
            // first.
            detail::closeOverlay(m_handle);
            if (context)
                showSnackBar(context, answer.mobilePushEnabled || answer.desktopToastEnabled
                                          ? QStringLiteral("Notisinställningarna sparades.")
                                          : QStringLiteral("Notiser är nu avstängda för kontot."));
            // Leaves without the closing steps below, since m_saving and render() belong to a
            // dialog that has been closed.
            co_return;
        } catch (const std::exception& error) {
            m_errorText = failureLead + failureText(error);
        }
        m_saving = false;
        render();
    }

    ProviderContainer& m_container;
    QPointer<QWidget> m_context;
    // Both ways out, cancelling and a successful save, close the overlay through this handle.
    detail::OverlayHandle m_handle;
    QStackedWidget* m_pages;
    QLabel* m_error;
    QComboBox* m_dueSoonDays;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QList<std::pair<ToggleSwitch*, Flag>> m_switches;
    // Empty until a load has succeeded; the handlers and save() do nothing without it.
    std::optional<NotificationPreferences> m_draft;
    // Set by a failed load() or save() and cleared when either starts again; having a value is
    // what selects the error page.
    std::optional<QString> m_errorText;
    bool m_loading = true;
    bool m_saving = false;
};

} // namespace

// A window 800 wide gives 460, and one 400 wide gives 352, leaving 48 for both sides together.
int notificationSettingsContentWidth(int windowWidth) {
    return windowWidth >= 520 ? 460 : windowWidth - 48;
}

// The container is looked up from the opening widget and captured by reference, so it must live as
// long as the dialog, which keeps that reference too.
Task<void> showNotificationSettingsDialog(const QWidget* context) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    return detail::presentOverlay(context, {}, [&container, context](const detail::OverlayHandle& handle) {
        return static_cast<QWidget*>(new NotificationSettingsDialog(container, context, handle));
    });
}

} // namespace vemlok
