/*
 * Runs an HTTP server inside the test process that answers from registered routes, logs what it
 * receives and can spoil answers on request. A worker thread enters Impl::handle(), which logs the
 * request and takes a scripted fault if one matches; answer() then picks the route and runs its
 * handler. The test's side works through FakeBackend, sharing routes, faults, log and states with
 * the workers under one mutex. That mutex is released before a handler runs, because handlers call
 * back into the backend.
 */
#include "fake_backend/fake_backend.h"

#include "fake_backend/route_families.h"
#include "fake_backend/route_pattern.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrlQuery>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <typeindex>
#include <unordered_map>

namespace vemlok::test {
namespace {

// Each connection holds a worker for as long as it is open, and a scripted delay holds one while it
// waits: enough for several clients with their parallel connections and a few delays at once.
constexpr size_t workerThreads = 16;
constexpr auto loopback = "127.0.0.1";

struct Route {
    QString method;
    RoutePattern pattern;
    FakeBackend::Handler handler;
};

// A fault waiting for matching requests. `remaining` is how many of them it will still hit; the
// last one erases the entry.
struct ScriptedFault {
    QString method;
    RoutePattern pattern;
    Fault fault;
    int remaining;
};

ReceivedRequest toReceivedRequest(const httplib::Request& request) {
    ReceivedRequest received;
    received.method = QString::fromStdString(request.method);
    received.path = QString::fromStdString(request.path);
    // Routes are matched against this undecoded path, so for "/api/users/a%2Fb?x=1" the id keeps
    // its encoded slash and stays one segment. Without a '?', find() gives npos and substr() takes
    // the whole target.
    received.rawPath = QString::fromStdString(request.target.substr(0, request.target.find('?')));
    if (const auto queryStart = request.target.find('?'); queryStart != std::string::npos) {
        // Pairs are split before they are decoded, so a value sent as "a%26b" arrives as "a&b"
        // instead of ending at the ampersand. The list keeps repeated keys.
        const QUrlQuery query(QString::fromStdString(request.target.substr(queryStart + 1)));
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            received.query.append({key, value});
    }
    for (const auto& [name, value] : request.headers)
        received.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    received.body = QByteArray::fromStdString(request.body);
    for (const auto& [name, part] : request.files)
        received.parts.append({.name = QString::fromStdString(part.name),
                               .fileName = QString::fromStdString(part.filename),
                               .contentType = QString::fromStdString(part.content_type),
                               .content = QByteArray::fromStdString(part.content)});
    return received;
}

void write(const Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    if (!reply.location.isEmpty())
        response.set_header("Location", reply.location.toStdString());
    if (!reply.body.isEmpty())
        // Copied once, straight from the reply: a large answer need not be held twice.
        response.set_content(reply.body.constData(), size_t(reply.body.size()),
                             reply.contentType.toStdString());
}

Reply errorReply(int status, const QString& message) {
    return Reply::json({{"message", message.toStdString()}}, status);
}

} // namespace

class FakeBackend::Impl final {
public:
    // Port 0 lets the system choose a free port. Returns only once the server is running, and
    // throws when the port cannot be bound.
    explicit Impl(quint16 requestedPort) {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
        // One request per connection: an idle kept-alive connection would hold its worker, and so the
        // stop, until its keep-alive time-out.
        m_server.set_keep_alive_max_count(1);
        m_server.set_keep_alive_timeout(1);
        // httplib's default adds SO_REUSEPORT, which lets a second server share a port in use.
        m_server.set_socket_options([](socket_t socket) {
            const int on = 1;
            // SO_REUSEADDR lets a new backend bind a fixed port again while closed connections of
            // an earlier one still linger in TIME_WAIT.
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });
        const httplib::Server::Handler dispatch = [this](const httplib::Request& request,
                                                         httplib::Response& response) {
            handle(request, response);
            // Answers sent through a content provider, the endless and the broken-off ones, have
            // an empty body here and add nothing.
            answered += qint64(response.body.size());
        };
        m_server.Get(".*", dispatch);
        m_server.Post(".*", dispatch);
        m_server.Put(".*", dispatch);
        m_server.Patch(".*", dispatch);
        m_server.Delete(".*", dispatch);
        m_server.Options(".*", dispatch);

        // The two bind calls report differently, one with the port and one with a bool; this
        // brings both to a port number or -1.
        const int bound = requestedPort == 0 ? m_server.bind_to_any_port(loopback)
                          : m_server.bind_to_port(loopback, requestedPort) ? requestedPort
                                                                           : -1;
        // Must throw before the listener starts: ~Impl() does not run when the constructor throws,
        // and destroying a joinable std::thread terminates the program.
        if (bound <= 0)
            throw std::runtime_error("FakeBackend: cannot listen on " + std::string(loopback) + ":" +
                                     std::to_string(requestedPort));
        port = quint16(bound);
        m_listener = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing before the server runs, so a quick destruction must not come first.
        while (!m_server.is_running())
            std::this_thread::yield();
    }

