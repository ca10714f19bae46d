/*
 * Keeps a shared set of kind and key pairs: claim adds a pair, and the destructor of the returned
 * Claim removes it, so the caller must hold the Claim for as long as the write runs.
 */
#include "data/services/running_writes.h"

namespace vemlok {

RunningWrites::Claim::Claim(std::weak_ptr<Running> running, std::pair<QString, QString> write)
    : m_running(std::move(running))
    , m_write(std::move(write)) {}

RunningWrites::Claim::~Claim() {
    // A claim moved elsewhere holds no registry.
    if (const std::shared_ptr<Running> running = m_running.lock())
        running->remove(m_write);
}

std::optional<RunningWrites::Claim> RunningWrites::claim(const QString& kind, const QString& key) {
    std::pair<QString, QString> write{kind, key};
    if (m_running->contains(write))
        return std::nullopt;
    m_running->insert(write);
    // Moving the Claim into the optional empties the temporary's weak pointer, so the temporary's
    // destructor leaves the new entry in place.
    return Claim(m_running, std::move(write));
}

bool RunningWrites::isRunning(const QString& kind, const QString& key) const {
    return m_running->contains({kind, key});
}

const Provider<std::shared_ptr<RunningWrites>>
    runningWritesProvider(QStringLiteral("runningWritesProvider"),
                          [](Ref&) { return std::make_shared<RunningWrites>(); });

} // namespace vemlok
