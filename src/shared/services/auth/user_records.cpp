/*
 * Reads user accounts from the backend's JSON and sends account changes back to it. The
 * AuthUserRecord constructor does the normalising, so fromJson only picks values and defaults.
 * Creating, changing and deleting share one order: compare the account's access() with the
 * granter's, build the request, hand it to m_writes with its write kind, then wait for the answer.
 * Listing uses the client of m_writes directly, and registration has no granter to check against.
 */
#include "shared/services/auth/user_records.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "shared/rbac/role_ceiling.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vemlok {
namespace {

// Fills in for a missing companyId and, as a one-element list, for missing permittedCompanyIds, so
// a record lacking both is permitted exactly its own company.
const QString defaultCompanyId = QStringLiteral("company_stub");

QStringList trimmedNonEmpty(const QStringList& ids) {
    QStringList kept;
    for (const QString& id : ids)
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            kept.append(trimmed);
    return kept;
}

// A string gives its bare content, without the quotes its JSON form would have; a number such as
// 42 becomes "42", so numeric ids in a list are accepted.
QString textForm(const Json& value) {
    return value.is_string() ? asString(value) : QString::fromUtf8(dumpJson(value));
}

// An array gives its elements' texts, a non-empty text its comma-separated pieces; anything else
// nothing, so that the default applies.
std::optional<QStringList> decodeStringList(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // An empty array is an answer of its own and comes back as an empty list, not as nullopt: the
    // caller's default applies to a missing key but not to [].
    if (found->is_array()) {
        QStringList texts;
        for (const Json& element : *found)
            texts.append(textForm(element));
        return texts;
    }
    // The pieces are left untrimmed, since the AuthUserRecord constructor cleans them: "a, b,,"
    // splits into "a", " b" and two empty texts, and ends up as "a" and "b".
    if (found->is_string() && !found->get_ref<const std::string&>().empty())
        return asString(*found).split(QLatin1Char(','));
    return std::nullopt;
}

// The fallback key is read only when the first gives nothing, so with both present the first wins.
std::optional<QString> firstString(const Json& object, std::string_view key, std::string_view fallbackKey) {
    if (auto value = optionalString(object, key))
        return value;
    return optionalString(object, fallbackKey);
}

} // namespace

AuthUserRecord::AuthUserRecord(QString id, const QString& email, std::optional<QString> displayName,
                               QString roleName, QString companyId, const QStringList& permittedCompanyIds,
                               const QStringList& permittedPropertyIds)
    : m_id(std::move(id))
    , m_email(email.trimmed().toLower())
    , m_displayName(std::move(displayName))
    , m_roleName(std::move(roleName))
    , m_companyId(std::move(companyId))
    , m_permittedCompanyIds(trimmedNonEmpty(permittedCompanyIds))
    , m_permittedPropertyIds(trimmedNonEmpty(permittedPropertyIds)) {}

AuthUserRecord AuthUserRecord::fromJson(const Json& json) {
    const Json& object = asObject(json);
    const QString email = requireString(object, "email");
    // The e-mail as sent stands in for a missing id, before the constructor lower-cases its own
    // copy. Such an id can therefore differ from email() in letter case, and userPath puts the id,
    // not email(), into the address.
    return AuthUserRecord(
        optionalString(object, "id").value_or(email), email, optionalString(object, "displayName"),
        firstString(object, "roleName", "role").value_or(QStringLiteral("forvaltare")),
        optionalString(object, "companyId").value_or(defaultCompanyId),
        decodeStringList(object, "permittedCompanyIds").value_or(QStringList{defaultCompanyId}),
        decodeStringList(object, "permittedPropertyIds").value_or(QStringList()));
}

// The lists call vemlok::toJson by its qualified name because inside this class the plain name
// finds the member instead. A missing displayName is written as null rather than left out.
Json AuthUserRecord::toJson() const {
    return Json{
        {"id", m_id.toStdString()},
        {"email", m_email.toStdString()},
        {"displayName", m_displayName ? Json(m_displayName->toStdString()) : Json(nullptr)},
        {"roleName", m_roleName.toStdString()},
        {"companyId", m_companyId.toStdString()},
        {"permittedCompanyIds", vemlok::toJson(m_permittedCompanyIds)},
        {"permittedPropertyIds", vemlok::toJson(m_permittedPropertyIds)},
    };
}

RbacContext AuthUserRecord::access() const {
    return {.role = resolveRole(m_roleName),
            .companyId = m_companyId,
            .companyIds = m_permittedCompanyIds,
            .permittedPropertyIds = m_permittedPropertyIds};
}

// Takes the lists as they stand, without the trimming an AuthUserRecord applies. createUser sends
// these same lists, so the access that is checked is the access that is asked for.
RbacContext NewUser::access() const {
    return {.role = resolveRole(roleName),
            .companyId = companyId,
            .companyIds = permittedCompanyIds,
            .permittedPropertyIds = permittedPropertyIds};
}

AuthUserStore::AuthUserStore(std::shared_ptr<ApiClient> client)
    : m_writes(std::move(client)) {}

