#pragma once

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// The bottom sheet in which a property changes company; completes when it closes.
Task<void> showTransferSlide(const QWidget* context);

} // namespace vemlok
