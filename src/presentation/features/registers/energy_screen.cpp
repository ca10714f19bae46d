/*
 * Shows energy readings only while the user's access context allows it. The listener on
 * rbacProvider leads to showAccess, which swaps the content between a register page and a refusal
 * text. When a page is shown, showReadings opens a second listener that fills it through
 * showListState. That second listener is dropped before the page it writes to is replaced.
 */
#include "presentation/features/registers/energy_screen.h"

#include "core/providers/widget_ref.h"
#include "domain/entities/energy_reading.h"
#include "presentation/features/registers/reading_bars.h"
#include "presentation/features/registers/register_list_state.h"
#include "presentation/features/registers/register_providers.h"
#include "presentation/features/registers/register_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vemlok {
namespace {

// The company comes from the user's context, while the property is the fixed demonstration one.
bool mayReadEnergy(const RbacContext& context) {
    return can(context, QStringLiteral("energy.read"),
               {.companyId = context.companyId, .propertyId = QString::fromLatin1(demo::propertyId)});
}

QWidget* makeReadingsView(const QList<EnergyReading>& readings) {
    QList<double> values;
    values.reserve(readings.size());
    for (const EnergyReading& reading : readings)
        values.append(reading.value);
    auto* view = new QWidget;
    auto* heading = plainLabel(QStringLiteral("Senaste läsningar"));
    heading->setFont(textStyleFont(TextStyle::titleMedium));
    auto* bars = new ReadingBars(std::move(values));
    bars->setObjectName(QStringLiteral("readingBars"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(bars);
    layout->addStretch();
    return view;
}

QLabel* makeRefusal() {
    auto* refusal = plainLabel(QStringLiteral("Behörighet saknas för energi"));
    refusal->setObjectName(QStringLiteral("energyAccessRefused"));
    refusal->setFont(textStyleFont(TextStyle::bodyMedium));
    refusal->setAlignment(Qt::AlignCenter);
    return refusal;
}

} // namespace

EnergyScreen::EnergyScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("energyScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout is set before this call, because fireImmediately can run showAccess within the
    // constructor and showAccess adds its content to the layout.
    m_ref->listen(rbacProvider,
                  [this](const RbacContextPtr& context) { showAccess(mayReadEnergy(*context)); },
                  {.fireImmediately = true});
}

// Defined here, where WidgetRef is a complete type, as unique_ptr needs that to delete it.
EnergyScreen::~EnergyScreen() = default;

void EnergyScreen::showAccess(bool granted) {
    // m_granted starts empty, so the first call goes through for true and false alike. Later
    // context changes that leave access as it was keep the page and its listener.
    if (m_granted == granted)
        return;
    m_granted = granted;
    // The readings listener holds a raw pointer to the old page, so it has to go before that page
    // is replaced.
    m_readingsRef.reset();
    m_page = granted ? new RegisterPage(QStringLiteral("Energi & Media")) : nullptr;
    QWidget* content = m_page ? static_cast<QWidget*>(m_page) : makeRefusal();
    if (m_content) {
        replaceWidget(m_content, content);
    } else {
        layout()->addWidget(content);
        m_content = content;
    }
    if (m_page)
        showReadings();
}

void EnergyScreen::showReadings() {
    // Reading the readings stores the meter and a reading, so only a user with access starts it.
    m_readingsRef = std::make_unique<WidgetRef>(m_container, m_page);
    m_readingsRef->listen(readingsProvider,
                          [page = m_page](const AsyncValue<QList<EnergyReading>>& readings) {
                              showListState(*page, readings, QStringLiteral("Inga mätdata"),
                                            makeReadingsView);
                          },
                          {.fireImmediately = true});
}

} // namespace vemlok
