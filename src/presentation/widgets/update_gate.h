#pragma once

#include <QWidget>

namespace vemlok {

class ProviderContainer;

// Wraps all routed content once; it asks for a newer version of the application and tells the
// user about one.
class UpdateGate final : public QWidget {
    Q_OBJECT

public:
    UpdateGate(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
};

} // namespace vemlok
