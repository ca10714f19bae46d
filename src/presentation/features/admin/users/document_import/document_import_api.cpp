/*
 * Sends the document import's requests to the backend and works out which mapping rules confirmed
 * records give rise to. Each request coroutine gets its own client from clientFor with the bearer
 * token it was handed, so no call depends on an earlier one and the class keeps nothing but the
 * base URL. Reading the rules goes straight through the client, while changes and the document
 * analysis go through a WritePath under a write kind of their own. rulesFromImport does no
 * networking: it turns paired records into a list that saveRules can send in one request.
 */
#include "presentation/features/admin/users/document_import/document_import_api.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/ingestion/ingestion_models.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/network/write_path.h"

#include <QSet>

#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

// Loading and saving use this path as it stands; the calls for one rule append its id, and the
// removal of them all appends "/all".
const QString rulesPath = QStringLiteral("/api/import-mapping-rules");

// The id goes through pathSegment because a raw slash in it would name another resource.
QString rulePath(const QString& id) {
    return rulesPath + QLatin1Char('/') + pathSegment(id);
}

// Holds neither id nor companyId: saveRules puts the company once beside the list. autoImport is
// sent as false whatever the rule holds, so switching it on takes a later setRuleAutoImport.
Json newRuleJson(const ImportMappingRule& rule) {
    return {{"sourcePattern", rule.sourcePattern.toStdString()},
            {"sourceType", rule.sourceType.toStdString()},
            {"propertyId", rule.propertyId.toStdString()},
            {"propertyName", rule.propertyName.toStdString()},
            {"autoImport", false}};
}

// The record must have a propertyId, since it is dereferenced unchecked; rulesFromImport skips
// records without one first. A missing property name becomes an empty string.
ImportMappingRule ruleFor(const EditablePreviewRecord& record, QString pattern, const char* type) {
    return ImportMappingRule{.id = {},
                             .companyId = {},
                             .sourcePattern = std::move(pattern),
                             .sourceType = QString::fromLatin1(type),
                             .propertyId = *record.propertyId,
                             .propertyName = record.propertyName.value_or(QString()),
                             .autoImport = false};
}

} // namespace

QList<ImportMappingRule> rulesFromImport(const QList<EditablePreviewRecord>& records) {
    QList<ImportMappingRule> rules;
    // Patterns are compared folded, as the matching reads them: one rule per pattern and property.
    QSet<QString> taught;
    const auto teach = [&](const EditablePreviewRecord& record, const QString& pattern, const char* type) {
        // The type is part of the key, so a name and a street with the same text give one rule
        // each. For type "address" and property "p1" the key is "address", "p1" and the folded
        // pattern with a newline between them, which keeps the parts apart.
        const QString key = QString::fromLatin1(type) + QLatin1Char('\n') + *record.propertyId +
                            QLatin1Char('\n') + matching::folded(pattern);
        // A record whose name or street is blank teaches nothing for that field. Only the key is
        // folded: the rule keeps the spelling of the first record that taught it.
        if (!pattern.isEmpty() && !taught.contains(key)) {
            taught.insert(key);
            rules += ruleFor(record, pattern, type);
        }
    };
    for (const EditablePreviewRecord& record : records) {
        // A rule pairs every later row with its text for certain: an uncertain pairing, or a name or
        // a street that paired this property only together with the other, would pair other
        // buildings' rows; one a rule made is known already.
        if (!record.propertyId || record.matchConfidence != MatchConfidence::Perfect)
            continue;
        if (record.teaches == Teaches::NameAndStreet)
            teach(record, record.name.trimmed(), "name");
        // A NameAndStreet record passes this test as well as the one above, so it gives its name
        // rule first and then its address rule.
        if (record.teaches != Teaches::Nothing)
            teach(record, record.street.trimmed(), "address");
    }
    return rules;
}

DocumentImportApi::DocumentImportApi(QString baseUrl)
    : m_baseUrl(std::move(baseUrl)) {}

