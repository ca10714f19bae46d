/*
 * Asks in a dialog what to do about the files missing from a package, and hands the answer back as
 * a LeftOutChoice. The coroutine opens the dialog with a builder that puts together the message, a
 * scrolling list of the files and three buttons. Each button pops the route with its own choice,
 * and that value is what the waiting coroutine receives. A dialog that ends without a value counts
 * as cancel.
 */
#include "presentation/features/compliance/evidence_left_out_dialog.h"

#include "core/async/task.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace vemlok {
namespace {

// The list scrolls beyond this height, so that the actions stay in view.
constexpr int mostListHeight = 240;

QWidget* fileList(const QStringList& files) {
    QLabel* list = makeTextLabel(files.join(QLatin1Char('\n')), TextStyle::bodySmall);
    list->setObjectName(QStringLiteral("leftOutFiles"));
    list->setTextFormat(Qt::PlainText); // names and reasons come from data
    list->setWordWrap(true);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    // Lets the label follow the width of the scroll area, so that long lines wrap instead of
    // running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(mostListHeight);
    return scroll;
}

} // namespace

Task<LeftOutChoice> askAboutLeftOutFiles(const QWidget* context, QStringList files) {
    auto asking = showAppDialog<LeftOutChoice>(
        context,
        {.builder =
             [files](const OverlayRoute<LeftOutChoice>& route) {
                 auto* frame = new DialogFrame(QStringLiteral("Alla filer kom inte med"));
                 frame->setObjectName(QStringLiteral("leftOutFilesDialog"));
                 frame->addMessage(files.size() == 1
                                       ? QStringLiteral("1 fil kunde inte hämtas och saknas i underlaget:")
                                       : QStringLiteral("%1 filer kunde inte hämtas och saknas i underlaget:")
                                             .arg(files.size()));
                 frame->addContent(fileList(files));
                 // Frame and route are captured by value because the clicks come after the builder
                 // has returned and its locals are gone. The frame is also the context of each
                 // connection, which therefore ends with the dialog.
                 const auto add = [frame, route](const QString& text, const char* name, LeftOutChoice choice,
                                                 ButtonKind kind) {
                     QPushButton* button = frame->addAction(text, kind);
                     button->setObjectName(QString::fromLatin1(name));
                     QObject::connect(button, &QPushButton::clicked, frame,
                                      [route, choice] { route.pop(choice); });
                 };
                 add(QStringLiteral("Avbryt"), "leftOutCancel", LeftOutChoice::cancel, ButtonKind::text);
                 add(QStringLiteral("Spara ändå"), "leftOutSave", LeftOutChoice::saveAnyway,
                     ButtonKind::text);
                 add(QStringLiteral("Försök igen"), "leftOutRetry", LeftOutChoice::tryAgain,
                     ButtonKind::filled);
                 return frame;
             },
         .barrierDismissible = false});
    // The optional is empty when the dialog closed without a button's value; cancel then makes
    // sure that nothing is saved without an explicit answer.
    const std::optional<LeftOutChoice> choice = co_await std::move(asking);
    co_return choice.value_or(LeftOutChoice::cancel);
}

} // namespace vemlok
