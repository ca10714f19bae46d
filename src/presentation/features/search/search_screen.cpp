/*
 * Connects the search hero and the property, commit and document sections to the providers. Input
 * is written to a provider and never straight to a section; a provider change queues a render,
 * which reads the current values again and hands them to the widgets. Opening details and
 * selecting the private customer's property in the session are put off to a later turn of the
 * event loop, so they do not run inside a render or a tile's click. What was put off for a pending
 * property is checked again when its turn comes.
 */
#include "presentation/features/search/search_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/search/commit_details_opening.h"
#include "presentation/features/search/commit_results_provider.h"
#include "presentation/features/search/manual_property_sheets.h"
#include "presentation/features/search/pending_search_property.h"
#include "presentation/features/search/property_detail_sheet.h"
#include "presentation/features/search/property_search.h"
#include "presentation/features/search/search_hero.h"
#include "presentation/features/search/search_sections.h"
#include "presentation/features/transfer/transfer_slide.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/routing/app_router.h"
#include "presentation/theming/app_theme.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/scaffold_with_nav_rules.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

const QString lockHint = QStringLiteral("Lås upp genom att överföra bort din nuvarande fastighet.");

// All three permissions are needed. render() uses this to offer the transfer card, and
// openTransferSlide() asks again when the slide is requested.
bool mayTransfer(const RbacContext& context) {
    return can(context, QStringLiteral("transfer.create")) && can(context, QStringLiteral("transfer.sign")) &&
           can(context, QStringLiteral("transfer.deliver"));
}

// Runs the action on the next turn of the event loop, so a tile's click handler has returned before
// anything it sets off may replace the tile.
void afterThisEvent(QObject* context, std::function<void()> action) {
    // The timer is bound to the context object, so the action is dropped if that object is
    // destroyed first.
    QTimer::singleShot(0, context, std::move(action));
}

} // namespace

SearchScreen::SearchScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_page(new QScrollArea(this))
    , m_hero(new search::SearchHero) {
    setObjectName(QStringLiteral("searchScreen"));
    // The section gets a factory and not finished cards, so the theme colours and the click action
    // of a card are settled here in makeCard().
    m_properties =
        new search::PropertySection(m_page, [this](const search::PropertyGrid::Item& item, QWidget* parent) {
            return makeCard(item, parent);
        });
    m_commits = new search::CommitSection([this](const Commit& commit) {
        // The commit is captured by value because the reference belongs to the caller and may be
        // gone when the action runs.
        afterThisEvent(this, [this, commit] { openCommitDetails(this, commit).detach(); });
    });
    m_documents = new search::DocumentSection;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("searchContent"));
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Base);
    auto* sections = new QVBoxLayout;
    sections->setContentsMargins(16, 24, 16, quickActionButtonRoom);
    sections->setSpacing(0);
    sections->addWidget(m_properties);
    sections->addWidget(m_commits);
    sections->addWidget(m_documents);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_hero);
    layout->addLayout(sections);
    layout->addStretch();
    m_page->setObjectName(QStringLiteral("searchPage"));
    m_page->setWidget(content);
    // The content follows the width of the viewport, which is why the horizontal scroll bar can
    // stay off.
    m_page->setWidgetResizable(true);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    QLineEdit* field = m_hero->field();
    // Restores the query kept in the provider. This comes before the connect below, so that
    // filling the field does not write the same text back.
    field->setText(m_ref->read(searchQueryProvider));
    connect(field, &QLineEdit::textChanged, this, &SearchScreen::handleChanged);
    connect(m_hero, &search::SearchHero::clearRequested, this, &SearchScreen::clearQuery);
    connect(m_hero, &search::SearchHero::filterChosen, this,
            [this](SearchFilter filter) { m_ref->read(searchFilterProvider.notifier())->setState(filter); });
    connect(m_hero, &search::SearchHero::createPropertyRequested, this,
            [this] { startManualPropertyCreation(this).detach(); });
    connect(m_hero, &search::SearchHero::privateAddRequested, this,
            [this] { startManualPropertyCreation(this).detach(); });
    connect(m_hero, &search::SearchHero::createApartmentRequested, this,
            [this] { startManualApartmentCreation(this, inventoryRecords()).detach(); });
    connect(m_hero, &search::SearchHero::newCommitRequested, this,
            [this] { goTo(m_container, QStringLiteral("/commit")); });
    connect(m_hero, &search::SearchHero::transferRequested, this, [this] { openTransferSlide().detach(); });

    // The new value is ignored on purpose: render() reads each provider itself, so one handler
    // fits all the value types.
    const auto rerender = [this](const auto&) { scheduleRender(); };
    m_ref->listen(searchQueryProvider, rerender);
    m_ref->listen(searchFilterProvider, rerender);
    m_ref->listen(propertySearchProvider, rerender);
    m_ref->listen(commitResultsProvider, rerender);
    m_ref->listen(documentSearchProvider, rerender);
    m_ref->listen(latestZevivovProvider, rerender);
    m_ref->listen(assignableUserLookupProvider, [this](const auto&) {
        // Counts the changes of the user lookup; the number goes to the commit section together
        // with the entries, as a mark that the users differ from last time.
        ++m_usersVersion;
        scheduleRender();
    });
    m_ref->listen(propertyInventoryProvider, rerender);
    m_ref->listen(rbacProvider, rerender);
    m_ref->listen(sessionContextProvider, rerender);
    m_ref->listen(privateExperienceProvider, rerender);
    m_ref->listen(authorityExperienceProvider, rerender);
    // Runs at once instead of through the queue, so the sections are filled in before the
    // constructor returns.
    render();
}

