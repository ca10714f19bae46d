/*
 * Asks yes-or-no questions in a dialog and words the question about conflicting saves. A caller
 * builds one conflictLine per field, joins them for sameFieldsQuestion and hands the result to
 * confirm, which waits for the answer.
 */
#include "presentation/features/admin/admin_dialogs.h"

#include "core/async/task.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"

#include <QLabel>
#include <QPushButton>

namespace vemlok {

Task<bool> confirm(const QWidget* context, Confirmation confirmation) {
    // The builder holds its own copy of the confirmation, and each button its own copy of the
    // route, so neither refers to this function's variables.
    auto asking = showAppDialog<bool>(
        context, {.builder = [confirmation](const OverlayRoute<bool>& route) {
            auto* frame = new DialogFrame(confirmation.title);
            frame->setObjectName(confirmation.objectName);
            frame->addMessage(confirmation.message);
            QPushButton* cancel = frame->addAction(QStringLiteral("Avbryt"));
            // An objectName of "remove" gives "removeCancel" and "removeConfirm", by which the
            // buttons can be found.
            cancel->setObjectName(confirmation.objectName + QStringLiteral("Cancel"));
            QObject::connect(cancel, &QPushButton::clicked, frame, [route] { route.pop(false); });
            QPushButton* yes = frame->addAction(
                confirmation.confirmText, confirmation.destructive ? ButtonKind::filled : ButtonKind::text);
            yes->setObjectName(confirmation.objectName + QStringLiteral("Confirm"));
            if (confirmation.destructive)
                yes->setStyleSheet(QStringLiteral("background: #d32f2f; color: white;"));
            QObject::connect(yes, &QPushButton::clicked, frame, [route] { route.pop(true); });
            return frame;
        }});
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog closed without an answer gives none, which counts as a refusal.
    co_return answer.value_or(false);
}

QString conflictLine(const QString& label, const QString& theirs, const QString& ours) {
    // All three texts are put in at once, so a "%2" typed by a user is not replaced.
    return QStringLiteral("%1: sparat av någon annan ”%2”, ditt ”%3”").arg(label, theirs, ours);
}

Confirmation sameFieldsQuestion(QString objectName, QString title, const QString& lines) {
    // destructive keeps its default of false, so the confirming button is a plain text button.
    return {
        .objectName = std::move(objectName),
        .title = std::move(title),
        .message =
            QStringLiteral("Någon annan har sparat ändringar i samma fält sedan du öppnade formuläret:\n") +
            lines +
            QStringLiteral("\n\nVill du ersätta deras värden med dina? Avbryt visar formuläret igen "
                           "med deras värden."),
        .confirmText = QStringLiteral("Ersätt med mina")};
}

} // namespace vemlok
