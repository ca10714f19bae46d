#pragma once

#include "fake_backend/fault.h"
#include "fake_backend/received_request.h"
#include "fake_backend/reply.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace vemlok::test {

// An HTTP server on 127.0.0.1 that stands in for the backend: routes with in-memory state per endpoint
// family, a log of the requests it received and faults scripted per route. It answers on threads of its
// own; every member may be called from any thread.
class FakeBackend final {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    // Listens at once; port 0 takes a free one. Throws std::runtime_error when it cannot listen.
    explicit FakeBackend(quint16 port = 0);
    // Stops listening; requests still waiting in a scripted delay are answered 503 at once.
    ~FakeBackend();

    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Serves `method` on paths matching `pattern` (see RoutePattern). Where two patterns match a path, the
    // one with more literal segments answers; a route added again for the same method and pattern replaces
    // the earlier one. A path without a route is answered 404, a handler that throws 500.
    void route(const QString& method, const QString& pattern, Handler handler);
    // The method and pattern of every route served, in the order they were first added.
    QList<std::pair<QString, QString>> routes() const;

    // The next `times` requests of `method` on paths matching `pattern` meet `fault` instead of (or, for a
    // delay, before) their route. Faults added for one route are met in the order they were added.
    void addFault(const QString& method, const QString& pattern, const Fault& fault, int times = 1);
    void clearFaults();

    // Every request received so far, in the order of arrival (logged as it arrives, before any delay).
    QList<ReceivedRequest> requests() const;
    qsizetype requestCount() const;
    void clearRequests();
    // The bytes of the answers' bodies sent so far (streamed answers not counted).
    qint64 bytesAnswered() const;
    // Runs the calling thread's event loop until `count` requests have arrived; false on time-out.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The state of one endpoint family, made on first use and kept for the backend's life. State types
    // guard themselves: route handlers use them on the server's threads while a test seeds or reads them.
    template <typename State>
    State& state() {
        return *static_cast<State*>(
            stateSlot(typeid(State), []() -> std::shared_ptr<void> { return std::make_shared<State>(); }));
    }

private:
    class Impl;

    void* stateSlot(const std::type_info& type, std::shared_ptr<void> (*make)());

    std::unique_ptr<Impl> d;
};

} // namespace vemlok::test
