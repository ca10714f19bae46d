#include "shared/services/auth/auth_provider.h"

#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// A server that never answers must not keep the sign-in busy for the whole run.
constexpr auto signInTimeout = 30s;

QStringList textForms(const Json& object, std::string_view key) {
    QStringList texts;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return texts;
    for (const Json& element : *found)
        texts.append(element.is_string() ? asString(element) : QString::fromUtf8(dumpJson(element)));
    return texts;
}

Task<void> removeStoredSession(std::shared_ptr<PreferenceStore> preferences) {
    co_await preferences->remove(authTokenPreferenceKey);
    co_await preferences->remove(authSessionPreferenceKey);
}

// The token goes first, then the session. When a write fails, both keys go, so that a new token
// never stands beside an old session; the sign-in fails with the write's error all the same.
Task<void> persistSession(std::shared_ptr<PreferenceStore> preferences, AuthSessionPtr session) {
    const QString protectedToken = dpapiProtect(session->token());
    const QString protectedSession = dpapiProtect(QString::fromUtf8(dumpJson(session->toJson())));
    std::exception_ptr failure;
    try {
        co_await preferences->setString(authTokenPreferenceKey, protectedToken);
        co_await preferences->setString(authSessionPreferenceKey, protectedSession);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    for (const QLatin1String key : {authTokenPreferenceKey, authSessionPreferenceKey}) {
        try {
            co_await preferences->remove(key);
        } catch (...) {
            // The in-memory copy has lost the key all the same; the first failure is the one to report.
        }
    }
    std::rethrow_exception(failure);
}

Task<ApiResponse> postLogin(std::shared_ptr<ApiClient> client, Json body) {
    // Built apart from the await: GCC 12 destroys a braced temporary inside co_await twice.
    ApiRequest request{.path = QStringLiteral("/api/auth/login"), .body = std::move(body)};
    try {
        auto sending = WritePath(std::move(client)).send(writeKinds::signIn, std::move(request));
        co_return co_await std::move(sending);
    } catch (const ApiError& error) {
        if (error.statusCode() == 401)
            throw AuthFailure(QStringLiteral("Fel e-post eller lösenord"));
        throw AuthFailure(QStringLiteral("Kunde inte nå servern: ") + error.description());
    }
}

} // namespace

AuthSession::AuthSession(QString token, QString userId, QString email, QString displayName, QString roleName,
                         QString companyId, QStringList permittedCompanyIds, QStringList permittedPropertyIds)
    : m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_email(std::move(email))
    , m_displayName(std::move(displayName))
    , m_roleName(std::move(roleName))
    , m_companyId(std::move(companyId))
    , m_permittedCompanyIds(std::move(permittedCompanyIds))
    , m_permittedPropertyIds(std::move(permittedPropertyIds)) {}

AuthSessionPtr AuthSession::fromJson(const Json& json) {
    const Json& object = asObject(json);
    // Every text is read, and a wrong type raised, before a missing one is.
    const auto token = optionalString(object, "token");
    const auto userId = optionalString(object, "userId");
    const auto email = optionalString(object, "email");
    const auto displayName = optionalString(object, "displayName");
    const auto roleName = optionalString(object, "roleName");
    const auto companyId = optionalString(object, "companyId");
    if (!token || !userId || !email || !roleName || !companyId)
        throw FormatError(QStringLiteral("Invalid auth session payload"));
    return std::make_shared<const AuthSession>(
        *token, *userId, *email, displayName.value_or(*email), *roleName, *companyId,
        textForms(object, "permittedCompanyIds"), textForms(object, "permittedPropertyIds"));
}

Json AuthSession::toJson() const {
    return Json{
        {"token", m_token.toStdString()},
        {"userId", m_userId.toStdString()},
        {"email", m_email.toStdString()},
        {"displayName", m_displayName.toStdString()},
        {"roleName", m_roleName.toStdString()},
        {"companyId", m_companyId.toStdString()},
        {"permittedCompanyIds", vemlok::toJson(m_permittedCompanyIds)},
        {"permittedPropertyIds", vemlok::toJson(m_permittedPropertyIds)},
    };
}

EmailPasswordAuthProvider::EmailPasswordAuthProvider(std::shared_ptr<PreferenceStore> preferences,
                                                     const QString& baseUrl)
    : m_preferences(std::move(preferences))
    , m_client(ApiClient::create({
          .baseUrl = baseUrl,
          .headers = {{"Accept", "application/json"}},
          .connectTimeout = signInTimeout,
          .receiveTimeout = signInTimeout,
      })) {}

// The coroutines hold their own references to the store and the client, so that a provider
// dropped while they run leaves nothing dangling.

Task<AuthSessionPtr> EmailPasswordAuthProvider::signInEmailPassword(QString email, QString password) {
    const auto preferences = m_preferences;
    const Json body{{"email", email.trimmed().toLower().toStdString()}, {"password", password.toStdString()}};
    const ApiResponse response = co_await postLogin(m_client, body);
    if (!response.data.is_object())
        throw AuthFailure(QStringLiteral("Ogiltigt svar från servern"));
    AuthSessionPtr session = AuthSession::fromJson(response.data);
    co_await persistSession(preferences, session);
    co_return session;
}

Task<void> EmailPasswordAuthProvider::signOut() {
    co_await removeStoredSession(m_preferences);
}

Task<AuthSessionPtr> EmailPasswordAuthProvider::currentSession() {
    const auto preferences = m_preferences;
    try {
        const std::optional<QString> stored = co_await preferences->getString(authSessionPreferenceKey);
        if (!stored)
            co_return nullptr;
        const QString text = dpapiUnprotect(*stored);
        if (text.isEmpty())
            co_return nullptr;
        const Json json = parseJson(text);
        if (!json.is_object())
            co_return nullptr;
        co_return AuthSession::fromJson(json);
    } catch (...) {
        // An unreadable, foreign or damaged stored session counts as none.
        co_return nullptr;
    }
}

Task<bool> EmailPasswordAuthProvider::isSignedIn() {
    const AuthSessionPtr session = co_await currentSession();
    co_return session != nullptr;
}

const Provider<std::shared_ptr<AuthProvider>>
    authProvider(QStringLiteral("authProvider"), [](Ref& ref) -> std::shared_ptr<AuthProvider> {
        return std::make_shared<EmailPasswordAuthProvider>(ref.read(preferenceStoreProvider),
                                                           ref.read(commitApiBaseUrlProvider));
    });

} // namespace vemlok
