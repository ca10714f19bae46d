/*
 * Signs accounts in and lets them list, create, change and delete accounts. A login checks the
 * password held in AccountsState and issues a token through SessionTokens, which later turns the
 * Authorization header of a request back into a user id. The user routes are wrapped in signedIn,
 * and their handlers then decide what the caller may do: sees filters the list, mayManage guards
 * creating, changing and deleting, and mayChangeSignIn adds a stricter test for changes. Refusals
 * are JSON objects with an "error" text.
 */
#include "fake_backend/auth_routes.h"

#include "fake_backend/accounts_state.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/route_access.h"
#include "shared/rbac/role_ceiling.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

std::string text(const QString& value) {
    return value.toStdString();
}

Json texts(const QStringList& values) {
    Json array = Json::array();
    for (const QString& value : values)
        array.push_back(text(value));
    return array;
}

// The account as the user routes and registration show it. The password is left out on purpose of
// the reply, so a new field of Account must be added here to be seen by clients.
Json userJson(const Account& account) {
    return Json{
        {"id", text(account.userId)},
        {"email", text(account.email)},
        {"displayName", text(account.displayName)},
        {"roleName", text(account.roleName)},
        {"companyId", text(account.companyId)},
        {"permittedCompanyIds", texts(account.permittedCompanyIds)},
        {"permittedPropertyIds", texts(account.permittedPropertyIds)},
    };
}

Reply failure(int status, const char* message) {
    return Reply::json({{"error", message}}, status);
}

// The body's object, or an empty one when the body is not a JSON object.
Json bodyObject(const ReceivedRequest& request) {
    // The last argument turns exceptions off: a malformed body gives a discarded value, which is
    // not an object, so handlers simply find every field missing.
    const Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
    return body.is_object() ? body : Json::object();
}

// A missing key and a value that is not a string both read as an empty string. Callers that must
// tell a missing key apart ask body.contains first.
QString field(const Json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                     : QString();
}

// Elements of other types are skipped: ["a", 5, "b"] gives "a" and "b". A key that is missing or
// not an array gives an empty list.
QStringList fieldList(const Json& body, const char* key) {
    QStringList values;
    if (const auto found = body.find(key); found != body.end() && found->is_array())
        for (const Json& element : *found)
            if (element.is_string())
                values.append(QString::fromStdString(element.get<std::string>()));
    return values;
}

Reply login(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    const auto account = backend.state<AccountsState>().accountByEmail(field(body, "email"));
    // A missing password field reads as empty and would equal an empty stored password, so an
    // account without a password is refused outright. An unknown address gets the same answer as a
    // wrong password.
    if (!account || account->password != field(body, "password") || account->password.isEmpty())
        return failure(401, "Invalid credentials");
    return Reply::json(Json{
        {"token", text(backend.state<SessionTokens>().issue(account->userId))},
        {"userId", text(account->userId)},
        {"email", text(account->email)},
        {"displayName", text(account->displayName)},
        {"roleName", text(account->roleName)},
        {"companyId", text(account->companyId)},
        {"permittedCompanyIds", texts(account->permittedCompanyIds)},
        {"permittedPropertyIds", texts(account->permittedPropertyIds)},
    });
}

// The common end of registration and user creation. Whether the address is free is left to
// AccountsState, which checks and appends under one lock; its exception becomes the 409.
Reply addAccount(FakeBackend& backend, Account account) {
    if (account.email.trimmed().isEmpty() || account.password.isEmpty())
        return failure(400, "E-post och lösenord krävs");
    try {
        return Reply::json(userJson(backend.state<AccountsState>().addAccount(std::move(account))), 201);
    } catch (const std::invalid_argument&) {
        return failure(409, "E-postadressen används redan");
    }
}

Reply registerPrivate(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // Lookups ignore case but not surrounding blanks, so these are removed before the address is
    // stored.
    const QString email = field(body, "email").trimmed().toLower();
    // The role is fixed here and a roleName in the body has no effect. No company is set either,
    // so the new account belongs to none. A displayName that is sent counts even when empty; only
    // a missing one falls back to the address.
    return addAccount(backend,
                      {.email = email,
                       .password = field(body, "password"),
                       .displayName = body.contains("displayName") ? field(body, "displayName") : email,
                       .roleName = QStringLiteral("privatkund")});
}

