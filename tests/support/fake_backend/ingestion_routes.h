#pragma once

#include "fake_backend/json_collection.h"

#include <QHash>
#include <QList>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>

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

    // What the backend finds on a web page: the records its automatic configuration previews, and
    // the properties and units (without their company) that a run of a source on the page adds to
    // the source's company.
    struct Page {
        nlohmann::ordered_json preview = nlohmann::ordered_json::array();
        QList<nlohmann::ordered_json> properties;
        QList<nlohmann::ordered_json> units;
    };
    // The page of this path, on whatever host and port it is asked for.
    void scriptPage(const QString& path, Page page) {
        std::lock_guard lock(m_mutex);
        m_pages.insert(path, std::move(page));
    }
    std::optional<Page> pageAt(const QString& url) const;
    // The answer to an upload of a file of this name; its "records" join the company's properties.
    void scriptUpload(const QString& fileName, nlohmann::ordered_json answer) {
        std::lock_guard lock(m_mutex);
        m_uploads.insert(fileName, std::move(answer));
    }
    std::optional<nlohmann::ordered_json> uploadOf(const QString& fileName) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_uploads.constFind(fileName);
        return found == m_uploads.cend() ? std::nullopt : std::optional(*found);
    }
    // Replaces the report of every run.
    void setRunReport(nlohmann::ordered_json report) {
        std::lock_guard lock(m_mutex);
        m_runReport = std::move(report);
    }
    std::optional<nlohmann::ordered_json> runReport() const {
        std::lock_guard lock(m_mutex);
        return m_runReport;
    }

private:
    mutable std::mutex m_mutex;
    nlohmann::ordered_json m_uploadAnswer = {{"records", nlohmann::ordered_json::array()}, {"total", 0}};
    QHash<QString, Page> m_pages;
    QHash<QString, nlohmann::ordered_json> m_uploads;
    std::optional<nlohmann::ordered_json> m_runReport;
    std::atomic<int> m_lastId = 0;
};

// GET and POST /api/ingestion-sources (a list filtered by the query "companyId"), PUT
// /api/ingestion-sources/:id, POST /api/ingestion-sources/:id/run, POST
// /api/ingestion-sources/auto-config and the multipart POST /api/ingestion-uploads. Scripted pages
// and uploads fill the backend's properties and units as a real crawl or import would.
void installIngestionRoutes(FakeBackend& backend);

} // namespace vemlok::test
