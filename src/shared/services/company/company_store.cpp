/*
 * Serves the company list from a JSON text in the preferences and brings that text up to date from
 * the backend. A listing answers from the copy if it holds companies and otherwise waits for the
 * backend. Writes go through one method that raises a counter before and after sending; a fetch
 * compares the counter around its request and repeats itself if it moved. Creating and deleting
 * also patch the copy, after the backend has accepted the write.
 */
#include "shared/services/company/company_store.h"

#include "core/async/task.h"
#include "core/error.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "shared/services/network/network_exceptions.h"
#include "shared/services/network/write_kinds.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vemlok {
namespace {

using Companies = QList<CompanyRecord>;

const QString cacheKey = QStringLiteral("vq_companies_cache");
const QString companiesPath = QStringLiteral("/api/companies");

// Absent and null both give none, while an empty text stays an empty text. A value that is not an
// object has no members to find and gives none too.
std::optional<QString> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jsonTextForm(*found);
}

// None is written as an explicit null, which textOf reads back as none, so optional fields survive
// the round trip through the copy.
Json orNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// The keys must match those CompanyRecord::fromJson reads, or a field is lost when the copy is
// loaded again.
Json toJson(const CompanyRecord& company) {
    return Json{{"id", company.id.toStdString()},
                {"name", company.name.toStdString()},
                {"originalAdminUserId", orNull(company.originalAdminUserId)},
                {"originalAdminEmail", orNull(company.originalAdminEmail)},
                {"originalAdminDisplayName", orNull(company.originalAdminDisplayName)}};
}

// Expects an array, which both callers check first. Elements that are not objects are skipped, so
// one bad element does not cost the whole list.
Companies companiesOf(const Json& list) {
    Companies companies;
    for (const Json& element : list)
        if (element.is_object())
            companies.append(CompanyRecord::fromJson(element));
    return companies;
}

// Example: " ABC-1 " becomes "abc-1".
QString normalizedId(const QString& companyId) {
    return companyId.trimmed().toLower();
}

// Runs after the backend has answered, so an Error from here does not mean that the write was not
// carried out.
CompanyRecord companyOfAnswer(const ApiResponse& response, const char* invalidAnswer) {
    if (!response.data.is_object())
        throw Error(QString::fromUtf8(invalidAnswer));
    return CompanyRecord::fromJson(response.data);
}

} // namespace

CompanyRecord CompanyRecord::fromJson(const Json& json) {
    return CompanyRecord{.id = textOf(json, "id").value_or(QString()),
                         .name = textOf(json, "name").value_or(QString()),
                         .originalAdminUserId = textOf(json, "originalAdminUserId"),
                         .originalAdminEmail = textOf(json, "originalAdminEmail"),
                         .originalAdminDisplayName = textOf(json, "originalAdminDisplayName")};
}

CompanyStore::CompanyStore(std::shared_ptr<ApiClient> client, std::shared_ptr<PreferenceStore> preferences)
    : m_writes(std::move(client))
    , m_preferences(std::move(preferences)) {}

Task<Companies> CompanyStore::listCompanies() {
    // Keeps the store alive while the coroutine is suspended. This needs a store owned by a
    // shared_ptr; otherwise shared_from_this throws.
    const auto self = shared_from_this();
    auto reading = loadCache();
    if (Companies cached = co_await std::move(reading); !cached.isEmpty()) {
        // Nobody waits for the refresh: this call returns the older copy, and a newer list shows
        // up in a later listing.
        refreshSilently().detach();
        co_return cached;
    }
    auto fetched = fetchCurrent();
    if (std::optional<Companies> companies = co_await std::move(fetched)) {
        // An empty list is a valid answer and is saved as well. The next listing then finds an
        // empty copy and asks the backend again.
        auto saved = saveCache(*companies);
        co_await std::move(saved);
        co_return *companies;
    }
    // The copy is read a second time because another listing or refresh may have filled it while
    // the request was under way.
    auto rereading = loadCache();
    if (Companies cached = co_await std::move(rereading); !cached.isEmpty())
        co_return cached;
    throw NetworkUnavailableException(QStringLiteral("Anslut till internet för att hämta företag."));
}

// A listed company whose name is blank gives the same empty text as one that is not listed.
Task<QString> CompanyStore::nameOf(QString companyId) {
    const auto self = shared_from_this();
    try {
        auto listing = listCompanies();
        for (const CompanyRecord& company : co_await std::move(listing))
            if (company.id == companyId)
                co_return company.name.trimmed();
    } catch (const std::exception&) {
        // No name to be had: the caller names the company otherwise.
    }
    co_return QString();
}

