/*
 * Answers the property and unit routes of the fake backend and holds the records behind them. A
 * request first passes the guard its route was installed with; then the handler checks the input
 * it needs and, where the company-wide record is concerned, asks mayChangeCompanyRecord before it
 * stores or removes anything. Handlers dereference callerAccess without testing it, so they must
 * stay behind guarded, which has already answered 401 when there is no account. CompanyRecords
 * keeps the records of all companies in one vector under one mutex, and its writes drop the cached
 * list texts that ofCompanyText builds.
 */
#include "fake_backend/properties_routes.h"

#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/property_record_rights.h"
#include "fake_backend/route_access.h"
#include "fake_backend/route_replies.h"
#include "shared/services/property/property_transfer_code.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

// Compares the two members as JSON values, an absent one as null: two records without a companyId
// and with equal fingerprints are the same record, while the number 1 and the text "1" are
// different companies.
bool sameRecord(const Json& a, const Json& b) {
    return a.value("companyId", Json()) == b.value("companyId", Json()) &&
           a.value("fingerprint", Json()) == b.value("fingerprint", Json());
}

Reply listOf(const QList<Json>& records) {
    Json list = Json::array();
    for (const Json& record : records)
        list.push_back(record);
    return Reply::json(list);
}

Reply companyList(const CompanyRecords& records, const ReceivedRequest& request) {
    // An absent companyId and an empty one ("?companyId=") both become the empty text here and are
    // answered with 400.
    const QString companyId = request.queryValue(QStringLiteral("companyId")).value_or(QString());
    if (companyId.isEmpty())
        return failure(400, "companyId is required");
    return Reply::raw(records.ofCompanyText(companyId), "application/json; charset=utf-8");
}

bool isCompanyWide(const QString& fingerprint) {
    return fingerprint == QLatin1String(companyWideFingerprint);
}

// Searches company by company in the order of companyIds, so with several companies an earlier one
// wins over a record that arrived sooner.
std::optional<Json> storedRecord(const CompanyRecords& records, const QStringList& companyIds,
                                 const QString& fingerprint) {
    for (const QString& companyId : companyIds)
        for (const Json& record : records.ofCompany(companyId))
            if (textOf(record, "fingerprint") == fingerprint)
                return record;
    return std::nullopt;
}

Reply upsert(FakeBackend& backend, const ReceivedRequest& request) {
    auto& state = backend.state<PropertiesState>();
    Json record = bodyObject(request);
    const QString companyId = textOf(record, "companyId");
    if (companyId.isEmpty())
        return failure(400, "companyId is required");
    const QString fingerprint = request.pathParams.value(QStringLiteral("fingerprint"));
    // The path decides the fingerprint: one in the body is overwritten before the rights are
    // checked and the record is stored. The record then replaces the held one whole, so a member
    // the body leaves out is gone afterwards.
    record["fingerprint"] = fingerprint.toStdString();
    if (isCompanyWide(fingerprint) &&
        !mayChangeCompanyRecord(*callerAccess(backend, request),
                                storedRecord(state, {companyId}, fingerprint), record))
        return failure(403, "Forbidden");
    state.put(record);
    return Reply::json(record);
}

// What a sync leaves of the company-wide record: the one it gives, else none when it replaces the list.
std::optional<Json> companyRecordAfterSync(const Json& body, const std::optional<Json>& stored) {
    // With "replace" false and no company-wide record in the list, the stored one is the result
    // and the comparison finds no change. With "replace" true and the same list the result is
    // none, which counts as a removal. Of several company-wide records in the list the last one
    // counts. A "replace" that is not a boolean makes value() throw.
    std::optional<Json> given = body.value("replace", false) ? std::nullopt : stored;
    for (const Json& record : body["records"])
        if (isCompanyWide(textOf(record, "fingerprint")))
            given = record;
    return given;
}

// A user limited to some properties syncs records of those alone and never replaces the company's
// list, which would remove the others; replacing a list is keeping the inventory; every record stays in
// the company the sync names.
bool maySync(const RbacContext& caller, const PropertiesState& state, const QString& companyId,
             const Json& body) {
    // Relies on sync having checked that "records" is present and an array: operator[] on a const
    // object must not be given a missing key.
    const Json& records = body["records"];
    if (!std::ranges::all_of(records,
                             [&](const Json& record) { return textOf(record, "companyId") == companyId; }))
        return false;
    // keepsInventory is asked without a target here, since replacing concerns the company's whole
    // list and not one property.
    if (body.value("replace", false) && !(actsForEveryProperty(caller) && keepsInventory(caller)))
        return false;
    if (!actsForEveryProperty(caller) && !std::ranges::all_of(records, [&](const Json& record) {
            return caller.permittedPropertyIds.contains(textOf(record, "fingerprint"));
        }))
        return false;
    // Compares the company-wide record before and after the sync as a whole, so leaving it out of
    // a replacing list needs the same rights as deleting it.
    const auto stored = storedRecord(state, {companyId}, QString::fromLatin1(companyWideFingerprint));
    return mayChangeCompanyRecord(caller, stored, companyRecordAfterSync(body, stored));
}

