/*
 * Fetches the quick commands of one company through the shared store, keyed by company id; a
 * failure becomes an empty list, which looks the same as a company without commands.
 */
#include "shared/services/quick_commands/quick_commands_provider.h"

#include "core/async/task.h"
#include "shared/services/quick_commands/quick_command_store.h"

namespace vemlok {

const ProviderFamily<FutureProvider<QList<QuickCommandRecord>>, QString> quickCommandsProvider =
    FutureProvider<QList<QuickCommandRecord>>::family<QString>(
        QStringLiteral("quickCommandsProvider"),
        [](Ref& ref, QString companyId) -> Task<QList<QuickCommandRecord>> {
            const auto store = ref.read(quickCommandStoreProvider);
            try {
                auto listing = store->list({.companyId = companyId, .includeHidden = true});
                // Awaited inside the try, so that a failure delivered by the task reaches the
                // handler below.
                co_return co_await std::move(listing);
            } catch (const std::exception&) {
                co_return QList<QuickCommandRecord>();
            }
        });

} // namespace vemlok
