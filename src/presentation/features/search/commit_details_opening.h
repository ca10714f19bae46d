#pragma once

#include <functional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;
class ProviderContainer;
struct Commit;

// Opens the entry's detail sheet; after an edit or a deletion there, refreshes the entry lists and
// runs onChanged. Completes when the sheet closes.
Task<void> openCommitDetails(const QWidget* context, const Commit& commit,
                             std::function<void()> onChanged = {});

// Makes every list that may show the entry load again.
void refreshCommitData(ProviderContainer& container, const Commit& commit);

} // namespace vemlok
