#pragma once

#include "core/error.h"
#include "core/network/api_error.h"
#include "core/network/api_request.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

// What the backend holds of a write whose answer did not come back.
enum class Holding {
    Written,    // the record the write made or changed, as it was sent
    NotWritten, // no trace of it: sending it again cannot make a second record
    Other,      // another record holds what identifies it: it must not be overwritten
    Unknowable, // nothing on the backend tells whether the write is there
    Nothing,    // the write stores nothing (a sign-in, an analysis): its failure is told as it is
};

struct WriteTrace {
    Holding holding = Holding::NotWritten;
    // The record found, for Written and Other.
    nlohmann::ordered_json record;
};

// Reads what the backend holds of the write `request`; fails when it cannot be read.
using Recogniser = std::function<Task<WriteTrace>(ApiClient& client, ApiRequest request)>;

// One kind of write: its method, and how its record is recognised on the backend. A kind without a
// recogniser is one that a second send cannot double (a change put whole, a removal, a sign-in, an
// analysis): after a lost answer it is simply sent again.
struct WriteKind {
    QString name;
    QByteArray method;
    Recogniser recognise;
};

// A write whose answer was lost, and whose record could not be read back either: it may be stored.
class WriteOutcomeUnknown final : public Error {
public:
    explicit WriteOutcomeUnknown(ApiError cause);
    const ApiError& cause() const { return m_cause; }

private:
    ApiError m_cause;
};

// A create whose identifying fields another record holds on the backend: nothing was written.
class WriteConflict final : public Error {
public:
    WriteConflict();
};

// The one way a write reaches the backend. A write ends in one of three outcomes: done (the answer,
// or the record read back when the answer was lost); refused (ApiError or WriteConflict: nothing is
// written); unknown (WriteOutcomeUnknown). A lost or late answer is never taken as a refusal: the
// record is looked for, and sent again, with the same identity, only where nothing of it is there.
class WritePath final {
public:
    explicit WritePath(std::shared_ptr<ApiClient> client);

    // Sends the request as a write of the kind; the kind sets its method.
    Task<ApiResponse> send(const WriteKind& kind, ApiRequest request) const;

    const std::shared_ptr<ApiClient>& client() const { return m_client; }

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace vemlok
