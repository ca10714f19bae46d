/*
 * Defines the writes the client sends and how to tell, when an answer was lost, whether the write
 * took hold. A kind joins a name and an HTTP method with a recogniser, which reads records back
 * from the backend and looks among them for what the write would have left. Kinds built by
 * repeatable carry no recogniser, and others state that nothing is stored or that nothing can be
 * recognised. The helpers take the company and the fields from the original request, so that the
 * listing covers the records the write was about.
 */
#include "shared/services/network/write_kinds.h"

#include "core/async/task.h"
#include "core/network/api_client.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_recognisers.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace vemlok::writeKinds {
namespace {

using Json = nlohmann::ordered_json;

// Gives an empty text when the body is not a JSON object, or when the field is missing or not a
// string. Callers therefore cannot tell an absent field from an empty one, and a numeric id counts
// as none.
QString textIn(const ApiRequest& write, const char* field) {
    const auto* body = std::get_if<Json>(&write.body);
    if (!body || !body->is_object())
        return {};
    const auto found = body->find(field);
    return found != body->end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                      : QString();
}

// The company named in the request's extras wins over the body's "companyId". This serves writes
// whose body is not JSON or does not name the company; with neither, the result is empty.
QString companyOf(const ApiRequest& write) {
    const QString named = write.extras.value(companyExtra).toString();
    return named.isEmpty() ? textIn(write, "companyId") : named;
}

// The records at `path`, of the write's company.
RecordLister companyList(QString path) {
    // The lambda owns the path because it runs long after companyList has returned; the company is
    // taken anew from the write at hand.
    return listedBy([path = std::move(path)](const ApiRequest& write) {
        return ApiRequest{.path = path, .query = {{QStringLiteral("companyId"), companyOf(write)}}};
    });
}

// The company's work orders, page by page: the one looked for may be on any page.
Task<Json> companyWorkOrders(ApiClient& client, ApiRequest write) {
    constexpr int pageSize = 200;
    Json orders = Json::array();
    // A page shorter than 200 is the last. With 450 orders the offsets are 0, 200 and 400, and the
    // third page of 50 ends the loop; with exactly 400 a third, empty page ends it. This needs a
    // backend that grants pages of 200: a lower cap would make the first page look like the last.
    for (int offset = 0;; offset += pageSize) {
        ApiRequest page{.path = QStringLiteral("/api/workorders"),
                        .query = {{QStringLiteral("companyId"), companyOf(write)},
                                  {QStringLiteral("limit"), QString::number(pageSize)},
                                  {QStringLiteral("offset"), QString::number(offset)}}};
        // Keeps RetryInterceptor from repeating the read, so the caller decides about another try.
        // A failed page leaves by its exception, so the orders gathered so far are not taken for
        // the whole list.
        page.extras.insert(noRetryExtra, true);
        auto fetching = client.fetch(std::move(page));
        const ApiResponse answer = co_await std::move(fetching);
        if (!answer.data.is_array())
            co_return orders;
        for (const Json& order : answer.data)
            orders.push_back(order);
        if (answer.data.size() < std::size_t(pageSize))
            co_return orders;
    }
}

// The transfers of the asking company (the one the writer acts for; the giving company's list is not its to
// read) still waiting for an answer: an earlier, answered transfer of the same property is another matter.
Task<Json> waitingTransfers(ApiClient& client, ApiRequest write) {
    ApiRequest listing{.path = QStringLiteral("/api/transfers"),
                       .query = {{QStringLiteral("companyId"), textIn(write, "toCompanyId")}}};
    // As for the work orders, a failed listing goes straight to the caller instead of being
    // repeated by the client.
    listing.extras.insert(noRetryExtra, true);
    auto fetching = client.fetch(std::move(listing));
    const ApiResponse answer = co_await std::move(fetching);
    // Stays empty when the answer is not a list. Entries are checked to be objects first, because
    // value() throws on anything else; a transfer without a status compares as null and is left
    // out.
    Json waiting = Json::array();
    if (answer.data.is_array())
        for (const Json& transfer : answer.data)
            if (transfer.is_object() && transfer.value("status", Json()) == Json("pendingSign"))
                waiting.push_back(transfer);
    co_return waiting;
}

// An answer to a transfer is written once the transfer holds the status it leads to.
Task<WriteTrace> recogniseTransferResponse(ApiClient& client, ApiRequest write) {
    // The id is one encoded segment of ".../<id>/respond"; decoding the whole path first would split an id
    // holding "/".
    const QStringList segments = write.path.split(QLatin1Char('/'));
    // For "/api/transfers/a%2Fb/respond" the last segment but one is "a%2Fb", which decodes to
    // "a/b". A path too short for that gives an empty id. The id is compared as a JSON string, so
    // a numeric id in the listing would not match.
    const Json id = QUrl::fromPercentEncoding(segments.value(segments.size() - 2).toUtf8()).toStdString();
    const auto* body = std::get_if<Json>(&write.body);
    // A missing "accept" counts as a refusal. A JSON body has to be an object here, since value()
    // throws on other types.
    const bool accepted = body && body->value("accept", false);
    const RecordLister lister = companyList(QStringLiteral("/api/transfers"));
    auto listing = lister(client, write);
    const Json transfers = co_await std::move(listing);
    for (const Json& transfer : transfers) {
        if (!transfer.is_object() || transfer.value("id", Json()) != id)
            continue;
        const Json status = transfer.value("status", Json());
        // Accepting may already have moved on from "verified" to "delivered", so both count as
        // written; a refusal leads to "cancelled" alone.
        const bool answered = accepted ? status == Json("verified") || status == Json("delivered")
                                       : status == Json("cancelled");
        if (answered)
            co_return WriteTrace{Holding::Written, transfer};
        // Still "pendingSign" means the answer has not taken hold. Any other status came from
        // something else: an acceptance that finds the transfer "cancelled" is Other, not
        // NotWritten.
        co_return WriteTrace{status == Json("pendingSign") ? Holding::NotWritten : Holding::Other, transfer};
    }
    // A transfer absent from the list proves nothing about the answer, so this is not reported as
    // NotWritten.
    co_return WriteTrace{Holding::Other, nullptr};
}

// Leaves the recogniser empty, so nothing is read back for such a kind. Use it only for writes
// that leave the same state when they are sent twice.
WriteKind repeatable(const char* name, const char* method) {
    return WriteKind{QString::fromLatin1(name), method, {}};
}

} // namespace

