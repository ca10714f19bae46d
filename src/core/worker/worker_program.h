#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>

namespace vemlok::worker_program {

// The side of a worker process (see worker_process.h): what its program's main runs.

// Sends one reply frame to the application; false once the application no longer reads.
using Reply = std::function<bool(const QByteArray& frame)>;

// Makes the process end with the application, even when the application was killed, and keeps its
// address space within `addressSpaceBytes`. Call first of all.
void limitResources(std::size_t addressSpaceBytes);

// Hands each request frame read from the standard input to `answer`, one after another, until the
// input ends, the application stops reading or `answer` returns false. Whatever a library prints
// goes to the error output, never among the replies. Returns the program's exit status: 1 when the
// input held what is no request (`answer` throws) or the application went away.
int serveRequests(const std::function<bool(const QByteArray& request, const Reply& reply)>& answer);

} // namespace vemlok::worker_program
