#pragma once

#include "shared/services/network/commit_api_dio.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
class PreferenceStore;
template <typename T>
class Task;

// One company as the backend lists it.
struct CompanyRecord final {
    QString id;
    QString name;
    std::optional<QString> originalAdminUserId;
    std::optional<QString> originalAdminEmail;
    std::optional<QString> originalAdminDisplayName;

    // Each value's text form; null or absent gives the empty text for id and name, none otherwise.
    static CompanyRecord fromJson(const nlohmann::ordered_json& json);
};

// The time-outs of the client that every owner of a company store gives it.
inline constexpr CommitApiTimeouts companyStoreTimeouts{.connectTimeout = std::chrono::seconds(5),
                                                        .receiveTimeout = std::chrono::seconds(5)};

// The backend's company list with a local copy under "vq_companies_cache": the copy answers at once
// while a silent refresh runs, and the backend fills an empty copy.
class CompanyStore final : public std::enable_shared_from_this<CompanyStore> {
public:
    CompanyStore(std::shared_ptr<ApiClient> client, std::shared_ptr<PreferenceStore> preferences);

    // Fails with NetworkUnavailableException only when neither the backend nor a copy can answer.
    // Callers that sort copy the list first.
    Task<QList<CompanyRecord>> listCompanies();
    // The id and the name are sent as given.
    Task<CompanyRecord> createCompany(QString id, QString name);
    Task<CompanyRecord> setOriginalAdmin(QString companyId, QString userId);
    // Deletes on the backend, then from the copy. An empty id raises std::invalid_argument.
    Task<void> deleteCompany(QString companyId);

private:
    Task<std::optional<QList<CompanyRecord>>> fetchRemote();
    Task<QList<CompanyRecord>> loadCache();
    Task<void> saveCache(QList<CompanyRecord> companies);
    Task<void> refreshSilently();

    std::shared_ptr<ApiClient> m_client;
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace vemlok
