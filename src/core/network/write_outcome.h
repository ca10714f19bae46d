#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace vemlok {

// How a write that did not come back done ended, as far as this side can know.
enum class WriteFailure {
    // The server answered no, or the request never left: nothing was stored.
    Refused,
    // The request went out and its answer was lost or came too late: the server may hold the write.
    // Such a write is never simply sent again; what the server holds is read first.
    Unknown,
};

WriteFailure writeFailureOf(const std::exception& error);

// After a write whose outcome is unknown: looks for what it stored at once and twice more over a few
// seconds, since a write whose answer came late may still be landing. Gives what the first look that
// finds it found; none when no look does. A look that fails counts as one that found nothing: the
// write's own failure is then what the caller has to tell.
template <typename T>
Task<std::optional<T>> lookForUnknownWrite(std::function<Task<std::optional<T>>()> look) {
    using namespace std::chrono_literals;
    constexpr std::array<Clock::Duration, 3> pauses{0ms, 1000ms, 2000ms};
    for (const Clock::Duration pause : pauses) {
        if (pause > 0ms)
            co_await delay(pause);
        try {
            auto looking = look();
            if (std::optional<T> found = co_await std::move(looking))
                co_return found;
        } catch (const std::exception&) {
            // Looked for again after the next pause.
        }
    }
    co_return std::nullopt;
}

} // namespace vemlok
