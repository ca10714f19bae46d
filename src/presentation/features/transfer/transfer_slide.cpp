#include "presentation/features/transfer/transfer_slide.h"

#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/placeholder_page.h"

namespace vemlok {

Task<void> showTransferSlide(const QWidget* context) {
    return showAppModalBottomSheet<void>(
        context, {.builder =
                      [](const OverlayRoute<void>&) {
                          auto* slide = new PlaceholderPage(QStringLiteral("Överför fastighet"));
                          slide->setObjectName(QStringLiteral("transferSlide"));
                          return static_cast<QWidget*>(slide);
                      },
                  .showDragHandle = true});
}

} // namespace vemlok
