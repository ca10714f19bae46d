#include "shared/services/network/write_path.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/write_outcome.h"

#include <array>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// A write is sent at most this often: once, and again only where its record was looked for and not found.
constexpr int maxSends = 3;

// Looks for the write's record. After a lost answer it looks at once and twice more over a few seconds,
// since a write whose answer came late may still be landing; the first look that finds a trace of it
// (or another record in its place) decides. None when no look could read the backend.
Task<std::optional<WriteTrace>> lookFor(std::shared_ptr<ApiClient> client, WriteKind kind, ApiRequest request,
                                        bool answerLost) {
    static constexpr std::array<Clock::Duration, 3> pauses{0ms, 1000ms, 2000ms};
    std::optional<WriteTrace> found;
    for (const Clock::Duration pause : pauses) {
        if (pause > 0ms)
            co_await delay(pause);
        try {
            auto reading = kind.recognise(*client, request);
            found = co_await std::move(reading);
        } catch (const std::exception& error) {
            logNamed(QStringLiteral("WritePath"), QStringLiteral("look failed kind=%1 error=%2")
                                                      .arg(kind.name, QString::fromUtf8(error.what())));
        }
        if (found && found->holding != Holding::NotWritten)
            break;
        if (!answerLost)
            break;
    }
    co_return found;
}

Task<ApiResponse> sendWrite(std::shared_ptr<ApiClient> client, WriteKind kind, ApiRequest request) {
    request.method = kind.method;
    for (int sent = 1;; ++sent) {
        std::optional<ApiError> failure;
        try {
            auto sending = client->fetch(request);
            co_return co_await std::move(sending);
        } catch (const ApiError& error) {
            failure = error;
        }
        // A removal sent again finds its record gone: the earlier send, whose answer was lost, removed it.
        if (sent > 1 && kind.method == "DELETE" && failure->statusCode() == 404)
            co_return ApiResponse{.statusCode = 204, .request = request};
        // A conflict may be this very write, stored by an earlier try whose answer was lost.
        const bool conflict = failure->statusCode() == 409;
        if (!conflict && writeFailureOf(*failure) == WriteFailure::Refused)
            throw *failure;
        std::optional<WriteTrace> trace;
        if (kind.recognise) {
            auto looking = lookFor(client, kind, request, !conflict);
            trace = co_await std::move(looking);
        } else if (!conflict) {
            trace = WriteTrace{Holding::NotWritten, nullptr};
        }
        if (trace && trace->holding == Holding::Nothing)
            throw *failure;
        // Without a trace to read, the server's word on a conflict stands; a lost answer stays unknown.
        if (!trace || trace->holding == Holding::Unknowable) {
            if (conflict)
                throw *failure;
            throw WriteOutcomeUnknown(*failure);
        }
        if (trace->holding == Holding::Written)
            co_return ApiResponse{.statusCode = 200, .data = trace->record, .request = request};
        // A conflict not of this write is the server's own word; another record in its place is never
        // overwritten.
        if (conflict)
            throw *failure;
        if (trace->holding == Holding::Other)
            throw WriteConflict();
        if (sent == maxSends)
            throw WriteOutcomeUnknown(*failure);
        logNamed(QStringLiteral("WritePath"), QStringLiteral("sending again kind=%1").arg(kind.name));
    }
}

} // namespace

WriteOutcomeUnknown::WriteOutcomeUnknown(ApiError cause)
    // Read after a screen's "Kunde inte …: ".
    : Error(QStringLiteral("svaret från servern uteblev, så det går inte att se om ändringen sparades"))
    , m_cause(std::move(cause)) {}

WriteConflict::WriteConflict()
    : Error(QStringLiteral("en annan post med samma uppgifter finns redan")) {}

WritePath::WritePath(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

Task<ApiResponse> WritePath::send(const WriteKind& kind, ApiRequest request) const {
    return sendWrite(m_client, kind, std::move(request));
}

} // namespace vemlok
