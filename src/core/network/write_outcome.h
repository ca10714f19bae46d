#pragma once

#include <exception>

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

} // namespace vemlok
