#pragma once

#include "core/platform/connectivity_monitor.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace vemlok {

class ProviderContainer;
class WidgetRef;

// Whether the last connectivity report means offline: an empty report, or one that lists no
// connection. Before the first report nothing is known and the banner stays away.
bool showsOfflineBanner(const std::optional<QList<ConnectionKind>>& lastReport);

// A full-width strip that says the data shown may be old, while the computer reports no network.
class OfflineBanner final : public QWidget {
    Q_OBJECT

public:
    explicit OfflineBanner(ProviderContainer& container, QWidget* parent = nullptr);
    ~OfflineBanner() override;

private:
    std::unique_ptr<WidgetRef> m_ref;
};

} // namespace vemlok