// An administrator sees every account; anyone else only the accounts of its own companies.
bool sees(const RbacContext& caller, const Account& account) {
    if (caller.role == Role::admin)
        return true;
    // The home company is held apart from the list of further companies, so both are put together
    // before the account is tested against each.
    QStringList companies = caller.companyIds;
    companies.append(caller.companyId);
    return std::ranges::any_of(companies, [&](const QString& id) { return actsFor(account, id); });
}

Reply listUsers(FakeBackend& backend, const ReceivedRequest& request) {
    const std::optional<RbacContext> caller = callerAccess(backend, request);
    if (!caller)
        return failure(403, "Forbidden");
    // Without the parameter the list is not narrowed. With it, an account must pass both this
    // filter and sees, so naming a foreign company reveals nothing more.
    const std::optional<QString> companyId = request.queryValue(QStringLiteral("companyId"));
    Json users = Json::array();
    for (const Account& account : backend.state<AccountsState>().accounts())
        if ((!companyId || actsFor(account, *companyId)) && sees(*caller, account))
            users.push_back(userJson(account));
    return Reply::json(users);
}

const char* const beyondOwnAccess = "Forbidden: the account exceeds your own access";
const char* const onlyTheOriginalAccount =
    "Endast originalkontot kan ändra e-post eller lösenord för användare.";

// The home company comes first, if there is one. It appears twice when it is also among the
// permitted ones, which makes no difference to the all_of test in mayManage.
QStringList companiesOf(const Account& account) {
    QStringList companies = account.permittedCompanyIds;
    if (!account.companyId.isEmpty())
        companies.prepend(account.companyId);
    return companies;
}

// The master administrator manages every account. Anyone else manages only accounts of its own companies
// that hold nothing beyond its own access, and never the master administrator's.
bool mayManage(const Account& caller, const Account& account) {
    if (isMasterAdministrator(caller))
        return true;
    const QStringList companies = companiesOf(account);
    // all_of is true for an empty list, hence the isEmpty test: an account without companies, such
    // as a registered private customer, is left to the master administrator. An account with home
    // company A and permitted company B needs a caller who acts for both A and B.
    return !isMasterAdministrator(account) && !companies.isEmpty() &&
           std::ranges::all_of(companies, [&](const QString& id) { return actsFor(caller, id); }) &&
           mayManageAccount(accessOf(caller), accessOf(account));
}

bool isOriginalAdministrator(FakeBackend& backend, const Account& caller, const QString& companyId) {
    const auto company = backend.state<CompaniesState>().find(companyId);
    // An empty user id is turned away before the comparison, so it cannot match a company whose
    // original administrator is empty.
    return company && !caller.userId.isEmpty() && textOf(*company, "originalAdminUserId") == caller.userId;
}

// An e-mail address or a password is changed by the master administrator, or by the original
// administrator of the account's company: another administrator could otherwise take the account over.
bool mayChangeSignIn(FakeBackend& backend, const Account& caller, const Account& account) {
    return isMasterAdministrator(caller) || isOriginalAdministrator(backend, caller, account.companyId);
}

Reply createUser(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    // Built from the body but not stored yet, so that mayManage can judge the requested role,
    // companies and properties as if the account existed. Nobody can thus create an account that
    // they could not manage afterwards.
    Account account{.email = field(body, "email").trimmed().toLower(),
                    .password = field(body, "password"),
                    .displayName = field(body, "displayName"),
                    .roleName = field(body, "roleName"),
                    .companyId = field(body, "companyId"),
                    .permittedCompanyIds = fieldList(body, "permittedCompanyIds"),
                    .permittedPropertyIds = fieldList(body, "permittedPropertyIds")};
    // The caller is taken as present, so this handler relies on its route being wrapped in
    // signedIn.
    if (!mayManage(*callerAccount(backend, request), account))
        return failure(403, beyondOwnAccess);
    return addAccount(backend, std::move(account));
}