    ~Impl() {
        {
            // Set under the lock, so a worker that has checked the flag but not yet begun to wait
            // cannot miss the wake-up. The lock is released before join(), because workers
            // finishing their requests need it.
            std::lock_guard lock(mutex);
            m_stopping = true;
        }
        m_stopped.notify_all();
        // Comes after the flag and the wake-up: the listener ends only when its workers have
        // finished, so a delay still waiting or an endless answer still running would hold up
        // join().
        m_server.stop();
        m_listener.join();
    }

    // Written before the listener thread starts and not changed afterwards, so it is read without
    // the lock.
    quint16 port = 0;
    // Guarded by `mutex`; FakeBackend reads and changes them directly.
    mutable std::mutex mutex;
    std::vector<Route> routes;
    std::vector<ScriptedFault> faults;
    QList<ReceivedRequest> log;
    // Atomic because workers add to it without holding the mutex.
    std::atomic<qint64> answered = 0;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

private:
    // Runs on a server thread.
    void handle(const httplib::Request& raw, httplib::Response& response) {
        ReceivedRequest request = toReceivedRequest(raw);
        // The request is logged before any delay or handler, so a test can find it in the log
        // while its answer is still pending.
        const std::optional<Fault> fault = logAndTakeFault(request);
        if (!fault) {
            write(answer(std::move(request)), response);
            return;
        }
        switch (fault->kind) {
        case Fault::Kind::Status:
            write(Reply::raw(fault->body, "application/json", fault->status), response);
            return;
        case Fault::Kind::Delay:
            // Waits first and runs the route afterwards: during the delay the request has had no
            // effect, and if the backend stops meanwhile the handler does not run at all.
            write(waitUnlessStopping(fault->delay) ? answer(std::move(request))
                                                   : errorReply(503, QStringLiteral("Stopping")),
                  response);
            return;
        case Fault::Kind::AnsweredLate: {
            // The reverse order of Delay: the route takes effect at once and only the answer is
            // held back, as when a client times out on a change that was made.
            Reply done = answer(std::move(request));
            write(waitUnlessStopping(fault->delay) ? std::move(done)
                                                   : errorReply(503, QStringLiteral("Stopping")),
                  response);
            return;
        }
        case Fault::Kind::MalformedBody:
            write(Reply::raw(R"({"truncated": )", "application/json"), response);
            return;
        case Fault::Kind::AnswerLost:
            // What the route did stays done; only its answer is lost on the way.
            answer(std::move(request));
            breakOff(response);
            return;
        case Fault::Kind::DropConnection:
            breakOff(response);
            return;
        case Fault::Kind::Endless:
            // A length no answer reaches rather than chunks: Qt reads a chunked answer in one loop for
            // as long as the socket holds bytes, so a server on the same machine that outruns a busy
            // client keeps every byte inside that loop and none reaches the reply.
            response.set_content_provider(
                endlessLength, "text/html",
                [this, unit = fault->body](size_t, size_t, httplib::DataSink& sink) {
                    // Runs after handle() has returned, so it owns a copy of the fault's body.
                    // Asking for the stop flag before each write lets the destructor finish;
                    // write() fails once the client has gone.
                    return !stopping() && sink.write(unit.constData(), size_t(unit.size()));
                });
            return;
        }
    }

    // 2^40 bytes, 1 TiB: even at 1 GiB per second it would take some 17 minutes to send.
    static constexpr size_t endlessLength = size_t(1) << 40;

    // The head goes out, promising a body that never comes. A connection that closes before any byte
    // of an answer would not do: HTTP clients silently send the request again then.
    static void breakOff(httplib::Response& response) {
        response.set_content_provider(1, "application/json",
                                      [](size_t, size_t, httplib::DataSink&) { return false; });
    }

    // Logs and matches under one lock, so two parallel requests cannot both use up the last
    // repetition of a fault. The earliest scripted match wins, so several faults for one route are
    // spent in the order they were added.
    std::optional<Fault> logAndTakeFault(const ReceivedRequest& request) {
        std::lock_guard lock(mutex);
        log.append(request);
        const auto scripted = std::find_if(faults.begin(), faults.end(), [&](const ScriptedFault& f) {
            return f.method == request.method && f.pattern.match(request.rawPath);
        });
        if (scripted == faults.end())
            return std::nullopt;
        // Copied first, because erase() below destroys the entry. With times = 2 the count goes to
        // 1 and the fault stays, then to 0 and it is removed.
        const Fault fault = scripted->fault;
        if (--scripted->remaining <= 0)
            faults.erase(scripted);
        return fault;
    }

