/*
 * Connects the entry's detail sheet with the lists that show entries. Both callbacks given to the
 * sheet end in the same refresh, which invalidates the lists before the caller's onChanged runs.
 */
#include "presentation/features/search/commit_details_opening.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "domain/entities/commit.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/commit_detail/commit_detail_sheet.h"
#include "presentation/features/search/commit_results_provider.h"
#include "presentation/features/search/property_search.h"
#include "presentation/providers/provider_scope.h"

namespace vemlok {

Task<void> openCommitDetails(const QWidget* context, const Commit& commit, std::function<void()> onChanged) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    // The container is captured by reference, so it must outlive the sheet. onChanged is copied
    // and stays valid after this function returns.
    auto refreshWith = [&container, onChanged](const Commit& changed) {
        refreshCommitData(container, changed);
        if (onChanged)
            onChanged();
    };
    // The last callback receives no entry, so it refreshes with a copy of the one the sheet was
    // opened with.
    return showCommitDetailSheet(context, commit, refreshWith,
                                 [refreshWith, commit] { refreshWith(commit); });
}

void refreshCommitData(ProviderContainer& container, const Commit& commit) {
    container.invalidate(commitResultsProvider);
    container.invalidate(latestZevivovProvider);
    container.invalidate(propertyZevivovProvider(
        {.companyId = commit.companyId.value(), .propertyId = commit.propertyId.value()}));
}

} // namespace vemlok
