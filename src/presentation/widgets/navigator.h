#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

class ClockTimer;
class ModalBarrier;

// Where modal overlays open: one page, and above it a stack of overlays, each behind a barrier
// that covers the navigator's area. While an overlay is open everything below it takes no input.
// The application root has the root navigator (dialogs open there, above every page); the
// navigation shell has one of its own around the page area (bottom sheets of its pages open there,
// leaving the navigation bar free).
class Navigator final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { root, nested };

    explicit Navigator(Kind kind, QWidget* parent = nullptr);
    ~Navigator() override;

    bool isRoot() const { return m_kind == Kind::root; }

    QWidget* page() const { return m_page; }
    // Replaces the page; overlays open above the old one are dismissed first. Once the old page and
    // what it alone used are gone, their memory goes back to the system.
    void setPage(QWidget* page);

    int overlayCount() const { return static_cast<int>(m_overlays.size()); }

    // The nearest navigator that holds the context, the context itself included.
    static Navigator* nearest(const QWidget* context);
    // The root navigator of the context's window.
    static Navigator* root(const QWidget* context);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ModalBarrier;

    void push(ModalBarrier* barrier);
    void remove(ModalBarrier* barrier);
    QWidget* top() const;

    Kind m_kind;
    QPointer<QWidget> m_page;
    QList<ModalBarrier*> m_overlays;
    std::unique_ptr<ClockTimer> m_returnFreedMemory;
};

// How a barrier places its content: a bottom sheet takes at most 9/16 of the height unless it is
// scroll-controlled, when its content decides up to the whole height.
enum class OverlayPlacement { centred, bottom, scrollControlledBottom };

// The scrim behind one overlay and the overlay's place in its navigator. A tap on the scrim or the
// Escape key dismisses it when it is dismissible. It completes exactly once: by close(), by a
// dismissal or by being destroyed, and deletes itself afterwards.
class ModalBarrier final : public QWidget {
    Q_OBJECT

public:
    // A bottom sheet given a height fraction takes that part of the navigator's height, whatever its
    // content asks for.
    ModalBarrier(Navigator* navigator, QWidget* content, OverlayPlacement placement, bool dismissible,
                 std::optional<qreal> heightFraction = std::nullopt);
    ~ModalBarrier() override;

    QWidget* content() const { return m_content; }
    void close();

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish();
    void placeContent();

    QPointer<Navigator> m_navigator;
    QWidget* m_content;
    OverlayPlacement m_placement;
    bool m_dismissible;
    std::optional<qreal> m_heightFraction;
    bool m_finished = false;
    QPointer<QWidget> m_previousFocus;
};

} // namespace vemlok