const WriteKind signIn{QStringLiteral("signIn"), "POST", storesNothing()};
// The account is made before it can be signed in to read anything back.
const WriteKind registration{QStringLiteral("registration"), "POST", unrecognisable()};

const WriteKind entryCreate{
    QStringLiteral("entryCreate"), "POST",
    recogniseCreate(listedBy([](const ApiRequest& write) {
                        // The listing is narrowed to the company and property of the write, and
                        // the entry is then looked for by its id.
                        return ApiRequest{
                            .path = QStringLiteral("/api/zevivov"),
                            .query = {{QStringLiteral("companyId"), companyOf(write)},
                                      {QStringLiteral("propertyId"), textIn(write, "propertyId")}}};
                    }),
                    {QStringLiteral("id")},
                    {QStringLiteral("companyId"), QStringLiteral("propertyId"), QStringLiteral("createdById"),
                     QStringLiteral("component"), QStringLiteral("transcript")})};
const WriteKind entryChange = repeatable("entryChange", "PATCH");
const WriteKind entryRemove = repeatable("entryRemove", "DELETE");
const WriteKind entryAttachmentUpload{QStringLiteral("entryAttachmentUpload"), "POST", unrecognisable()};

// An order is told by the id the client made. One whose id the backend chooses is not told from another
// like it: its lost answer stays unknown rather than sent again.
const WriteKind workOrderCreate{
    QStringLiteral("workOrderCreate"), "POST",
    [byId = recogniseCreate(
         companyWorkOrders, {QStringLiteral("id")},
         {QStringLiteral("companyId"), QStringLiteral("propertyId"), QStringLiteral("title")}),
     untold = unrecognisable()](ApiClient& client, ApiRequest write) {
        // Both recognisers are built once and kept in the lambda. The id is read before the write
        // is moved into either of them.
        return textIn(write, "id").isEmpty() ? untold(client, std::move(write))
                                             : byId(client, std::move(write));
    }};
