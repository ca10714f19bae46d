#pragma once

#include <QWidget>

namespace vemlok {

class ProviderContainer;

// The outermost widget of the application: it makes the one container of the run reachable from
// every widget below it, for the shared functions that are given only a widget.
class ProviderScope final : public QWidget {
    Q_OBJECT

public:
    explicit ProviderScope(ProviderContainer& container, QWidget* parent = nullptr);

    ProviderContainer& container() const { return m_container; }
    // The widget it wraps, filling it.
    void setChild(QWidget* child);

    // The container of the nearest scope that holds the context, also through the widgets that
    // windows were opened from; raises std::logic_error when there is none.
    static ProviderContainer& containerOf(const QWidget* context);

    // A window opened from a widget (a dialog) stands outside the tree below the scope, whose top is
    // not the window itself: marked with that widget, it finds the scope through it while it lives.
    static void markOpenedFrom(QWidget* window, const QWidget* context);

private:
    ProviderContainer& m_container;
};

} // namespace vemlok
