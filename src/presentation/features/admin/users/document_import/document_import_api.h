#pragma once

#include "presentation/features/admin/users/document_import/import_mapping_rule.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {
class ApiClient;
struct IngestionUploadPreview;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::document_import {

struct EditablePreviewRecord;

// The "name" and "address" rules a confirmed import teaches, in record order, from records paired
// for certain: both for a property the user chose, only the street for one the street pairs by
// itself (not by a saved rule), none otherwise. A pattern that records repeat for the same property is
// taught once.
QList<ImportMappingRule> rulesFromImport(const QList<EditablePreviewRecord>& records);

// The backend calls of the console's document import. Each call makes a client of its own with the
// token it is given (the session's of that moment) and drops it afterwards: no retries, and no
// time-outs but the analysis's. A 401 is reported to the session expiry hub and fails the call.
class DocumentImportApi final {
public:
    explicit DocumentImportApi(QString baseUrl);

    // The company's rules, in the backend's order.
    Task<QList<ImportMappingRule>> loadRules(QString token, QString companyId) const;
    Task<void> setRuleAutoImport(QString token, QString ruleId, bool autoImport) const;
    Task<void> deleteRule(QString token, QString ruleId) const;
    Task<void> deleteAllRules(QString token, QString companyId) const;
    Task<void> saveRules(QString token, QString companyId, QList<ImportMappingRule> rules) const;
    // The records the backend found in the document; none for an answer without a body.
    Task<std::optional<IngestionUploadPreview>> analyze(QString token, QString companyId, QString fileName,
                                                        QByteArray bytes) const;

private:
    std::shared_ptr<ApiClient> clientFor(const QString& token, bool analysis = false) const;

    QString m_baseUrl;
};

} // namespace vemlok::document_import