const WriteKind workOrderChange = repeatable("workOrderChange", "PATCH");
const WriteKind workOrderRemove = repeatable("workOrderRemove", "DELETE");

// A quick command has no id of the client's: every field sent tells it.
const WriteKind quickCommandCreate{
    QStringLiteral("quickCommandCreate"), "POST",
    recogniseCreate(listedBy([](const ApiRequest& write) {
                        // Hidden commands are asked for too, since a created command missing from
                        // the listing would look as if it had not been written.
                        ApiRequest listing{
                            .path = QStringLiteral("/api/quick-commands"),
                            .query = {{QStringLiteral("includeHidden"), QStringLiteral("true")}}};
                        // The company and the scope narrow the listing only when the write names
                        // them; an empty filter is left out rather than sent.
                        if (const QString company = companyOf(write); !company.isEmpty())
                            listing.query.append({QStringLiteral("companyId"), company});
                        if (const QString scope = textIn(write, "scope"); !scope.isEmpty())
                            listing.query.append({QStringLiteral("scope"), scope});
                        return listing;
                    }),
                    {})};
const WriteKind quickCommandChange = repeatable("quickCommandChange", "PATCH");
const WriteKind quickCommandRemove = repeatable("quickCommandRemove", "DELETE");
const WriteKind quickCommandOverride = repeatable("quickCommandOverride", "PUT");

// An e-mail address names one account.
const WriteKind userCreate{
    QStringLiteral("userCreate"), "POST",
    recogniseCreate(companyList(QStringLiteral("/api/users")), {QStringLiteral("email")},
                    {QStringLiteral("email"), QStringLiteral("roleName"), QStringLiteral("companyId")})};
const WriteKind userChange = repeatable("userChange", "PATCH");
const WriteKind userRemove = repeatable("userRemove", "DELETE");

// The list of companies is asked for without a filter, and the new one is found by the id in the
// body.
const WriteKind companyCreate{
    QStringLiteral("companyCreate"), "POST",
    recogniseCreate(
        listedBy([](const ApiRequest&) { return ApiRequest{.path = QStringLiteral("/api/companies")}; }),
        {QStringLiteral("id")}, {QStringLiteral("id"), QStringLiteral("name")})};
const WriteKind companyOriginalAdmin = repeatable("companyOriginalAdmin", "PATCH");
const WriteKind companyRemove = repeatable("companyRemove", "DELETE");

// These are POSTs, yet they set a state or report one instead of adding a record, so they need no
// recogniser.
const WriteKind notificationsRead = repeatable("notificationsRead", "POST");
const WriteKind notificationSettingsChange = repeatable("notificationSettingsChange", "PATCH");
const WriteKind deviceRegistration = repeatable("deviceRegistration", "POST");
const WriteKind devicePresence = repeatable("devicePresence", "POST");

const WriteKind brandingSourceSave = repeatable("brandingSourceSave", "PUT");
const WriteKind brandingSourceRemove = repeatable("brandingSourceRemove", "DELETE");

const WriteKind propertySave = repeatable("propertySave", "PUT");
const WriteKind propertySync = repeatable("propertySync", "PUT");
const WriteKind propertyRemove = repeatable("propertyRemove", "DELETE");

