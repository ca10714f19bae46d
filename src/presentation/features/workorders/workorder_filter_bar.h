#pragma once

#include "presentation/features/workorders/workorder_list_rules.h"

#include <QFrame>

#include <array>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vemlok {

class AuthUserRecord;

// The framed filter area of the work order list: the count, the two searches, the sort order, the
// administrator's user filter and the switch for completed orders. One row from 900 pixels inside
// the frame, a column below that.
class WorkorderFilterBar final : public QFrame {
    Q_OBJECT

public:
    explicit WorkorderFilterBar(QWidget* parent = nullptr);

    static constexpr int rowWidth = 900;

    void setCount(int count);
    void setSort(WorkorderSort sort);
    void setShowCompleted(bool shown);
    void setAdmin(bool isAdmin);
    // The users to choose from: loading, failed, or the list.
    void setUsersLoading();
    void setUsersFailed();
    void setUsers(const QList<AuthUserRecord>& users);
    void setAssigneeFilter(const std::optional<QString>& userId);
    void clearSearches();
    bool isRow() const;

signals:
    void titleQueryChanged(const QString& text);
    void propertyQueryChanged(const QString& text);
    void sortChanged(WorkorderSort sort);
    void assigneeFilterChanged(const std::optional<QString>& userId);
    void showCompletedChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FieldWidth {
        QWidget* control;
        int width;
    };

    void arrange();
    std::array<FieldWidth, 4> fieldWidths() const;
    void fitRowWidths();

    QBoxLayout* m_layout;
    QWidget* m_count;
    QLabel* m_countText;
    QLineEdit* m_titleSearch;
    QLineEdit* m_propertySearch;
    QWidget* m_sortField;
    QComboBox* m_sort;
    QWidget* m_userField;
    QStackedWidget* m_userStates;
    QComboBox* m_users;
    QPushButton* m_showCompleted;
    std::optional<QString> m_assigneeFilter;
    bool m_filling = false;
    std::optional<bool> m_arrangedAsRow;
};

} // namespace vemlok