    bool stopping() {
        std::lock_guard lock(mutex);
        return m_stopping;
    }

    bool waitUnlessStopping(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        // wait_for() returns the predicate's value, true when stopping, so the negation means the
        // full delay has passed. The mutex is free while waiting, and other requests go on.
        return !m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
    }

    // Takes the request by value because the path parameters of the chosen route are written into
    // it.
    Reply answer(ReceivedRequest request) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            const Route* best = nullptr;
            for (const Route& route : routes) {
                if (route.method != request.method)
                    continue;
                auto params = route.pattern.match(request.rawPath);
                // The most literal segments win; with >= a tie goes to the route later in the
                // list. Each better match replaces pathParams, so they end up belonging to the
                // winner.
                if (params &&
                    (!best || route.pattern.literalSegmentCount() >= best->pattern.literalSegmentCount())) {
                    best = &route;
                    request.pathParams = std::move(*params);
                }
            }
            if (!best)
                return errorReply(404,
                                  QStringLiteral("No route for %1 %2").arg(request.method, request.path));
            // Copied, because `best` points into the vector and is valid only under the lock,
            // while route() may replace the entry as the handler runs. The handler itself must run
            // unlocked, since a call such as route() locks the same mutex.
            handler = best->handler;
        }
        // A standard exception, such as a JSON type error, becomes a 500 carrying its text instead
        // of escaping into the server thread.
        try {
            return handler(request);
        } catch (const std::exception& error) {
            qWarning("FakeBackend: handler of %s %s failed: %s", qPrintable(request.method),
                     qPrintable(request.path), error.what());
            return errorReply(500, QString::fromUtf8(error.what()));
        }
    }

    httplib::Server m_server;
    std::thread m_listener;
    std::condition_variable m_stopped;
    bool m_stopping = false;
};

FakeBackend::FakeBackend(quint16 port)
    : d(std::make_unique<Impl>(port)) {
    // The server is already accepting at this point, so a request arriving before its route is
    // installed gets the 404 of answer().
    installRouteFamilies(*this);
}

FakeBackend::~FakeBackend() = default;

quint16 FakeBackend::port() const {
    return d->port;
}

QString FakeBackend::baseUrl() const {
    return QStringLiteral("http://%1:%2").arg(QLatin1String(loopback)).arg(d->port);
}

void FakeBackend::route(const QString& method, const QString& pattern, Handler handler) {
    Route route{method, RoutePattern(pattern), std::move(handler)};
    std::lock_guard lock(d->mutex);
    // Patterns are compared as text: registering "/a/:id" again replaces the handler in its old
    // position, while "/a/:name" becomes a second route beside it.
    const auto same = std::find_if(d->routes.begin(), d->routes.end(), [&](const Route& existing) {
        return existing.method == route.method && existing.pattern.text() == route.pattern.text();
    });
    if (same != d->routes.end())
        *same = std::move(route);
    else
        d->routes.push_back(std::move(route));
}

QList<std::pair<QString, QString>> FakeBackend::routes() const {
    std::lock_guard lock(d->mutex);
    QList<std::pair<QString, QString>> served;
    for (const Route& route : d->routes)
        served.append({route.method, route.pattern.text()});
    return served;
}

void FakeBackend::addFault(const QString& method, const QString& pattern, const Fault& fault, int times) {
    // logAndTakeFault() counts down only after choosing a fault, so a count of 0 would still
    // strike once.
    if (times < 1)
        throw std::invalid_argument("FakeBackend::addFault: times must be at least 1");
    std::lock_guard lock(d->mutex);
    d->faults.push_back({method, RoutePattern(pattern), fault, times});
}

void FakeBackend::clearFaults() {
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

QList<ReceivedRequest> FakeBackend::requests() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

qsizetype FakeBackend::requestCount() const {
    std::lock_guard lock(d->mutex);
    return d->log.size();
}

qint64 FakeBackend::bytesAnswered() const {
    return d->answered;
}

void FakeBackend::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

// Counts the whole log since the last clearRequests(), not just new arrivals. The count is checked
// before the deadline, so requests already logged succeed even with a zero timeout.
bool FakeBackend::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    while (requestCount() < count) {
        if (deadline.hasExpired())
            return false;
        // Runs events for 5 ms at a time instead of sleeping, so that Qt clients living on this
        // thread can send the requests being waited for.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(5), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Creates one object per type on first use and keeps it as long as the backend, so references
// captured by route lambdas stay valid. `make` runs under the mutex and must not call back into
// the backend.
void* FakeBackend::stateSlot(const std::type_info& type, std::shared_ptr<void> (*make)()) {
    std::lock_guard lock(d->mutex);
    auto& slot = d->states[std::type_index(type)];
    if (!slot)
        slot = make();
    return slot.get();
}

} // namespace vemlok::test
