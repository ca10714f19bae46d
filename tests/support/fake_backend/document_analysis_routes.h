#pragma once

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <mutex>

namespace vemlok::test {

class FakeBackend;

// The answers the fake backend's document analysis gives, by attachment address; an address
// without one answers {"records": []}. Reached with FakeBackend::state<DocumentAnalysisState>().
class DocumentAnalysisState final {
public:
    void answer(const QString& url, nlohmann::ordered_json body) {
        std::lock_guard lock(m_mutex);
        m_answers.insert(url, std::move(body));
    }
    nlohmann::ordered_json answerFor(const QString& url) const {
        std::lock_guard lock(m_mutex);
        return m_answers.value(url, nlohmann::ordered_json{{"records", nlohmann::ordered_json::array()}});
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, nlohmann::ordered_json> m_answers;
};

// POST /api/documents/analyze-attachment with {"companyId", "url"}: the scripted answer of the url.
void installDocumentAnalysisRoutes(FakeBackend& backend);

} // namespace vemlok::test
