#pragma once

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// The account's notification settings, read from the backend and saved there with "Spara".
// Opened outside the overlay functions, so the shell does not count it as an open overlay.
// Completes when the dialog has closed.
Task<void> showNotificationSettingsDialog(const QWidget* context);

// The width of the dialog's content in a window of this width.
int notificationSettingsContentWidth(int windowWidth);

} // namespace vemlok
