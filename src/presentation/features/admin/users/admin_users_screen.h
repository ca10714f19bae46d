#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace vemlok {

class AdminConsole;
class DefaultAssigneeSection;
class ProviderContainer;
class UsersSection;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// A place in the console for a section that is built elsewhere: its content and the load it adds
// to the console's start-up chain.
class AdminConsoleSlot final : public QWidget {
    Q_OBJECT

public:
    using StartupLoad = std::function<Task<void>()>;

    explicit AdminConsoleSlot(const QString& objectName, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Awaited in its turn at start-up; a failure ends the chain.
    void setStartupLoad(StartupLoad load) { m_startupLoad = std::move(load); }
    BoundTask<void> runStartupLoad() const;

private:
    QWidget* m_content = nullptr;
    StartupLoad m_startupLoad;
};

// "/admin/users": the administration console of a company administrator, one scrolling column of
// sections over one shared console state. Without "integration.manage" only the denial shows.
class AdminUsersScreen final : public QWidget {
    Q_OBJECT

public:
    explicit AdminUsersScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AdminUsersScreen() override;

    AdminConsole& console() const { return *m_console; }
    // The sections that later parts of the console fill.
    AdminConsoleSlot* brandingSlot() const { return m_branding; }
    AdminConsoleSlot* inventoryImportSlot() const { return m_inventoryImport; }
    AdminConsoleSlot* documentImportSlot() const { return m_documentImport; }
    // Whether the start-up loads have run (or one of them failed).
    bool hasStartedUp() const { return m_startedUp; }

signals:
    void startedUp();

private:
    void render();
    BoundTask<void> runStartup();

    std::unique_ptr<WidgetRef> m_ref;
    AdminConsole* m_console;
    QLabel* m_title = nullptr;
    QWidget* m_denied = nullptr;
    QWidget* m_body = nullptr;
    UsersSection* m_users = nullptr;
    AdminConsoleSlot* m_branding = nullptr;
    DefaultAssigneeSection* m_defaultAssignees = nullptr;
    AdminConsoleSlot* m_inventoryImport = nullptr;
    AdminConsoleSlot* m_documentImport = nullptr;
    bool m_startupBegun = false;
    bool m_startedUp = false;
};

} // namespace vemlok
