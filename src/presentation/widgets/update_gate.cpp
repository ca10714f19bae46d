/*
 * Asks the update service for the application's status and turns a newer version into a dialog
 * over the wrapped content. showEvent and applicationStateChanged start check as a detached
 * coroutine; check drops the cases with nothing to show and then awaits showDialog, which stays
 * suspended until the overlay has closed. The start of the last check, the open-dialog flag and
 * the version put off carry over from one check to the next. They live in memory alone, so a
 * restart can offer a version that was put off.
 */
#include "presentation/widgets/update_gate.h"

#include "core/async/bound_task.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/update/app_update_service.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vemlok {
namespace {

// Only a web address is handed to the browser: the address comes from the backend.
bool isWebAddress(const QUrl& url) {
    // QUrl keeps the scheme in lower case, so an address written in capitals matches too. Another
    // scheme, or a web address without a host, is turned down.
    return url.isValid() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// The dialog of a newer version: put off with "Senare" when optional, never closed when required.
QWidget* buildUpdateDialog(const AppUpdateStatus& status, const detail::OverlayHandle& handle) {
    const bool required = status.severity == UpdateSeverity::required;
    const QString latest = status.latestVersion.value_or(QString());
    auto* dialog = new DialogFrame(required ? QStringLiteral("Uppdatering krävs")
                                            : QStringLiteral("Ny version tillgänglig"));
    dialog->setObjectName(QStringLiteral("updateDialog"));
    // Both versions go in through one arg call, so a place marker inside the first is not replaced
    // by the second.
    QLabel* text = dialog->addMessage(
        required
            ? QStringLiteral("Din version (%1) stöds inte längre. Installera %2 för att fortsätta.")
                  .arg(status.currentVersion, latest)
            : QStringLiteral("Du kör %1. Version %2 finns att hämta.").arg(status.currentVersion, latest));
    text->setObjectName(QStringLiteral("updateText"));
    if (const QString notes = status.releaseNotes.value_or(QString()); !notes.isEmpty()) {
        auto* label = plainLabel(notes, dialog);
        label->setObjectName(QStringLiteral("updateReleaseNotes"));
        label->setProperty("overlay", QStringLiteral("body"));
        label->setFont(textStyleFont(TextStyle::bodySmall));
        label->setWordWrap(true);
        dialog->addContent(label);
    }
    if (!required) {
        QPushButton* later = dialog->addAction(QStringLiteral("Senare"));
        later->setObjectName(QStringLiteral("updateLater"));
        // The handle is captured by value, since the click comes after this function has returned.
        QObject::connect(later, &QPushButton::clicked, [handle] { detail::closeOverlay(handle); });
    }
    if (const QString address = status.downloadUrl.value_or(QString()); !address.isEmpty()) {
        QPushButton* download = dialog->addAction(QStringLiteral("Hämta uppdatering"), ButtonKind::filled);
        download->setObjectName(QStringLiteral("updateDownload"));
        // The handler leaves the dialog open, so the download can be started again. Strict parsing
        // makes a malformed address invalid instead of repairing it, and the click then does
        // nothing.
        QObject::connect(download, &QPushButton::clicked, [address] {
            if (const QUrl url(address, QUrl::StrictMode); isWebAddress(url))
                QDesktopServices::openUrl(url);
        });
    }
    return dialog;
}

} // namespace

UpdateGate::UpdateGate(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &UpdateGate::applicationStateChanged);
}

UpdateGate::~UpdateGate() = default;

void UpdateGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_firstCheck is not cleared after it fires, so hiding and showing the gate again schedules
    // no second first check.
    if (m_lastCheckStarted || m_firstCheck)
        return;
    // After the first frame: a timer of no length fires once the pending paint has been handled.
    m_firstCheck = Clock::current().singleShot(Clock::Duration(0), [this] { check().detach(); });
}

void UpdateGate::applicationStateChanged(Qt::ApplicationState state) {
    // Becoming active before the first check is the start, not a resumption.
    if (state != Qt::ApplicationActive || !m_lastCheckStarted)
        return;
    // Steady time is unaffected by changes to the system clock. A resumption 5 h 59 min after the
    // last check began does nothing; one at exactly 6 h checks again.
    if (Clock::current().steadyNow() - *m_lastCheckStarted < recheckAfter)
        return;
    check().detach();
}

BoundTask<void> UpdateGate::check() {
    // A resumption while the dialog is open must not stack a second one on it. The time of the
    // last check stays as it was.
    if (m_dialogOpen)
        co_return;
    // Set before the await, so a check that fails or is still running also holds off the next one.
    m_lastCheckStarted = Clock::current().steadyNow();
    auto checked = m_container.read(appUpdateServiceProvider)->check();
    const AppUpdateStatus status = co_await std::move(checked);
    if (status.severity == UpdateSeverity::none)
        co_return;
    // Only the very version put off is skipped; a different optional version is offered, and a
    // required one passes whatever was put off. An optional status that names no version equals
    // the initially empty m_dismissedVersion and is not shown either.
    if (status.severity == UpdateSeverity::optional && status.latestVersion == m_dismissedVersion)
        co_return;
    // Without a root navigator nothing is shown, and the version is not marked as put off, so a
    // later check can still offer it.
    if (!Navigator::root(this))
        co_return;
    auto shown = showDialog(status);
    co_await std::move(shown);
}

// The status is taken by value so that it lives in the coroutine's frame across the suspension;
// the dialog builder refers to it.
BoundTask<void> UpdateGate::showDialog(AppUpdateStatus status) {
    m_dialogOpen = true;
    const bool optional = status.severity == UpdateSeverity::optional;
    std::exception_ptr failure;
    try {
        // Counted like every other dialog, so that what hides under overlays hides under this one.
        const detail::OverlayCountScope counted(this);
        auto closed = detail::presentOverlay(
            this, {.placement = OverlayPlacement::centred, .dismissible = optional},
            [&status](const detail::OverlayHandle& handle) { return buildUpdateDialog(status, handle); });
        co_await std::move(closed);
    } catch (...) {
        // Held back until the flag is cleared: an exception leaving here directly would keep
        // m_dialogOpen set and block every later check. Since it is rethrown before the version is
        // stored, a dialog that failed does not count as put off.
        failure = std::current_exception();
    }
    m_dialogOpen = false;
    if (failure)
        std::rethrow_exception(failure);
    // However an optional dialog was closed, it counts as put off, not just through its "Senare"
    // button.
    if (optional)
        m_dismissedVersion = status.latestVersion;
}

} // namespace vemlok
