#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <mutex>
#include <optional>
#include <vector>

namespace vemlok::test {

class FakeBackend;

// Records of companies in their wire form, each named by its company and "fingerprint", in the
// order they arrived. It guards itself: route handlers use it on the server's threads.
class CompanyRecords {
public:
    using Json = nlohmann::ordered_json;

    CompanyRecords();
    ~CompanyRecords();

    // Adds the record, or replaces the company's record with its fingerprint in its place.
    void put(const Json& record);
    // Replaces the company's records by the ones given.
    void replaceCompany(const QString& companyId, const QList<Json>& records);
    // Removes the records with the fingerprint in every company; false when there was none.
    bool removeFingerprint(const QString& fingerprint);
    // The same, in the companies given only.
    bool removeFingerprint(const QString& fingerprint, const QStringList& companyIds);
    void clear();

    QList<Json> ofCompany(const QString& companyId) const;
    // The company's records as the JSON text of a list.
    QByteArray ofCompanyText(const QString& companyId) const;
    QList<Json> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Json> m_records;
    // Each company's list text as last answered, kept until any record changes: a real server
    // answers an unchanged list without serialising thousands of records again for each request.
    mutable QHash<QString, QByteArray> m_texts;
};

// Reached with FakeBackend::state<PropertiesState>() and state<UnitsState>().
class PropertiesState final : public CompanyRecords {};
class UnitsState final : public CompanyRecords {};

// GET /api/properties (companyId required), PUT /api/properties/:fingerprint (stores the body under
// the path's fingerprint and answers it), PUT /api/properties/sync (replaces a company's records
// when "replace" is true and answers its list), GET /api/properties/lookup/transfer-code (the first
// record whose fingerprint has the code, else 404), DELETE /api/properties/:fingerprint (204 or
// 404; only in the companies of the caller's account, as the request names none), and GET
// /api/properties/units (companyId required).
void installPropertiesRoutes(FakeBackend& backend);

} // namespace vemlok::test
