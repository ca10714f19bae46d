#pragma once

#include "domain/repositories/reindex_service.h"

#include <memory>

namespace vemlok {

class AppDatabase;
class OcrService;

// Fills in the recognised text of local documents that have none, one document at a time, then
// rebuilds the full-text indexes.
class LocalReindexService final : public ReindexService {
public:
    LocalReindexService(std::shared_ptr<AppDatabase> database, std::shared_ptr<OcrService> ocr);

    // A document whose recognition or update fails keeps its empty text until the next run; a
    // failure to read the documents or to rebuild the indexes reaches the caller.
    Task<void> rebuild() override;

private:
    Task<void> recognise(QString documentId, QString filePath);

    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<OcrService> m_ocr;
};

} // namespace vemlok
