#pragma once

#include "fake_backend/json_collection.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace vemlok::test {

class FakeBackend;

// The ingestion sources the fake backend keeps, and the answer its data file upload gives. Reached
// with FakeBackend::state<IngestionState>().
class IngestionState final {
public:
    JsonCollection sources;

    void setUploadAnswer(nlohmann::ordered_json answer) {
        std::lock_guard lock(m_mutex);
        m_uploadAnswer = std::move(answer);
    }
    nlohmann::ordered_json uploadAnswer() const {
        std::lock_guard lock(m_mutex);
        return m_uploadAnswer;
    }
    QString nextId() { return QStringLiteral("src-%1").arg(++m_lastId); }

private:
    mutable std::mutex m_mutex;
    nlohmann::ordered_json m_uploadAnswer = {{"records", nlohmann::ordered_json::array()}, {"total", 0}};
    std::atomic<int> m_lastId = 0;
};

// GET and POST /api/ingestion-sources (a list filtered by the query "companyId"), PUT
// /api/ingestion-sources/:id, POST /api/ingestion-sources/:id/run, POST
// /api/ingestion-sources/auto-config and the multipart POST /api/ingestion-uploads.
void installIngestionRoutes(FakeBackend& backend);

} // namespace vemlok::test
