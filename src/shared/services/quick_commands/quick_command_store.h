#pragma once

#include "core/providers/provider.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

// What `list` asks for.
struct QuickCommandQuery final {
    // Trimmed; blank asks for no company.
    std::optional<QString> companyId;
    std::optional<QuickCommandScope> scope;
    bool includeHidden = false;
};

// A new quick command. Title and body are sent as given; company and heading trimmed, and only when
// not blank.
struct NewQuickCommand final {
    QString title;
    QString body;
    QuickCommandScope scope = QuickCommandScope::company;
    std::optional<QString> companyId;
    std::optional<QString> groupTitle;
    std::optional<int> intervalDays;
    std::optional<int> warningDays;
    std::optional<bool> repeatable;
};

// The fields to change; only those given are sent (company and heading trimmed, also when then empty).
struct QuickCommandChanges final {
    std::optional<QuickCommandScope> scope;
    std::optional<QString> companyId;
    std::optional<QString> groupTitle;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<bool> isHidden;
    std::optional<int> intervalDays;
    std::optional<int> warningDays;
    // Sends the warning as null, which clears it (and lets the automatic lead apply).
    bool clearWarningDays = false;
    std::optional<bool> repeatable;
};

// The global override of one built-in entry category. Title, body and the flag are always sent; the
// heading trimmed, and only when not blank.
struct GlobalOverride final {
    QString title;
    QString body;
    bool isHidden = false;
    std::optional<QString> groupTitle;
    std::optional<int> intervalDays;
    std::optional<int> warningDays;
    std::optional<bool> repeatable;
};

// The backend's quick commands under /api/quick-commands. Keeps no copy; failures of the request
// reach the caller.
class QuickCommandStore final {
public:
    explicit QuickCommandStore(std::shared_ptr<ApiClient> client);

    // The records of the answer in its order (other items skipped); an answer that is no list gives none.
    Task<QList<QuickCommandRecord>> list(QuickCommandQuery query = {});
    // The created record; an answer that is no object raises TypeError.
    Task<QuickCommandRecord> create(NewQuickCommand command);
    Task<QuickCommandRecord> update(QString id, QuickCommandChanges changes);
    Task<void> remove(QString id);
    // Creates or replaces the override of the category `key`; the answer is the stored record.
    Task<QuickCommandRecord> upsertGlobalByKey(QString key, GlobalOverride override);

private:
    std::shared_ptr<ApiClient> m_client;
};

// One store for the run, on a backend client with 5 s to connect and 5 s to receive.
extern const Provider<std::shared_ptr<QuickCommandStore>> quickCommandStoreProvider;

} // namespace vemlok