Task<CompanyRecord> CompanyStore::createCompany(QString id, QString name) {
    const auto self = shared_from_this();
    ApiRequest request{.path = companiesPath,
                       .body = Json{{"id", id.toStdString()}, {"name", name.toStdString()}}};
    auto sent = write(writeKinds::companyCreate, std::move(request));
    const ApiResponse response = co_await std::move(sent);
    CompanyRecord created = companyOfAnswer(response, "Ogiltigt svar från servern vid skapande av företag.");
    // The copy answers the next listing: it must hold the new company. An empty copy is left for
    // the backend to fill whole.
    auto reading = loadCache();
    Companies cached = co_await std::move(reading);
    if (!cached.isEmpty()) {
        // A listing that ran after the write may already have saved the new company. Removing its
        // id first prevents a duplicate.
        cached.removeIf([&](const CompanyRecord& company) { return company.id == created.id; });
        cached.append(created);
        auto saved = saveCache(cached);
        co_await std::move(saved);
    }
    co_return created;
}

Task<CompanyRecord> CompanyStore::setOriginalAdmin(QString companyId, QString userId) {
    const auto self = shared_from_this();
    ApiRequest request{.path = companiesPath + QLatin1Char('/') + pathSegment(normalizedId(companyId)) +
                               QLatin1String("/original-admin"),
                       .body = Json{{"userId", userId.toStdString()}}};
    auto sent = write(writeKinds::companyOriginalAdmin, std::move(request));
    const ApiResponse response = co_await std::move(sent);
    co_return companyOfAnswer(response, "Ogiltigt svar från servern vid byte av originalkonto.");
}

Task<void> CompanyStore::deleteCompany(QString companyId) {
    const auto self = shared_from_this();
    const QString id = normalizedId(companyId);
    // Checked after trimming, so an id of blanks is refused too. Without this the path would end
    // in "/api/companies/" and name no company.
    if (id.isEmpty())
        throw std::invalid_argument("company id cannot be empty");
    ApiRequest request{.path = companiesPath + QLatin1Char('/') + pathSegment(id)};
    auto sent = write(writeKinds::companyRemove, std::move(request));
    co_await std::move(sent);
    auto reading = loadCache();
    Companies cached = co_await std::move(reading);
    if (cached.isEmpty())
        co_return;
    // Both sides are normalized, so deleting "abc" also removes a copy entry stored as "ABC". If
    // it was the last one, the saved empty list makes the next listing ask the backend.
    cached.removeIf([&](const CompanyRecord& company) { return normalizedId(company.id) == id; });
    auto saved = saveCache(cached);
    co_await std::move(saved);
}

Task<ApiResponse> CompanyStore::write(WriteKind kind, ApiRequest request) {
    const auto self = shared_from_this();
    ++m_writeMarks;
    auto sent = m_writes.send(kind, std::move(request));
    std::exception_ptr failure;
    ApiResponse response;
    try {
        response = co_await std::move(sent);
    } catch (...) {
        // The exception is held back so that the second mark is counted on failure too: a write
        // that failed here may still have changed the backend's list.
        failure = std::current_exception();
    }
    ++m_writeMarks;
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

Task<std::optional<Companies>> CompanyStore::fetchCurrent() {
    const auto self = shared_from_this();
    for (;;) {
        // Example: a fetch starts at mark 4 and a write begins, making it 5, so the list is
        // dropped. The next round starts at 5 and the write ends at 6, so it is dropped too. A
        // third round sees 6 before and after and returns. A missing list ends the loop at once.
        const quint64 marksBefore = m_writeMarks;
        auto fetched = fetchRemote();
        std::optional<Companies> companies = co_await std::move(fetched);
        if (!companies || m_writeMarks == marksBefore)
            co_return companies;
    }
}

// A failed request, and an answer that is not a list, give none: the copy is kept.
Task<std::optional<Companies>> CompanyStore::fetchRemote() {
    const auto client = m_writes.client();
    try {
        auto fetched = client->fetch(ApiRequest{.path = companiesPath});
        const ApiResponse response = co_await std::move(fetched);
        // An empty array gives an empty list, which counts as an answer; none is kept for the case
        // without a usable answer.
        if (response.data.is_array())
            co_return companiesOf(response.data);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// A missing, empty or unparsable text and one that is not an array all give the empty list, which
// the callers treat as having no copy.
Task<Companies> CompanyStore::loadCache() {
    const auto preferences = m_preferences;
    auto reading = preferences->getString(cacheKey);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || text->isEmpty())
        co_return Companies();
    try {
        const Json list = parseJson(*text);
        co_return list.is_array() ? companiesOf(list) : Companies();
    } catch (const Error&) {
        co_return Companies();
    }
}

Task<void> CompanyStore::saveCache(Companies companies) {
    const auto preferences = m_preferences;
    Json list = Json::array();
    for (const CompanyRecord& company : companies)
        list.push_back(toJson(company));
    auto saved = preferences->setString(cacheKey, QString::fromUtf8(dumpJson(list)));
    co_await std::move(saved);
}

// Runs detached, so no caller could receive an exception; a failure leaves the copy as it was.
Task<void> CompanyStore::refreshSilently() {
    const auto self = shared_from_this();
    try {
        auto fetched = fetchCurrent();
        if (std::optional<Companies> companies = co_await std::move(fetched)) {
            auto saved = saveCache(*companies);
            co_await std::move(saved);
        }
    } catch (const std::exception&) {
    }
}

} // namespace vemlok
