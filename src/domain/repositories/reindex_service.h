#pragma once

namespace vemlok {

template <typename T>
class Task;

// Keeps the local full-text search complete.
class ReindexService {
public:
    virtual ~ReindexService() = default;

    // Fills in the recognised text of documents that have none, then rebuilds the full-text indexes.
    virtual Task<void> rebuild() = 0;
};

} // namespace vemlok