Reply sync(FakeBackend& backend, const ReceivedRequest& request) {
    auto& state = backend.state<PropertiesState>();
    const Json body = bodyObject(request);
    const QString companyId = textOf(body, "companyId");
    const auto records = body.find("records");
    if (companyId.isEmpty() || records == body.end() || !records->is_array())
        return failure(400, "companyId and records are required");
    // The rights are settled for the whole list before the first write, so a refused sync leaves
    // nothing half stored.
    if (!maySync(*callerAccess(backend, request), state, companyId, body))
        return failure(403, "Forbidden");
    QList<Json> given(records->begin(), records->end());
    // Replacing appends the given list as it stands, while put works record by record: stored [p1,
    // p2] and given [p2, p3] leaves [p2, p3] when replacing, else [p1, p2, p3] with the new p2 in
    // its old place.
    if (body.value("replace", false))
        state.replaceCompany(companyId, given);
    else
        for (const Json& record : given)
            state.put(record);
    return listOf(state.ofCompany(companyId));
}

// Codes are not stored: each lookup derives them from the fingerprints, in the order the records
// are held, until one matches.
Reply lookup(const PropertiesState& state, const ReceivedRequest& request) {
    const QString code = request.queryValue(QStringLiteral("code")).value_or(QString());
    for (const Json& record : state.all())
        if (propertyTransferCode(textOf(record, "fingerprint")) == code)
            return Reply::json(record);
    return failure(404, "No property with this code");
}

// The request names no company: the account removes the fingerprint in its own companies only.
Reply removeProperty(FakeBackend& backend, const ReceivedRequest& request) {
    const RbacContext caller = *callerAccess(backend, request);
    // The account's own company comes first and may appear twice, as accessOf puts it into
    // companyIds when the account lists no companies: "c1" then gives [c1, c1]. The repetition
    // changes no result, since the list is only searched.
    const QStringList companies = QStringList{caller.companyId} + caller.companyIds;
    const QString fingerprint = request.pathParams.value(QStringLiteral("fingerprint"));
    auto& state = backend.state<PropertiesState>();
    if (isCompanyWide(fingerprint) &&
        !mayChangeCompanyRecord(caller, storedRecord(state, companies, fingerprint), std::nullopt))
        return failure(403, "Forbidden");
    return state.removeFingerprint(fingerprint, companies) ? Reply::empty(204) : failure(404, "Not found");
}

// Property records change with journal entries and compliance checks, with imports and in the
// private view; a user limited to some properties changes only those.
Permission changingRecords() {
    const Permission actions = anyOf(
        {QStringLiteral("commit.create"), QStringLiteral("onboarding.run"), QStringLiteral("data.import")});
    return [actions](const RbacContext& caller, const AccessTarget& target) {
        // The role privatkund needs none of the three actions, but the target's company must be
        // one it may read; reading() does not look at the property.
        return actions(caller, target) || (caller.role == Role::privatkund && reading()(caller, target));
    };
}

// Removing a property is keeping the inventory, not writing its journal.
Permission removingRecords() {
    return
        [](const RbacContext& caller, const AccessTarget& target) { return keepsInventory(caller, target); };
}

// The company-wide record is no property of a limit: who may change which of its parts is decided on the
// record itself.
TargetOf recordInPath() {
    // A request whose body names no company gets a target without one, which the guard's company
    // check lets through. The handlers settle it: upsert answers 400, and removeProperty keeps to
    // the caller's companies. A PUT of "abc" with companyId "c1" reaches company c1 and property
    // abc; a PUT of the company-wide record reaches c1 and no property.
    return [](const ReceivedRequest& request) {
        const QString company = textOf(bodyObject(request), "companyId");
        const QString fingerprint = request.pathParams.value(QStringLiteral("fingerprint"));
        return AccessTarget{.companyId = company.isEmpty() ? std::nullopt : std::optional(company),
                            .propertyId =
                                isCompanyWide(fingerprint) ? std::nullopt : std::optional(fingerprint)};
    };
}

} // namespace

// Defined here because the header only forward-declares the JSON type, and destroying the vector
// of records needs the complete one.
CompanyRecords::CompanyRecords() = default;
CompanyRecords::~CompanyRecords() = default;

