#pragma once

#include "presentation/features/search/property_grid.h"
#include "presentation/features/search/property_search.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;

namespace vemlok {

class ProviderContainer;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace search {
class PropertyCard;
class SearchHero;
class PropertySection;
class CommitSection;
class DocumentSection;
} // namespace search

// The page at "/search": one field searches the user's properties or apartments, the active
// company's journal entries and the local documents; without a query it lists the properties and
// the newest entries. Private customers work on one active property and may take over another one
// with a transfer code.
class SearchScreen final : public QWidget {
    Q_OBJECT

public:
    explicit SearchScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SearchScreen() override;

private:
    QList<PropertyWebsiteRecord> inventoryRecords();
    search::PropertyCard* makeCard(const search::PropertyGrid::Item& item, QWidget* parent);
    void handleChanged(const QString& text);
    void clearQuery();
    void scheduleRender();
    void render();
    void openPendingProperty(const QList<PropertyWebsiteRecord>& inventory);
    void syncPrivateSelection(const QString& propertyId);
    BoundTask<void> openTransferSlide();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QScrollArea* m_page;
    search::SearchHero* m_hero;
    search::PropertySection* m_properties;
    search::CommitSection* m_commits;
    search::DocumentSection* m_documents;
    // The query and filter whose property results last arrived.
    std::optional<std::pair<QString, SearchFilter>> m_settledSearch;
    // The property last pushed into the session for a private customer.
    std::optional<QString> m_syncedPropertyId;
    int m_usersVersion = 0;
    bool m_renderQueued = false;
    bool m_pendingQueued = false;
};

} // namespace vemlok
