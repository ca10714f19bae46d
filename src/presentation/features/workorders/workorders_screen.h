#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace vemlok {

class AutoInvalidate;
class ProviderContainer;
struct RbacContext;
class WidgetRef;
class WorkorderCardDelegate;
class WorkorderListModel;
class WorkorderTableDelegate;
class WorkorderTableHeader;
struct WorkorderListSource;
struct WorkorderRow;
struct WorkOrder;
template <typename T>
class Task;
class WorkorderFilterBar;

// The work orders the user sees, filtered and sorted: a table on wide windows, cards on narrow
// ones, and "Ny arbetsuppgift" for those who may create work orders.
class WorkordersScreen final : public QWidget {
    Q_OBJECT

public:
    explicit WorkordersScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~WorkordersScreen() override;

    // Narrower windows show cards.
    static constexpr int tableWidth = 640;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Space and Return tick the focused row's box, the menu key opens its menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRender();
    void render();
    void renderList(const QList<WorkOrder>& orders);
    using Rows = std::shared_ptr<const std::vector<WorkorderRow>>;
    static Task<void> buildRows(QPointer<WorkordersScreen> self, quint64 generation,
                                WorkorderListSource source, Rows shownRows);
    void showRows(Rows rows);
    void presetAdminFilter(const QString& userId);
    void showMenu(int row, const QPoint& globalPosition);
    void toggleRow(int row);
    void placeCreateButton();

    std::unique_ptr<WidgetRef> m_ref;
    AutoInvalidate* m_autoInvalidate;
    QStackedWidget* m_body;
    QLabel* m_message;
    WorkorderFilterBar* m_filters;
    WorkorderTableHeader* m_header;
    QListView* m_list;
    QLabel* m_empty;
    WorkorderListModel* m_model;
    WorkorderTableDelegate* m_tableDelegate;
    WorkorderCardDelegate* m_cardDelegate;
    QPushButton* m_create;
    bool m_renderQueued = false;
    // The access context of the last list that finished loading: one kept from before a sign-in is
    // another user's, and stands for nothing while this user's loads.
    std::shared_ptr<const RbacContext> m_loadedFor;
    quint64 m_renderGeneration = 0;
    bool m_building = false;
};

} // namespace vemlok
