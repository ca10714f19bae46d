/*
 * Turns commits into the backend's JSON and back, and sends the requests for them. Reads put the
 * company id first in the query, go straight to m_client through fetch, and map each element of
 * the answered array with mapCommit. Create and update encode the entry, go through m_writes in
 * write, and map the answer with the same mapCommit, so the caller gets the backend's entry and
 * not its own copy. Removal also goes through m_writes but gives nothing back.
 */
#include "data/repositories/remote_commit_repository.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "data/repositories/id_text.h"
#include "domain/entities/commit.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vemlok {

namespace {

const QString collectionPath = QStringLiteral("/api/zevivov");

QString entryPath(const UniqueId& id) {
    return collectionPath + QLatin1Char('/') + pathSegment(id.value());
}

// The query's first parameter: the trimmed company id, which must not be blank.
QueryItems requireCompanyParam(const UniqueId& companyId) {
    const QString trimmed = companyId.value().trimmed();
    if (trimmed.isEmpty())
        throw std::invalid_argument("companyId is required for vudova DAV requests");
    return {{QStringLiteral("companyId"), trimmed}};
}

Json text(const QString& value) {
    return value.toStdString();
}

// No value becomes a null Json, which the last loop of encodeCommit takes out again; toJson runs
// only on a value that is there.
template <typename T, typename F>
Json optionalJson(const std::optional<T>& value, F toJson) {
    return value ? toJson(*value) : Json();
}

// Null and a missing key give no list; another type than an array is a type error.
std::optional<QStringList> stringList(const Json& object, std::string_view key) {
    // An empty array still gives a list, which keeps it apart from a missing key.
    if (const Json* array = optionalArray(object, key))
        return stringElements(*array);
    return std::nullopt;
}

std::optional<CommitDateContext> parseDateContext(const std::optional<QString>& text) {
    return text ? commitDateContextFromName(*text) : std::nullopt;
}

} // namespace

// The members are set in their declared order, m_client before m_writes. The copy therefore comes
// first and the move last; the other way round m_client would be left null.
RemoteCommitRepository::RemoteCommitRepository(std::shared_ptr<ApiClient> client)
    : m_client(client)
    , m_writes(std::move(client)) {}

// Create keeps the id in the body; update passes false, as the id is already in the path.
Json RemoteCommitRepository::encodeCommit(const Commit& entry, bool includeId) {
    Json body = Json::object();
    if (includeId)
        body["id"] = text(entry.id.value());
    body["companyId"] = text(entry.companyId.value());
    body["propertyId"] = text(entry.propertyId.value());
    // No list and an empty list both leave the key out. The tags below have no such test, so an
    // empty list of tags is still passed on.
    if (!entry.relatedPropertyIds.value_or(QStringList()).isEmpty())
        body["relatedPropertyIds"] = toJson(*entry.relatedPropertyIds);
    body["createdById"] = text(entry.createdBy.value());
    body["unitId"] = optionalJson(idText(entry.unitId), text);
    body["source"] = text(enumName(entry.source));
    body["date"] = text(entry.date.toIso8601());
    body["dateContext"] =
        optionalJson(entry.dateContext, [](CommitDateContext c) { return text(enumName(c)); });
    body["actionType"] = optionalJson(entry.actionType, text);
    body["component"] = optionalJson(entry.component, text);
    body["cost"] = optionalJson(entry.cost, [](double cost) { return Json(cost); });
    body["vendor"] = optionalJson(entry.vendor, text);
    body["warrantyUntil"] =
        optionalJson(entry.warrantyUntil, [](const Timestamp& t) { return text(t.toIso8601()); });
    body["tags"] = optionalJson(entry.tags, [](const QStringList& tags) { return toJson(tags); });
    body["transcript"] = optionalJson(entry.transcript, text);
    // erase gives the position after the removed key, so the loop steps on by itself only past
    // keys it keeps. A cost of 0 stays, as it is a number; an absent cost goes.
    for (auto it = body.begin(); it != body.end();)
        it = it->is_null() ? body.erase(it) : std::next(it);
    return body;
}

