#pragma once

#include "shared/services/commit/commit_categories.h"
#include "shared/services/property/property_models.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vemlok {

// The tile at the top of the entry form: the chosen property, or what to do without one.
class PropertySelectionTile final : public QFrame {
    Q_OBJECT

public:
    explicit PropertySelectionTile(QWidget* parent = nullptr);
    void setState(const std::optional<PropertyWebsiteRecord>& record, const QString& propertyText,
                  bool enabled, bool hasRecords, bool hasAction);

signals:
    void pickRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_icon;
    bool m_tappable = false;
};

// The subtitle of the property tile.
QString propertyTileSubtitle(const std::optional<PropertyWebsiteRecord>& record, const QString& propertyText,
                             bool hasRecords);

// The help box, the search field "Sök kortkommandon", the administrator's quick-command buttons and
// the chips of every category by group. The chips are made once per list; a search only hides them.
class CategorySelector final : public QWidget {
    Q_OBJECT

public:
    explicit CategorySelector(QWidget* parent = nullptr);

    void setCategories(const QList<CommitCategory>& categories, const QList<CategoryGroup>& groups);
    void setSelectedId(const std::optional<QString>& id);
    // The administrator row: the buttons only for an administrator ("Hantera" only with a manager).
    void setAdminState(bool isAdministrator, bool hasManager, bool loading);
    QLineEdit* searchField() const { return m_search; }

signals:
    void searchTextChanged(const QString& text);
    // A chip was chosen, or the chosen chip tapped again (none).
    void categoryChosen(const std::optional<QString>& id);
    void newQuickCommandRequested();
    void manageQuickCommandsRequested();

private:
    void applyQuery();

    struct Section {
        QWidget* frame;
        QList<std::pair<QString, QPushButton*>> chips;
    };

    QLineEdit* m_search;
    QPushButton* m_newCommand;
    QPushButton* m_manage;
    QWidget* m_spinner;
    QWidget* m_sectionsHost;
    QList<Section> m_sections;
    QList<CommitCategory> m_categories;
    QList<CategoryGroup> m_groups;
    QHash<QString, int> m_indexById;
    std::optional<QString> m_selectedId;
};

// The card that tells a category's scope, reminder, warning lead, one-off nature and references.
QFrame* makeCategoryDetailsCard(const CommitCategory& category, QWidget* parent = nullptr);

// The tile of one of the form's dates.
class DateChoiceTile final : public QFrame {
    Q_OBJECT

public:
    DateChoiceTile(const QString& label, QWidget* parent = nullptr);
    void setState(const QString& subtitle, bool isSet, bool clearable);

signals:
    void tapped();
    void clearRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_clear;
    QLabel* m_icon;
};

} // namespace vemlok