// Runs the handler on the addressed account when the caller may manage it.
Reply withManagedAccount(FakeBackend& backend, const ReceivedRequest& request,
                         const std::function<Reply(const Account& caller, const Account& account)>& handler) {
    // An unknown id is answered with 404 before any permission is looked at. The account is a
    // copy: a handler makes its changes through AccountsState, by user id.
    const std::optional<Account> account =
        backend.state<AccountsState>().account(request.pathParams.value(QStringLiteral("id")));
    if (!account)
        return failure(404, "Not found");
    const Account caller = *callerAccount(backend, request);
    if (!mayManage(caller, *account))
        return failure(403, beyondOwnAccess);
    return handler(caller, *account);
}

Reply updateUser(FakeBackend& backend, const ReceivedRequest& request) {
    const Json body = bodyObject(request);
    return withManagedAccount(backend, request, [&](const Account& caller, const Account& account) {
        // Comes on top of the mayManage test already passed, so an administrator who may delete an
        // account can still be refused a new password for it.
        if (!mayChangeSignIn(backend, caller, account))
            return failure(403, onlyTheOriginalAccount);
        // Only these two fields can be changed; other keys in the body are ignored, and a key left
        // out keeps its value. The function runs under the lock of AccountsState and so touches
        // nothing but the held account.
        const auto updated = backend.state<AccountsState>().updateAccount(account.userId, [&](Account& held) {
            if (body.contains("email"))
                held.email = field(body, "email");
            if (body.contains("password"))
                held.password = field(body, "password");
        });
        // Another request may have removed the account since it was looked up, which shows here as
        // an empty result.
        return updated ? Reply::json(userJson(*updated)) : failure(404, "Not found");
    });
}

Reply deleteUser(FakeBackend& backend, const ReceivedRequest& request) {
    return withManagedAccount(backend, request, [&](const Account&, const Account& account) {
        return backend.state<AccountsState>().removeAccount(account.userId) ? Reply::empty(204)
                                                                            : failure(404, "Not found");
    });
}

} // namespace

QString SessionTokens::issue(const QString& userId) {
    // Each login gets its own random token and earlier ones stay valid, so one user can be signed
    // in several times at once.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::lock_guard lock(m_mutex);
    m_userIdByToken.insert(token, userId);
    return token;
}

void SessionTokens::revoke(const QString& token) {
    std::lock_guard lock(m_mutex);
    m_userIdByToken.remove(token);
}

std::optional<QString> SessionTokens::authenticate(const ReceivedRequest& request) const {
    const QByteArray authorization = request.header("Authorization");
    // The scheme is compared exactly, with its one blank: these are the 7 characters cut off
    // below, so "Bearer abc" gives the token "abc".
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(authorization.mid(7));
    std::lock_guard lock(m_mutex);
    const auto found = m_userIdByToken.constFind(token);
    // Gives the user id only; whether an account with that id still exists is not checked here.
    return found == m_userIdByToken.cend() ? std::nullopt : std::optional(*found);
}

void installAuthRoutes(FakeBackend& backend) {
    // Binds the backend to a plain handler function. The handler pointer is captured by value
    // because the parameter is gone once this lambda returns, while the backend is held by
    // reference.
    const auto with = [&backend](Reply (*handler)(FakeBackend&, const ReceivedRequest&)) {
        return [&backend, handler](const ReceivedRequest& request) { return handler(backend, request); };
    };
    // These two routes stand outside signedIn, since a client calling them has no token yet.
    backend.route("POST", "/api/auth/login", with(login));
    backend.route("POST", "/api/auth/register", with(registerPrivate));
    backend.route("GET", "/api/users", signedIn(backend, with(listUsers)));
    backend.route("POST", "/api/users", signedIn(backend, with(createUser)));
    backend.route("PATCH", "/api/users/:id", signedIn(backend, with(updateUser)));
    backend.route("DELETE", "/api/users/:id", signedIn(backend, with(deleteUser)));
}

} // namespace vemlok::test