SearchScreen::~SearchScreen() = default;

// Gives an empty list as long as the inventory has no value, whether it is loading or failed.
// Callers that must tell these cases from an empty inventory have to look at a provider's state.
Records SearchScreen::inventoryRecords() {
    const auto inventory = m_ref->read(propertyInventoryProvider);
    return inventory.hasValue() ? inventory.value() : Records();
}

search::PropertyCard* SearchScreen::makeCard(const search::PropertyGrid::Item& item, QWidget* parent) {
    const ColorScheme scheme = m_container.read(appThemeProvider).light.scheme;
    std::function<void()> open;
    // A locked item keeps an empty function. For the others the record is copied into the action,
    // while the inventory is read only when the details open and so is up to date by then.
    if (!item.state.locked)
        open = [this, record = item.record] {
            afterThisEvent(this, [this, record] { showPropertyDetails(this, record, inventoryRecords()); });
        };
    return new search::PropertyCard(item.record, item.state, scheme.primary, scheme.secondary,
                                    std::move(open), parent);
}

void SearchScreen::handleChanged(const QString& text) {
    // Stores the text untrimmed, so the provider and the field hold the same characters; render()
    // trims where it matters.
    m_ref->read(searchQueryProvider.notifier())->setState(text);
}

void SearchScreen::clearQuery() {
    m_hero->field()->clear();
    // Clearing a filled field already reaches handleChanged() through textChanged. An empty field
    // sends no signal, and then this call still resets the provider.
    handleChanged(m_hero->field()->text());
}

// Several providers change together (the query, then the searches that follow it): one render
// after them all.
void SearchScreen::scheduleRender() {
    // The exchange sets the flag and returns its old value: the first change queues a render, and
    // later ones return here until that render starts.
    if (std::exchange(m_renderQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Lowered before rendering, so that a change set off by the render itself queues another
        // one instead of being lost.
        m_renderQueued = false;
        render();
    });
}

