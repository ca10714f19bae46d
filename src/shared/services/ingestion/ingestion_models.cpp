/*
 * Translates between the backend's JSON and the typed ingestion records. Each fromJson first
 * insists on an object, then reads its keys through the small helpers and hands nested objects to
 * the fromJson of their own type, so a type error deep inside ends the whole read. Writing goes
 * two ways: toJson and toUpdateJson build request bodies, while toMap builds the cached form that
 * IngestionSourceRecordModel::fromJson must be able to read back. Parts without a fixed shape
 * travel as raw payloads.
 */
#include "shared/services/ingestion/ingestion_models.h"

#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/json/truncated_number.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// Leaves the key out when there is no value, unlike textOrNull, which writes a null.
void putOptional(Json& json, const char* key, const std::optional<QString>& value) {
    if (value)
        json[key] = value->toStdString();
}

// An absent or null number stays empty here, so that each caller can choose its own default.
std::optional<int> optionalTruncated(const Json& json, std::string_view key) {
    if (const auto number = optionalNumber(json, key))
        return truncatedToInt(*number);
    return std::nullopt;
}

// A timestamp that does not parse is no timestamp; a value that is not a text is a type error.
std::optional<Timestamp> optionalTimestamp(const Json& json, std::string_view key) {
    if (const auto text = optionalString(json, key))
        return Timestamp::parse(*text);
    return std::nullopt;
}

// Used for the cached form, where the key stays present with a null. Reading takes null and absent
// alike, so the value comes back empty.
Json timestampOrNull(const std::optional<Timestamp>& time) {
    return time ? Json(time->toIso8601().toStdString()) : Json(nullptr);
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// A null pointer stands for an absent object, which is what putPayloadBody tests before it writes
// authConfig.
RawPayload optionalOpenObject(const Json& json, std::string_view key) {
    if (const Json* object = optionalObject(json, key))
        return makeRawPayload(*object);
    return nullptr;
}

// The object items of a list, read as preview records; a value that is not a list has none.
QList<IngestionPreviewRecordModel> previewRecords(const Json& json, std::string_view key) {
    QList<IngestionPreviewRecordModel> records;
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array())
        return records;
    for (const Json& item : *found) {
        // Items that are not objects are skipped, but an object that lacks a required key raises
        // and takes the whole list with it.
        if (item.is_object())
            records += IngestionPreviewRecordModel::fromJson(item);
    }
    return records;
}

// The part that create and update bodies have in common. A new payload field added here reaches
// both; companyId is written by toJson alone.
void putPayloadBody(Json& json, const IngestionSourcePayload& payload) {
    json["name"] = payload.name.toStdString();
    json["baseUrl"] = payload.baseUrl.toStdString();
    json["parserConfig"] = payload.parserConfig.toJson();
    if (payload.authConfig)
        json["authConfig"] = *payload.authConfig;
    json["crawlIntervalMinutes"] = payload.crawlIntervalMinutes;
    json["enabled"] = payload.enabled;
}

} // namespace

ParserFieldConfigModel ParserFieldConfigModel::fromJson(const Json& json) {
    // Called for its check only: anything but an object raises before a key is looked up.
    asObject(json);
    return {.selector = optionalString(json, "selector"),
            .attr = optionalString(json, "attr"),
            .path = optionalString(json, "path"),
            .regex = optionalString(json, "regex"),
            .fallback = optionalString(json, "fallback")};
}

Json ParserFieldConfigModel::toJson() const {
    Json json = Json::object();
    putOptional(json, "selector", selector);
    putOptional(json, "attr", attr);
    putOptional(json, "path", path);
    putOptional(json, "regex", regex);
    putOptional(json, "fallback", fallback);
    return json;
}