void CompanyRecords::put(const Json& record) {
    std::lock_guard lock(m_mutex);
    // A linear search over all companies; overwriting in place keeps the record's position in the
    // lists answered later.
    const auto found =
        std::ranges::find_if(m_records, [&](const Json& held) { return sameRecord(held, record); });
    if (found != m_records.end())
        *found = record;
    else
        m_records.push_back(record);
    m_texts.clear();
}

// The other companies' records keep their order and the new ones go to the end: [a1, b1, a2] with
// company a replaced by [a3] becomes [b1, a3]. The given records are neither compared with
// companyId nor freed of duplicates, so the caller must pass only that company's; sync has this
// checked by maySync.
void CompanyRecords::replaceCompany(const QString& companyId, const QList<Json>& records) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_records, [&](const Json& held) { return textOf(held, "companyId") == companyId; });
    m_records.insert(m_records.end(), records.begin(), records.end());
    m_texts.clear();
}

bool CompanyRecords::removeFingerprint(const QString& fingerprint) {
    std::lock_guard lock(m_mutex);
    // Dropped even when no record matches, which costs no more than building the texts again.
    m_texts.clear();
    return std::erase_if(m_records,
                         [&](const Json& held) { return textOf(held, "fingerprint") == fingerprint; }) > 0;
}

bool CompanyRecords::removeFingerprint(const QString& fingerprint, const QStringList& companyIds) {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
    return std::erase_if(m_records, [&](const Json& held) {
               return textOf(held, "fingerprint") == fingerprint &&
                      companyIds.contains(textOf(held, "companyId"));
           }) > 0;
}

void CompanyRecords::clear() {
    std::lock_guard lock(m_mutex);
    m_records.clear();
    m_texts.clear();
}

QList<Json> CompanyRecords::ofCompany(const QString& companyId) const {
    std::lock_guard lock(m_mutex);
    QList<Json> found;
    // Converted once before the loop instead of for each record. The result holds copies, so
    // callers may use it after the lock is released.
    const std::string id = companyId.toStdString();
    for (const Json& record : m_records)
        if (hasText(record, "companyId", id))
            found.append(record);
    return found;
}

// Builds the text and keeps it under the same lock, so no write can come between the two and leave
// an outdated text in the cache. The cache is mutable because this const method fills it.
QByteArray CompanyRecords::ofCompanyText(const QString& companyId) const {
    std::lock_guard lock(m_mutex);
    // A hit returns a QByteArray that shares its data with the cached one, so the text itself is
    // not copied.
    if (const auto kept = m_texts.constFind(companyId); kept != m_texts.cend())
        return *kept;
    const std::string id = companyId.toStdString();
    QByteArray text = "[";
    for (const Json& record : m_records) {
        if (!hasText(record, "companyId", id))
            continue;
        // More than the opening bracket means a record is already written. The loop position could
        // not tell, since records of other companies are skipped: two matches give [{...},{...}],
        // none gives [].
        if (text.size() > 1)
            text += ',';
        text += QByteArray::fromStdString(record.dump());
    }
    text += ']';
    m_texts.insert(companyId, text);
    return text;
}

QList<Json> CompanyRecords::all() const {
    std::lock_guard lock(m_mutex);
    return QList<Json>(m_records.begin(), m_records.end());
}

void installPropertiesRoutes(FakeBackend& backend) {
    // The handlers keep references to the backend and these states, so both must live as long as
    // the routes can be called.
    auto& properties = backend.state<PropertiesState>();
    auto& units = backend.state<UnitsState>();
    backend.route("GET", "/api/properties",
                  guarded(backend, reading(), companyInQuery(),
                          [&properties](const ReceivedRequest& r) { return companyList(properties, r); }));
    backend.route("PUT", "/api/properties/:fingerprint",
                  guarded(backend, changingRecords(), recordInPath(),
                          [&backend](const ReceivedRequest& r) { return upsert(backend, r); }));
    backend.route("PUT", "/api/properties/sync",
                  guarded(backend, changingRecords(), companyInBody(),
                          [&backend](const ReceivedRequest& r) { return sync(backend, r); }));
    // The request carries a code and no company to check, so being signed in is the one condition.
    backend.route(
        "GET", "/api/properties/lookup/transfer-code",
        signedIn(backend, [&properties](const ReceivedRequest& r) { return lookup(properties, r); }));
    backend.route("DELETE", "/api/properties/:fingerprint",
                  guarded(backend, removingRecords(), recordInPath(),
                          [&backend](const ReceivedRequest& r) { return removeProperty(backend, r); }));
    backend.route("GET", "/api/properties/units",
                  guarded(backend, reading(), companyInQuery(),
                          [&units](const ReceivedRequest& r) { return companyList(units, r); }));
}

} // namespace vemlok::test