// Brings the whole screen in line with the providers. The private lock is worked out first because
// the hero and the property cards depend on it, and the pending property comes last. It may run
// any number of times, so whatever it sets off must be guarded against repeats.
void SearchScreen::render() {
    const QString query = m_ref->read(searchQueryProvider);
    // A query of nothing but white space counts as none here.
    const bool hasQuery = !query.trimmed().isEmpty();
    const SearchFilter filter = m_ref->read(searchFilterProvider);
    const RbacContextPtr context = m_ref->read(rbacProvider);
    const bool privateCustomer = m_ref->read(privateExperienceProvider);
    const bool authority = m_ref->read(authorityExperienceProvider);
    const Records inventory = inventoryRecords();
    const auto usersValue = m_ref->read(assignableUserLookupProvider);
    // Without a lookup the map is empty, and the commits are shown without waiting for it.
    const auto users = usersValue.hasValue() ? usersValue.value() : QHash<QString, AuthUserRecord>();
    const ColorScheme scheme = m_container.read(appThemeProvider).light.scheme;

    // The private customer's active property.
    const PrivateLock lock =
        resolvePrivateLock(privateCustomer,
                           resolveLockedPropertyId(context->role, m_ref->read(sessionContextProvider),
                                                   context->permittedPropertyIds),
                           inventory);
    // The session now holds the property that was sent to it, so the note is dropped; the same
    // property can then be sent again if the session loses it later.
    if (lock.held && lock.lockedId == m_syncedPropertyId)
        m_syncedPropertyId.reset();
    // Relies on resolvePrivateLock() asking for a push only together with a locked id, as the id
    // is dereferenced here.
    if (lock.pushToSession)
        syncPrivateSelection(*lock.lockedId);
    // A private customer without an active property has nothing locked.
    const bool lockedMode = privateCustomer && lock.lockedId.has_value();

    m_hero->setFilter(filter);
    m_hero->setShowFilter(!privateCustomer);
    m_hero->setQuickActions(offersQuickActions(context->role) && !privateCustomer && !authority);
    m_hero->setShowPrivateAdd(privateCustomer && inventory.isEmpty());
    m_hero->setTransferCard(privateCustomer && mayTransfer(*context), !inventory.isEmpty());

    // With the commit filter the section is hidden and its search provider is not read at all.
    m_properties->setVisible(filter != SearchFilter::commit);
    if (filter != SearchFilter::commit) {
        // The private role is tested first and wins if both flags are set.
        const auto audience = privateCustomer ? SearchAudience::privateCustomer
                              : authority     ? SearchAudience::authority
                                              : SearchAudience::other;
        m_properties->setHeading(propertySectionHeading(audience, hasQuery, filter));
        m_properties->setHintVisible(!hasQuery);
        const auto found = m_ref->read(propertySearchProvider);
        // Identifies a search by trimmed query and filter, so typing a space after "villa" still
        // counts as the same search and does not hide its results.
        const std::pair<QString, SearchFilter> searched(query.trimmed(), filter);
        if (found.hasValue() && !found.isLoading() && !found.hasError())
            m_settledSearch = searched;
        // A reload for the same query keeps the results on screen; those of another query never stand
        // for this one.
        const bool pending = !found.hasValue() || (found.isLoading() && m_settledSearch != searched);
        // The cache answered for a backend that failed: say so, or show the failure when there is no copy.
        const std::exception_ptr backendFailure =
            pending || found.hasError() ? nullptr
                                        : m_ref->read(propertyInventoryStoreProvider)->loadFailure();
        // The empty text clears a notice left by an earlier render.
        m_properties->setNotice(backendFailure && !inventory.isEmpty() ? savedPropertiesNotice(backendFailure)
                                                                       : QString(),
                                scheme);
        // The order matters. An error comes before pending because a failed search may have no
        // value and would otherwise show as loading. The backend failure comes before the empty
        // text, so that an inventory that could not be loaded is not reported as having no
        // properties. From there on pending is false, which guarantees the value that is read.
        if (found.hasError()) {
            m_properties->body()->showError(found.error(), scheme);
        } else if (pending) {
            m_properties->body()->showLoading();
        } else if (backendFailure && inventory.isEmpty()) {
            m_properties->body()->showError(backendFailure, scheme);
        } else if (found.value().isEmpty()) {
            m_properties->body()->showEmpty(filter == SearchFilter::apartment
                                                ? QStringLiteral("Inga lägenheter att visa just nu.")
                                                : QStringLiteral("Inga fastigheter att visa just nu."));
        } else {
            std::vector<search::PropertyGrid::Item> items;
            items.reserve(std::size_t(found.value().size()));
            for (const PropertyWebsiteRecord& record : found.value()) {
                search::PropertyCardState state;
                // An empty locked id equals no fingerprint. With "A" locked for a private customer
                // and A, B and C found, A is selected while B and C are locked and carry the hint.
                state.selected = lock.lockedId == record.fingerprint;
                state.locked = lockedMode && !state.selected;
                if (state.locked)
                    state.lockHint = lockHint;
                items.push_back({record, state});
            }
            m_properties->body()->showResults();
            m_properties->grid()->setItems(std::move(items));
        }
    }

    // A query brings up related commits under every filter; without one they show only under the
    // commit filter.
    m_commits->setVisible(hasQuery || filter == SearchFilter::commit);
    // Asks whether the section would show once the screen does. isVisible() would be false in the
    // constructor's first render and leave the section unfilled.
    if (m_commits->isVisibleTo(this)) {
        m_commits->setHeading(
            hasQuery
                ? SectionHeadingText{QStringLiteral("Relaterade commits"),
                                     QStringLiteral("Senaste aktiviteterna som matchar din sökning.")}
                : SectionHeadingText{QStringLiteral("Senaste commits"),
                                     QStringLiteral("Visar de senaste aktiviteterna i din organisation.")});
        // Only the provider that fits the query is read. Entries that have a value are shown even
        // if they are being loaded again.
        const auto entries =
            hasQuery ? m_ref->read(commitResultsProvider) : m_ref->read(latestZevivovProvider);
        if (entries.hasError())
            m_commits->body()->showError(entries.error(), scheme);
        else if (!entries.hasValue())
            m_commits->body()->showLoading();
        else if (entries.value().isEmpty())
            m_commits->body()->showEmpty(hasQuery ? QStringLiteral("Inga commits matchade din sökning.")
                                                  : QStringLiteral("Inga commits registrerade ännu."));
        else
            m_commits->showEntries(entries.value(), users, m_usersVersion);
    }

    m_documents->setVisible(hasQuery);
    if (hasQuery) {
        const auto documents = m_ref->read(documentSearchProvider);
        if (documents.hasError())
            m_documents->body()->showError(documents.error(), scheme);
        else if (!documents.hasValue())
            m_documents->body()->showLoading();
        else if (documents.value().isEmpty())
            m_documents->body()->showEmpty(QStringLiteral("Inga dokument matchade din sökning."));
        else
            m_documents->showDocuments(documents.value());
    }

    // Called on every render, so an id that arrives before the inventory is tried again when the
    // inventory changes.
    openPendingProperty(inventory);
}

