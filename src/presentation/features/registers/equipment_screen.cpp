/*
 * Puts up a register page with a fixed message and an add button whose click saves a sample item
 * and then confirms it in a snack bar.
 */
#include "presentation/features/registers/equipment_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "core/time/timestamp.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/equipment.h"
#include "domain/repositories/equipment_repository.h"
#include "presentation/features/registers/register_page.h"
#include "presentation/features/registers/register_rules.h"
#include "presentation/widgets/snack_bar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {

EquipmentScreen::EquipmentScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("equipmentScreen"));
    auto* page = new RegisterPage(QStringLiteral("Utrustning"));
    // A new RegisterPage starts with its loading circle; nothing is loaded here, so the message
    // takes its place at once.
    page->showMessage(QStringLiteral("QR/NFC scanning placeholder"));
    QPushButton* add = page->addActionButton(QStringLiteral("addEquipment"));
    // The click handler cannot wait for the save, so the task is detached and runs on by itself.
    connect(add, &QPushButton::clicked, this, [this] { addSample().detach(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

EquipmentScreen::~EquipmentScreen() = default;

// A failed save is not reported: the failure of the detached task is only logged.
BoundTask<void> EquipmentScreen::addSample() {
    auto saved = m_ref->read(equipmentRepositoryProvider)->save(sampleEquipment(Timestamp::now()));
    co_await std::move(saved);
    // Reached only once the save has completed, so a failure shows no confirmation.
    showSnackBar(this, QStringLiteral("Utrustning sparad"));
}

} // namespace vemlok
