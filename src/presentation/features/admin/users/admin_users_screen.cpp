/*
 * Builds the administration page and decides whether its sections or a refusal is shown. One
 * AdminConsole is created first and handed to each section, and the provider listeners feed
 * inventory and units into it. render() follows the access context, and the first time access is
 * allowed it starts a chain of loads: users, branding sources, mapping rules and assignee rules.
 * Slots wrap some sections and carry an optional load, so the screen can run that load in its
 * turn.
 */
#include "presentation/features/admin/users/admin_users_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/branding_sources/branding_sources_section.h"
#include "presentation/features/admin/users/default_assignee_section.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_section.h"
#include "presentation/features/admin/users/users_section.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

namespace vemlok {
namespace {

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
    return line;
}

} // namespace

// The layout made here is the one setContent adds to, so it has to exist before any content is
// set.
AdminConsoleSlot::AdminConsoleSlot(const QString& objectName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Deletes the former content, which also takes it out of the layout; on the first call the pointer
// is expected to be null and the delete does nothing. The widget passed must therefore be a new
// one, not the one already held.
void AdminConsoleSlot::setContent(QWidget* content) {
    delete m_content;
    m_content = content;
    layout()->addWidget(content);
}

// A slot without a load finishes at once, so the startup chain can await it like the others.
BoundTask<void> AdminConsoleSlot::runStartupLoad() const {
    if (!m_startupLoad)
        co_return;
    auto loading = m_startupLoad();
    co_await std::move(loading);
}

// The console is created in the initialiser list because the sections built in the body take a
// reference to it. As a child of the screen it is a QObject that Qt deletes together with the
// screen.
AdminUsersScreen::AdminUsersScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_console(new AdminConsole(container, this)) {
    setObjectName(QStringLiteral("adminUsersScreen"));
    m_title = makeTextLabel(QString(), TextStyle::headlineSmall);
    m_title->setObjectName(QStringLiteral("pageTitle"));

    m_denied = makeTextLabel(QStringLiteral("Åtkomst nekad – endast admin."), TextStyle::bodyLarge);
    m_denied->setObjectName(QStringLiteral("adminAccessDenied"));
    static_cast<QLabel*>(m_denied)->setAlignment(Qt::AlignCenter);

    m_users = new UsersSection(*m_console);
    m_branding = new AdminConsoleSlot(QStringLiteral("brandingSlot"));
    auto* branding = new branding_sources::BrandingSourcesSection(*m_console);
    m_branding->setContent(branding);
    // Stores the load without starting it; runStartup calls it once the users are in. The lambda
    // keeps a bare pointer to the section, so it is valid as long as the slot holds this content.
    // Replacing the content calls for a new load as well.
    m_branding->setStartupLoad([branding] { return branding->loadSources(); });
    m_defaultAssignees = new DefaultAssigneeSection(*m_console);
    m_inventoryImport = new AdminConsoleSlot(QStringLiteral("inventoryImportSlot"));
    m_inventoryImport->setContent(new inventory_import::InventoryImportSection(*m_console));
    m_documentImport = new AdminConsoleSlot(QStringLiteral("documentImportSlot"));
    auto* documentImport = new document_import::DocumentImportSection(*m_console);
    m_documentImport->setContent(documentImport);
    // Same arrangement as for branding, but the load belongs to the section's state object, which
    // is looked up when the lambda runs.
    m_documentImport->setStartupLoad([documentImport] { return documentImport->state().loadMappingRules(); });
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("adminConsoleColumn"));
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(16, 8, 16, 24);
    sections->setSpacing(16);
    sections->addWidget(m_users);
    sections->addWidget(divider());
    sections->addWidget(m_branding);
    sections->addWidget(divider());
    sections->addWidget(m_defaultAssignees);
    sections->addWidget(divider());
    sections->addWidget(m_inventoryImport);
    sections->addWidget(divider());
    sections->addWidget(m_documentImport);
    sections->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("adminConsoleScroll"));
    // The column follows the width of the viewport. With the horizontal bar switched off, anything
    // wider than the page could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    m_body = scroll;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 0, 16, 0);
    title->addWidget(m_title);
    layout->addLayout(title);
    // The refusal and the body both have stretch 1, and render() shows exactly one of them, so the
    // visible one fills the space under the title.
    layout->addWidget(m_denied, 1);
    layout->addWidget(m_body, 1);

    // This listener is not fired at once, as the two below are; the render() call that ends the
    // constructor does the first pass.
    m_ref->listen(rbacProvider, [this](const auto&) { render(); });
    // The inventory reloads every few seconds; the sections update in place. While it reloads, the
    // value is the one before, which the console holds already.
    m_ref->listen(propertyInventoryProvider,
                  [this](const AsyncValue<QList<PropertyWebsiteRecord>>& value) {
                      // isSharedWith compares the underlying list data, not the records, so the
                      // check is cheap even for long lists. A loading value that still shares the
                      // console's list is skipped, which spares the sections an inventoryChanged
                      // with nothing new. A finished value is passed on even if its records are
                      // equal.
                      if (value.hasValue() &&
                          !(value.isLoading() && value.value().isSharedWith(m_console->inventory())))
                          m_console->setInventory(value.value());
                  },
                  {.fireImmediately = true});
    // Fired immediately like the inventory listener, so units loaded before this page opened reach
    // the console without waiting for the next change.
    m_ref->listen(unitInventoryProvider,
                  [this](const AsyncValue<QList<UnitInventoryRecordModel>>& value) {
                      if (value.hasValue() &&
                          !(value.isLoading() && value.value().isSharedWith(m_console->units())))
                          m_console->setUnits(value.value());
                  },
                  {.fireImmediately = true});
    // Comes last because it touches the title, the refusal, the body and the sections, and may
    // begin the startup loads.
    render();
}

AdminUsersScreen::~AdminUsersScreen() = default;

// Runs at construction and on each change of the access context, so it must bear being repeated.
// Losing access hides the body but keeps the sections and what they have loaded.
void AdminUsersScreen::render() {
    const bool allowed = can(*m_ref->read(rbacProvider), QStringLiteral("integration.manage"));
    m_title->setText(allowed ? QStringLiteral("Administration") : QStringLiteral("Användare"));
    m_denied->setVisible(!allowed);
    m_body->setVisible(allowed);
    // Without access neither the sections are rendered nor the loads begun. If access is granted
    // later, the listener calls this again and the startup happens then.
    if (!allowed)
        return;
    m_users->render();
    m_defaultAssignees->render();
    // Set before the chain is launched, so that a later access change, even while the loads are
    // running, does not start a second one.
    if (!m_startupBegun) {
        m_startupBegun = true;
        // Detached because render() cannot wait; the end of the chain is told by startedUp
        // instead.
        runStartup().detach();
    }
}

// Each load waits for the one before; a failure ends the chain quietly.
BoundTask<void> AdminUsersScreen::runStartup() {
    // One try block spans the four loads: if loadUsers throws, the sources, mapping rules and
    // assignee rules are not requested by this chain, and it is not begun again.
    try {
        auto users = m_console->loadUsers();
        co_await std::move(users);
        auto sources = m_branding->runStartupLoad();
        co_await std::move(sources);
        auto rules = m_documentImport->runStartupLoad();
        co_await std::move(rules);
        auto assignees = m_defaultAssignees->loadRules();
        co_await std::move(assignees);
    } catch (const std::exception&) {
    }
    // Reached after a failure as well, so startedUp means that the chain has ended, not that the
    // data is there. The flag is set first, so that a slot reading it sees the finished state.
    m_startedUp = true;
    emit startedUp();
}

} // namespace vemlok
