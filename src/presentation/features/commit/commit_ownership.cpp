/*
 * Keeps a list of ids as notifier state: add copies the list, appends and publishes the copy,
 * while a repeated id returns early and publishes nothing.
 */
#include "presentation/features/commit/commit_ownership.h"

namespace vemlok {

CommitOwnershipNotifier::CommitOwnershipNotifier()
    : StateNotifier<QStringList>(QStringList()) {}

void CommitOwnershipNotifier::add(const QString& commitId) {
    if (state().contains(commitId))
        return;
    QStringList next = state();
    next.append(commitId);
    setState(std::move(next));
}

const StateNotifierProvider<CommitOwnershipNotifier>
    commitOwnershipProvider(QStringLiteral("commitOwnershipProvider"),
                            [](Ref&) { return std::make_shared<CommitOwnershipNotifier>(); });

} // namespace vemlok
