#pragma once

#include <nlohmann/json.hpp>

#include <mutex>

namespace vemlok::test {

class FakeBackend;

// What the version endpoint answers; no newer version until a test or the development backend
// sets one. Reached with FakeBackend::state<AppVersionState>().
class AppVersionState final {
public:
    using Json = nlohmann::ordered_json;

    void setAnswer(Json answer);
    Json answer() const;

private:
    mutable std::mutex m_mutex;
    Json m_answer = Json::object();
};

// GET /api/app/version (query platform): the answer of AppVersionState, for anyone.
void installAppVersionRoutes(FakeBackend& backend);

} // namespace vemlok::test
