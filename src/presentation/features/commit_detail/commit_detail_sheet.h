#pragma once

#include <functional>

class QWidget;

namespace vemlok {

template <typename T>
class Task;
struct Commit;

// Shows one journal entry in a bottom sheet: its title, date and text. onUpdated receives the
// changed entry after an edit, onDeleted runs after a deletion, each once the sheet has closed.
// Completes when the sheet closes.
Task<void> showCommitDetailSheet(const QWidget* context, const Commit& commit,
                                 std::function<void(const Commit&)> onUpdated,
                                 std::function<void()> onDeleted);

} // namespace vemlok