// The ids of the entry, company, author and property and the date are required, and a missing or
// unreadable one raises. The warranty date may be absent, but a text given for it must parse.
Commit RemoteCommitRepository::mapCommit(const Json& object) {
    const std::optional<QString> warrantyUntil = optionalString(object, "warrantyUntil");
    return Commit{.id = UniqueId(requireString(object, "id")),
                  .companyId = UniqueId(requireString(object, "companyId")),
                  .createdBy = UniqueId(requireString(object, "createdById")),
                  .propertyId = UniqueId(requireString(object, "propertyId")),
                  .relatedPropertyIds = stringList(object, "relatedPropertyIds"),
                  .unitId = idOf(optionalString(object, "unitId")),
                  .source = zevivoVourceFromName(optionalString(object, "source").value_or(QString())),
                  .dateContext = parseDateContext(optionalString(object, "dateContext")),
                  .date = Timestamp::parseOrThrow(requireString(object, "date")),
                  .actionType = optionalString(object, "actionType"),
                  .component = optionalString(object, "component"),
                  .cost = optionalNumber(object, "cost"),
                  .vendor = optionalString(object, "vendor"),
                  .warrantyUntil =
                      warrantyUntil ? std::optional(Timestamp::parseOrThrow(*warrantyUntil)) : std::nullopt,
                  .tags = stringList(object, "tags"),
                  .transcript = optionalString(object, "transcript")};
}

Task<QList<Commit>> RemoteCommitRepository::searchFiltered(UniqueId companyId, QString query) {
    QueryItems parameters = requireCompanyParam(companyId);
    // A blank query sends no q, so the company alone narrows the list; " boiler " goes out as
    // "boiler".
    if (const QString trimmed = query.trimmed(); !trimmed.isEmpty())
        parameters.append({QStringLiteral("q"), trimmed});
    auto fetched = fetch({.path = collectionPath, .query = std::move(parameters)});
    co_return co_await std::move(fetched);
}

Task<QList<Commit>> RemoteCommitRepository::byProperty(UniqueId propertyId, UniqueId companyId) {
    QueryItems parameters = requireCompanyParam(companyId);
    parameters.append({QStringLiteral("propertyId"), propertyId.value()});
    auto fetched = fetch({.path = collectionPath, .query = std::move(parameters)});
    co_return co_await std::move(fetched);
}

// Not a coroutine itself: the body is encoded at the call, and the task returned is that of write.
Task<Commit> RemoteCommitRepository::create(Commit entry) {
    return write(writeKinds::entryCreate, {.path = collectionPath, .body = encodeCommit(entry)});
}

Task<Commit> RemoteCommitRepository::update(Commit entry) {
    return write(writeKinds::entryChange, {.path = entryPath(entry.id), .body = encodeCommit(entry, false)});
}

Task<void> RemoteCommitRepository::remove(UniqueId id) {
    auto deleted = m_writes.send(writeKinds::entryRemove, {.path = entryPath(id)});
    co_await std::move(deleted);
}

Task<QList<Commit>> RemoteCommitRepository::fetch(ApiRequest request) {
    auto fetched = m_client->fetch(std::move(request));
    const ApiResponse response = co_await std::move(fetched);
    // The list must be the top of the answer: an object that wraps an array is refused here too.
    if (!response.data.is_array())
        throw TypeError(QStringLiteral("type error: the entry list expected array"));
    QList<Commit> entries;
    entries.reserve(qsizetype(response.data.size()));
    // One element that mapCommit rejects fails the whole read; no shorter list is given.
    for (const Json& element : response.data)
        entries.append(mapCommit(asObject(element)));
    co_return entries;
}

// kind is a reference, so it must outlive the start of the task; the callers pass names from
// writeKinds, not temporaries.
Task<Commit> RemoteCommitRepository::write(const WriteKind& kind, ApiRequest request) {
    auto sending = m_writes.send(kind, std::move(request));
    const ApiResponse response = co_await std::move(sending);
    co_return mapCommit(asObject(response.data));
}

} // namespace vemlok
