#pragma once

#include "core/providers/state_notifier.h"
#include "core/providers/state_notifier_provider.h"

#include <QString>
#include <QStringList>

namespace vemlok {

// The ids of the journal entries created in this run, in the order they were added, each once.
class CommitOwnershipNotifier final : public StateNotifier<QStringList> {
public:
    CommitOwnershipNotifier();

    // Adds the id at the end unless it is already there.
    void add(const QString& commitId);
};

// Kept for the whole run; signing out does not reset it.
extern const StateNotifierProvider<CommitOwnershipNotifier> commitOwnershipProvider;

} // namespace vemlok
