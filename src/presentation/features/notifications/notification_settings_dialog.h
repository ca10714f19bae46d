#pragma once

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// The account's notification settings. Opened outside the overlay functions, so the shell does
// not count it as an open overlay.
Task<void> showNotificationSettingsDialog(const QWidget* context);

} // namespace vemlok
