/*
 * Fills in missing document text by OCR and then rebuilds the search index. rebuild reads the
 * documents first, hands those without text to recognise one at a time, and calls rebuildFts last,
 * so that the index is built after the new texts are stored.
 */
#include "data/services/local_reindex_service.h"

#include "data/datasources/local/tables.h"
#include "data/repositories/local_rows.h"
#include "shared/services/ocr/ocr_service.h"

namespace vemlok {

LocalReindexService::LocalReindexService(std::shared_ptr<AppDatabase> database,
                                         std::shared_ptr<OcrService> ocr)
    : m_database(std::move(database))
    , m_ocr(std::move(ocr)) {}

Task<void> LocalReindexService::rebuild() {
    // Every row counts, also those marked deleted.
    auto read = m_database->run([](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT * FROM documents");
        return readRecords<db::Document>(statement, [](db::Document row) { return row; });
    });
    const QList<db::Document> documents = co_await std::move(read);
    for (const db::Document& document : documents) {
        // No text and an empty text are treated alike; text already there is kept and costs no
        // second recognition.
        if (!document.ocrText.value_or(QString()).isEmpty())
            continue;
        auto recognised = recognise(document.id, document.filePath);
        co_await std::move(recognised);
    }
    co_await m_database->rebuildFts();
}

// The update is awaited inside the try as well, so neither a failed recognition nor a failed write
// stops the loop in rebuild.
Task<void> LocalReindexService::recognise(QString documentId, QString filePath) {
    try {
        auto extracted = m_ocr->extractText(filePath);
        const std::optional<QString> text = co_await std::move(extracted);
        DocumentsCompanion set;
        set.ocrText = text;
        auto updated = m_database->run([set = std::move(set), documentId](SQLite::Database& db) {
            const SqlValue where[] = {toSqlValue(documentId)};
            updateRows(db, set, "id = ?", where);
        });
        co_await std::move(updated);
    } catch (...) {
        // Left without text; the next run asks again.
    }
}

} // namespace vemlok
