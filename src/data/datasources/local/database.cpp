/*
 * Runs submitted jobs one by one on a single thread that owns the connection. Submitting puts a
 * job in a queue guarded by a mutex and wakes the thread, which opens the connection before its
 * first job. Destruction lets the queue drain and then joins the thread.
 */
#include "data/datasources/local/database.h"

#include <SQLiteCpp/Database.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vemlok {

// The queue of jobs and the thread that runs them.
class Database::Worker final {
public:
    explicit Worker(Opener opener)
        : m_opener(std::move(opener)) {}

    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // No thread exists when nothing was ever submitted.
        if (m_thread.joinable())
            m_thread.join();
    }

    void submit(Job job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            // The thread starts with the first job: creating the database does no work.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { serve(); });
        }
        m_wake.notify_one();
    }

private:
    void serve() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // Checked instead of m_stopping, so jobs still queued at shutdown run before the
                // thread ends.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Outside the lock, so submitting never waits for an opening or a statement. The
            // opener is tried once: afterwards either the connection or the error is set.
            if (!m_connection && !m_openError) {
                try {
                    m_connection = m_opener();
                } catch (...) {
                    m_openError = std::current_exception();
                }
            }
            job(m_connection.get(), m_openError);
        }
    }

    Opener m_opener;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;

    // Touched only on the database thread.
    std::unique_ptr<SQLite::Database> m_connection;
    std::exception_ptr m_openError;
};

Database::Database(Opener opener)
    : m_worker(std::make_unique<Worker>(std::move(opener))) {}

// Defined here because deleting the Worker needs its complete type.
Database::~Database() = default;

void Database::submit(Job job) {
    m_worker->submit(std::move(job));
}

} // namespace vemlok
