/*
 * Decides when two compliance entries are the same one, and keeps the list of deletion markers by
 * that identity. An entry is reduced to a text key from the strongest field it has: its unique
 * key, its complaint title, its title with category, program and criterion, then its id. A prefix
 * such as "uk:" or "t:" keeps keys of different kinds apart. Which steps apply depends on the
 * rules the caller passes. The remaining functions recognise company-wide records, read positive
 * numbers, hash text and hand out increasing ids.
 */
#include "shared/services/compliance/compliance_entry_format.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vemlok {
namespace {

QString textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? QString() : jsonTextForm(*found).trimmed();
}

// Word boundaries are ASCII ones, so "klagomålet" is not the word itself.
const QRegularExpression& complaintTitlePattern() {
    // The word counts at the start, at the end, or anywhere in parentheses: "klagomål buller" and
    // "buller (klagomål) kök" match, "om klagomål i kök" does not. The pattern is case-sensitive,
    // so the text must be lowercased first.
    thread_local const QRegularExpression pattern(
        QStringLiteral(R"((^klagom[aå]l\b)|(\(klagom[aå]l\))|(\bklagom[aå]l\b\s*$))"));
    return pattern;
}

// Case is ignored except in the criterion id. The title "Radon " with criterion "X1" alone gives
// "t:radon|c:|p:|cr:X1". The final comparison in sameComplianceIdentity folds the fields the same
// way, and the two must stay in step.
QString titleKeyOf(const ComplianceIdentityFields& entry) {
    return QLatin1String("t:") + entry.title.trimmed().toLower() + QLatin1String("|c:") +
           entry.categoryId.trimmed().toLower() + QLatin1String("|p:") + entry.programId.trimmed().toLower() +
           QLatin1String("|cr:") + entry.criterionId.trimmed();
}

} // namespace

bool isComplaintTitle(const QString& title) {
    const QString text = title.trimmed().toLower();
    // Every match holds the word's first letters; most titles are settled without the pattern.
    return text.contains(u"klagom") && complaintTitlePattern().match(text).hasMatch();
}

// Ignores case but does not trim, so " buller" is not found.
bool isComplaintCategory(const QString& categoryId) {
    static const QStringList categories{
        QStringLiteral("buller"),          QStringLiteral("elektromagnetiska_falt"),
        QStringLiteral("fukt_mikro"),      QStringLiteral("radon"),
        QStringLiteral("skadedjur"),       QStringLiteral("lukt"),
        QStringLiteral("temperatur_drag"), QStringLiteral("ventilation")};
    return categories.contains(categoryId.toLower());
}

// "Klagomål buller" and "Buller (klagomål)" both give "buller". A title of the bare word gives an
// empty key, which callers must check for.
QString complaintKey(const QString& title) {
    thread_local const QRegularExpression inParentheses(QStringLiteral(R"(\(klagom[aå]l\))"));
    thread_local const QRegularExpression word(QStringLiteral(R"(\bklagom[aå]l\b)"));
    thread_local const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    thread_local const QRegularExpression dashes(QStringLiteral("[–—-]+"));
    QString key = title.trimmed().toLower();
    // The parenthesised form goes first; removing the bare word first would leave "()" in the key.
    key.remove(inParentheses).remove(word);
    return key.replace(spaces, QStringLiteral(" ")).replace(dashes, QStringLiteral("-")).trimmed();
}

QString complianceIdentityKey(const ComplianceIdentityFields& entry, ComplianceIdentityRules rules,
                              const Json* rawEntry) {
    if (const QString unique = entry.uniqueKey.trimmed(); !unique.isEmpty())
        return QLatin1String("uk:") + unique.toLower();
    const QString title = entry.title.trimmed();
    // An empty complaint key falls through to the title key; otherwise every entry titled just
    // "Klagomål" would share one identity whatever its category.
    if (rules != ComplianceIdentityRules::Service && isComplaintTitle(title))
        if (const QString complaint = complaintKey(title); !complaint.isEmpty())
            return QLatin1String("complaint:") + complaint;
    // One filled field is enough; the others leave empty slots in the key.
    if (!title.isEmpty() || !entry.categoryId.trimmed().isEmpty() || !entry.programId.trimmed().isEmpty() ||
        !entry.criterionId.trimmed().isEmpty())
        return titleKeyOf(entry);
    if (rules == ComplianceIdentityRules::Service)
        return {};
    if (const QString id = entry.id.trimmed(); !id.isEmpty())
        return QLatin1String("id:") + id;
    // Last resort for an entry with no identifying field: it matches another only if both
    // serialize to the same text.
    if (rules == ComplianceIdentityRules::StoreMerge && rawEntry)
        return QLatin1String("raw:") + QString::fromUtf8(dumpJson(*rawEntry));
    return {};
}

// The title falls back to "label" and then "type". {"type": "Radon"} therefore gives
// "t:radon|c:|p:|cr:", and its id plays no part.
QString storedComplianceIdentityKey(const Json& entry) {
    ComplianceIdentityFields fields{.id = textOf(entry, "id"),
                                    .title = textOf(entry, "title"),
                                    .categoryId = textOf(entry, "categoryId"),
                                    .programId = textOf(entry, "programId"),
                                    .criterionId = textOf(entry, "criterionId"),
                                    .uniqueKey = textOf(entry, "uniqueKey")};
    if (fields.title.isEmpty())
        fields.title = textOf(entry, "label");
    if (fields.title.isEmpty())
        fields.title = textOf(entry, "type");
    return complianceIdentityKey(fields, ComplianceIdentityRules::StoreMerge, &entry);
}

