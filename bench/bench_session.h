#pragma once

#include "backend_session.h"
#include "core/network/http_headers.h"
#include "fake_backend/fake_backend.h"

#include <QByteArray>
#include <QStringList>

namespace vemlok::bench {

// An administrator of the companies (the first is the account's own) signed in on the fake backend,
// whose routes answer only a caller they know: the header both the product's client and the bare
// one send.
struct BackendSession {
    QByteArray authorization;

    HttpHeaders headers() const { return {{"Authorization", authorization}}; }
};

inline BackendSession signInAdministrator(test::FakeBackend& backend, const QStringList& companies) {
    const QString token = test::issueBackendToken(backend, {.userId = QStringLiteral("bench-admin"),
                                                            .roleName = QStringLiteral("admin"),
                                                            .companyId = companies.value(0),
                                                            .permittedCompanyIds = companies});
    return {"Bearer " + token.toUtf8()};
}

} // namespace vemlok::bench
