/*
 * Opens a journal entry in a modal bottom sheet: a CommitDetailView inside a scroll area inside a
 * draggable sheet, built when the overlay calls the builder. onUpdated goes to the view unwrapped,
 * so an edit leaves the sheet open, while onDeleted is wrapped to close the sheet first.
 */
#include "presentation/features/commit_detail/commit_detail_sheet.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "domain/entities/commit.h"
#include "presentation/features/commit_detail/commit_detail_view.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/theming/app_theme.h"
#include "presentation/widgets/draggable_sheet.h"
#include "presentation/widgets/global_overlay.h"

#include <QScrollArea>

namespace vemlok {

Task<void> showCommitDetailSheet(const QWidget* context, const Commit& commit,
                                 std::function<void(const Commit&)> onUpdated,
                                 std::function<void()> onDeleted) {
    // The builder keeps a reference to this container, so it has to outlive the sheet; the entry
    // and the callbacks are copied instead.
    ProviderContainer& container = ProviderScope::containerOf(context);
    // Read once on opening: a theme change does not recolour a sheet that is already up.
    const QColor surface = container.read(appThemeProvider).light.scheme.surface;
    return showAppModalBottomSheet<void>(
        context, {.builder =
                      [&container, commit, onUpdated, onDeleted](const OverlayRoute<void>& route) {
                          // The sheet closes before the caller hears of the deletion.
                          auto deleted = [route, onDeleted] {
                              route.pop();
                              if (onDeleted)
                                  onDeleted();
                          };
                          auto* scroll = new QScrollArea;
                          scroll->setObjectName(QStringLiteral("commitDetailScroll"));
                          // The view follows the width of the scroll area, so its labels wrap to
                          // it. With the horizontal bar off, content wider than the sheet could
                          // not be scrolled to.
                          scroll->setWidgetResizable(true);
                          scroll->setFrameShape(QFrame::NoFrame);
                          scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                          scroll->setWidget(new CommitDetailView(container, commit, onUpdated, deleted));
                          auto* sheet =
                              new DraggableSheet(scroll, {.initial = 0.85, .minimum = 0.55, .maximum = 0.95});
                          sheet->setObjectName(QStringLiteral("commitDetailSheet"));
                          return sheet;
                      },
                  .backgroundColor = surface,
                  .showDragHandle = true,
                  .isScrollControlled = true});
}

} // namespace vemlok
