#include "presentation/features/commit_detail/commit_detail_sheet.h"

#include "core/async/task.h"
#include "domain/entities/commit.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/local_day.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

QLabel* makeText(const QString& text, TextStyle style, const QString& objectName) {
    QLabel* label = makeTextLabel(text, style);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The entry as plain text; editing and deleting are not offered here yet, so neither callback
// is reached from this sheet.
QWidget* buildEntryView(const Commit& commit, const OverlayRoute<void>& route) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("commitDetailSheet"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(
        makeText(commitTitle(commit), TextStyle::titleLarge, QStringLiteral("commitDetailTitle")));
    layout->addWidget(
        makeText(localDayText(commit.date), TextStyle::labelLarge, QStringLiteral("commitDetailDate")));
    layout->addWidget(makeText(commit.transcript.value_or(QString()), TextStyle::bodyMedium,
                               QStringLiteral("commitDetailText")));
    auto* close = makeButton(ButtonKind::text, QStringLiteral("Stäng"));
    close->setObjectName(QStringLiteral("commitDetailClose"));
    QObject::connect(close, &QPushButton::clicked, view, [route] { route.pop(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    return view;
}

} // namespace

Task<void> showCommitDetailSheet(const QWidget* context, const Commit& commit,
                                 std::function<void(const Commit&)>, std::function<void()>) {
    return showAppModalBottomSheet<void>(
        context,
        {.builder = [commit](const OverlayRoute<void>& route) { return buildEntryView(commit, route); },
         .showDragHandle = true});
}

} // namespace vemlok
