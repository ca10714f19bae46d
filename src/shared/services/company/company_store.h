#pragma once

#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_path.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
struct ApiRequest;
struct ApiResponse;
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
// while a silent refresh runs, and the backend fills an empty copy. A list the backend sent while a
// write of this store was under way never replaces the copy.
class CompanyStore final : public std::enable_shared_from_this<CompanyStore> {
public:
    CompanyStore(std::shared_ptr<ApiClient> client, std::shared_ptr<PreferenceStore> preferences);

    // Fails with NetworkUnavailableException only when neither the backend nor a copy can answer.
    // Callers that sort copy the list first.
    Task<QList<CompanyRecord>> listCompanies();
    // The company's name as listed, or an empty text when it is not listed or no list can be had.
    Task<QString> nameOf(QString companyId);
    // The id and the name are sent as given.
    Task<CompanyRecord> createCompany(QString id, QString name);
    Task<CompanyRecord> setOriginalAdmin(QString companyId, QString userId);
    // Deletes on the backend, then from the copy. An empty id raises std::invalid_argument.
    Task<void> deleteCompany(QString companyId);

private:
    // Sends a write of the kind, counting its beginning and its end in the write marks.
    Task<ApiResponse> write(WriteKind kind, ApiRequest request);
    Task<std::optional<QList<CompanyRecord>>> fetchRemote();
    // The backend's list, fetched again when a write of this store began or ended meanwhile: such a
    // list may predate the write. None when the backend does not answer with a list.
    Task<std::optional<QList<CompanyRecord>>> fetchCurrent();
    Task<QList<CompanyRecord>> loadCache();
    Task<void> saveCache(QList<CompanyRecord> companies);
    Task<void> refreshSilently();

    WritePath m_writes;
    std::shared_ptr<PreferenceStore> m_preferences;
    // Counts the beginnings and ends of writes, so that a listing can tell that it overlapped one.
    quint64 m_writeMarks = 0;
};

} // namespace vemlok
