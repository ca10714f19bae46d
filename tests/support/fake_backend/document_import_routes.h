#pragma once

#include "fake_backend/json_collection.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace vemlok::test {

class FakeBackend;

// The import mapping rules the fake backend keeps and the answers its document analysis gives, by
// file name. Reached with FakeBackend::state<DocumentImportState>().
class DocumentImportState final {
public:
    JsonCollection rules;

    void answer(const QString& fileName, nlohmann::ordered_json body) {
        std::lock_guard lock(m_mutex);
        m_answers.insert(fileName, std::move(body));
    }
    // The scripted answer; without one, one record without a property named after the file.
    nlohmann::ordered_json answerFor(const QString& fileName) const;
    QString nextRuleId() { return QStringLiteral("rule-%1").arg(++m_lastRuleId); }

private:
    mutable std::mutex m_mutex;
    QHash<QString, nlohmann::ordered_json> m_answers;
    std::atomic<int> m_lastRuleId = 0;
};

// GET, POST, PATCH /:id, DELETE /:id and DELETE /all?companyId= of /api/import-mapping-rules, and
// the multipart POST /api/documents/analyze ("companyId", "file").
void installDocumentImportRoutes(FakeBackend& backend);

} // namespace vemlok::test
