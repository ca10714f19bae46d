/*
 * Turns work orders and property records into what the overview draws: slider cards, ranked
 * compliance alerts, property cards, and the labels, icons and colours that go with them. Nothing
 * here reads the clock; callers pass `now`, so one moment can serve a whole drawing pass. Alerts
 * run through two stages: buildComplianceAlerts reads the payloads, filters by the keys of
 * caretakerKeys and keeps the most urgent, then focusPanelAlerts and complianceStatusLabel choose
 * and word what the panel shows. The inventory may be very large, so it is ranked through
 * pointers, and records are copied only when shown.
 */
#include "presentation/features/dashboard/dashboard_rules.h"

#include "domain/entities/work_order.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/features/search/property_search.h"
#include "presentation/utils/local_day.h"
#include "presentation/utils/property_share_utils.h"
#include "shared/services/property/property_models.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace vemlok::dashboard {
namespace {

using Json = nlohmann::ordered_json;

constexpr qsizetype maxStatCards = 10;
constexpr qsizetype maxAlerts = 4;
constexpr qsizetype maxPanelAlerts = 3;
constexpr qsizetype maxHighlights = 6;
constexpr int defaultWarningDays = 90;
constexpr std::chrono::hours day = 24h;

// Undated orders and alerts sort after every real date.
Timestamp farFuture() {
    return Timestamp::local(2100, 1, 1);
}

QString normalizedStatus(const WorkOrder& order) {
    return order.status.value_or(QString()).trimmed().toLower();
}

bool containsAny(const QString& text, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

// The value's text form, trimmed; none when absent, null or empty.
std::optional<QString> readString(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    // A string is taken as it is, since dump() would put quotes around it. Other values keep their
    // JSON form, so the number 12 reads as "12".
    const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed()
                                         : QString::fromStdString(it->dump()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<Timestamp> parseDate(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return Timestamp::parse(QString::fromStdString(it->get<std::string>()));
}

int warningDays(const Json& entry) {
    const auto it = entry.find("warningDays");
    if (it == entry.end() || !it->is_number())
        return defaultWarningDays;
    // Cut to whole days and then held within 1 to 365: 30.9 gives 30, 0.5 gives 1 and 400 gives
    // 365. NaN has to leave first, as clamp would pass it through and turning it into an int is
    // undefined.
    const double days = std::trunc(it->get<double>());
    if (std::isnan(days))
        return defaultWarningDays;
    return static_cast<int>(std::clamp(days, 1.0, 365.0));
}

QString entryTitle(const Json& entry) {
    return readString(entry, "title").value_or(QStringLiteral("Kontroll"));
}

// The window includes `now` but not its far end. With 90 warning days a check due this instant or
// in 89 days is a warning, one due in exactly 90 days is upcoming. A check without a date is a
// warning, which ranks it above the upcoming ones.
ComplianceSeverity classifySeverity(const std::optional<Timestamp>& due, int warning, Timestamp now) {
    if (!due)
        return ComplianceSeverity::warning;
    if (*due < now)
        return ComplianceSeverity::overdue;
    if (*due < now + warning * day)
        return ComplianceSeverity::warning;
    return ComplianceSeverity::upcoming;
}

void sortByDue(QList<WorkOrder>& orders) {
    std::stable_sort(orders.begin(), orders.end(), [](const WorkOrder& a, const WorkOrder& b) {
        return a.dueDate.value_or(farFuture()) < b.dueDate.value_or(farFuture());
    });
}

bool usableImageText(const QString& text) {
    const QString lower = text.toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

bool usableImage(const Json& value) {
    return value.is_string() && usableImageText(QString::fromStdString(value.get<std::string>()));
}

} // namespace

bool isWorkorderClosed(const WorkOrder& order) {
    const QString status = normalizedStatus(order);
    if (status.isEmpty())
        return false;
    return containsAny(status, {"klar", "klart", "avslut", "slutförd", "slutford", "utförd", "utford",
                                "åtgärdad", "atgardad", "stängd", "stangd", "closed", "done", "finished",
                                "complete", "completed"});
}

QString swedishStatusLabel(const WorkOrder& order) {
    if (isWorkorderClosed(order))
        return QStringLiteral("Klar");
    if (containsAny(normalizedStatus(order), {"progress", "pågår", "pagar", "ongoing"}))
        return QStringLiteral("Håller på");
    return QStringLiteral("Ej klar");
}

QList<HeroStatData> heroStatData(const QList<WorkOrder>& orders,
                                 const QList<PropertyWebsiteRecord>& records) {
    QList<WorkOrder> open;
    QList<WorkOrder> closed;
    for (const WorkOrder& order : orders)
        (isWorkorderClosed(order) ? closed : open).append(order);
    sortByDue(open);
    sortByDue(closed);
    // Both groups are sorted in full before the cut, and open orders take the places first: 7 open
    // and 5 closed orders give the 7 open cards and the 3 closed ones due first.
    const QList<WorkOrder> shown = (open + closed).mid(0, maxStatCards);

    // The names of the shown orders' properties alone, the last record of each: the inventory may
    // hold tens of thousands.
    QSet<QString> wanted;
    for (const WorkOrder& order : shown)
        wanted.insert(order.propertyId.value());
    QHash<QString, QString> names;
    for (const PropertyWebsiteRecord& record : records)
        if (wanted.contains(record.fingerprint))
            names.insert(record.fingerprint, record.name);

    QList<HeroStatData> cards;
    for (const WorkOrder& order : shown) {
        const bool done = isWorkorderClosed(order);
        const QString propertyId = order.propertyId.value();
        const QString deadline = order.dueDate
                                     ? QStringLiteral("Ska vara klar ") + localDayText(*order.dueDate)
                                     : QStringLiteral("Ingen deadline angiven");
        cards.append({.propertyLabel = names.value(propertyId, QStringLiteral("Fastighet ") + propertyId),
                      .title = order.title,
                      .detailLine = swedishStatusLabel(order) + QStringLiteral(" · ") + deadline,
                      .icon = done ? QStringLiteral("fact_check") : QStringLiteral("construction"),
                      .accent = done ? QColor(0xFF43A047) : QColor(0xFFFF5252)});
    }
    return cards;
}

// Orders and checks must both go through this function, or their keys in caretakerKeys and
// buildComplianceAlerts would not meet. " Kontroll: OVK " becomes "kontroll: ovk" and then "ovk";
// the second trim takes the space after the colon. The prefix is removed once only.
QString normalizeComplianceKeyTitle(const QString& title) {
    static const QLatin1String prefix("kontroll:");
    const QString normalized = title.trimmed().toLower();
    if (normalized.startsWith(prefix))
        return normalized.mid(prefix.size()).trimmed();
    return normalized;
}

// None and an empty set mean opposite things to buildComplianceAlerts: none lets every check
// through, while a caretaker without orders gets an empty set and so no alerts.
std::optional<QSet<QString>> caretakerKeys(Role role, const QList<WorkOrder>& orders) {
    if (role != Role::fastighetsskotare && role != Role::fastighetsskotareSimpel)
        return std::nullopt;
    QSet<QString> keys;
    for (const WorkOrder& order : orders)
        keys.insert(order.propertyId.value() + QStringLiteral("::") +
                    normalizeComplianceKeyTitle(order.title));
    return keys;
}

QList<ComplianceAlert> buildComplianceAlerts(const QList<PropertyWebsiteRecord>& records,
                                             const std::optional<QSet<QString>>& keys, Timestamp now) {
    // Every check is ranked by its date alone; only the few shown get their texts, as the inventory
    // may hold tens of thousands.
    struct Ranked {
        ComplianceSeverity severity;
        Timestamp sortDue;
        qsizetype order; // ties keep the order of the records
        std::optional<Timestamp> nextDue;
        // Both pointers lead into `records` and its payloads, so they hold only while that list
        // stays as it is, which it does through this function.
        const PropertyWebsiteRecord* record;
        const Json* entry;
    };
    // Undated checks are warnings; 9999 days lies far beyond the longest warning window of 365, so
    // they come after every dated warning but still before the upcoming ones.
    const Timestamp undated = now + 9999 * day;
    std::vector<Ranked> ranked;
    for (const PropertyWebsiteRecord& record : records) {
        if (!record.rawPayload || !record.rawPayload->is_object())
            continue;
        const auto entries = record.rawPayload->find("complianceEntries");
        if (entries == record.rawPayload->end() || !entries->is_array())
            continue;
        for (const Json& entry : *entries) {
            if (!entry.is_object())
                continue;
            if (keys && !keys->contains(record.fingerprint + QStringLiteral("::") +
                                        normalizeComplianceKeyTitle(entryTitle(entry))))
                continue;
            const std::optional<Timestamp> due = parseDate(entry, "nextDue");
            ranked.push_back({.severity = classifySeverity(due, warningDays(entry), now),
                              .sortDue = due.value_or(undated),
                              .order = qsizetype(ranked.size()),
                              .nextDue = due,
                              .record = &record,
                              .entry = &entry});
        }
    }
    // Taken after the loop, as growing the vector would invalidate it. With fewer than four checks
    // it equals the end and all are shown.
    const auto shown = ranked.begin() + std::min(qsizetype(ranked.size()), maxAlerts);
    // partial_sort is not stable; the running number in `order` decides equal dates and makes the
    // result the same for the same records.
    std::partial_sort(ranked.begin(), shown, ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.severity, a.sortDue, a.order) < std::tie(b.severity, b.sortDue, b.order);
    });
    QList<ComplianceAlert> alerts;
    for (auto it = ranked.begin(); it != shown; ++it) {
        const QString street = formatPropertyAddress(it->record->address);
        std::optional<QString> category = readString(*it->entry, "categoryId");
        if (category)
            category = category->toLower();
        alerts.append({.propertyName = it->record->name,
                       .addressLine = street.isEmpty() ? std::nullopt : std::optional(street),
                       .categoryId = category,
                       .title = entryTitle(*it->entry),
                       .nextDue = it->nextDue,
                       .severity = it->severity});
    }
    return alerts;
}

QList<ComplianceAlert> focusPanelAlerts(QList<ComplianceAlert> alerts) {
    // Urgency is left out here and the date alone decides. An undated check, though a warning,
    // thus falls behind an upcoming one due in 200 days, and is dropped if three such dated ones
    // precede it.
    std::stable_sort(alerts.begin(), alerts.end(), [](const ComplianceAlert& a, const ComplianceAlert& b) {
        return a.nextDue.value_or(farFuture()) < b.nextDue.value_or(farFuture());
    });
    return alerts.mid(0, maxPanelAlerts);
}

QString complianceStatusLabel(const ComplianceAlert& alert, Timestamp now) {
    if (!alert.nextDue)
        return QStringLiteral("Datum saknas");
    // Whole 24-hour spans, cut towards zero, not calendar days: 23 hours ahead or behind gives 0
    // and "Idag", 36 hours ago gives -1 and "1 d sen", 50 hours ahead gives "Om 2 d".
    const auto days = std::chrono::duration_cast<std::chrono::microseconds>(*alert.nextDue - now) /
                      std::chrono::microseconds(day);
    if (days == 0)
        return QStringLiteral("Idag");
    if (days < 0)
        return QStringLiteral("%1 d sen").arg(-days);
    return QStringLiteral("Om %1 d").arg(days);
}

std::optional<QString> alertIconForTitle(const QString& title) {
    struct KeywordIcon {
        QStringList keywords;
        QString icon;
    };
    static const std::array<KeywordIcon, 7> groups{{
        {{"energi", "värme", "varme"}, "energy_savings_leaf_outlined"},
        {{"elanläggning", "elanlagg", "el"}, "bolt_outlined"},
        {{"ventilation", "ovk", "luft"}, "air"},
        {{"brand", "sprinkler", "rök", "rok"}, "local_fire_department_outlined"},
        {{"hiss", "lift"}, "elevator"},
        {{"miljö", "miljo", "vatten"}, "eco_outlined"},
        {{"säkerhet", "sakerhet"}, "security"},
    }};
    // The first group with a match decides, so the order of the table matters: "Brand och
    // ventilation" gets "air", as the ventilation group stands before the fire one.
    const QString lower = title.toLower();
    for (const KeywordIcon& group : groups)
        if (containsAny(lower, group.keywords))
            return group.icon;
    return std::nullopt;
}

QColor severityColor(ComplianceSeverity severity) {
    switch (severity) {
    case ComplianceSeverity::overdue:
        return QColor(0xFFD32F2F);
    case ComplianceSeverity::warning:
        return QColor(0xFFF57C00);
    case ComplianceSeverity::upcoming:
        return QColor(0xFF78909C);
    case ComplianceSeverity::ok:
        break;
    }
    return QColor(0xFF4CAF50);
}

QString severityFallbackIcon(ComplianceSeverity severity) {
    switch (severity) {
    case ComplianceSeverity::overdue:
        return QStringLiteral("error_outline");
    case ComplianceSeverity::warning:
        return QStringLiteral("schedule");
    case ComplianceSeverity::upcoming:
        return QStringLiteral("info_outline");
    case ComplianceSeverity::ok:
        break;
    }
    return QStringLiteral("check_circle_outline");
}

QString complianceTileIcon(const ComplianceAlert& alert) {
    return complianceIconFor(alert.categoryId,
                             alertIconForTitle(alert.title).value_or(severityFallbackIcon(alert.severity)));
}

// Looks first at the record's own field, then at four payload keys in the order listed, then at
// the items of "images", which may be plain addresses or objects with a "url". An unusable value
// does not end the search, so an "image" of "foto.jpg" gives way to a "cover" that starts with
// https.
std::optional<QString> resolvePropertyImage(const PropertyWebsiteRecord& record) {
    if (record.imageUrl && usableImageText(*record.imageUrl))
        return record.imageUrl;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return std::nullopt;
    const Json& payload = *record.rawPayload;
    for (const char* key : {"imageUrl", "image", "cover", "thumbnail"})
        if (const auto it = payload.find(key); it != payload.end() && usableImage(*it))
            return QString::fromStdString(it->get<std::string>());
    const auto images = payload.find("images");
    if (images == payload.end() || !images->is_array())
        return std::nullopt;
    for (const Json& item : *images) {
        if (usableImage(item))
            return QString::fromStdString(item.get<std::string>());
        if (item.is_object())
            if (const auto url = item.find("url"); url != item.end() && usableImage(*url))
                return QString::fromStdString(url->get<std::string>());
    }
    return std::nullopt;
}

QColor lighten(const QColor& color) {
    const QColor hsl = color.toHsl();
    const float lightness = std::clamp(hsl.lightnessF() + 0.08f, 0.0f, 1.0f);
    // Greys have no hue and report -1; it is taken as 0, which adds no tint as their saturation is
    // 0.
    return QColor::fromHslF(std::max(hsl.hslHueF(), 0.0f), hsl.hslSaturationF(), lightness, hsl.alphaF())
        .toRgb();
}

// The latest changed first, of equal times the one listed first. Tens of thousands of records are
// ranked by reference and only the few shown are copied; only the latest are asked whether they
// hold the company-wide checks, as that question reads each record's payload.
QList<PropertyWebsiteRecord> highlightRecords(const QList<PropertyWebsiteRecord>& records) {
    std::vector<const PropertyWebsiteRecord*> ranked;
    ranked.reserve(std::size_t(records.size()));
    for (const PropertyWebsiteRecord& record : records)
        ranked.push_back(&record);
    // The pointers lie in one list, so comparing them compares positions there; it gives equal
    // times a fixed order that partial_sort alone would not keep.
    const auto later = [](const PropertyWebsiteRecord* a, const PropertyWebsiteRecord* b) {
        return a->updatedAt > b->updatedAt || (a->updatedAt == b->updatedAt && a < b);
    };
    QList<PropertyWebsiteRecord> highlights;
    // The ranks are sorted a few at a time, more when company-wide records take some of them.
    auto sorted = ranked.begin();
    // If two of the first 6 are company-wide, 4 are taken and the next round sorts places 7 to 12
    // to find the other 2; a further round would reach 24. `wanted` counts from the start of
    // `ranked`, and the loop ends early when the records run out.
    for (std::ptrdiff_t wanted = maxHighlights; highlights.size() < maxHighlights && sorted != ranked.end();
         wanted *= 2) {
        const auto end = ranked.begin() + std::min(wanted, std::ssize(ranked));
        std::partial_sort(sorted, end, ranked.end(), later);
        for (; sorted != end; ++sorted)
            if (highlights.size() < maxHighlights && !isCompanyRegelcenterRecord(**sorted))
                highlights.append(**sorted);
    }
    return highlights;
}

double sliderViewportFraction(double width) {
    // A width of 532 gives 0.5. For widths up to 280 the share stops at 0.95 and from 760 up at
    // 0.35, so there the page's width follows the slider's.
    return std::clamp(266.0 / width, 0.35, 0.95);
}

bool viewportFractionChanged(double current, double next) {
    // Small changes of width are let pass: from 532 to 540 the fraction falls by about 0.007 and
    // does not count, from 532 to 550 by about 0.016 and it does.
    return std::abs(next - current) >= 0.01;
}

QString overviewDateText(const QDate& date) {
    return QLocale(QLocale::Swedish, QLocale::Sweden).toString(date, QStringLiteral("d MMMM yyyy"));
}

} // namespace vemlok::dashboard
