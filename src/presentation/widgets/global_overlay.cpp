/*
 * Opens content above a navigator and turns its closing into a finished task, while a count in the
 * provider container follows how many overlays are up. The content is built before its barrier
 * exists, so it receives an empty shared handle that is filled afterwards; a later close request
 * travels through that handle to the barrier, whose finished signal completes the task. The date
 * picker feeds its two signals into a route, which stores a chosen date before it closes.
 */
#include "presentation/widgets/global_overlay.h"

#include "core/providers/provider_container.h"
#include "presentation/providers/overlay_state_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/widgets/bottom_sheet_frame.h"
#include "presentation/widgets/date_picker_dialog.h"

#include <stdexcept>

namespace vemlok {
namespace {

void changeCount(ProviderContainer& container, int delta) {
    const auto count = container.read(globalOverlayCountProvider.notifier());
    // A lowering without a matching raise is dropped: at 0 with delta -1 the state stays 0, so the
    // next raise gives 1 and not 0.
    count->setState(qMax(0, count->state() + delta));
}

} // namespace

namespace detail {

void closeOverlay(const OverlayHandle& handle) {
    // The pointer is null until the barrier is built and again once it is destroyed; closing then
    // does nothing.
    if (ModalBarrier* barrier = *handle)
        barrier->close();
}

Task<void> presentOverlay(const QWidget* context, const OverlayRequest& request,
                          const std::function<QWidget*(const OverlayHandle&)>& build) {
    Navigator* navigator = request.placement == OverlayPlacement::centred ? Navigator::root(context)
                                                                          : Navigator::nearest(context);
    if (!navigator)
        return makeFailedTask<void>(std::logic_error("No navigator holds the widget"));
    auto handle = std::make_shared<QPointer<ModalBarrier>>();
    QWidget* content = nullptr;
    try {
        content = build(handle);
    } catch (...) {
        // A builder that throws yields a failed task, so the caller meets the error where it
        // awaits; no barrier has been pushed yet.
        TaskSource<void> failed;
        failed.setException(std::current_exception());
        return failed.task();
    }
    if (request.placement != OverlayPlacement::centred)
        content = new BottomSheetFrame(content, request.sheetBackground, request.showDragHandle);
    auto* barrier =
        new ModalBarrier(navigator, content, request.placement, request.dismissible, request.heightFraction);
    *handle = barrier;
    TaskSource<void> closed;
    QObject::connect(barrier, &ModalBarrier::finished, [closed] { closed.setValue(); });
    return closed.task();
}

// The container is looked up once and kept, so the destructor lowers the same count without
// needing the context widget any more. The container must outlive the scope.
OverlayCountScope::OverlayCountScope(const QWidget* context)
    : m_container(&ProviderScope::containerOf(context)) {
    changeCount(*m_container, +1);
}

OverlayCountScope::~OverlayCountScope() {
    changeCount(*m_container, -1);
}

} // namespace detail

void pushGlobalOverlay(const QWidget* context) {
    changeCount(ProviderScope::containerOf(context), +1);
}

void popGlobalOverlay(const QWidget* context) {
    changeCount(ProviderScope::containerOf(context), -1);
}

Task<std::optional<QDate>> showAppDatePicker(const QWidget* context, DatePickerOptions options) {
    return showAppDialog<QDate>(
        context, {.builder = [options](const OverlayRoute<QDate>& route) {
            auto* picker = new DatePickerDialog(options);
            QObject::connect(picker, &DatePickerDialog::confirmed, [route](QDate date) { route.pop(date); });
            QObject::connect(picker, &DatePickerDialog::cancelled, [route] { route.pop(); });
            return static_cast<QWidget*>(picker);
        }});
}

} // namespace vemlok