bool sameComplianceIdentity(const ComplianceIdentityFields& first, const ComplianceIdentityFields& second) {
    if (first.id == second.id)
        return true;
    const QString firstUnique = first.uniqueKey.trimmed();
    const QString secondUnique = second.uniqueKey.trimmed();
    // Two different unique keys settle the matter, however alike the titles are. If just one side
    // has a key, the comparison goes on with the titles.
    if (!firstUnique.isEmpty()) {
        if (firstUnique == secondUnique)
            return true;
        if (!secondUnique.isEmpty())
            return false;
    }
    // A shared complaint key is enough even when category, program or criterion differ. Without
    // one, the four fields below decide.
    if (isComplaintTitle(first.title) && isComplaintTitle(second.title)) {
        const QString key = complaintKey(first.title);
        if (!key.isEmpty() && key == complaintKey(second.title))
            return true;
    }
    return first.title.trimmed().toLower() == second.title.trimmed().toLower() &&
           first.categoryId.trimmed().toLower() == second.categoryId.trimmed().toLower() &&
           first.programId.trimmed().toLower() == second.programId.trimmed().toLower() &&
           first.criterionId.trimmed() == second.criterionId.trimmed();
}

// Returns an array with one marker per key. Old markers come first in their order, then new
// deletions; a key that is live again loses its marker.
Json mergeComplianceDeletionMarkers(const Json* oldMarkers, const QList<ComplianceIdentityFields>& live,
                                    const QList<ComplianceIdentityFields>& deleted, Timestamp nowUtc) {
    QSet<QString> liveKeys;
    for (const ComplianceIdentityFields& entry : live)
        liveKeys.insert(complianceIdentityKey(entry, ComplianceIdentityRules::Screen));

    // A later marker of a key takes the earlier one's place.
    std::vector<Json> remembered;
    // Maps a key to its index in remembered. Nothing is erased from that vector, so the indexes
    // stay valid while it grows.
    QHash<QString, std::size_t> positions;
    const auto remember = [&](const QString& key, Json marker) {
        if (const auto found = positions.constFind(key); found != positions.cend())
            remembered[*found] = std::move(marker);
        else {
            positions.insert(key, remembered.size());
            remembered.push_back(std::move(marker));
        }
    };
    if (oldMarkers && oldMarkers->is_array())
        for (const Json& marker : *oldMarkers) {
            if (!marker.is_object())
                continue;
            const QString key = textOf(marker, "key");
            if (!key.isEmpty() && !liveKeys.contains(key))
                remember(key, marker);
        }

    const QString now = nowUtc.toUtc().toIso8601();
    for (const ComplianceIdentityFields& entry : deleted) {
        const QString key = complianceIdentityKey(entry, ComplianceIdentityRules::Screen);
        if (key.isEmpty() || liveKeys.contains(key))
            continue;
        if (const auto found = positions.constFind(key); found != positions.cend()) {
            const auto deletedAt = Timestamp::parse(textOf(remembered[*found], "deletedAt"));
            // A marker dated now or later stays. With now at 12:00, one from 12:05 is kept and one
            // from 11:00 is replaced; an unreadable date is replaced too.
            if (deletedAt && *deletedAt >= nowUtc)
                continue;
        }
        remember(key, Json{{"key", key.toStdString()}, {"deletedAt", now.toStdString()}});
    }

    Json list = Json::array();
    for (Json& marker : remembered)
        list.push_back(std::move(marker));
    return list;
}

bool isCompanyRegelcenterRecord(const PropertyWebsiteRecord& record) {
    // Asked of every record on every pass over tens of thousands: compared without copies.
    if (QStringView(record.sourceUrl).trimmed().compare(u"company://regelcenter", Qt::CaseInsensitive) == 0)
        return true;
    if (QStringView(record.fingerprint).trimmed() == QLatin1String(companyRegelcenterFingerprint))
        return true;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return false;
    // Just a JSON true counts; the text "true" and the number 1 do not.
    const auto flag = record.rawPayload->find("companyRegelcenter");
    return flag != record.rawPayload->end() && flag->is_boolean() && flag->get<bool>();
}

// Fractions are cut off: 3.9 gives 3 and 0.5 gives none. Text must be a whole number, so "12"
// gives 12 and "3.9" gives none.
std::optional<qint64> parsePositiveIntValue(const Json& value) {
    std::optional<qint64> parsed;
    if (value.is_number()) {
        const double number = std::trunc(value.get<double>());
        // The upper bound keeps large values within qint64, whose maximum is about 9.22e18.
        // Integers are read directly because a double is not exact above 2^53.
        if (std::isfinite(number) && number < 9.0e18)
            parsed = value.is_number_integer() ? value.get<qint64>() : qint64(number);
    } else if (!value.is_null()) {
        bool ok = false;
        const qint64 number = jsonTextForm(value).trimmed().toLongLong(&ok);
        if (ok)
            parsed = number;
    }
    return parsed && *parsed > 0 ? parsed : std::nullopt;
}

// Mixes in whole UTF-16 units instead of bytes, so text beyond ASCII hashes differently from
// FNV-1a over UTF-8. The multiplication wraps at 32 bits by design of the hash.
quint32 fnv1a(QStringView text) {
    quint32 hash = 0x811c9dc5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Padded to eight digits: a hash of 0x2a gives "0000002a", and the empty text gives "811c9dc5".
QString fnv1aHex(QStringView text) {
    return QStringLiteral("%1").arg(fnv1a(text), 8, 16, QLatin1Char('0'));
}

// Strictly increasing within one run, even if the clock stands still or goes back. After 1000, a
// clock at 1000 gives 1001, one at 990 then gives 1002, and one at 5000 gives 5000.
qint64 uniqueEpochMilliseconds() {
    static qint64 last = 0;
    last = std::max(last + 1, Timestamp::now().millisecondsSinceEpoch());
    return last;
}

} // namespace vemlok