// A company reads one address through one source; the backend may fill in the parser's settings.
const WriteKind ingestionSourceCreate{
    QStringLiteral("ingestionSourceCreate"), "POST",
    recogniseCreate(companyList(QStringLiteral("/api/ingestion-sources")),
                    {QStringLiteral("companyId"), QStringLiteral("baseUrl")},
                    {QStringLiteral("companyId"), QStringLiteral("baseUrl"), QStringLiteral("name")})};
const WriteKind ingestionSourceChange = repeatable("ingestionSourceChange", "PUT");
const WriteKind ingestionSourceRun = repeatable("ingestionSourceRun", "POST");
const WriteKind ingestionAutoConfig{QStringLiteral("ingestionAutoConfig"), "POST", storesNothing()};
// The rows of an uploaded file are added to the company's properties; nothing tells them from rows added
// otherwise.
const WriteKind ingestionUpload{QStringLiteral("ingestionUpload"), "POST", unrecognisable()};

// The body gives no id to look for, so the property and the two companies together tell the
// transfer. The lister passes on only those still waiting, which keeps an answered transfer
// between the same companies from matching.
const WriteKind transferCreate{
    QStringLiteral("transferCreate"), "POST",
    recogniseCreate(waitingTransfers, {QStringLiteral("propertyId"), QStringLiteral("fromCompanyId"),
                                       QStringLiteral("toCompanyId")})};
const WriteKind transferResponse{QStringLiteral("transferResponse"), "POST", recogniseTransferResponse};

// One write creates several records, listed under "rules" in its body. Each rule is told by its
// pattern, type and property, while the company comes from the write as a whole.
const WriteKind importRulesCreate{
    QStringLiteral("importRulesCreate"), "POST",
    recogniseCreatedEach(
        companyList(QStringLiteral("/api/import-mapping-rules")), QStringLiteral("rules"),
        {QStringLiteral("sourcePattern"), QStringLiteral("sourceType"), QStringLiteral("propertyId")})};
const WriteKind importRuleChange = repeatable("importRuleChange", "PATCH");
const WriteKind importRuleRemove = repeatable("importRuleRemove", "DELETE");
const WriteKind importRulesRemoveAll = repeatable("importRulesRemoveAll", "DELETE");
const WriteKind documentAnalysis{QStringLiteral("documentAnalysis"), "POST", storesNothing()};
const WriteKind attachmentAnalysis{QStringLiteral("attachmentAnalysis"), "POST", storesNothing()};

// The list is built on the first call and points at the constants above, which live until the
// program ends. It is kept by hand: a new kind has to be added here as well, or callers that go
// through all() will not see it.
const QList<const WriteKind*>& all() {
    static const QList<const WriteKind*> kinds{
        &signIn,
        &registration,
        &entryCreate,
        &entryChange,
        &entryRemove,
        &entryAttachmentUpload,
        &workOrderCreate,
        &workOrderChange,
        &workOrderRemove,
        &quickCommandCreate,
        &quickCommandChange,
        &quickCommandRemove,
        &quickCommandOverride,
        &userCreate,
        &userChange,
        &userRemove,
        &companyCreate,
        &companyOriginalAdmin,
        &companyRemove,
        &notificationsRead,
        &notificationSettingsChange,
        &deviceRegistration,
        &devicePresence,
        &brandingSourceSave,
        &brandingSourceRemove,
        &propertySave,
        &propertySync,
        &propertyRemove,
        &ingestionSourceCreate,
        &ingestionSourceChange,
        &ingestionSourceRun,
        &ingestionAutoConfig,
        &ingestionUpload,
        &transferCreate,
        &transferResponse,
        &importRulesCreate,
        &importRuleChange,
        &importRuleRemove,
        &importRulesRemoveAll,
        &documentAnalysis,
        &attachmentAnalysis,
    };
    return kinds;
}

} // namespace vemlok::writeKinds
