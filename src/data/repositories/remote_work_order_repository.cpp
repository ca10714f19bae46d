/*
 * Sends work orders to the backend as JSON and reads them back, translating the status both ways.
 * listAll takes the companies from the stored session and walks each one's pages through m_client,
 * with one seen set shared by the companies so that an order is kept once. The writes go through
 * m_writes: create sends the encoded order without its absent values and maps the answer, while
 * the update methods build a body of one or two keys for patch, where an absent value is sent as
 * null.
 */
#include "data/repositories/remote_work_order_repository.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/id_text.h"
#include "domain/entities/work_order.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/network/write_kinds.h"

#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

namespace vemlok {

namespace {

// Serves both as the limit asked for and as the mark of a full page. It must not be above what the
// backend gives at once: if that were 100, the first page would look short and end the listing.
constexpr qsizetype pageSize = 200;
const QString collectionPath = QStringLiteral("/api/workorders");

QString orderPath(const UniqueId& id) {
    return collectionPath + QLatin1Char('/') + pathSegment(id.value());
}

// The system's words, Swedish words and loose variants to the backend's; other words go out
// normalised; none or an empty text means no status.
std::optional<QString> encodeStatus(const std::optional<QString>& status) {
    // The keys below are lower case, so the word is trimmed and lowered before the lookup: " Klar
    // " finds "klar" and goes out as "completed".
    const QString word = status.value_or(QString()).trimmed().toLower();
    if (word.isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> backendWords{
        {QStringLiteral("done"), QStringLiteral("completed")},
        {QStringLiteral("complete"), QStringLiteral("completed")},
        {QStringLiteral("completed"), QStringLiteral("completed")},
        {QStringLiteral("klar"), QStringLiteral("completed")},
        {QStringLiteral("progress"), QStringLiteral("in_progress")},
        {QStringLiteral("ongoing"), QStringLiteral("in_progress")},
        {QStringLiteral("inprogress"), QStringLiteral("in_progress")},
        {QStringLiteral("in_progress"), QStringLiteral("in_progress")},
        {QStringLiteral("pågår"), QStringLiteral("in_progress")},
        {QStringLiteral("pagar"), QStringLiteral("in_progress")},
        {QStringLiteral("hold"), QStringLiteral("on_hold")},
        {QStringLiteral("onhold"), QStringLiteral("on_hold")},
        {QStringLiteral("on_hold"), QStringLiteral("on_hold")},
    };
    // The word is its own default: "Open" is not in the table and goes out as "open".
    return backendWords.value(word, word);
}

// Only "completed" changes its word; others come back trimmed and in lower case. A status set as
// "klar" goes out as "completed", and that word is read back as "done".
std::optional<QString> decodeStatus(const std::optional<QString>& status) {
    if (!status)
        return std::nullopt;
    const QString word = status->trimmed().toLower();
    return word == QLatin1String("completed") ? QStringLiteral("done") : word;
}

// The third group must start with 1 to 5 and the fourth with 8, 9, a or b. An id of version 7
// therefore does not match, and create sends the order without it.
bool isUuid(const QString& id) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return uuid.match(id.trimmed()).hasMatch();
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json();
}

// A date that does not parse counts as none.
std::optional<Timestamp> optionalDate(const Json& object, std::string_view key) {
    const std::optional<QString> text = optionalString(object, key);
    return text ? Timestamp::parse(*text) : std::nullopt;
}

// Only the ids of the order, company and property are required. A missing title becomes an empty
// text, and an unreadable date does not fail the order.
WorkOrder mapWorkOrder(const Json& object) {
    return WorkOrder{.id = UniqueId(requireString(object, "id")),
                     .companyId = UniqueId(requireString(object, "companyId")),
                     .propertyId = UniqueId(requireString(object, "propertyId")),
                     .unitId = idOf(optionalString(object, "unitId")),
                     .title = optionalString(object, "title").value_or(QString()),
                     .description = optionalString(object, "description"),
                     .status = decodeStatus(optionalString(object, "status")),
                     .dueDate = optionalDate(object, "dueDate"),
                     .createdAt = optionalDate(object, "createdAt"),
                     .assigneeId = idOf(optionalString(object, "assigneeId")),
                     .assigneeName = optionalString(object, "assigneeName")};
}

Json encodeWorkOrder(const WorkOrder& order) {
    Json body = Json::object();
    body["id"] = isUuid(order.id.value()) ? Json(order.id.value().toStdString()) : Json();
    body["companyId"] = order.companyId.value().toStdString();
    body["propertyId"] = order.propertyId.value().toStdString();
    body["unitId"] = textOrNull(idText(order.unitId));
    body["title"] = order.title.toStdString();
    body["description"] = textOrNull(order.description);
    body["status"] = textOrNull(encodeStatus(order.status));
    body["dueDate"] = textOrNull(order.dueDate ? std::optional(order.dueDate->toIso8601()) : std::nullopt);
    body["assigneeId"] = textOrNull(idText(order.assigneeId));
    body["assigneeName"] = textOrNull(order.assigneeName);
    // The null id of a non-UUID goes here with the other absent values, so the backend sees no id
    // key at all.
    for (auto it = body.begin(); it != body.end();)
        it = it->is_null() ? body.erase(it) : std::next(it);
    return body;
}

} // namespace

// The parameter has been moved from when m_writes is set, so m_writes is built from the member.
// This needs m_client to stay declared before m_writes.
RemoteWorkOrderRepository::RemoteWorkOrderRepository(std::shared_ptr<ApiClient> client,
                                                     std::shared_ptr<AuthProvider> auth)
    : m_client(std::move(client))
    , m_writes(m_client)
    , m_auth(std::move(auth)) {}

Task<QStringList> RemoteWorkOrderRepository::companyScope() {
    auto read = m_auth->currentSession();
    const AuthSessionPtr session = co_await std::move(read);
    QStringList scope;
    if (!session)
        co_return scope;
    // The session's own company leads. With own company "a" and permitted " b", "a" and "" the
    // scope is "a", "b".
    for (const QString& companyId : QStringList{session->companyId()} + session->permittedCompanyIds())
        if (const QString trimmed = companyId.trimmed(); !trimmed.isEmpty() && !scope.contains(trimmed))
            scope.append(trimmed);
    co_return scope;
}

// seen and orders belong to the caller and are used across the awaits, so they must live until the
// task is done; listAll awaits it in the same statement.
Task<void> RemoteWorkOrderRepository::listCompany(QString companyId, QSet<QString>& seen,
                                                  QList<WorkOrder>& orders) {
    for (qsizetype offset = 0;;) {
        ApiRequest request{.path = collectionPath,
                           .query = {{QStringLiteral("companyId"), companyId},
                                     {QStringLiteral("limit"), QString::number(pageSize)},
                                     {QStringLiteral("offset"), QString::number(offset)}}};
        auto fetched = m_client->fetch(std::move(request));
        const ApiResponse response = co_await std::move(fetched);
        const Json& page = response.data;
        // An answer that is not an array ends this company's listing just as an empty page does,
        // without an error.
        if (!page.is_array() || page.empty())
            co_return;
        bool added = false;
        for (const Json& element : page) {
            if (!element.is_object())
                continue;
            WorkOrder order = mapWorkOrder(element);
            if (!seen.contains(order.id.value())) {
                seen.insert(order.id.value());
                orders.append(std::move(order));
                added = true;
            }
        }
        // Every element counts, objects or not; a short page is the last. A page with nothing
        // new is the last too: a backend that ignores the offset answers the same page for ever.
        if (qsizetype(page.size()) < pageSize || !added)
            co_return;
        // With 450 orders the offsets are 0, 200 and 400, and the last page of 50 ends the loop.
        // With exactly 400 the request at 400 comes back empty and ends it.
        offset += qsizetype(page.size());
    }
}

Task<QList<WorkOrder>> RemoteWorkOrderRepository::listAll() {
    auto scoped = companyScope();
    const QStringList companies = co_await std::move(scoped);
    QSet<QString> seen;
    QList<WorkOrder> orders;
    for (const QString& companyId : companies)
        co_await listCompany(companyId, seen, orders);
    co_return orders;
}

Task<WorkOrder> RemoteWorkOrderRepository::create(WorkOrder order) {
    auto created =
        m_writes.send(writeKinds::workOrderCreate, {.path = collectionPath, .body = encodeWorkOrder(order)});
    const ApiResponse response = co_await std::move(created);
    co_return mapWorkOrder(asObject(response.data));
}

// A blank status is sent as null: "done" gives {"status":"completed"}, a text of spaces
// {"status":null}.
Task<void> RemoteWorkOrderRepository::updateStatus(UniqueId id, QString status) {
    return patch(std::move(id), {{"status", textOrNull(encodeStatus(status))}});
}

Task<void> RemoteWorkOrderRepository::updateDueDate(UniqueId id, std::optional<Timestamp> dueDate) {
    return patch(std::move(id),
                 {{"dueDate", textOrNull(dueDate ? std::optional(dueDate->toIso8601()) : std::nullopt)}});
}

// Both keys go out on each call, so an id without a name sends the name as null, not as a missing
// key.
Task<void> RemoteWorkOrderRepository::updateAssignee(UniqueId id, std::optional<UniqueId> assigneeId,
                                                     std::optional<QString> assigneeName) {
    return patch(std::move(id), {{"assigneeId", textOrNull(idText(assigneeId))},
                                 {"assigneeName", textOrNull(assigneeName)}});
}

Task<void> RemoteWorkOrderRepository::remove(UniqueId id) {
    auto deleted = m_writes.send(writeKinds::workOrderRemove, {.path = orderPath(id)});
    co_await std::move(deleted);
}

// The answer is awaited for its failure but not read, so the updates do not give back the changed
// order.
Task<void> RemoteWorkOrderRepository::patch(UniqueId id, Json body) {
    auto patched =
        m_writes.send(writeKinds::workOrderChange, {.path = orderPath(id), .body = std::move(body)});
    co_await std::move(patched);
}

} // namespace vemlok
