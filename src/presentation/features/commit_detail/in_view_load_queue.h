#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vemlok {

template <typename T>
class Task;

// Starts the load of each widget once the widget comes into view, at most `maxRunning` at a time, in
// the order they were added. A load whose widget is gone never starts, and none starts once the queue
// is gone. The area holds the widgets and owns the queue; whatever moves it into view (a scroll area,
// a sheet dragged higher or sliding in, a window made larger) is noticed.
class InViewLoadQueue final : public QObject {
public:
    InViewLoadQueue(QWidget* area, int maxRunning);

    void add(QWidget* widget, std::function<Task<void>()> load);
    // Forgets the loads not yet started; those running finish.
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Waiting {
        QPointer<QWidget> widget;
        std::function<Task<void>()> load;
    };

    void watchAncestors();
    void checkSoon();
    void startInView();
    Task<void> run(std::function<Task<void>()> load);

    QWidget* m_area;
    // The area and its ancestors up to its window: a change of any of them may bring widgets into view.
    QList<QPointer<QWidget>> m_ancestors;
    int m_maxRunning;
    int m_running = 0;
    bool m_checkPosted = false;
    QList<Waiting> m_waiting;
};

// Whether some of the widget shows: it is visible and not clipped away by its parents.
bool isInView(const QWidget* widget);

} // namespace vemlok
