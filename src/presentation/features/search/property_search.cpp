#include "presentation/features/search/property_search.h"

#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/document_repository.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/utils/property_share_utils.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

constexpr qsizetype rankedLimit = 200;
constexpr qsizetype unrankedLimit = 24;
constexpr qsizetype documentLimit = 25;

bool keptBy(SearchFilter filter, const PropertyWebsiteRecord& record) {
    if (isCompanyRegelcenterRecord(record))
        return false;
    switch (filter) {
    case SearchFilter::property:
        return !isApartmentRecord(record);
    case SearchFilter::apartment:
        return isApartmentRecord(record);
    case SearchFilter::commit:
        break;
    }
    return true;
}

// Names in plain UTF-16 code unit order: "Zeta" before "alfa", "Ö" after "z".
Records firstByName(Records records) {
    std::stable_sort(
        records.begin(), records.end(),
        [](const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) { return a.name < b.name; });
    return records.mid(0, unrankedLimit);
}

// One record's fields in lower case, for the ranking.
struct SearchFields {
    QString name;
    QStringList aliases;
    QString street;
    QString city;
    QString postalCode;

    explicit SearchFields(const PropertyWebsiteRecord& record)
        : name(record.name.toLower()) {
        aliases.reserve(record.aliases.size());
        for (const QString& alias : record.aliases)
            aliases.append(alias.toLower());
        if (record.address) {
            street = record.address->street.value_or(QString()).toLower();
            city = record.address->city.value_or(QString()).toLower();
            postalCode = record.address->postalCode.value_or(QString()).toLower();
        }
    }

    bool aliasContains(const QString& token) const {
        return std::ranges::any_of(aliases, [&](const QString& alias) { return alias.contains(token); });
    }

    // A token has no white space, so it is found in the fields joined by blanks exactly when one
    // field holds it.
    std::optional<int> score(const QStringList& tokens) const {
        int total = 0;
        for (const QString& token : tokens) {
            const bool inName = name.contains(token);
            const bool inAlias = aliasContains(token);
            const bool inStreet = street.contains(token);
            if (!inName && !inAlias && !inStreet && !city.contains(token) && !postalCode.contains(token))
                return std::nullopt;
            total += (inName ? 3 : 0) + (inAlias ? 2 : 0) + (inStreet ? 1 : 0);
        }
        return total;
    }
};

} // namespace

QString searchFilterLabel(SearchFilter filter) {
    switch (filter) {
    case SearchFilter::property:
        return QStringLiteral("Fastigheter");
    case SearchFilter::apartment:
        return QStringLiteral("Lägenheter");
    case SearchFilter::commit:
        break;
    }
    return QStringLiteral("Zevivov");
}

const StateProvider<QString> searchQueryProvider =
    StateProvider<QString>(QStringLiteral("searchQueryProvider"), QString()).autoDispose();

const StateProvider<SearchFilter> searchFilterProvider =
    StateProvider<SearchFilter>(QStringLiteral("searchFilterProvider"), SearchFilter::property).autoDispose();

const FutureProvider<QList<PropertyWebsiteRecord>> propertySearchProvider =
    FutureProvider<QList<PropertyWebsiteRecord>>(
        QStringLiteral("propertySearchProvider"),
        [](Ref& ref) -> Task<Records> {
            const QString query = ref.watch(searchQueryProvider).trimmed();
            const SearchFilter filter = ref.watch(searchFilterProvider);
            auto inventory = ref.watch(propertyInventoryProvider.future());
            Records records = co_await std::move(inventory);
            records.removeIf(
                [filter](const PropertyWebsiteRecord& record) { return !keptBy(filter, record); });
            co_return query.isEmpty() ? firstByName(std::move(records)) : rankProperties(records, query);
        })
        .autoDispose();

const FutureProvider<QList<Document>> documentSearchProvider =
    FutureProvider<QList<Document>>(QStringLiteral("documentSearchProvider"),
                                    [](Ref& ref) -> Task<QList<Document>> {
                                        const QString query = ref.watch(searchQueryProvider).trimmed();
                                        if (query.isEmpty())
                                            co_return QList<Document>();
                                        auto found =
                                            ref.watch(documentRepositoryProvider)->searchFiltered(query);
                                        const QList<Document> documents = co_await std::move(found);
                                        co_return documents.mid(0, documentLimit);
                                    })
        .autoDispose();

size_t qHash(const PropertyEntriesKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.companyId, key.propertyId);
}

const ProviderFamily<FutureProvider<QList<Commit>>, PropertyEntriesKey> propertyZevivovProvider =
    FutureProvider<QList<Commit>>::family<PropertyEntriesKey>(
        QStringLiteral("propertyZevivovProvider"),
        [](Ref& ref, PropertyEntriesKey key) -> Task<QList<Commit>> {
            auto entries = ref.watch(commitRepositoryProvider)
                               ->byProperty(UniqueId(key.propertyId), UniqueId(key.companyId));
            co_return co_await std::move(entries);
        })
        .autoDispose();

Records rankProperties(const Records& records, const QString& query) {
    const QStringList tokens = query.toLower().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return {};
    std::vector<std::pair<int, const PropertyWebsiteRecord*>> scored;
    for (const PropertyWebsiteRecord& record : records)
        if (const auto score = SearchFields(record).score(tokens))
            scored.emplace_back(*score, &record);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Records ranked;
    ranked.reserve(std::min<qsizetype>(qsizetype(scored.size()), rankedLimit));
    for (const auto& [score, record] : scored) {
        if (ranked.size() == rankedLimit)
            break;
        ranked.append(*record);
    }
    return ranked;
}

bool isCompanyRegelcenterRecord(const PropertyWebsiteRecord& record) {
    if (record.sourceUrl.trimmed().toLower() == QLatin1String("company://regelcenter"))
        return true;
    if (record.fingerprint.trimmed() == QLatin1String("__company_regelcenter__"))
        return true;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return false;
    const auto flag = record.rawPayload->find("companyRegelcenter");
    return flag != record.rawPayload->end() && flag->is_boolean() && flag->get<bool>();
}

} // namespace vemlok
