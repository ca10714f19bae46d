/*
 * Keeps only the newest unwritten state and has one background worker write it, then settles the
 * tasks of every caller that write covers. Each call of write() replaces the pending state under
 * the mutex, takes the next generation number and starts a worker if none is running. The worker
 * loops in writeQueued() until nothing is pending, and does its file access and settles tasks with
 * the mutex released.
 */
#include "core/prefs/preference_file_writer.h"

#include "core/async/background.h"
#include "core/log/log.h"

#include <algorithm>

namespace vemlok {
namespace {

QString reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

PreferenceFileWriter::PreferenceFileWriter(QString path, bool removeWhenEmpty)
    : m_path(std::move(path))
    , m_removeWhenEmpty(removeWhenEmpty) {}

Task<void> PreferenceFileWriter::write(Preferences state) {
    TaskSource<void> written;
    bool startWorker = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(state);
        m_waiters.push_back({++m_queued, written});
        // Set under the same lock in which the worker clears it, so a new state is either picked
        // up by the running worker or starts another.
        startWorker = !std::exchange(m_writing, true);
    }
    if (startWorker)
        runInBackground([self = shared_from_this()] { self->writeQueued(); }).detach();
    return written.task();
}

Task<void> PreferenceFileWriter::flush() {
    TaskSource<void> flushed;
    std::lock_guard lock(m_mutex);
    // Joins the newest generation without adding one, so the waiters stay in ascending order.
    if (m_attempted < m_queued)
        m_waiters.push_back({m_queued, flushed});
    else if (m_lastError)
        flushed.setException(m_lastError);
    else
        flushed.setValue();
    return flushed.task();
}

void PreferenceFileWriter::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing; });
}

void PreferenceFileWriter::writeQueued() {
    for (;;) {
        Preferences state;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending) {
                m_writing = false;
                m_idle.notify_all();
                return;
            }
            state = *std::exchange(m_pending, std::nullopt);
            // If 4, 5 and 6 were queued during write 3, this takes state 6 with generation 6, and
            // one write settles all three.
            generation = m_queued;
        }

        std::exception_ptr error;
        try {
            if (m_removeWhenEmpty && state.isEmpty())
                removePreferenceFile(m_path);
            else
                writePreferenceFile(m_path, state);
        } catch (...) {
            // A failed state is not queued again; its waiters get the error and the loop goes on.
            error = std::current_exception();
        }

        std::vector<Waiter> settled;
        bool logFailure = false;
        {
            std::lock_guard lock(m_mutex);
            m_attempted = generation;
            m_lastError = error;
            // Needs the old m_failing, so it must come before the update below.
            logFailure = error && !m_failing;
            m_failing = error != nullptr;
            // Waiters queued during the write have a higher generation and stay for the next
            // round.
            const auto later =
                std::find_if(m_waiters.begin(), m_waiters.end(),
                             [generation](const Waiter& w) { return w.generation > generation; });
            settled.assign(std::make_move_iterator(m_waiters.begin()), std::make_move_iterator(later));
            m_waiters.erase(m_waiters.begin(), later);
        }
        // Every write holds the whole state, so the next change that succeeds makes good all that
        // a failed one missed.
        if (logFailure)
            logNamed(QStringLiteral("PreferenceStore"),
                     QStringLiteral("write failed error=") + reasonOf(error));
        for (const Waiter& waiter : settled) {
            if (error)
                waiter.settled.setException(error);
            else
                waiter.settled.setValue();
        }
    }
}

} // namespace vemlok
