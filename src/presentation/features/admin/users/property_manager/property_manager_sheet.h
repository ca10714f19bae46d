#pragma once

#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace vemlok {

class ActionRowList;
class PropertyInventoryStore;
class TextField;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace property_manager {

// "Hantera fastigheter": a snapshot of a company's properties to search and remove one by one, each
// where the user may remove it. Messages go to the console, where they outlast the sheet.
class PropertyManagerSheet final : public QWidget {
    Q_OBJECT

public:
    PropertyManagerSheet(QList<PropertyWebsiteRecord> records, RbacContext user,
                         std::shared_ptr<PropertyInventoryStore> store, std::function<void()> changed,
                         QPointer<QWidget> console, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {720, 4000}; }

private:
    void render();
    void renderList();
    BoundTask<void> confirmAndRemove(PropertyWebsiteRecord record);
    BoundTask<void> removeRecord(PropertyWebsiteRecord record);

    QList<PropertyWebsiteRecord> m_records;
    QList<PropertyWebsiteRecord> m_found;
    RbacContext m_user;
    QSet<QString> m_removing;
    std::shared_ptr<PropertyInventoryStore> m_store;
    std::function<void()> m_changed;
    QPointer<QWidget> m_console;
    QLabel* m_title;
    TextField* m_search;
    ActionRowList* m_list;
    QLabel* m_none;
};

} // namespace property_manager
} // namespace vemlok
