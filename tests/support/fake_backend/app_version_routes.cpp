/*
 * Serves one JSON value on a GET route, reading it under a mutex for each request, so a new answer
 * takes effect while the server is already running.
 */
#include "fake_backend/app_version_routes.h"

#include "fake_backend/fake_backend.h"

namespace vemlok::test {

void AppVersionState::setAnswer(Json answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

AppVersionState::Json AppVersionState::answer() const {
    std::lock_guard lock(m_mutex);
    return m_answer;
}

void installAppVersionRoutes(FakeBackend& backend) {
    backend.route("GET", "/api/app/version", [&backend](const ReceivedRequest&) {
        return Reply::json(backend.state<AppVersionState>().answer());
    });
}

} // namespace vemlok::test
