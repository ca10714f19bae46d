#pragma once

#include "../../screen_harness.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vemlok::test {

// A harness whose session is an account of the fake backend, signed in with a token it issued.
class SignedInHarness : public ScreenHarness {
public:
    using ScreenHarness::ScreenHarness;

    void signIn(Account account) {
        account = backend.state<AccountsState>().addAccount(std::move(account));
        const QString token = backend.state<SessionTokens>().issue(account.userId);
        awaitResult(preferences->setString(QString(authTokenPreferenceKey), dpapiProtect(token)));
        const auto session = std::make_shared<const AuthSession>(
            token, account.userId, account.email, account.displayName, account.roleName, account.companyId,
            account.permittedCompanyIds, account.permittedPropertyIds);
        container().read(authSessionProvider.notifier())->setState(session);
        container().read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        container().read(authStateProvider.notifier())->setState(true);
    }

    // Signs in Anna Admin of "acme", who may act for the companies given.
    void signInAdmin(QStringList companyIds = {QStringLiteral("acme")}) {
        signIn({.userId = QStringLiteral("admin-1"),
                .email = QStringLiteral("anna@acme.se"),
                .password = QStringLiteral("hemligt"),
                .displayName = QStringLiteral("Anna Admin"),
                .roleName = QStringLiteral("admin"),
                .companyId = QStringLiteral("acme"),
                .permittedCompanyIds = std::move(companyIds)});
    }

    // Waits for the snack bar to show the text; false when it does not within the time.
    bool waitForSnackBar(const QString& text, int milliseconds = 8000) {
        return QTest::qWaitFor([&] { return snackBar() == text; }, milliseconds);
    }

    // The requests the backend received with the method, whose path begins with the text.
    QList<ReceivedRequest> requestsTo(const QString& method, const QString& pathStart) const {
        QList<ReceivedRequest> found;
        for (const auto& request : backend.requests())
            if (request.method == method && request.path.startsWith(pathStart))
                found.append(request);
        return found;
    }
};

} // namespace vemlok::test
