/*
 * Builds the functions that sendWrite uses, after a lost answer or a conflict, to learn whether a
 * write reached the backend. A create recogniser lists records through its RecordLister, finds the
 * sent record by its identifying fields, and then turns the match into a Holding. Two further
 * recognisers answer with a fixed Holding and make no request. Exceptions from listing are not
 * caught here; lookFor logs them and counts that look as unread. The coroutines own copies of
 * their arguments except the ApiClient, which they take by reference, so it must outlive the
 * returned task.
 */
#include "shared/services/network/write_recognisers.h"

#include "core/async/task.h"
#include "core/network/api_client.h"
#include "shared/services/network/commit_api_dio.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// The order of the checks decides: {"total": 2, "items": [a, b]} gives [a, b], while {"id": "x"}
// gives an array holding that one object.
Json recordsIn(const Json& answer) {
    if (answer.is_array())
        return answer;
    if (answer.is_object()) {
        for (const auto& [key, value] : answer.items())
            if (value.is_array())
                return value;
        if (answer.contains("id"))
            return Json::array({answer});
    }
    // A null or scalar answer, or an object with neither an array nor an id, counts as an empty
    // list, which the callers report as NotWritten.
    return Json::array();
}

// The pointer leads into the record, so it is valid only while that record lives unchanged. A
// value that is not an object has no fields and gives nullptr.
const Json* fieldOf(const Json& record, const QString& name) {
    const auto found = record.find(name.toStdString());
    return found == record.end() ? nullptr : &*found;
}

bool holds(const Json& record, const QString& field, const Json& value) {
    const Json* stored = fieldOf(record, field);
    return stored && *stored == value;
}

// Whether the record holds every field of `sent` named in `fields` (every sent field it shows when none are
// named): a field the backend never shows back (a password) says nothing.
bool holdsAsSent(const Json& record, const Json& sent, const QStringList& fields) {
    if (!sent.is_object())
        return true;
    for (const auto& [key, value] : sent.items()) {
        const QString name = QString::fromStdString(key);
        // The loop runs over what was sent, so a name in `fields` that the write did not send is
        // never compared.
        if (!fields.isEmpty() && !fields.contains(name))
            continue;
        const Json* stored = fieldOf(record, name);
        // A field missing from the record is a difference only when `fields` is given. With sent
        // {"name": "a", "password": "b"} and record {"name": "a"}, an empty `fields` gives true,
        // but `fields` naming password gives false.
        if (stored ? *stored != value : !fields.isEmpty())
            return false;
    }
    return true;
}

// The result refers into `write`, or to a shared null value when the body is not JSON, so `write`
// must outlive it.
const Json& bodyOf(const ApiRequest& write) {
    static const Json none;
    const auto* json = std::get_if<Json>(&write.body);
    return json ? *json : none;
}

// Whether the record is the one the fields of `sent` identify (every sent field it shows when none are
// named).
bool identifiedBy(const Json& record, const Json& sent, const QStringList& identifying) {
    if (identifying.isEmpty())
        return holdsAsSent(record, sent, {});
    // Stricter than holdsAsSent: an identifying field absent from the sent body matches no record,
    // so a write lacking its own id is never taken for a stored one.
    return std::all_of(identifying.begin(), identifying.end(), [&](const QString& field) {
        const Json* value = fieldOf(sent, field);
        return value && holds(record, field, *value);
    });
}

// Returns the first match in list order, as a pointer into `records`, which the caller must keep
// alive.
const Json* findIdentified(const Json& records, const Json& sent, const QStringList& identifying) {
    for (const Json& record : records)
        if (record.is_object() && identifiedBy(record, sent, identifying))
            return &record;
    return nullptr;
}

// The lambdas below only hand their captures to these coroutines, whose frames own copies of them.
Task<Json> listWith(std::function<ApiRequest(const ApiRequest& write)> listing, ApiClient& client,
                    ApiRequest write) {
    ApiRequest request = listing(write);
    request.extras.insert(noRetryExtra, true);
    auto fetching = client.fetch(std::move(request));
    const ApiResponse answer = co_await std::move(fetching);
    co_return recordsIn(answer.data);
}

Task<WriteTrace> findCreated(RecordLister lister, QStringList identifying, QStringList compared,
                             ApiClient& client, ApiRequest write) {
    const Json sent = bodyOf(write);
    auto listing = lister(client, write);
    const Json records = co_await std::move(listing);
    // Identity is settled first and content second. With "id" identifying and nothing named in
    // `compared`, sent {"id": "a", "title": "x"} against stored {"id": "a", "title": "y"} gives
    // Other, so sendWrite does not send it again.
    if (const Json* record = findIdentified(records, sent, identifying))
        co_return WriteTrace{holdsAsSent(*record, sent, compared) ? Holding::Written : Holding::Other,
                             *record};
    co_return WriteTrace{Holding::NotWritten, nullptr};
}

Task<WriteTrace> findCreatedEach(RecordLister lister, QString field, QStringList identifying,
                                 ApiClient& client, ApiRequest write) {
    // This points into the coroutine's own copy of the write and stays valid across the await
    // below; the lister receives a separate copy.
    const Json* sent = fieldOf(bodyOf(write), field);
    auto listing = lister(client, write);
    const Json records = co_await std::move(listing);
    Json found = Json::array();
    const bool listed = sent && sent->is_array();
    if (listed)
        for (const Json& each : *sent)
            if (const Json* record = findIdentified(records, each, identifying))
                found.push_back(*record);
    // Also covers a missing field, a value that is no array and an empty array, so `sent` is known
    // to be non-null in the next check.
    if (found.empty())
        co_return WriteTrace{Holding::NotWritten, nullptr};
    // Two found of three sent is neither written nor absent. Other stops sendWrite from sending
    // the whole batch again, which could double the two already there.
    if (found.size() < sent->size())
        co_return WriteTrace{Holding::Other, nullptr};
    // The stored records go under the same field name as in the sent body and in the order they
    // were sent.
    co_return WriteTrace{Holding::Written, Json{{field.toStdString(), std::move(found)}}};
}

} // namespace

RecordLister listedBy(std::function<ApiRequest(const ApiRequest& write)> listing) {
    return [listing = std::move(listing)](ApiClient& client, ApiRequest write) {
        return listWith(listing, client, std::move(write));
    };
}

Recogniser recogniseCreate(RecordLister lister, QStringList identifying, QStringList compared) {
    return [lister = std::move(lister), identifying = std::move(identifying),
            compared = std::move(compared)](ApiClient& client, ApiRequest write) {
        return findCreated(lister, identifying, compared, client, std::move(write));
    };
}

Recogniser recogniseCreatedEach(RecordLister lister, QString field, QStringList identifying) {
    return [lister = std::move(lister), field = std::move(field),
            identifying = std::move(identifying)](ApiClient& client, ApiRequest write) {
        return findCreatedEach(lister, field, identifying, client, std::move(write));
    };
}

Recogniser storesNothing() {
    // This lambda is itself a coroutine, which is sound because it captures nothing: its frame
    // needs nothing from the closure once the call has returned.
    return [](ApiClient&, ApiRequest) -> Task<WriteTrace> {
        co_return WriteTrace{Holding::Nothing, nullptr};
    };
}

// On this answer sendWrite rethrows a conflict as it came and turns any other lost answer into
// WriteOutcomeUnknown, without a second send.
Recogniser unrecognisable() {
    return [](ApiClient&, ApiRequest) -> Task<WriteTrace> {
        co_return WriteTrace{Holding::Unknowable, nullptr};
    };
}

} // namespace vemlok
