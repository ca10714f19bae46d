#pragma once

#include "core/providers/provider.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vemlok {

class AppDatabase;
template <typename T>
class Task;

// A write that a user started and whose steps the backend does not all hold yet. `state` is the
// write's own account of how far it got; `key` names the record it concerns, one write per record
// and kind for each user.
struct PendingWrite final {
    QString kind;
    QString ownerId;
    QString key;
    nlohmann::ordered_json state;

    bool operator==(const PendingWrite&) const = default;
};

// Keeps pending writes in the local database, so that a write outlives the screen that started it
// and the run itself: a restart finds it and resumes it.
class PendingWriteStore final {
public:
    explicit PendingWriteStore(std::shared_ptr<AppDatabase> database);

    // Stores the write, replacing the one of the same kind, owner and key.
    Task<void> keep(PendingWrite write);
    Task<void> forget(QString kind, QString ownerId, QString key);
    Task<std::optional<PendingWrite>> find(QString kind, QString ownerId, QString key);
    // The owner's writes of the kind, oldest first.
    Task<QList<PendingWrite>> all(QString kind, QString ownerId);

private:
    std::shared_ptr<AppDatabase> m_database;
};

extern const Provider<std::shared_ptr<PendingWriteStore>> pendingWriteStoreProvider;

} // namespace vemlok
