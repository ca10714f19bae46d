#include "presentation/features/search/property_search.h"

#include "core/async/background.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/document_repository.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/utils/property_share_utils.h"

#include <QVarLengthArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <span>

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

// Lowers the text into `out` as QString::toLower would; false for the few characters that this
// one-for-one mapping cannot lower (surrogate pairs, and the capital I with a dot, which becomes two).
bool lowerInto(QStringView text, char16_t* out) {
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80)
            out[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit | 0x20) : unit;
        else if (QChar::isSurrogate(unit) || unit == 0x130)
            return false;
        else
            out[i] = QChar::toLower(unit);
    }
    return true;
}

// A record's searched fields in lower case: the name, each alias, the street, the city and the
// postal code. Ranking lowers thousands of records, so the fields go into one buffer on the stack
// unless they do not fit.
class LoweredFields final {
public:
    explicit LoweredFields(const PropertyWebsiteRecord& record) {
        static const PropertyAddress noAddress;
        const PropertyAddress& address = record.address ? *record.address : noAddress;
        add(record.name);
        for (const QString& alias : record.aliases)
            add(alias);
        for (const std::optional<QString>* field : {&address.street, &address.city, &address.postalCode})
            add(field->has_value() ? QStringView(**field) : QStringView());
    }

    QStringView name() const { return m_fields.front(); }
    auto aliases() const { return std::span(m_fields.begin() + 1, m_fields.end() - 3); }
    QStringView street() const { return m_fields[m_fields.size() - 3]; }
    QStringView city() const { return m_fields[m_fields.size() - 2]; }
    QStringView postalCode() const { return m_fields.back(); }

private:
    void add(QStringView field) {
        char16_t* start = m_buffer.data() + m_used;
        if (m_used + field.size() <= qsizetype(m_buffer.size()) && lowerInto(field, start)) {
            m_used += field.size();
            m_fields.append(QStringView(start, field.size()));
            return;
        }
        m_spilled.append(field.toString().toLower());
        m_fields.append(m_spilled.last());
    }

    std::array<char16_t, 512> m_buffer;
    qsizetype m_used = 0;
    QVarLengthArray<QStringView, 8> m_fields;
    QList<QString> m_spilled; // their characters stay in place when the list grows
};

// The record's score for the tokens, or none when one token is in none of its fields. A token has
// no white space, so it is found in the fields joined by blanks exactly when one field holds it.
std::optional<int> scoreOf(const PropertyWebsiteRecord& record, const QStringList& tokens) {
    const LoweredFields fields(record);
    int total = 0;
    for (const QString& token : tokens) {
        const bool inName = fields.name().contains(token);
        const bool inAlias =
            std::ranges::any_of(fields.aliases(), [&](QStringView alias) { return alias.contains(token); });
        const bool inStreet = fields.street().contains(token);
        if (!inName && !inAlias && !inStreet && !fields.city().contains(token) &&
            !fields.postalCode().contains(token))
            return std::nullopt;
        total += (inName ? 3 : 0) + (inAlias ? 2 : 0) + (inStreet ? 1 : 0);
    }
    return total;
}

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
            // The records at hand serve the query at once: a reload that the backend answers
            // slowly, or never, must not hold the results of a new query back.
            const auto known = ref.watch(propertyInventoryProvider);
            if (known.hasError())
                std::rethrow_exception(known.error());
            Records records;
            if (known.hasValue()) {
                records = known.value();
            } else {
                auto inventory = ref.watch(propertyInventoryProvider.future());
                records = co_await std::move(inventory);
            }
            // Thousands of records take longer than a frame to filter and rank: a worker does it,
            // and typing stays smooth.
            auto found = runInBackground([records = std::move(records), filter, query]() mutable {
                records.removeIf(
                    [filter](const PropertyWebsiteRecord& record) { return !keptBy(filter, record); });
                return query.isEmpty() ? firstByName(std::move(records)) : rankProperties(records, query);
            });
            co_return co_await std::move(found);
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
        if (const auto score = scoreOf(record, tokens))
            scored.emplace_back(*score, &record);
    // Only the shown results are put in order. The records lie in input order in memory, so
    // comparing their addresses on equal scores keeps the input order, as a stable sort would.
    const auto shown = std::min<qsizetype>(qsizetype(scored.size()), rankedLimit);
    std::partial_sort(scored.begin(), scored.begin() + shown, scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    Records ranked;
    ranked.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i)
        ranked.append(*scored[size_t(i)].second);
    return ranked;
}

} // namespace vemlok
