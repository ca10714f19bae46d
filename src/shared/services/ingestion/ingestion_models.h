#pragma once

#include "core/time/timestamp.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

// The models below raise TypeError when a value has the wrong JSON type or a required key is
// missing; optional keys may be absent or null. Written forms leave absent values out.

// How the backend extracts one field of an item.
struct ParserFieldConfigModel final {
    std::optional<QString> selector;
    std::optional<QString> attr;
    std::optional<QString> path;
    std::optional<QString> regex;
    std::optional<QString> fallback;

    static ParserFieldConfigModel fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

// How the backend parses a source.
struct ParserConfigModel final {
    QString mode = QStringLiteral("html");
    std::optional<QString> listSelector;
    std::optional<QString> itemPath;
    std::optional<QString> csvDelimiter;
    std::optional<bool> csvHasHeaders;
    // Field name and its rule, in the order read.
    QList<QPair<QString, ParserFieldConfigModel>> fields;
    QString propertyIdentifierField = QStringLiteral("name");
    std::optional<QString> unitIdentifierField;

    static ParserConfigModel fromJson(const nlohmann::ordered_json& json);
    // "fields" is always written, as an object.
    nlohmann::ordered_json toJson() const;
};

// What is sent to create or update a source.
struct IngestionSourcePayload {
    QString companyId;
    QString name;
    QString baseUrl;
    ParserConfigModel parserConfig;
    // Authentication settings of the source, passed through untouched; null when there are none.
    RawPayload authConfig;
    int crawlIntervalMinutes = 60;
    bool enabled = true;

    nlohmann::ordered_json toJson() const;
    // The body of an update: the payload without the company.
    nlohmann::ordered_json toUpdateJson() const;
};

// A stored source.
struct IngestionSourceRecordModel final : IngestionSourcePayload {
    QString id;
    std::optional<Timestamp> lastRunAt;
    std::optional<QString> lastRunStatus;
    std::optional<QString> lastRunError;
    Timestamp createdAt = Timestamp::now();
    Timestamp updatedAt = Timestamp::now();

    // For backend answers and cache entries alike.
    static IngestionSourceRecordModel fromJson(const nlohmann::ordered_json& json);
    // The local copy's form. The source's credentials ("authConfig") stay out of it: the local copy
    // is plain text on disk, and the backend gives them back with every listing.
    nlohmann::ordered_json toMap() const;
};

// The property of one detected record.
struct IngestionPreviewProperty final {
    QString fingerprint;
    std::optional<QString> name;
    // An open object; callers read "street", "postalCode" and "city". Null when absent.
    RawPayload address;

    static IngestionPreviewProperty fromJson(const nlohmann::ordered_json& json);
};

// The unit (apartment) of one detected record.
struct IngestionPreviewUnit final {
    QString unitIdentifier;

    static IngestionPreviewUnit fromJson(const nlohmann::ordered_json& json);
};

// One detected record.
struct IngestionPreviewRecordModel final {
    IngestionPreviewProperty property;
    std::optional<IngestionPreviewUnit> unit;
    // The record's source fields: an open object, never null.
    RawPayload raw;

    static IngestionPreviewRecordModel fromJson(const nlohmann::ordered_json& json);
};

// The detected records of an uploaded or analysed file.
struct IngestionUploadPreview final {
    QList<IngestionPreviewRecordModel> previews;

    static IngestionUploadPreview fromJson(const nlohmann::ordered_json& json);
};

// The answer of an automatic configuration.
struct IngestionAutoConfigResultModel final {
    ParserConfigModel parserConfig;
    QList<IngestionPreviewRecordModel> preview;
    // The address the backend actually read; empty when it did not say.
    QString effectiveUrl;

    static IngestionAutoConfigResultModel fromJson(const nlohmann::ordered_json& json);
};

// The answer to a data file upload.
struct IngestionUploadResult final {
    // Property records in their JSON form, read by the caller.
    QList<RawPayload> records;
    int total = 0;
    int propertyCount = 0;
    int unitCount = 0;

    static IngestionUploadResult fromJson(const nlohmann::ordered_json& json);
};

} // namespace vemlok
