#pragma once

#include "core/async/task.h"
#include "presentation/widgets/date_picker_options.h"
#include "presentation/widgets/navigator.h"

#include <QColor>
#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vemlok {

class ProviderContainer;

// Every dialog, bottom sheet and date picker opens through the functions below, so that the shell
// knows while one is open. Each returns a task of the overlay's result: the value it was closed
// with, or none when it was dismissed (a tap on the scrim, Escape) or closed without a value. None of
// them blocks: the caller's coroutine resumes when the overlay closes.

namespace detail {

using OverlayHandle = std::shared_ptr<QPointer<ModalBarrier>>;
void closeOverlay(const OverlayHandle& handle);

template <typename T>
struct OverlayResultOf {
    using type = std::optional<T>;
};
template <>
struct OverlayResultOf<void> {
    using type = void;
};

template <typename T>
using OverlayResultSlot = std::shared_ptr<std::optional<std::conditional_t<std::is_void_v<T>, Unit, T>>>;

struct OverlayRequest {
    OverlayPlacement placement = OverlayPlacement::centred;
    bool dismissible = true;
    std::optional<QColor> sheetBackground;
    bool showDragHandle = false;
    std::optional<qreal> heightFraction;
};

// Dialogs open on the root navigator of the context's window, sheets on the navigator nearest to
// the context. Completes when the overlay has closed; fails when there is no such navigator.
Task<void> presentOverlay(const QWidget* context, const OverlayRequest& request,
                          const std::function<QWidget*(const OverlayHandle&)>& build);

// Raises the overlay count on the context's container for its lifetime.
class OverlayCountScope final {
public:
    explicit OverlayCountScope(const QWidget* context);
    ~OverlayCountScope();
    OverlayCountScope(const OverlayCountScope&) = delete;
    OverlayCountScope& operator=(const OverlayCountScope&) = delete;

private:
    ProviderContainer* m_container;
};

} // namespace detail

// The result of an overlay: std::optional<T>, or nothing for T = void.
template <typename T>
using OverlayResult = typename detail::OverlayResultOf<T>::type;

// Handed to an overlay's builder, to be kept by the content: closes the overlay.
template <typename T>
class OverlayRoute final {
public:
    OverlayRoute(detail::OverlayHandle handle, detail::OverlayResultSlot<T> result)
        : m_handle(std::move(handle))
        , m_result(std::move(result)) {}

    // Closes with a value.
    template <typename U = T>
    requires(!std::is_void_v<U>) void pop(U value) const {
        m_result->emplace(std::move(value));
        detail::closeOverlay(m_handle);
    }
    // Closes without a value.
    void pop() const { detail::closeOverlay(m_handle); }

private:
    detail::OverlayHandle m_handle;
    detail::OverlayResultSlot<T> m_result;
};

template <typename T>
using OverlayBuilder = std::function<QWidget*(const OverlayRoute<T>& route)>;

template <typename T>
struct AppDialogOptions {
    OverlayBuilder<T> builder;
    bool barrierDismissible = true;
};

template <typename T>
struct AppBottomSheetOptions {
    OverlayBuilder<T> builder;
    std::optional<QColor> backgroundColor;
    bool showDragHandle = false;
    // Lets the sheet grow past 9/16 of the height, for sheets that size themselves.
    bool isScrollControlled = false;
    // A desktop window has no system insets to keep clear of; kept so that callers say what they mean.
    bool useSafeArea = false;
    // The part of the available height the sheet takes, whatever its content asks for.
    std::optional<qreal> heightFraction;
};

// Raises the overlay count, waits for the operation and lowers the count again, also when the
// operation fails (the failure then reaches the caller unchanged).
template <typename T>
Task<T> runWithGlobalOverlay(const QWidget* context, std::function<Task<T>()> operation) {
    const detail::OverlayCountScope counted(context);
    Task<T> running = operation();
    if constexpr (std::is_void_v<T>)
        co_await std::move(running);
    else
        co_return co_await std::move(running);
}

// The count by hand, for screens that show an overlay by other means. Lowering never goes below 0.
void pushGlobalOverlay(const QWidget* context);
void popGlobalOverlay(const QWidget* context);

namespace detail {

template <typename T>
Task<OverlayResult<T>> showOverlay(const QWidget* context, OverlayRequest request,
                                   OverlayBuilder<T> builder) {
    const auto result = std::make_shared<typename OverlayResultSlot<T>::element_type>();
    const std::function<QWidget*(const OverlayHandle&)> build =
        [&builder, result](const OverlayHandle& handle) { return builder(OverlayRoute<T>(handle, result)); };
    const std::function<Task<void>()> present = [&] { return presentOverlay(context, request, build); };
    Task<void> shown = runWithGlobalOverlay(context, present);
    co_await std::move(shown);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

} // namespace detail

// A modal dialog above every page; a tap outside it closes it when barrierDismissible is set.
template <typename T>
Task<OverlayResult<T>> showAppDialog(const QWidget* context, AppDialogOptions<T> options) {
    return detail::showOverlay<T>(
        context, {.placement = OverlayPlacement::centred, .dismissible = options.barrierDismissible},
        std::move(options.builder));
}

// A modal bottom sheet over the area of the context's page (inside the shell: above the page, not
// the navigation bar).
template <typename T>
Task<OverlayResult<T>> showAppModalBottomSheet(const QWidget* context, AppBottomSheetOptions<T> options) {
    return detail::showOverlay<T>(context,
                                  {.placement = options.isScrollControlled
                                                    ? OverlayPlacement::scrollControlledBottom
                                                    : OverlayPlacement::bottom,
                                   .dismissible = true,
                                   .sheetBackground = options.backgroundColor,
                                   .showDragHandle = options.showDragHandle,
                                   .heightFraction = options.heightFraction},
                                  std::move(options.builder));
}

// The Swedish date picker as a dialog; the chosen date, or none when cancelled.
Task<std::optional<QDate>> showAppDatePicker(const QWidget* context, DatePickerOptions options);

} // namespace vemlok
