#pragma once

#include "domain/repositories/draft_commit_repository.h"

namespace vemlok {

// The draft entries of the local database; nothing reads or writes them yet.
class LocalDraftCommitRepository final : public DraftCommitRepository {};

} // namespace vemlok
