/*
 * Runs the worker's side of the pipes: read a request frame, let the callback answer it, repeat.
 * Replies go out through a private copy of the original standard output. The end of the input ends
 * the loop normally, while a refused or throwing request ends it with status 1.
 */
#include "core/worker/worker_program.h"

#include "core/worker/worker_frames.h"

#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vemlok::worker_program {
namespace {

// A pipe may deliver fewer bytes than asked for, so this loops; end of input or an error gives
// false.
bool readExactly(int fd, char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size_t(size));
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Input that ends inside a frame counts as its end, just as between two frames; a length over the
// limit throws.
std::optional<QByteArray> readFrame(int fd) {
    char header[worker_frames::headerSize];
    if (!readExactly(fd, header, sizeof header))
        return std::nullopt;
    QByteArray payload(worker_frames::lengthOf(header), Qt::Uninitialized);
    if (!readExactly(fd, payload.data(), payload.size()))
        return std::nullopt;
    return payload;
}

} // namespace

void limitResources([[maybe_unused]] std::size_t addressSpaceBytes) {
    // The kernel kills this process when its parent dies, even if no code of the parent gets to
    // run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than they use.
    const rlimit limit{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    // Soft and hard limit are equal, so an ordinary process cannot raise it again later;
    // allocations beyond it fail.
    setrlimit(RLIMIT_AS, &limit);
#endif
}

int serveRequests(const std::function<bool(const QByteArray& request, const Reply& reply)>& answer) {
    // Replies go to the standard output as it was; whatever a library prints to the error output.
    const int replies = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // Captures the descriptor by value and frames the payload itself, so the callback passes bare
    // payloads.
    const Reply reply = [replies](const QByteArray& frame) {
        return writeAll(replies, worker_frames::framed(frame));
    };
    try {
        while (const std::optional<QByteArray> request = readFrame(STDIN_FILENO)) {
            if (!answer(*request, reply))
                return 1;
        }
    } catch (const std::exception&) {
        // A request that cannot be read: the application starts another worker.
        return 1;
    }
    return 0;
}

} // namespace vemlok::worker_program
