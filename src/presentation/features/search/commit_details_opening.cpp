#include "presentation/features/search/commit_details_opening.h"

#include "core/async/task.h"
#include "domain/entities/commit.h"

namespace vemlok {

// Stand-ins until the property sheets' work fills these in.
Task<void> openCommitDetails(const QWidget*, const Commit&, std::function<void()>) {
    co_return;
}

void refreshCommitData(ProviderContainer&, const Commit&) {}

} // namespace vemlok