ParserConfigModel ParserConfigModel::fromJson(const Json& json) {
    asObject(json);
    ParserConfigModel config;
    // The fallback is the member's own initial value, so the default "html" is written in one
    // place, the struct. The same holds for propertyIdentifierField below.
    config.mode = optionalString(json, "mode").value_or(config.mode);
    config.listSelector = optionalString(json, "listSelector");
    config.itemPath = optionalString(json, "itemPath");
    config.csvDelimiter = optionalString(json, "csvDelimiter");
    config.csvHasHeaders = optionalBool(json, "csvHasHeaders");
    if (const Json* fields = optionalObject(json, "fields")) {
        // The JSON type keeps its keys in insertion order, so the rules land in the list in the
        // order they were sent. A rule that is not an object raises.
        for (const auto& [name, rule] : fields->items())
            config.fields += {QString::fromStdString(name), ParserFieldConfigModel::fromJson(rule)};
    }
    config.propertyIdentifierField =
        optionalString(json, "propertyIdentifierField").value_or(config.propertyIdentifierField);
    config.unitIdentifierField = optionalString(json, "unitIdentifierField");
    return config;
}

Json ParserConfigModel::toJson() const {
    Json json = Json::object();
    json["mode"] = mode.toStdString();
    putOptional(json, "listSelector", listSelector);
    putOptional(json, "itemPath", itemPath);
    putOptional(json, "csvDelimiter", csvDelimiter);
    // Tests whether a value is set, not what it is: false is written as false, and only an unset
    // flag is left out.
    if (csvHasHeaders)
        json["csvHasHeaders"] = *csvHasHeaders;
    Json rules = Json::object();
    // The list could hold a name twice, but an object cannot: the later rule then replaces the
    // earlier one.
    for (const auto& [name, rule] : fields)
        rules[name.toStdString()] = rule.toJson();
    json["fields"] = std::move(rules);
    json["propertyIdentifierField"] = propertyIdentifierField.toStdString();
    putOptional(json, "unitIdentifierField", unitIdentifierField);
    return json;
}

Json IngestionSourcePayload::toJson() const {
    Json json = Json::object();
    json["companyId"] = companyId.toStdString();
    putPayloadBody(json, *this);
    return json;
}

Json IngestionSourcePayload::toUpdateJson() const {
    Json json = Json::object();
    putPayloadBody(json, *this);
    return json;
}

// The identity keys, the base address and the parser configuration are required, so an entry
// without them raises. The rest falls back to an empty value or a default, which lets sparse
// entries still be read.
IngestionSourceRecordModel IngestionSourceRecordModel::fromJson(const Json& json) {
    asObject(json);
    IngestionSourceRecordModel source;
    source.id = requireString(json, "id");
    source.companyId = requireString(json, "companyId");
    source.name = requireString(json, "name");
    source.baseUrl = requireString(json, "baseUrl");
    source.parserConfig = ParserConfigModel::fromJson(requireObject(json, "parserConfig"));
    // Null for a source read from the local copy, since toMap does not write this key.
    source.authConfig = optionalOpenObject(json, "authConfig");
    // These fallbacks repeat the initial values in IngestionSourcePayload; change both together,
    // or a new payload and a read source will differ in their defaults.
    source.crawlIntervalMinutes = optionalTruncated(json, "crawlIntervalMinutes").value_or(60);
    source.enabled = optionalBool(json, "enabled").value_or(true);
    source.lastRunAt = optionalTimestamp(json, "lastRunAt");
    source.lastRunStatus = optionalString(json, "lastRunStatus");
    source.lastRunError = optionalString(json, "lastRunError");
    // A missing or unparsable time becomes the moment of reading, so reading the same entry twice
    // can give two different times.
    source.createdAt = optionalTimestamp(json, "createdAt").value_or(Timestamp::now());
    source.updatedAt = optionalTimestamp(json, "updatedAt").value_or(Timestamp::now());
    return source;
}

