#include "shared/services/property/compliance_payload_merge.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "shared/services/compliance/compliance_entry_format.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <array>
#include <deque>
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

const QRegularExpression& uuidPattern() {
    thread_local const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return pattern;
}

// The member, or null when it is absent or null.
const Json* memberOf(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// The text form of a member, absent and null giving the empty text, trimmed.
QString textOf(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    return value ? jsonTextForm(*value).trimmed() : QString();
}

QString lowerOf(const Json& object, const char* key) {
    return textOf(object, key).toLower();
}

// The merge reads many short texts; an ASCII string is looked at where it is, without a copy.
const std::string* asciiString(const Json* value) {
    if (!value || !value->is_string())
        return nullptr;
    const std::string& text = value->get_ref<const std::string&>();
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ? &text
                                                                                                  : nullptr;
}

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the text form of the member, trimmed, is not empty.
bool hasText(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    if (const std::string* ascii = asciiString(value))
        return !std::ranges::all_of(*ascii, isAsciiSpace);
    return value && !textOf(object, key).isEmpty();
}

std::optional<Timestamp> dateOf(const Json& object, const char* key) {
    const std::string* ascii = asciiString(memberOf(object, key));
    if (ascii && ascii->size() <= 64) {
        char16_t units[64];
        std::ranges::copy(*ascii, units);
        const QStringView text = QStringView(units, qsizetype(ascii->size())).trimmed();
        return text.isEmpty() ? std::nullopt : Timestamp::parse(text);
    }
    const QString text = textOf(object, key);
    return text.isEmpty() ? std::nullopt : Timestamp::parse(text);
}

// The member when it is a list; anything else counts as an empty list.
const Json& listOf(const Json& payload, std::string_view key) {
    static const Json empty = Json::array();
    const auto found = payload.find(key);
    return found != payload.end() && found->is_array() ? *found : empty;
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
    static const Timestamp utcStart = Timestamp::utc(9999, 1, 1);
    static const Timestamp localStart = Timestamp::local(9999, 1, 1);
    const auto due = dateOf(entry, "nextDue");
    return due && *due >= (due->isUtc() ? utcStart : localStart);
}

bool isDone(const Json& entry) {
    if (const std::string* ascii = asciiString(memberOf(entry, "taskWorkOrderStatus")))
        return QLatin1StringView(ascii->data(), qsizetype(ascii->size()))
                   .trimmed()
                   .compare(QLatin1StringView("done"), Qt::CaseInsensitive) == 0;
    return lowerOf(entry, "taskWorkOrderStatus") == QLatin1String("done");
}

// An entry with what the choice between two copies weighs, read once.
struct Candidate {
    explicit Candidate(const Json& from)
        : entry(&from)
        , permanent(isPermanent(from))
        , done(isDone(from)) {
        const auto completedAt = dateOf(from, "taskWorkOrderCompletedAt");
        const auto lastPerformed = completedAt ? std::nullopt : dateOf(from, "lastPerformed");
        rank = done ? 3 : completedAt ? 2 : lastPerformed ? 1 : 0;
        completionTime = completedAt ? completedAt : lastPerformed;
    }

    const Json* entry;
    // The entry when it is a merged copy that the merge owns and may give away.
    Json* owned = nullptr;
    bool permanent;
    bool done;
    int rank;
    std::optional<Timestamp> completionTime;
};

// The copy that is further along; every tie goes to a.
const Candidate& pickBetter(const Candidate& a, const Candidate& b) {
    if (b.permanent && !a.permanent)
        return b;
    if (b.done && !a.done)
        return b;
    if (a.rank != b.rank)
        return a.rank > b.rank ? a : b;
    if (b.completionTime && (!a.completionTime || *b.completionTime > *a.completionTime))
        return b;
    return a;
}

bool isUuid(const QString& text) {
    return uuidPattern().match(text).hasMatch();
}

// The chosen entry with the work order that this machine attached while the backend copy does not
// know it yet; none when the chosen entry stays as it is.
std::optional<Json> withLocalWorkOrderState(const Json& chosen, const Json& remote, const Json& local) {
    const QString localId = textOf(local, "taskWorkOrderId");
    if (localId.isEmpty())
        return std::nullopt;
    const QString remoteId = textOf(remote, "taskWorkOrderId");
    const auto localIsNewer = [&] {
        const auto localCreated = dateOf(local, "taskWorkOrderCreatedAt");
        const auto remoteCreated = dateOf(remote, "taskWorkOrderCreatedAt");
        return localCreated && (!remoteCreated || *localCreated > *remoteCreated);
    };
    if (!remoteId.isEmpty() && localId != remoteId && !(isUuid(localId) && !isUuid(remoteId)) &&
        !localIsNewer())
        return std::nullopt;
    Json result = chosen;
    for (const char* key : workOrderKeys)
        if (hasText(local, key))
            result[key] = *memberOf(local, key);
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
    qsizetype size() const { return m_index.size(); }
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

// The entries are held by address: the payloads' own, or merged copies that the merge keeps.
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
        const QString key = storedComplianceIdentityKey(entry);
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
        Candidate* held = m_entries.find(key);
        if (!held) {
            // The local side adds no entry that the backend lacks, unless it came back past a marker.
            if (!fromLocal || revived)
                m_entries.put(key, Candidate(entry));
            return;
        }
        const Candidate incoming(entry);
        if (!fromLocal) {
            *held = pickBetter(incoming, *held);
            return;
        }
        const Candidate& chosen = pickBetter(*held, incoming);
        if (std::optional<Json> merged = withLocalWorkOrderState(*chosen.entry, *held->entry, entry)) {
            Json& owned = m_merged.emplace_back(*std::move(merged));
            *held = Candidate(owned);
            held->owned = &owned;
        } else {
            *held = chosen;
        }
    }

    // The entries in order; the merged copies are moved out.
    Json takeEntries() {
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(std::size_t(m_entries.size()));
        m_entries.forEach([&](const QString&, const Candidate& candidate) {
            list.push_back(candidate.owned ? std::move(*candidate.owned) : *candidate.entry);
        });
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
    InsertionOrderedMap<Candidate> m_entries;
    std::deque<Json> m_merged; // stable addresses
};

// The remote payload without its two lists, which the merge replaces in their places.
Json payloadShell(const RawPayload& remote) {
    Json shell = Json::object();
    if (!remote || !remote->is_object())
        return shell;
    for (const auto& [key, value] : remote->items())
        shell[key] = key == entriesKey || key == markersKey ? Json() : value;
    return shell;
}

// Whether the merge of the payload with an equal copy gives it back as it is: without markers, which
// are written anew, and with entries that are all objects of distinct identities.
bool mergesIntoItself(const Json& payload) {
    if (!payload.is_object() || payload.contains(markersKey))
        return false;
    const Json& entries = listOf(payload, entriesKey);
    QSet<QString> identities;
    identities.reserve(qsizetype(entries.size()));
    for (const Json& entry : entries) {
        if (!entry.is_object())
            return false;
        const qsizetype before = identities.size();
        identities.insert(storedComplianceIdentityKey(entry));
        if (identities.size() == before)
            return false;
    }
    return true;
}

} // namespace

