#include "data/datasources/local/database.h"

#include <SQLiteCpp/Database.h>

namespace vemlok {

Database::Database(Opener opener)
    : m_opener(std::move(opener)) {}

Database::~Database() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void Database::submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // The thread starts with the first job: creating the object does no work.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { serve(); });
    }
    m_wake.notify_one();
}

void Database::serve() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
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

} // namespace vemlok