// Opens the property that another part of the app asked for through the provider. An id that is
// not in the inventory stays there for a later render, and m_pendingQueued keeps renders in
// between from queuing the same opening twice.
void SearchScreen::openPendingProperty(const Records& inventory) {
    const std::optional<QString> pending = m_ref->read(pendingSearchPropertyProvider);
    if (!pending || pending->isEmpty() || m_pendingQueued ||
        std::ranges::find(inventory, *pending, &PropertyWebsiteRecord::fingerprint) == inventory.end())
        return;
    m_pendingQueued = true;
    afterThisEvent(this, [this, fingerprint = *pending] {
        // Lowered before the checks, so that a return below does not block later requests.
        m_pendingQueued = false;
        // Decided a frame ago: only what still holds then is opened.
        if (m_ref->read(pendingSearchPropertyProvider) != fingerprint)
            return;
        // Read afresh, because the list passed in belonged to a render that has ended.
        const Records records = inventoryRecords();
        const auto record = std::ranges::find(records, fingerprint, &PropertyWebsiteRecord::fingerprint);
        if (record == records.end())
            return;
        // The request is used up before the details open; otherwise the next render would find it
        // and open them again.
        m_ref->read(pendingSearchPropertyProvider.notifier())->setState(std::nullopt);
        showPropertyDetails(this, *record, records);
    });
}

// Selects the private customer's property in the session, once per property. The id is noted
// before the write is queued, so further renders that still see the old session return at once;
// render() drops the note when the lock is held.
void SearchScreen::syncPrivateSelection(const QString& propertyId) {
    if (m_syncedPropertyId == propertyId)
        return;
    m_syncedPropertyId = propertyId;
    // Put off because render() calls this and also listens to the session provider, which should
    // not change halfway through it.
    afterThisEvent(this, [this, propertyId] {
        m_ref->read(sessionContextProvider.notifier())->setProperty(propertyId);
    });
}

BoundTask<void> SearchScreen::openTransferSlide() {
    const RbacContextPtr context = m_ref->read(rbacProvider);
    // Permissions are read at this moment, as they may have changed since the card was shown.
    // Without them the user gets a message for four seconds instead of the slide.
    if (mayTransfer(*context)) {
        auto slide = showTransferSlide(this);
        co_await std::move(slide);
        co_return;
    }
    SnackBarHost::of(this)->showMessage(QStringLiteral("Du saknar behörighet för att överföra fastigheter."),
                                        4s);
}

} // namespace vemlok