// The key names must match those fromJson reads. Renaming a required one here would make stored
// entries unreadable.
Json IngestionSourceRecordModel::toMap() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["companyId"] = companyId.toStdString();
    json["name"] = name.toStdString();
    json["baseUrl"] = baseUrl.toStdString();
    json["parserConfig"] = parserConfig.toJson();
    json["crawlIntervalMinutes"] = crawlIntervalMinutes;
    json["enabled"] = enabled;
    json["lastRunAt"] = timestampOrNull(lastRunAt);
    json["lastRunStatus"] = textOrNull(lastRunStatus);
    json["lastRunError"] = textOrNull(lastRunError);
    json["createdAt"] = createdAt.toIso8601().toStdString();
    json["updatedAt"] = updatedAt.toIso8601().toStdString();
    return json;
}

IngestionPreviewProperty IngestionPreviewProperty::fromJson(const Json& json) {
    asObject(json);
    IngestionPreviewProperty property{.fingerprint = requireString(json, "fingerprint"),
                                      .name = optionalString(json, "name"),
                                      .address = optionalOpenObject(json, "address")};
    // The value is not kept. Reading it makes a sourceUrl of the wrong type raise like that of any
    // kept field.
    optionalString(json, "sourceUrl");
    return property;
}

IngestionPreviewUnit IngestionPreviewUnit::fromJson(const Json& json) {
    asObject(json);
    // Required although it is not kept, so a unit without a fingerprint is refused.
    requireString(json, "fingerprint");
    // Checked for type and then dropped: "rentAmount": "9500" raises because it is a text, while
    // an absent amount passes.
    for (const char* key : {"bedrooms", "bathrooms", "sizeSqm", "rentAmount"})
        optionalNumber(json, key);
    optionalString(json, "currency");
    return {.unitIdentifier = requireString(json, "unitIdentifier")};
}

IngestionPreviewRecordModel IngestionPreviewRecordModel::fromJson(const Json& json) {
    asObject(json);
    IngestionPreviewRecordModel record{
        .property = IngestionPreviewProperty::fromJson(requireObject(json, "property")),
        .unit = std::nullopt,
        .raw = makeRawPayload(requireObject(json, "raw"))};
    // A record without a unit describes a property alone; absent and null both leave the unit
    // empty.
    if (const Json* unit = optionalObject(json, "unit"))
        record.unit = IngestionPreviewUnit::fromJson(*unit);
    return record;
}

IngestionUploadPreview IngestionUploadPreview::fromJson(const Json& json) {
    asObject(json);
    // The format of the answer is checked here, but only the records are handed on.
    optionalString(json, "filename");
    optionalString(json, "format");
    optionalNumber(json, "total");
    return {.previews = previewRecords(json, "previews")};
}

IngestionAutoConfigResultModel IngestionAutoConfigResultModel::fromJson(const Json& json) {
    asObject(json);
    // Makes a preview of another type an error. previewRecords alone would take it for an empty
    // list, as it does for "previews" of an upload.
    optionalArray(json, "preview");
    optionalString(json, "detectedListSelector");
    return {.parserConfig = ParserConfigModel::fromJson(requireObject(json, "parserConfig")),
            .preview = previewRecords(json, "preview"),
            .effectiveUrl = optionalString(json, "effectiveUrl").value_or(QString())};
}

IngestionUploadResult IngestionUploadResult::fromJson(const Json& json) {
    asObject(json);
    optionalString(json, "filename");
    optionalString(json, "format");
    // Only a value that is not a text raises here; a text that is no time passes unnoticed.
    optionalTimestamp(json, "processedAt");
    // The counts are the backend's own and are not compared with the list: a total of 12 stays 12
    // even if only 10 records follow.
    IngestionUploadResult result{.records = {},
                                 .total = optionalTruncated(json, "total").value_or(0),
                                 .propertyCount = optionalTruncated(json, "propertyCount").value_or(0),
                                 .unitCount = optionalTruncated(json, "unitCount").value_or(0)};
    const auto records = json.find("records");
    if (records != json.end() && records->is_array()) {
        for (const Json& item : *records) {
            // Kept raw and unchecked, so a malformed property record does not make the upload
            // result itself unreadable.
            if (item.is_object())
                result.records += makeRawPayload(item);
        }
    }
    return result;
}

} // namespace vemlok
