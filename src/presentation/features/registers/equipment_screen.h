#pragma once

#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "/equipment": a stand-in for scanning equipment, with a button that stores a sample item.
class EquipmentScreen final : public QWidget {
    Q_OBJECT

public:
    explicit EquipmentScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~EquipmentScreen() override;

private:
    BoundTask<void> addSample();

    std::unique_ptr<WidgetRef> m_ref;
};

} // namespace vemlok
