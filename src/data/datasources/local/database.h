#pragma once

#include "core/async/task.h"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace SQLite {
class Database;
}

namespace vemlok {

// One SQLite connection on a thread of its own. Jobs run there one at a time, in the order they
// were submitted; the submitter gets a Task and never waits. The connection is opened by the
// first job. A failed opening is kept: that job and every later one fail with the same error.
class Database final {
public:
    // Opens the connection (and prepares its schema) on the database thread; may throw.
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    explicit Database(Opener opener);
    // Lets the jobs already submitted finish, then ends the thread.
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fn(connection) on the database thread. A job that should be atomic runs its statements
    // in one transaction inside fn (see inTransaction()).
    template <typename Fn, typename R = std::invoke_result_t<Fn&, SQLite::Database&>>
    Task<R> run(Fn fn) {
        TaskSource<R> source;
        submit([source, fn = std::move(fn)](SQLite::Database* connection,
                                            const std::exception_ptr& openError) mutable {
            if (openError) {
                source.setException(openError);
                return;
            }
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(*connection);
                    source.setValue();
                } else {
                    source.setValue(fn(*connection));
                }
            } catch (...) {
                source.setException(std::current_exception());
            }
        });
        return source.task();
    }

private:
    // Given the open connection, or the error of the opening.
    using Job = std::function<void(SQLite::Database*, const std::exception_ptr&)>;

    class Worker;

    void submit(Job job);

    std::unique_ptr<Worker> m_worker;
};

} // namespace vemlok
