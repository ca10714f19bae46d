#include "data/repositories/local_document_repository.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/tables.h"
#include "data/repositories/id_text.h"
#include "domain/entities/document.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vemlok {

namespace {

// None for NULL; otherwise the stored text must be a JSON object.
std::optional<QJsonObject> parseMetadata(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    // Unparsable text and valid JSON of the wrong kind fail differently: "{" raises FormatError,
    // while "[1]" parses and then raises TypeError because it is an array. "{}" gives an empty
    // object, which is not the same as none.
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("Invalid document metadata: %1").arg(error.errorString()));
    if (!json.isObject())
        throw TypeError(QStringLiteral("type error: document metadata expected object"));
    return json.object();
}

Document toDocument(const DocumentRow& row) {
    return Document{.id = UniqueId(row.id),
                    .companyId = UniqueId(row.companyId),
                    .propertyId = idOf(row.propertyId),
                    .unitId = idOf(row.unitId),
                    .type = documentTypeFromName(row.type),
                    .filePath = row.filePath,
                    .ocrText = row.ocrText,
                    .metadata = parseMetadata(row.metadata)};
}

} // namespace

LocalDocumentRepository::LocalDocumentRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<QList<Document>> LocalDocumentRepository::searchFiltered(QString query) {
    const QList<DocumentRow> rows = co_await m_database->searchDocumentsRanked(query);
    QList<Document> documents;
    documents.reserve(rows.size());
    for (const DocumentRow& row : rows)
        documents.append(toDocument(row));
    co_return documents;
}

} // namespace vemlok
