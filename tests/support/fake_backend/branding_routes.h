#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <vector>

namespace vemlok::test {

class FakeBackend;

// The branding records the backend keeps, one per company, in the order they were first stored.
// Reached with FakeBackend::state<BrandingSourcesState>().
class BrandingSourcesState final {
public:
    std::vector<nlohmann::ordered_json> all() const;
    std::optional<nlohmann::ordered_json> find(const QString& companyId) const;
    // Stores the record under the company, replacing its earlier one.
    void put(const QString& companyId, nlohmann::ordered_json record);
    bool remove(const QString& companyId);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, nlohmann::ordered_json>> m_records;
};

// GET /api/branding-sources; GET, PUT and DELETE /api/branding-sources/:companyId.
void installBrandingRoutes(FakeBackend& backend);

} // namespace vemlok::test
