#include "shared/services/property/compliance_payload_merge.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace vemlok {
namespace {

constexpr const char* entriesKey = "complianceEntries";
constexpr const char* markersKey = "complianceDeletedEntries";

constexpr std::array<const char*, 5> freshnessKeys{"updatedAt", "taskWorkOrderCompletedAt", "lastPerformed",
                                                   "taskWorkOrderCreatedAt", "linkedCommitAt"};

constexpr std::array<const char*, 8> workOrderKeys{
    "taskWorkOrderId",           "taskWorkOrderStatus",
    "taskWorkOrderCreatedAt",    "taskWorkOrderAssigneeId",
    "taskWorkOrderAssigneeName", "taskWorkOrderCompletedAt",
    "taskWorkOrderCompletedBy",  "taskWorkOrderCompletionCommitId"};

// Word boundaries are ASCII ones, so "klagomålet" is not the word itself.
const QRegularExpression& complaintTitlePattern() {
    thread_local const QRegularExpression pattern(
        QStringLiteral(R"((^klagom[aå]l\b)|(\(klagom[aå]l\))|(\bklagom[aå]l\b\s*$))"));
    return pattern;
}

const QRegularExpression& uuidPattern() {
    thread_local const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return pattern;
}

// The text form of a member, absent and null giving the empty text, trimmed.
QString textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    return jsonTextForm(*found).trimmed();
}

QString lowerOf(const Json& object, const char* key) {
    return textOf(object, key).toLower();
}

std::optional<Timestamp> dateOf(const Json& object, const char* key) {
    const QString text = textOf(object, key);
    return text.isEmpty() ? std::nullopt : Timestamp::parse(text);
}

// The member when it is a list; anything else counts as an empty list.
const Json& listOf(const Json& payload, const char* key) {
    static const Json empty = Json::array();
    const auto found = payload.find(key);
    return found != payload.end() && found->is_array() ? *found : empty;
}

bool isComplaintTitle(const QString& title) {
    const QString text = title.trimmed().toLower();
    return !text.isEmpty() && complaintTitlePattern().match(text).hasMatch();
}

QString complaintKey(const QString& title) {
    thread_local const QRegularExpression inParentheses(QStringLiteral(R"(\(klagom[aå]l\))"));
    thread_local const QRegularExpression word(QStringLiteral(R"(\bklagom[aå]l\b)"));
    thread_local const QRegularExpression dashes(QStringLiteral("[–—-]+"));
    QString key = title.trimmed().toLower();
    key.remove(inParentheses).remove(word);
    return key.simplified().replace(dashes, QStringLiteral("-")).trimmed();
}

QString entryKey(const Json& entry) {
    if (const QString unique = textOf(entry, "uniqueKey"); !unique.isEmpty())
        return QLatin1String("uk:") + unique.toLower();
    QString title = textOf(entry, "title");
    if (title.isEmpty())
        title = textOf(entry, "label");
    if (title.isEmpty())
        title = textOf(entry, "type");
    title = title.toLower();
    if (!title.isEmpty() && isComplaintTitle(title))
        if (const QString complaint = complaintKey(title); !complaint.isEmpty())
            return QLatin1String("complaint:") + complaint;
    const QString category = lowerOf(entry, "categoryId");
    const QString program = lowerOf(entry, "programId");
    const QString criterion = textOf(entry, "criterionId");
    if (!title.isEmpty() || !category.isEmpty() || !program.isEmpty() || !criterion.isEmpty())
        return QLatin1String("t:") + title + QLatin1String("|c:") + category + QLatin1String("|p:") +
               program + QLatin1String("|cr:") + criterion;
    if (const QString id = textOf(entry, "id"); !id.isEmpty())
        return QLatin1String("id:") + id;
    return QLatin1String("raw:") + QString::fromUtf8(dumpJson(entry));
}

// The latest of the entry's dates that is not in the future.
std::optional<Timestamp> freshnessOf(const Json& entry, Timestamp now) {
    std::optional<Timestamp> latest;
    for (const char* key : freshnessKeys)
        if (const auto date = dateOf(entry, key); date && *date <= now && (!latest || *date > *latest))
            latest = date;
    return latest;
}

// A due date in year 9999 or later marks a check without end date.
bool isPermanent(const Json& entry) {
    const auto due = dateOf(entry, "nextDue");
    if (!due)
        return false;
    return *due >= (due->isUtc() ? Timestamp::utc(9999, 1, 1) : Timestamp::local(9999, 1, 1));
}

bool isDone(const Json& entry) {
    return lowerOf(entry, "taskWorkOrderStatus") == QLatin1String("done");
}

int completionRank(const Json& entry) {
    if (isDone(entry))
        return 3;
    if (dateOf(entry, "taskWorkOrderCompletedAt"))
        return 2;
    return dateOf(entry, "lastPerformed") ? 1 : 0;
}

std::optional<Timestamp> completionTime(const Json& entry) {
    if (auto completed = dateOf(entry, "taskWorkOrderCompletedAt"))
        return completed;
    return dateOf(entry, "lastPerformed");
}

// The copy that is further along; every tie goes to a.
const Json& pickBetter(const Json& a, const Json& b) {
    if (isPermanent(b) && !isPermanent(a))
        return b;
    if (isDone(b) && !isDone(a))
        return b;
    if (const int rankA = completionRank(a), rankB = completionRank(b); rankA != rankB)
        return rankA > rankB ? a : b;
    const auto timeA = completionTime(a);
    const auto timeB = completionTime(b);
    if (timeB && (!timeA || *timeB > *timeA))
        return b;
    return a;
}

