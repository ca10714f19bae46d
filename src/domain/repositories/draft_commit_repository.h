#pragma once

namespace vemlok {

// The draft entries. The entry screen obtains it; it has no operation yet.
class DraftCommitRepository {
public:
    virtual ~DraftCommitRepository() = default;
};

} // namespace vemlok
