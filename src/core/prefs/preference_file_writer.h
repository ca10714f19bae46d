#pragma once

#include "core/async/task.h"
#include "core/prefs/preference_file.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vemlok {

// Writes states of the preferences to their file on a worker thread, one write at a time and always
// the latest state queued: rapid changes coalesce, and an earlier state never lands after a later
// one. Create it with std::make_shared; the worker keeps it alive until it is done.
class PreferenceFileWriter final : public std::enable_shared_from_this<PreferenceFileWriter> {
public:
    // With removeWhenEmpty an empty state removes the file instead of writing it.
    explicit PreferenceFileWriter(QString path, bool removeWhenEmpty = false);

    // Completes when this state, or a later one, is on disk; fails with the error of that write.
    Task<void> write(Preferences state);
    // Completes when every state queued so far has been written; fails when the latest write failed.
    Task<void> flush();
    // Blocks until nothing is queued or being written. For shutdown only.
    void waitUntilIdle();

private:
    struct Waiter {
        std::uint64_t generation;
        TaskSource<void> settled;
    };

    void writeQueued();

    const QString m_path;
    const bool m_removeWhenEmpty;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::optional<Preferences> m_pending;
    std::uint64_t m_queued = 0;
    std::uint64_t m_attempted = 0;
    std::exception_ptr m_lastError;
    bool m_writing = false;
    bool m_failing = false;        // the last write failed: a failure is logged once, until one succeeds
    std::vector<Waiter> m_waiters; // by generation, ascending
};

} // namespace vemlok
