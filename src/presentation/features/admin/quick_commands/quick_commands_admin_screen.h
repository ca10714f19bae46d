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
class BoundTask;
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
    BoundTask<void> load();
    // Waits for a write; a failure shows the prefix and its reason. True when the write succeeded.
    BoundTask<bool> wrote(Task<void> writing, QString failurePrefix);
    BoundTask<void> runImport();
    BoundTask<void> toggleOwnHidden(QuickCommandRecord record);
    BoundTask<void> deleteOwn(QuickCommandRecord record);
    BoundTask<void> editOwn(std::optional<QuickCommandRecord> record);
    BoundTask<void> editBuiltIn(BuiltInQuickCommand builtIn);
    BoundTask<void> setBuiltInHidden(BuiltInQuickCommand builtIn, bool hidden);
    BoundTask<void> resetBuiltIn(BuiltInQuickCommand builtIn);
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
