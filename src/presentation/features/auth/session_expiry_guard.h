#pragma once

#include "core/providers/widget_ref.h"

#include <QWidget>

namespace vemlok {

class ProviderContainer;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// Wraps the application and draws nothing of its own. It listens for rejected bearer tokens for its
// whole life and, when the rejected token is the current session's, signs out, raises the
// session-expired notice and resets the session state, one expiry at a time.
class SessionExpiryGuard final : public QWidget {
public:
    // Without a child, setChild gives it later: a child built inside the guard is styled once.
    SessionExpiryGuard(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    // The widget it wraps, filling it.
    void setChild(QWidget* child);

private:
    BoundTask<void> onTokenRejected(QString token);

    WidgetRef m_ref;
    bool m_handling = false;
};

} // namespace vemlok
