#pragma once

#include "presentation/features/admin/quick_commands/quick_commands_admin_rules.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace vemlok {

class ActionRowList;
class ProviderContainer;
class QuickCommandStore;
class TextField;
template <typename T>
class Task;

// "Globala kortkommandon": the built-in quick commands with their global overrides ("Inbyggda") and
// the global quick commands of the master's own ("Egna"), on a store of the page's own.
class QuickCommandsAdminScreen final : public QWidget {
    Q_OBJECT

public:
    explicit QuickCommandsAdminScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~QuickCommandsAdminScreen() override;

    bool isLoading() const { return m_loading; }

signals:
    // The back arrow: the page that opened this one takes it away.
    void backRequested();
    void loadFinished();

private:
    QWidget* makeAppBar();
    void render();
    Task<void> load();
    // Waits for a write; a failure shows the prefix and its reason. True when the write succeeded.
    Task<bool> wrote(Task<void> writing, QString failurePrefix);
    Task<void> runImport();
    Task<void> toggleOwnHidden(QuickCommandRecord record);
    Task<void> deleteOwn(QuickCommandRecord record);
    Task<void> editOwn(std::optional<QuickCommandRecord> record);
    Task<void> editBuiltIn(BuiltInQuickCommand builtIn);
    Task<void> setBuiltInHidden(BuiltInQuickCommand builtIn, bool hidden);
    Task<void> resetBuiltIn(BuiltInQuickCommand builtIn);
    void showMessage(const QString& text);

    std::shared_ptr<QuickCommandStore> m_store;
    QList<QuickCommandRecord> m_items;
    QList<BuiltInQuickCommand> m_builtIns;
    QList<QuickCommandRecord> m_custom;
    QString m_query;
    bool m_showHidden = false;
    bool m_loading = true;
    std::optional<QString> m_error;

    QToolButton* m_hiddenToggle = nullptr;
    QToolButton* m_import = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_content = nullptr;
    TextField* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    ActionRowList* m_builtInList = nullptr;
    ActionRowList* m_customList = nullptr;
    QLabel* m_noBuiltIns = nullptr;
    QLabel* m_noCustom = nullptr;
};

} // namespace vemlok
