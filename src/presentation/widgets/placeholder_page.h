#pragma once

#include <QWidget>

namespace vemlok {

// A page that shows only its title: stands in for a screen that is not built yet.
class PlaceholderPage final : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

} // namespace vemlok
