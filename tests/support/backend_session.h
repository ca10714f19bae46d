#pragma once

#include "await.h"
#include "core/network/http_headers.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/fake_backend.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"

namespace vemlok::test {

// Makes the account one the fake backend knows, with the access given (an account of that id takes
// it over; an empty e-mail address becomes "<id>@test.invalid"), and returns a token the backend
// issued for it.
inline QString issueBackendToken(FakeBackend& backend, Account account) {
    auto& accounts = backend.state<AccountsState>();
    if (account.email.isEmpty())
        account.email = account.userId + QStringLiteral("@test.invalid");
    if (!accounts.updateAccount(account.userId, [&](Account& held) {
            held.roleName = account.roleName;
            held.companyId = account.companyId;
            held.permittedCompanyIds = account.permittedCompanyIds;
            held.permittedPropertyIds = account.permittedPropertyIds;
        }))
        accounts.addAccount(account);
    return backend.state<SessionTokens>().issue(account.userId);
}

// The same, keeping the token where the application's client reads its token.
inline QString storeBackendToken(FakeBackend& backend, PreferenceStore& preferences, Account account) {
    const QString token = issueBackendToken(backend, std::move(account));
    awaitResult(preferences.setString(QString(authTokenPreferenceKey), dpapiProtect(token)));
    return token;
}

// For a client a test builds itself: the header that signs its requests in as the account, made as
// above; by default the master administrator, active in "c1", whom the backend lets make every write.
inline HttpHeaders bearerHeaders(FakeBackend& backend,
                                 Account account = {.userId = QStringLiteral("test-admin"),
                                                    .email = masterAdminEmail(),
                                                    .roleName = QStringLiteral("admin"),
                                                    .companyId = QStringLiteral("c1")}) {
    return {{"Authorization", "Bearer " + issueBackendToken(backend, std::move(account)).toUtf8()}};
}

} // namespace vemlok::test
