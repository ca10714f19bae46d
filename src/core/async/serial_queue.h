#pragma once

#include "core/async/task.h"

#include <memory>
#include <utility>

namespace vemlok {

// Runs asynchronous jobs one after another in the order they were queued: a job starts only when
// the one queued before it has finished, whether that one succeeded or failed. Use it from one
// thread. Jobs already queued go on running when the queue is destroyed.
class SerialQueue final {
public:
    // job() is called when the job's turn comes and must return a Task.
    template <typename Job>
    auto run(Job job) -> decltype(job()) {
        auto previous = std::exchange(m_last, std::make_shared<TaskSource<void>>());
        return runAfter(std::move(previous), m_last, std::move(job));
    }

private:
    using Turn = std::shared_ptr<TaskSource<void>>;

    template <typename Job>
    static auto runAfter(Turn previous, Turn mine, Job job) -> decltype(job()) {
        // Ends this job's turn however the job ends.
        struct TurnEnd {
            Turn turn;
            ~TurnEnd() { turn->setValue(); }
        } end{std::move(mine)};
        if (previous)
            co_await previous->task();
        co_return co_await job();
    }

    Turn m_last;
};

} // namespace vemlok
