#pragma once

#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>

class QLabel;

namespace vemlok {

class ClockTimer;

// A widget with this property set to true keeps snack bars above it.
inline constexpr char keepClearProperty[] = "keepsSnackBarsClear";

// Shows short messages at the bottom of the widget it belongs to, one at a time and in the order
// they were asked for. It lives as a child of the application root, so a message outlasts a change
// of page.
class SnackBarHost final : public QWidget {
    Q_OBJECT

public:
    explicit SnackBarHost(QWidget* parent);
    ~SnackBarHost() override;

    void showMessage(const QString& text, std::chrono::milliseconds duration);
    // The message on screen, or an empty text.
    QString currentMessage() const;

    // The host of the nearest ancestor of the context (or of the context itself) that has one, else
    // the first host within the context's window.
    static SnackBarHost* of(const QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Message {
        QString text;
        std::chrono::milliseconds duration;
    };

    void showNext();
    void place();

    QLabel* m_text;
    std::deque<Message> m_queue;
    std::unique_ptr<ClockTimer> m_timer;
};

// Shows a message through the host above the context; without a host the message is dropped.
void showSnackBar(const QWidget* context, const QString& text,
                  std::chrono::milliseconds duration = std::chrono::seconds(4));

} // namespace vemlok
