#pragma once

#include "../../screen_harness.h"
#include "backend_session.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/zevivov_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"

#include <nlohmann/json.hpp>

namespace vemlok::test {

struct EntrySeed {
    const char* id;
    const char* companyId = "c1";
    const char* propertyId = "p1";
    int day = 1;
    const char* createdBy = "u1";
    std::optional<QStringList> related = std::nullopt;
    const char* component = "Filterbyte";
};

inline Commit makeEntry(const EntrySeed& seed) {
    return Commit{.id = UniqueId(QString::fromUtf8(seed.id)),
                  .companyId = UniqueId(QString::fromUtf8(seed.companyId)),
                  .createdBy = UniqueId(QString::fromUtf8(seed.createdBy)),
                  .propertyId = UniqueId(QString::fromUtf8(seed.propertyId)),
                  .relatedPropertyIds = seed.related,
                  .source = ZevivoVource::manual,
                  .date = Timestamp::local(2024, 5, seed.day, 12),
                  .component = QString::fromUtf8(seed.component)};
}

inline QStringList entryIds(const QList<Commit>& entries) {
    QStringList ids;
    for (const Commit& commit : entries)
        ids.append(commit.id.value());
    return ids;
}

// A screen harness whose branding adds no company, with helpers to seed entries on the fake backend
// and to sign a user in.
class CommitSearchHarness : public ScreenHarness {
public:
    explicit CommitSearchHarness(std::vector<ProviderOverride> overrides = {})
        : ScreenHarness(withoutBranding(std::move(overrides))) {}

    void onBackend(std::initializer_list<EntrySeed> entries) {
        for (const EntrySeed& seed : entries)
            backend.state<ZevivovState>().put(RemoteCommitRepository::encodeCommit(makeEntry(seed)));
    }

    void signIn(Role role, QString companyId, QStringList companyIds = {},
                QStringList permittedPropertyIds = {}, QString userId = QStringLiteral("u1")) {
        const QString token = storeBackendToken(backend, *preferences,
                                                {.userId = userId,
                                                 .roleName = roleName(role),
                                                 .companyId = companyId.trimmed(),
                                                 .permittedCompanyIds = trimmedIds(companyIds),
                                                 .permittedPropertyIds = permittedPropertyIds});
        container()
            .read(authSessionProvider.notifier())
            ->setState(std::make_shared<const AuthSession>(token, userId, "a@b.se", "A", roleName(role),
                                                           companyId, companyIds, permittedPropertyIds));
        container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(RbacContext{
                role, std::move(companyId), std::move(companyIds), std::move(permittedPropertyIds)}));
    }

    // The backend holds its ids without the blanks a session's text may carry.
    static QStringList trimmedIds(QStringList ids) {
        for (QString& id : ids)
            id = id.trimmed();
        return ids;
    }

    // The companies the entry list was asked for, in order.
    QStringList askedCompanies() const {
        QStringList companies;
        for (const ReceivedRequest& request : backend.requests())
            if (request.path == QLatin1String("/api/zevivov"))
                companies.append(request.queryValue(QStringLiteral("companyId")).value_or(QString()));
        return companies;
    }

private:
    static std::vector<ProviderOverride> withoutBranding(std::vector<ProviderOverride> overrides) {
        overrides.push_back(
            brandingConfigStoreProvider.overrideWithValue(std::make_shared<NoBrandingStore>()));
        overrides.push_back(brandingImportServiceProvider.overrideWithValue(nullptr));
        return overrides;
    }
};

} // namespace vemlok::test