bool isUuid(const QString& text) {
    return uuidPattern().match(text).hasMatch();
}

// Keeps the work order that this machine attached while the backend copy does not know it yet.
Json mergeLocalWorkOrderState(const Json& chosen, const Json& remote, const Json& local) {
    Json result = chosen;
    const QString localId = textOf(local, "taskWorkOrderId");
    if (localId.isEmpty())
        return result;
    const QString remoteId = textOf(remote, "taskWorkOrderId");
    const auto localCreated = dateOf(local, "taskWorkOrderCreatedAt");
    const auto remoteCreated = dateOf(remote, "taskWorkOrderCreatedAt");
    const bool localIsNewer = localCreated && (!remoteCreated || *localCreated > *remoteCreated);
    if (!remoteId.isEmpty() && !(isUuid(localId) && !isUuid(remoteId)) && localId != remoteId &&
        !localIsNewer)
        return result;
    for (const char* key : workOrderKeys)
        if (!textOf(local, key).isEmpty())
            result[key] = local[key];
    return result;
}

// A map that keeps its keys in the order they were first inserted; a replaced value keeps its
// place, a removed key that comes back goes to the end.
template <typename V>
class InsertionOrderedMap final {
public:
    V* find(const QString& key) {
        const auto found = m_index.constFind(key);
        return found == m_index.cend() ? nullptr : &*m_slots[*found].value;
    }
    void put(const QString& key, V value) {
        if (V* held = find(key)) {
            *held = std::move(value);
            return;
        }
        m_index.insert(key, m_slots.size());
        m_slots.push_back({key, std::move(value)});
    }
    void remove(const QString& key) {
        if (const auto found = m_index.constFind(key); found != m_index.cend()) {
            m_slots[*found].value.reset();
            m_index.erase(found);
        }
    }
    bool isEmpty() const { return m_index.isEmpty(); }
    template <typename F>
    void forEach(F visit) const {
        for (const Slot& slot : m_slots)
            if (slot.value)
                visit(slot.key, *slot.value);
    }

private:
    struct Slot {
        QString key;
        std::optional<V> value;
    };

    std::vector<Slot> m_slots;
    QHash<QString, std::size_t> m_index;
};

class ComplianceMerge final {
public:
    explicit ComplianceMerge(Timestamp now)
        : m_now(now) {}

    void upsertDeletion(const Json& marker) {
        if (!marker.is_object())
            return;
        const QString key = textOf(marker, "key");
        if (key.isEmpty())
            return;
        const auto deletedAt = dateOf(marker, "deletedAt");
        // A dated marker gives way only to a later one.
        if (const auto* held = m_markers.find(key); held && *held && !(deletedAt && *deletedAt > **held))
            return;
        m_markers.put(key, deletedAt);
    }

    void upsert(const Json& entry, bool fromLocal) {
        if (!entry.is_object())
            return;
        const QString key = entryKey(entry);
        bool revived = false;
        if (const auto* marker = m_markers.find(key)) {
            const auto freshness = freshnessOf(entry, m_now);
            if (!freshness)
                return;
            if (*marker && **marker <= m_now && *freshness < **marker)
                return;
            m_markers.remove(key);
            revived = true;
        }
        Json* held = m_entries.find(key);
        if (!held) {
            // The local side adds no entry that the backend lacks, unless it came back past a marker.
            if (!fromLocal || revived)
                m_entries.put(key, entry);
            return;
        }
        if (fromLocal)
            *held = mergeLocalWorkOrderState(pickBetter(*held, entry), *held, entry);
        else
            *held = Json(pickBetter(entry, *held));
    }

    Json entries() const {
        Json list = Json::array();
        m_entries.forEach([&](const QString&, const Json& entry) { list.push_back(entry); });
        return list;
    }

    bool hasMarkers() const { return !m_markers.isEmpty(); }

    Json markers() const {
        Json list = Json::array();
        m_markers.forEach([&](const QString& key, const std::optional<Timestamp>& deletedAt) {
            Json marker{{"key", key.toStdString()}};
            if (deletedAt)
                marker["deletedAt"] = deletedAt->toIso8601().toStdString();
            list.push_back(std::move(marker));
        });
        return list;
    }

private:
    Timestamp m_now;
    InsertionOrderedMap<std::optional<Timestamp>> m_markers;
    InsertionOrderedMap<Json> m_entries;
};

} // namespace

RawPayload mergeCompliancePayload(const RawPayload& local, const RawPayload& remote,
                                  bool remoteAuthoritativeDeletions, Timestamp now) {
    if (!local)
        return nullptr;
    const Json& localEntries = listOf(*local, entriesKey);
    const Json& localMarkers = listOf(*local, markersKey);
    if (localEntries.empty() && localMarkers.empty())
        return nullptr;

    Json result = remote && remote->is_object() ? *remote : Json::object();
    ComplianceMerge merge(now);
    for (const Json& marker : listOf(result, markersKey))
        merge.upsertDeletion(marker);
    if (!remoteAuthoritativeDeletions)
        for (const Json& marker : localMarkers)
            merge.upsertDeletion(marker);
    for (const Json& entry : listOf(result, entriesKey))
        merge.upsert(entry, false);
    for (const Json& entry : localEntries)
        merge.upsert(entry, true);

    result[entriesKey] = merge.entries();
    if (merge.hasMarkers())
        result[markersKey] = merge.markers();
    else
        result.erase(markersKey);
    return makeRawPayload(std::move(result));
}

} // namespace vemlok
