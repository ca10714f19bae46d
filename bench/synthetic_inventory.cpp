/*
 * Derives each property record from its index alone, without random numbers, so a given count
 * yields the same inventory on each run.
 */
#include "synthetic_inventory.h"

#include <QStringList>

namespace vemlok::bench {

QList<PropertyWebsiteRecord> syntheticInventory(int count) {
    // Five streets and four cities both divide the 120 street numbers evenly, so a number keeps
    // its street and city: records 7, 127 and 247 are all Ekbacken 7 in Lund. Another list length
    // could change how many records a query finds.
    static const QStringList streets{"Storgatan", "Kungsvägen", "Ekbacken", "Tallstigen", "Sjövägen"};
    static const QStringList cities{"Uppsala", "Västerås", "Örebro", "Lund"};
    QList<PropertyWebsiteRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i)
        records.append(PropertyWebsiteRecord{
            .companyId = "c1",
            .fingerprint = QStringLiteral("fp-%1").arg(i),
            .name = QStringLiteral("Fastighet %1").arg(i),
            .aliases = {QStringLiteral("Kvarteret %1").arg(i % 97)},
            .sourceUrl = "",
            .address = PropertyAddress{
                .street = QStringLiteral("%1 %2").arg(streets[i % streets.size()]).arg(i % 120),
                .postalCode = QStringLiteral("%1").arg(10000 + i),
                .city = cities[i % cities.size()]}});
    return records;
}

} // namespace vemlok::bench
