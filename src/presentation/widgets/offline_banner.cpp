/*
 * Turns connectivity reports into the visibility of a text strip. The monitor's signal becomes the
 * state of a notifier, the widget listens to that state through its ref, and showsOfflineBanner
 * decides for each report. Because the notifier holds the last report, a banner created later
 * starts from it instead of waiting for the next one.
 */
#include "presentation/widgets/offline_banner.h"

#include "core/providers/state_notifier_provider.h"
#include "core/providers/widget_ref.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vemlok {
namespace {

using ConnectivityReport = std::optional<QList<ConnectionKind>>;

// Keeps the last report of the monitor, for the run.
class ConnectivityNotifier final : public StateNotifier<ConnectivityReport> {
public:
    // The state starts as nullopt, which stays distinct from an empty list: the first means no
    // report yet, the second counts as offline.
    explicit ConnectivityNotifier(const std::shared_ptr<ConnectivityMonitor>& monitor)
        : StateNotifier(std::nullopt)
        , m_monitor(monitor) {
        m_connection = QObject::connect(monitor.get(), &ConnectivityMonitor::reported,
                                        [this](const QList<ConnectionKind>& kinds) { setState(kinds); });
    }
    // The lambda holds a bare this, so a report after destruction would reach a dead notifier if
    // the connection stayed.
    ~ConnectivityNotifier() override { QObject::disconnect(m_connection); }

private:
    std::shared_ptr<ConnectivityMonitor> m_monitor;
    QMetaObject::Connection m_connection;
};

const StateNotifierProvider<ConnectivityNotifier> connectivityProvider("connectivityProvider", [](Ref& ref) {
    return std::make_shared<ConnectivityNotifier>(ref.watch(connectivityMonitorProvider));
});

} // namespace

bool showsOfflineBanner(const std::optional<QList<ConnectionKind>>& lastReport) {
    // A list that holds none next to other kinds also counts as offline.
    return lastReport && (lastReport->isEmpty() || lastReport->contains(ConnectionKind::none));
}

OfflineBanner::OfflineBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("offlineBanner"));
    setAttribute(Qt::WA_StyledBackground);
    auto* text = plainLabel(QStringLiteral("Offline-läge: visar senast hämtad data"), this);
    text->setObjectName(QStringLiteral("offlineBannerText"));
    text->setFont(textStyleFont(TextStyle::labelLarge));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(text);
    // Firing at once sets the visibility during construction; otherwise the banner would appear
    // with its parent until a report came.
    m_ref->listen(connectivityProvider,
                  [this](const ConnectivityReport& report) { setVisible(showsOfflineBanner(report)); },
                  {.fireImmediately = true});
}

// Defined here because the header only forward-declares WidgetRef, and unique_ptr needs the full
// type to delete it.
OfflineBanner::~OfflineBanner() = default;

} // namespace vemlok
