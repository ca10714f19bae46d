/*
 * Builds journal entries by drawing words from fixed Swedish lists and setting them into one
 * sentence pattern. A single generator, started from the seed, feeds the draws for company, age,
 * words and tags, while ids, properties and users follow from the entry's index. Adding, removing
 * or moving a draw therefore shifts the random values that come after it.
 */
#include "swedish_entries.h"

#include <QStringList>

#include <random>

namespace vemlok::bench {

namespace {

const QStringList components{"Ventilation", "Hiss",       "Tak",      "Fönster",   "Radiator",
                             "Tvättstuga",  "Källare",    "Fasad",    "Värmepump", "Brandlarm",
                             "Entrédörr",   "Hängränna",  "Balkong",  "Elcentral", "Stambyte",
                             "Sophus",      "Garageport", "Lekplats", "Trapphus",  "Undercentral"};
const QStringList actions{"besiktning", "reparation", "byte", "service", "kontroll", "rengöring", "handelse"};
const QStringList subjects{"Hyresgästen", "Fastighetsskötaren", "Entreprenören", "Besiktningsmannen",
                           "Förvaltaren"};
const QStringList verbs{"rapporterade", "åtgärdade", "kontrollerade", "noterade", "bytte ut", "justerade"};
const QStringList details{
    "läckage vid anslutningen", "missljud från fläkten",         "sprickor i putsen",
    "fukt i källarförrådet",    "trasig belysning i entrén",     "för låg temperatur i lägenheten",
    "slitna tätningslister",    "igensatt avlopp i tvättstugan", "rost på räcket",
    "felaktig filterklass"};
const QStringList endings{"Åtgärdat samma dag.", "Uppföljning om två veckor.",
                          "Offert begärd från leverantör.", "Ingen ytterligare åtgärd krävs.",
                          "Garantiärende anmält."};
const QStringList tags{"akut", "garanti", "ovk", "radon", "energi", "brand", "hiss", "planerat", "hyresgäst"};

} // namespace

std::vector<ZevivovCompanion> swedishEntries(int count, unsigned seed, Timestamp newest) {
    std::mt19937 random(seed);
    // Both bounds of the distribution are inclusive, hence size() - 1; the list must not be empty.
    const auto pick = [&random](const QStringList& words) {
        return words[std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random)];
    };
    std::uniform_int_distribution<int> company(1, 5);
    // In seconds, 94,608,000 at most, so the product still fits in an int.
    std::uniform_int_distribution<qint64> ageInSeconds(0, 3 * 365 * 24 * 3600);
    std::uniform_int_distribution<int> tagCount(0, 3);

    std::vector<ZevivovCompanion> entries;
    // The count must not be negative: as a size_t it would become huge and reserve() would throw.
    entries.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Drawn once and kept, so that the component field and the sentence below name the same
        // part.
        const QString component = pick(components);
        ZevivovCompanion entry = ZevivovCompanion::insert(
            QStringLiteral("entry-%1").arg(i), QStringLiteral("co%1").arg(company(random)),
            QStringLiteral("property-%1").arg(i % 400), QStringLiteral("manual"),
            newest - std::chrono::seconds(ageInSeconds(random)));
        // Property and user cycle at different lengths: entry 400 is back at property-0 but has
        // user-30, so one property gets entries from many users.
        entry.createdBy = QStringLiteral("user-%1").arg(i % 37);
        entry.component = component;
        entry.actionType = pick(actions);
        // Gives, for example, "Förvaltaren noterade rost på räcket vid balkong. Åtgärdat samma
        // dag."; the component is lowercased because it stands inside the sentence.
        entry.transcript =
            QStringLiteral("%1 %2 %3 vid %4. %5")
                .arg(pick(subjects), pick(verbs), pick(details), component.toLower(), pick(endings));
        QStringList entryTags;
        // Zero to three draws, and the same tag may come twice; with none the joined text is
        // empty.
        for (int t = tagCount(random); t > 0; --t)
            entryTags.append(pick(tags));
        entry.tags = entryTags.join(u',');
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace vemlok::bench