std::shared_ptr<ApiClient> DocumentImportApi::clientFor(const QString& token, bool analysis) const {
    ApiClientOptions options{.baseUrl = m_baseUrl,
                             .headers = {{"Authorization", "Bearer " + token.toUtf8()}}};
    // Only the analysis sets limits here, 15 seconds to connect and 120 to receive; the other
    // calls keep the defaults of ApiClientOptions.
    if (analysis) {
        options.connectTimeout = std::chrono::seconds(15);
        options.receiveTimeout = std::chrono::seconds(120);
    }
    auto client = ApiClient::create(std::move(options));
    // Added before the client is handed out, so that no request made through it misses the session
    // check.
    client->addInterceptor(std::make_shared<SessionExpiryInterceptor>());
    return client;
}

Task<QList<ImportMappingRule>> DocumentImportApi::loadRules(QString token, QString companyId) const {
    auto client = clientFor(token);
    auto fetching = client->fetch(ApiRequest{.path = rulesPath,
                                             .query = {{QStringLiteral("companyId"), companyId}},
                                             .headers = {{"Accept", "application/json"}}});
    const ApiResponse response = co_await std::move(fetching);
    QList<ImportMappingRule> rules;
    const Json* list = optionalArray(asObject(response.data), "rules");
    // A null list is not treated as a failure: the caller gets an empty list of rules.
    if (list) {
        for (const Json& item : *list)
            rules += ImportMappingRule::fromJson(item);
    }
    co_return rules;
}

Task<void> DocumentImportApi::setRuleAutoImport(QString token, QString ruleId, bool autoImport) const {
    const WritePath writes(clientFor(token));
    // The body holds the flag alone; the rule's pattern and property are not sent.
    auto fetching = writes.send(writeKinds::importRuleChange,
                                ApiRequest{.path = rulePath(ruleId),
                                           .headers = {{"Content-Type", "application/json"}},
                                           .body = Json{{"autoImport", autoImport}}});
    co_await std::move(fetching);
}

Task<void> DocumentImportApi::deleteRule(QString token, QString ruleId) const {
    const WritePath writes(clientFor(token));
    auto fetching = writes.send(writeKinds::importRuleRemove, ApiRequest{.path = rulePath(ruleId)});
    co_await std::move(fetching);
}

Task<void> DocumentImportApi::deleteAllRules(QString token, QString companyId) const {
    const WritePath writes(clientFor(token));
    auto fetching = writes.send(writeKinds::importRulesRemoveAll,
                                ApiRequest{.path = rulesPath + QStringLiteral("/all"),
                                           .query = {{QStringLiteral("companyId"), companyId}}});
    co_await std::move(fetching);
}

Task<void> DocumentImportApi::saveRules(QString token, QString companyId,
                                        QList<ImportMappingRule> rules) const {
    // Starts as an array because a default Json is null: with no rules the body then says [] and
    // not null.
    Json list = Json::array();
    for (const ImportMappingRule& rule : rules)
        list.push_back(newRuleJson(rule));
    const WritePath writes(clientFor(token));
    auto fetching = writes.send(
        writeKinds::importRulesCreate,
        ApiRequest{.path = rulesPath,
                   .headers = {{"Content-Type", "application/json"}},
                   .body = Json{{"companyId", companyId.toStdString()}, {"rules", std::move(list)}}});
    co_await std::move(fetching);
}

Task<std::optional<IngestionUploadPreview>>
DocumentImportApi::analyze(QString token, QString companyId, QString fileName, QByteArray bytes) const {
    // The second argument asks for the analysis's time limits.
    const WritePath writes(clientFor(token, true));
    const MultipartBody form{{.name = "companyId", .data = companyId.toUtf8()},
                             {.name = "file", .data = std::move(bytes), .fileName = fileName}};
    auto fetching =
        writes.send(writeKinds::documentAnalysis, ApiRequest{.path = QStringLiteral("/api/documents/analyze"),
                                                             .headers = {{"Accept", "application/json"}},
                                                             .body = form});
    const ApiResponse response = co_await std::move(fetching);
    // No value tells the caller that there was no body, which differs from a preview that holds no
    // records.
    if (response.data.is_null())
        co_return std::nullopt;
    co_return IngestionUploadPreview::fromJson(response.data);
}

} // namespace vemlok::document_import
