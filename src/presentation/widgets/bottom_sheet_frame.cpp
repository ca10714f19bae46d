/*
 * Builds the frame of a bottom sheet around a given body, with names and properties that style
 * sheets can select on.
 */
#include "presentation/widgets/bottom_sheet_frame.h"

#include <QColor>
#include <QVBoxLayout>

namespace vemlok {

BottomSheetFrame::BottomSheetFrame(QWidget* body, const std::optional<QColor>& background,
                                   bool showDragHandle, QWidget* parent)
    : QFrame(parent)
    , m_body(body) {
    setObjectName(QStringLiteral("bottomSheet"));
    setProperty("overlay", QStringLiteral("sheet"));
    // The object name in the selector keeps the colour off frames inside the body, which a plain
    // QFrame rule would also paint. Without a background the surrounding style decides.
    if (background)
        setStyleSheet(QStringLiteral("QFrame#bottomSheet { background: rgba(%1, %2, %3, %4); }")
                          .arg(background->red())
                          .arg(background->green())
                          .arg(background->blue())
                          .arg(background->alpha()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, showDragHandle ? 0 : 8, 0, 0);
    layout->setSpacing(0);
    if (showDragHandle) {
        auto* handle = new QFrame(this);
        handle->setObjectName(QStringLiteral("bottomSheetDragHandle"));
        handle->setProperty("overlay", QStringLiteral("dragHandle"));
        handle->setFixedSize(32, 4);
        // 22 above, 4 for the handle and 22 below make a strip of 48 pixels, which is why the top
        // margin is 0 with a handle and 8 without.
        layout->addSpacing(22);
        layout->addWidget(handle, 0, Qt::AlignHCenter);
        layout->addSpacing(22);
    }
    layout->addWidget(body, 1);
}

} // namespace vemlok
