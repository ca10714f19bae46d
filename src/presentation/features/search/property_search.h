#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/state_provider.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

namespace vemlok {

struct Commit;
struct Document;

// What the property section of the search lists.
enum class SearchFilter { property, apartment, commit };

// "Fastigheter", "Lägenheter" or "Zevivov".
QString searchFilterLabel(SearchFilter filter);

// The search field's text exactly as typed.
extern const StateProvider<QString> searchQueryProvider;
extern const StateProvider<SearchFilter> searchFilterProvider;

// The properties or apartments of the inventory, without the company-wide compliance record: the
// best matches of the trimmed query (at most 200), or without a query the first 24 by name.
extern const FutureProvider<QList<PropertyWebsiteRecord>> propertySearchProvider;

// The documents that match the trimmed query, best first, at most 25; none without a query.
extern const FutureProvider<QList<Document>> documentSearchProvider;

// The journal entries of one property of one company.
struct PropertyEntriesKey final {
    QString companyId;
    QString propertyId;

    bool operator==(const PropertyEntriesKey&) const = default;
};
size_t qHash(const PropertyEntriesKey& key, size_t seed = 0) noexcept;
extern const ProviderFamily<FutureProvider<QList<Commit>>, PropertyEntriesKey> propertyZevivovProvider;

// The records that match every token of the query (split at white space, any case) in the name,
// an alias, the street, the city or the postal code, best first: per token 3 for the name, 2 for
// an alias and 1 for the street. At most 200; equal scores keep the input order.
QList<PropertyWebsiteRecord> rankProperties(const QList<PropertyWebsiteRecord>& records,
                                            const QString& query);

} // namespace vemlok
