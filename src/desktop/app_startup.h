#pragma once

class QWidget;

namespace vemlok {

class ProviderContainer;
class ProviderScope;
template <typename T>
class Task;

// Resumes the session of an earlier run only when the backend accepts it: a probe answered 200
// publishes the session and its role context; another success status keeps the stored session for
// the next start; any failure signs out, which removes it. Sets the signed-in flag and gives it.
Task<bool> restoreSession(ProviderContainer& container);

// The provider scope, inside the parent's layout (made when it has none) when there is a parent.
ProviderScope* makeProviderScope(ProviderContainer& container, QWidget* parent);

// The root widgets, outermost first: the provider scope, the desktop notification host, the
// session expiry guard and the application; with a parent, inside its layout (made when it has
// none). Each widget is made inside its final parent, so that the application's style sheet
// styles the tree once rather than again at every move to a new parent.
QWidget* makeRootWidgets(ProviderContainer& container, QWidget* parent = nullptr);

// What follows the window's preparation: the notification service's set-up, the session, then
// the root widgets inside the window.
Task<void> startApplication(ProviderContainer& container, QWidget& window);

// Closing the last window ends the event loop only once the backend has heard that the
// application closed (waiting at most 2 seconds for it): after the loop there is none to send it.
void quitAfterClosedReport(QWidget& window);

} // namespace vemlok
