/*
 * Checks when the offline notice is shown, first by the rule alone over lists of connection kinds,
 * then in a banner driven by a monitor's signals, the monitor being placed in the container by an
 * override.
 */
#include "core/providers/provider_container.h"
#include "presentation/widgets/offline_banner.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using Kinds = QList<ConnectionKind>;

TEST(OfflineBannerTest, ReportsThatMeanOffline) {
    EXPECT_FALSE(showsOfflineBanner(std::nullopt));
    EXPECT_FALSE(showsOfflineBanner(Kinds{ConnectionKind::wifi}));
    EXPECT_FALSE(showsOfflineBanner(Kinds{ConnectionKind::ethernet, ConnectionKind::mobile}));
    EXPECT_TRUE(showsOfflineBanner(Kinds{ConnectionKind::none}));
    // An empty report means offline, whereas no report yet, the nullopt above, does not.
    EXPECT_TRUE(showsOfflineBanner(Kinds{}));
    // A single none is enough, even beside a working connection.
    EXPECT_TRUE(showsOfflineBanner(Kinds{ConnectionKind::wifi, ConnectionKind::none}));
}

TEST(OfflineBannerTest, AppearsAndGoesWithTheReports) {
    const auto monitor = std::make_shared<ConnectivityMonitor>();
    ProviderContainer container({connectivityMonitorProvider.overrideWithValue(monitor)});
    QWidget window;
    auto* banner = new OfflineBanner(container, &window);
    window.show();
    EXPECT_FALSE(banner->isVisible());

    emit monitor->reported({ConnectionKind::none});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>("offlineBannerText")->text(),
              "Offline-läge: visar senast hämtad data");
    emit monitor->reported({ConnectionKind::wifi});
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
} // namespace vemlok