// The requests below are handed over before the first wait, to coroutines that hold their own reference
// to the client, so a store dropped while a request runs leaves nothing dangling. Requests are built on lines
// of their own: GCC 12 destroys a braced temporary twice when it is made inside a co_await expression.

namespace {

// A free coroutine with parameters by value: its frame owns the client and the id, and nothing
// after the wait touches the store.
Task<QList<AuthUserRecord>> listUsers(std::shared_ptr<ApiClient> client, QString companyId) {
    ApiRequest request{.path = QStringLiteral("/api/users")};
    if (!companyId.isEmpty())
        request.query.append({QStringLiteral("companyId"), companyId});
    const ApiResponse response = co_await client->fetch(std::move(request));
    QList<AuthUserRecord> users;
    // An answer that is not an array reads as no users.
    if (!response.data.is_array())
        co_return users;
    // Elements that are not objects are skipped, but an object that fromJson rejects, such as one
    // without "email", fails the whole listing.
    for (const Json& element : response.data)
        if (element.is_object())
            users.append(AuthUserRecord::fromJson(element));
    co_return users;
}

QString userPath(const AuthUserRecord& user) {
    return QStringLiteral("/api/users/") + pathSegment(user.id());
}

} // namespace

Task<QList<AuthUserRecord>> AuthUserStore::loadUsers(QString companyId) {
    return listUsers(m_writes.client(), std::move(companyId));
}

RoleNotGrantable::RoleNotGrantable()
    : Error(QStringLiteral("Du saknar behörighet att ge den rollen.")) {}

UserNotManageable::UserNotManageable()
    : Error(QStringLiteral("Du saknar behörighet för den användaren.")) {}

Task<AuthUserRecord> AuthUserStore::createUser(NewUser user, RbacContext granter) {
    // Thrown inside a coroutine, the refusal reaches the caller through the returned task, as do
    // those of updateUser and deleteUser.
    if (!mayManageAccount(granter, user.access()))
        throw RoleNotGrantable();
    // As the backend keeps it, so that a lost answer's look-up finds the account by it.
    Json body{{"email", user.email.trimmed().toLower().toStdString()}};
    // An empty name counts as none and is left out of the body.
    if (user.displayName && !user.displayName->isEmpty())
        body["displayName"] = user.displayName->toStdString();
    body["roleName"] = user.roleName.toStdString();
    body["companyId"] = user.companyId.toStdString();
    body["permittedCompanyIds"] = vemlok::toJson(user.permittedCompanyIds);
    body["permittedPropertyIds"] = vemlok::toJson(user.permittedPropertyIds);
    body["password"] = user.password.toStdString();
    ApiRequest request{.path = QStringLiteral("/api/users"), .body = std::move(body)};
    auto sending = m_writes.send(writeKinds::userCreate, std::move(request));
    const ApiResponse response = co_await std::move(sending);
    // The record is built from the answer, not from what was sent, so the caller gets the id and
    // any values the backend settled on.
    co_return AuthUserRecord::fromJson(response.data);
}

Task<AuthUserRecord> AuthUserStore::updateUser(AuthUserRecord user, RbacContext granter,
                                               std::optional<QString> password,
                                               std::optional<QString> email) {
    // Comes before the access check, so a call with nothing to change fails the same way whoever
    // asks.
    if (!password && !email)
        throw std::invalid_argument("No fields provided for updateUser");
    if (!mayManageAccount(granter, user.access()))
        throw UserNotManageable();
    // Holds only the fields that were given; an omitted one does not appear at all, not even as
    // null.
    Json body = Json::object();
    if (email)
        body["email"] = email->trimmed().toLower().toStdString();
    // Sent exactly as given, unlike the e-mail, because trimming or changing case would make it
    // another password.
    if (password)
        body["password"] = password->toStdString();
    ApiRequest request{.path = userPath(user), .body = std::move(body)};
    auto sending = m_writes.send(writeKinds::userChange, std::move(request));
    const ApiResponse response = co_await std::move(sending);
    co_return AuthUserRecord::fromJson(response.data);
}

Task<void> AuthUserStore::deleteUser(AuthUserRecord user, RbacContext granter) {
    if (!mayManageAccount(granter, user.access()))
        throw UserNotManageable();
    ApiRequest request{.path = userPath(user)};
    auto sending = m_writes.send(writeKinds::userRemove, std::move(request));
    // The answer's content is not used: the wait ending without an exception is the success.
    co_await std::move(sending);
}

Task<void> AuthUserStore::registerPrivate(QString email, QString password,
                                          std::optional<QString> displayName) {
    // The e-mail goes as given, and a displayName that is present but empty is still sent, where
    // createUser lower-cases the one and leaves out the other.
    Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    if (displayName)
        body["displayName"] = displayName->toStdString();
    ApiRequest request{.path = QStringLiteral("/api/auth/register"), .body = std::move(body)};
    auto sending = m_writes.send(writeKinds::registration, std::move(request));
    co_await std::move(sending);
}

} // namespace vemlok
