#pragma once

#include <QList>
#include <QString>

namespace vemlok {

struct Document;
template <typename T>
class Task;

// The stored documents, found by the text recognised in them.
class DocumentRepository {
public:
    virtual ~DocumentRepository() = default;

    // Best match first; an empty query lists every document, newest first.
    virtual Task<QList<Document>> searchFiltered(QString query) = 0;
};

} // namespace vemlok
