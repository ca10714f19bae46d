/*
 * Calls the rules behind the property detail view directly, without a window or a backend: which
 * records are linked, who may manage a record and which entries a filter keeps. Small builders
 * fill in records and entries, and the results are reduced to lists of fingerprints or ids, so a
 * comparison checks both the selection and its order. The builders default to company c1, which
 * the role cases rely on.
 */
#include "domain/entities/commit.h"
#include "presentation/features/search/property_detail_rules.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Street and city are absent unless given, so a test can reach the shorter address keys; an
// omitted value is nullopt, not an empty string.
PropertyWebsiteRecord record(const QString& fingerprint, const QString& name,
                             std::optional<QString> street = {}, std::optional<QString> city = {},
                             const QString& companyId = "c1") {
    return PropertyWebsiteRecord{.companyId = companyId,
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = "",
                                 .address = PropertyAddress{.street = street, .city = city}};
}

QStringList fingerprints(const QList<PropertyWebsiteRecord>& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& r : records)
        list.append(r.fingerprint);
    return list;
}

TEST(LinkedRecordsTest, LinksRecordsByTheirAddressKeyOnly) {
    // Spacing and case differ on purpose: " STORGATAN 1 " with "umeå " gives the same key as
    // "Storgatan 1" with "Umeå". flat-b stands before flat-a, so input order cannot pass for name
    // order. The name of named-lgh equals that of named once trimmed and lower-cased, which leaves
    // the fingerprint to mark it as an apartment.
    const QList<PropertyWebsiteRecord> records{
        record("house", "Storgatan 1", "Storgatan 1", "Umeå"),
        record("flat-b", "Lgh B", " STORGATAN 1 ", "umeå "),
        record("flat-a", "Lgh A", "Storgatan 1", "Umeå"),
        record("house-2", "Storgatan 1 annex", "Storgatan 1", "Umeå"),
        record("no-city", "Hus", "Storgatan 1"),
        record("no-city-flat", "Lgh C", "storgatan 1"),
        record("named", " Ekhagen "),
        record("named-lgh", "ekhagen", std::nullopt, std::nullopt),
        record("elsewhere", "Lgh D", "Storgatan 1", "Malmö"),
    };
    // The fingerprint must be one from the list above, because the result of the search is
    // dereferenced directly.
    auto linksOf = [&](const QString& fingerprint) {
        const auto shown = std::ranges::find(records, fingerprint, &PropertyWebsiteRecord::fingerprint);
        return linkedRecords(*shown, records);
    };

    // A property lists the apartments at its address by name, never the other properties.
    LinkedRecords links = linksOf("house");
    EXPECT_EQ(fingerprints(links.apartmentsInBuilding), QStringList({"flat-a", "flat-b"}));
    EXPECT_TRUE(links.parentProperties.isEmpty());
    EXPECT_TRUE(links.otherApartments.isEmpty());

    links = linksOf("flat-b");
    // Both buildings at the address count as parents, sorted by name. The apartment shown is left
    // out of its own list of other apartments.
    EXPECT_EQ(fingerprints(links.parentProperties), QStringList({"house", "house-2"}));
    EXPECT_EQ(fingerprints(links.otherApartments), QStringList({"flat-a"}));
    EXPECT_TRUE(links.apartmentsInBuilding.isEmpty());

    // Without a city the key is "storgatan 1|": the records in Umeå do not share it.
    EXPECT_EQ(fingerprints(linksOf("no-city").apartmentsInBuilding), QStringList({"no-city-flat"}));
    // Without street and city the trimmed, lower-cased name is the key.
    EXPECT_EQ(fingerprints(linksOf("named").apartmentsInBuilding), QStringList({"named-lgh"}));
}

TEST(MayManagePropertyTest, NeedsTheRecordsCompanyAndARoleThatManages) {
    struct Case {
        Role role;
        QString active;
        QStringList companies;
        bool manages;
    };
    // The record belongs to c1. The second row has no active company and passes through the
    // company list; the third has a strong role but only c2, so the role alone is not enough. The
    // rest belong to c1 with roles that do not manage.
    const Case cases[] = {
        {Role::forvaltare, "c1", {}, true},
        {Role::forvaltare, "", {"c9", "c1"}, true},
        {Role::admin, "c2", {"c2"}, false},
        {Role::fastighetsskotare, "c1", {"c1"}, false},
        {Role::fastighetsskotareSimpel, "c1", {}, false},
        {Role::myndighet, "c1", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((roleName(c.role) + " " + c.active).toStdString());
        EXPECT_EQ(
            mayManageProperty(RbacContext{.role = c.role, .companyId = c.active, .companyIds = c.companies},
                              record("p", "Hus")),
            c.manages);
    }
}

// The action type is the same for each entry, so the word "inspection" matches them all. Dates are
// built in local time, which keeps their day the same in whatever zone the test runs.
Commit entry(const QString& id, const QString& component, const Timestamp& date, QStringList tags = {},
             std::optional<QString> transcript = {}) {
    return Commit{.id = UniqueId(id),
                  .companyId = UniqueId("c1"),
                  .createdBy = UniqueId("u1"),
                  .propertyId = UniqueId("p1"),
                  .source = ZevivoVource::manual,
                  .date = date,
                  .actionType = QStringLiteral("inspection"),
                  .component = component,
                  .tags = tags,
                  .transcript = transcript};
}

TEST(FilterZevivovTest, KeepsEntriesHoldingEveryWordOfTheFilter) {
    // OVK sits in a different field in each of the first three entries: component, tag and
    // transcript.
    const QList<Commit> entries{
        entry("1", "OVK", Timestamp::local(2024, 3, 1)),
        entry("2", "Hiss", Timestamp::local(2024, 5, 1), {"ovk"}),
        entry("3", "Radon", Timestamp::local(2024, 6, 1), {}, QStringLiteral("Ny OVK bokad")),
        entry("4", "OVK", Timestamp::local(2023, 9, 1)),
        entry("5", "Tak", Timestamp::local(2024, 1, 1)),
    };
    auto ids = [&](const QString& filter) {
        QStringList list;
        for (const Commit& e : filterZevivov(entries, filter))
            list.append(e.id.value());
        return list;
    };
    // Entry 4 has OVK but the year 2023, and entry 5 has 2024 but no OVK, so both drop out.
    EXPECT_EQ(ids("ovk 2024"), QStringList({"1", "2", "3"}));
    // A tab separates words as a space does, and part of a date is enough: "2023-09" finds
    // 2023-09-01.
    EXPECT_EQ(ids("  OVK\t2023-09 "), QStringList({"4"}));
    // The words may come from different fields, here the action type and the component.
    EXPECT_EQ(ids("inspection tak"), QStringList({"5"}));
    // A blank filter holds no words, so nothing is excluded.
    EXPECT_EQ(ids("   "), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(ids("ventilation").isEmpty());
}

} // namespace
} // namespace vemlok
