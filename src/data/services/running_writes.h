#pragma once

#include "core/providers/provider.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace vemlok {

// The writes a user started that run in this process now, by kind and record key. A write started
// again while it runs, from another window or from a dialog opened again, must not run a second time
// beside it: the two would each store their own record.
class RunningWrites final {
    using Running = QSet<std::pair<QString, QString>>;

public:
    // Held by the write while it runs; dropping it ends the write's turn.
    class Claim final {
    public:
        Claim(Claim&&) noexcept = default;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim& operator=(Claim&&) = delete;
        ~Claim();

    private:
        friend class RunningWrites;
        Claim(std::weak_ptr<Running> running, std::pair<QString, QString> write);

        // Weak: a write may end after the registry of its run is gone.
        std::weak_ptr<Running> m_running;
        std::pair<QString, QString> m_write;
    };

    // The turn of the write of the kind on the record; none while another start of it holds one.
    std::optional<Claim> claim(const QString& kind, const QString& key);
    bool isRunning(const QString& kind, const QString& key) const;

private:
    std::shared_ptr<Running> m_running = std::make_shared<Running>();
};

// One registry for the run, shared by every window.
extern const Provider<std::shared_ptr<RunningWrites>> runningWritesProvider;

} // namespace vemlok
