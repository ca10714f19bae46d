/*
 * Lists, creates, changes and removes quick commands over the backend's HTTP interface. Reads go
 * straight to the client, while each write goes through a WritePath together with its write kind.
 * Request bodies are built field by field, since a key left out, a null and an empty text are
 * different things to send. The record returned by a write is read from the response, not from the
 * values sent. Errors are not caught here and reach whoever awaits the task.
 */
#include "shared/services/quick_commands/quick_command_store.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_kinds.h"
#include "shared/services/network/write_path.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

const QString basePath = QStringLiteral("/api/quick-commands");

QString pathOf(const QString& id) {
    return basePath + QLatin1Char('/') + pathSegment(id);
}

std::string text(const QString& value) {
    return value.toStdString();
}

// Blank values are dropped along with absent ones: "  Leasing " is sent as "Leasing", while "   "
// sends no key.
void putTrimmedUnlessBlank(Json& body, const char* key, const std::optional<QString>& value) {
    if (value && !value->trimmed().isEmpty())
        body[key] = text(value->trimmed());
}

// Only presence counts, so 0 and false are sent when given.
template <typename T>
void putIfGiven(Json& body, const char* key, const std::optional<T>& value) {
    if (value)
        body[key] = *value;
}

} // namespace

QuickCommandStore::QuickCommandStore(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

Task<QList<QuickCommandRecord>> QuickCommandStore::list(QuickCommandQuery query) {
    // This copy keeps the client alive while the request is under way, even if the store is
    // destroyed meanwhile.
    const auto client = m_client;
    ApiRequest request{.path = basePath};
    // A blank company id adds no filter, the same as none at all.
    if (query.companyId && !query.companyId->trimmed().isEmpty())
        request.query.append({QStringLiteral("companyId"), query.companyId->trimmed()});
    if (query.scope)
        request.query.append({QStringLiteral("scope"), quickCommandScopeName(*query.scope)});
    // The parameter is sent only when hidden commands are wanted; there is no "false" form.
    if (query.includeHidden)
        request.query.append({QStringLiteral("includeHidden"), QStringLiteral("true")});
    auto fetching = client->fetch(std::move(request));
    const ApiResponse response = co_await std::move(fetching);
    QList<QuickCommandRecord> records;
    // A response that is not a list gives an empty result, and elements that are not objects are
    // skipped, so one stray element does not spoil the rest.
    if (response.data.is_array())
        for (const Json& item : response.data)
            if (item.is_object())
                records.append(QuickCommandRecord::fromJson(item));
    co_return records;
}

Task<QuickCommandRecord> QuickCommandStore::create(NewQuickCommand command) {
    // The WritePath lives in the coroutine's frame and so outlasts the awaited send; the other
    // writes rely on this too.
    const WritePath writes(m_client);
    Json body{{"scope", text(quickCommandScopeName(command.scope))}};
    putTrimmedUnlessBlank(body, "companyId", command.companyId);
    putTrimmedUnlessBlank(body, "groupTitle", command.groupTitle);
    // Title and body are sent exactly as given, untrimmed and even when empty, unlike the two
    // optional texts above.
    body["title"] = text(command.title);
    body["body"] = text(command.body);
    putIfGiven(body, "intervalDays", command.intervalDays);
    putIfGiven(body, "warningDays", command.warningDays);
    putIfGiven(body, "repeatable", command.repeatable);
    auto sending =
        writes.send(writeKinds::quickCommandCreate, ApiRequest{.path = basePath, .body = std::move(body)});
    const ApiResponse response = co_await std::move(sending);
    co_return QuickCommandRecord::fromJson(response.data);
}

// Sends only the fields that are present in the changes; with none set, the body is an empty
// object.
Task<QuickCommandRecord> QuickCommandStore::update(QString id, QuickCommandChanges changes) {
    const WritePath writes(m_client);
    Json body = Json::object();
    if (changes.scope)
        body["scope"] = text(quickCommandScopeName(*changes.scope));
    // A blank value is not dropped here as it is in create: "  " is sent as "", so the request
    // still carries the key. The group title works the same way.
    if (changes.companyId)
        body["companyId"] = text(changes.companyId->trimmed());
    if (changes.groupTitle)
        body["groupTitle"] = text(changes.groupTitle->trimmed());
    if (changes.title)
        body["title"] = text(*changes.title);
    if (changes.body)
        body["body"] = text(*changes.body);
    putIfGiven(body, "isHidden", changes.isHidden);
    putIfGiven(body, "intervalDays", changes.intervalDays);
    putIfGiven(body, "warningDays", changes.warningDays);
    // An explicit null is needed because leaving the key out says nothing about the field. A new
    // value wins over the clear flag: with the flag and 3 days, 3 is sent; with the flag alone,
    // null.
    if (changes.clearWarningDays && !changes.warningDays)
        body["warningDays"] = nullptr;
    putIfGiven(body, "repeatable", changes.repeatable);
    auto sending =
        writes.send(writeKinds::quickCommandChange, ApiRequest{.path = pathOf(id), .body = std::move(body)});
    const ApiResponse response = co_await std::move(sending);
    co_return QuickCommandRecord::fromJson(response.data);
}

// The response is awaited but not read, so the task finishes only once the send has, and a failure
// still surfaces.
Task<void> QuickCommandStore::remove(QString id) {
    const WritePath writes(m_client);
    auto sending = writes.send(writeKinds::quickCommandRemove, ApiRequest{.path = pathOf(id)});
    co_await std::move(sending);
}

// Addresses the command by its key instead of an id, so neither is read from the body. Title, body
// and the hidden flag are always sent; the rest only when given. The key is encoded as one path
// segment: "a/b c" becomes "a%2Fb%20c", so its slash cannot split the path.
Task<QuickCommandRecord> QuickCommandStore::upsertGlobalByKey(QString key, GlobalOverride override) {
    const WritePath writes(m_client);
    Json body{
        {"title", text(override.title)}, {"body", text(override.body)}, {"isHidden", override.isHidden}};
    putTrimmedUnlessBlank(body, "groupTitle", override.groupTitle);
    putIfGiven(body, "intervalDays", override.intervalDays);
    putIfGiven(body, "warningDays", override.warningDays);
    putIfGiven(body, "repeatable", override.repeatable);
    // One URI component: besides the unreserved characters, ! * ' ( ) stay as they are.
    const QString path = basePath + QStringLiteral("/by-key/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(key, QByteArrayLiteral("!*'()")));
    auto sending =
        writes.send(writeKinds::quickCommandOverride, ApiRequest{.path = path, .body = std::move(body)});
    const ApiResponse response = co_await std::move(sending);
    co_return QuickCommandRecord::fromJson(response.data);
}

const Provider<std::shared_ptr<QuickCommandStore>> quickCommandStoreProvider(
    QStringLiteral("quickCommandStoreProvider"), [](Ref& ref) -> std::shared_ptr<QuickCommandStore> {
        // Both timeouts, for connecting and for receiving, are five seconds. The store is built
        // without looking at the backend base URL, unlike the unit inventory store, which has a
        // cache to fall back on.
        return std::make_shared<QuickCommandStore>(createCommitApiClient(
            ref, {.connectTimeout = std::chrono::seconds(5), .receiveTimeout = std::chrono::seconds(5)}));
    });

} // namespace vemlok
