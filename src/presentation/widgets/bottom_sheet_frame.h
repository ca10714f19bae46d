#pragma once

#include <QFrame>

#include <optional>

namespace vemlok {

// The surface of a modal bottom sheet: rounded top corners, an optional drag handle, the body.
class BottomSheetFrame final : public QFrame {
    Q_OBJECT

public:
    BottomSheetFrame(QWidget* body, const std::optional<QColor>& background, bool showDragHandle,
                     QWidget* parent = nullptr);

    QWidget* body() const { return m_body; }

private:
    QWidget* m_body;
};

} // namespace vemlok
