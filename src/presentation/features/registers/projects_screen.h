#pragma once

#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
class RegisterPage;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "/projects": the projects of the demonstration property, with a button that stores a sample
// project and reloads the list.
class ProjectsScreen final : public QWidget {
    Q_OBJECT

public:
    // The list's rows carry the project's name as display text and its budget line in this role.
    static constexpr int budgetRole = Qt::UserRole + 1;

    explicit ProjectsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ProjectsScreen() override;

private:
    BoundTask<void> addSample();

    std::unique_ptr<WidgetRef> m_ref;
    RegisterPage* m_page;
};

} // namespace vemlok
