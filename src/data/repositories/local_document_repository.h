#pragma once

#include "domain/repositories/document_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// The stored documents, found by the local ranked search of their recognised text.
class LocalDocumentRepository final : public DocumentRepository {
public:
    explicit LocalDocumentRepository(std::shared_ptr<AppDatabase> database);

    // Fails as a whole when a document's metadata is not a JSON object.
    Task<QList<Document>> searchFiltered(QString query) override;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
