#pragma once

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "core/time/timestamp.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class PreferenceStore;

// One remembered sign-in. Compared by nothing: the store matches e-mail addresses itself.
struct SavedAccount final {
    QString email;
    // Exactly as typed at the successful sign-in; may be empty.
    QString password;
    Timestamp lastUsedAt;
};

// The remembered sign-ins of the sign-in screen: at most ten, newest first, one per e-mail address.
// The list is kept protected for the current user; nothing of it is stored in clear.
class SavedAccountsStore final {
public:
    explicit SavedAccountsStore(std::shared_ptr<PreferenceStore> preferences);

    // Newest first. A missing, foreign or damaged list reads as empty; never fails.
    Task<QList<SavedAccount>> load() const;
    // Puts the account first, replacing an entry with the same address in any letter case.
    Task<void> save(QString email, QString password);
    Task<void> remove(QString email);

private:
    Task<void> saveNow(QString email, QString password);
    Task<void> removeNow(QString email);
    Task<void> write(QList<SavedAccount> accounts);

    std::shared_ptr<PreferenceStore> m_preferences;
    // Each change reads and rewrites the whole list, so changes must not overlap.
    SerialQueue m_changes;
};

extern const Provider<std::shared_ptr<SavedAccountsStore>> savedAccountsStoreProvider;

} // namespace vemlok
