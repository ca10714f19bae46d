#pragma once

#include "await.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "user_data_sandbox.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

namespace vemlok::test {

// A preference store in a folder of its own, holding the session a sign-in would have stored, and
// the sign-in service that reads it.
class StoredSession final {
public:
    // `token` is the one a backend issued, where the test talks to one.
    void store(const QString& companyId, const QStringList& permittedCompanyIds = {},
               const QString& token = QStringLiteral("token")) {
        const AuthSession session(token, QStringLiteral("u1"),
                                  QStringLiteral("karin@example.se"), QStringLiteral("Karin"),
                                  QStringLiteral("admin"), companyId, permittedCompanyIds, {});
        awaitResult(m_preferences->setString(authTokenPreferenceKey, dpapiProtect(session.token())));
        awaitResult(m_preferences->setString(authSessionPreferenceKey,
                                             dpapiProtect(QString::fromUtf8(dumpJson(session.toJson())))));
    }
    void clear() {
        awaitResult(m_preferences->remove(authTokenPreferenceKey));
        awaitResult(m_preferences->remove(authSessionPreferenceKey));
    }

    const std::shared_ptr<PreferenceStore>& preferences() const { return m_preferences; }
    std::shared_ptr<AuthProvider> authProvider(const QString& baseUrl) const {
        return std::make_shared<EmailPasswordAuthProvider>(m_preferences, baseUrl);
    }

private:
    UserDataSandbox m_sandbox;
    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
};

} // namespace vemlok::test