RawPayload mergeCompliancePayload(const RawPayload& local, const RawPayload& remote,
                                  bool remoteAuthoritativeDeletions, Timestamp now) {
    if (!local)
        return nullptr;
    const Json& localEntries = listOf(*local, entriesKey);
    const Json& localMarkers = listOf(*local, markersKey);
    if (localEntries.empty() && localMarkers.empty())
        return nullptr;
    // Mostly the backend holds what the cache holds; merging that copy entry by entry costs a whole load.
    if (remote && (remote == local || *remote == *local) && mergesIntoItself(*remote))
        return remote;

    static const Json noPayload = Json::object();
    const Json& remotePayload = remote && remote->is_object() ? *remote : noPayload;
    ComplianceMerge merge(now);
    for (const Json& marker : listOf(remotePayload, markersKey))
        merge.upsertDeletion(marker);
    if (!remoteAuthoritativeDeletions)
        for (const Json& marker : localMarkers)
            merge.upsertDeletion(marker);
    for (const Json& entry : listOf(remotePayload, entriesKey))
        merge.upsert(entry, false);
    for (const Json& entry : localEntries)
        merge.upsert(entry, true);

    Json result = payloadShell(remote);
    result[entriesKey] = merge.takeEntries();
    if (merge.hasMarkers())
        result[markersKey] = merge.markers();
    else
        result.erase(markersKey);
    return makeRawPayload(std::move(result));
}

} // namespace vemlok
