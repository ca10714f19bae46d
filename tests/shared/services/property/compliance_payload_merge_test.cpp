/*
 * Checks the merge of compliance entries and deletion markers from a local and a remote payload
 * against a table of cases. One test walks the table, turns the JSON texts into payloads, merges
 * them at a fixed present time and compares the result with the expected text. The remote payload
 * is the base of the result. The local one can contribute fresher copies of entries that the
 * remote side lists or has marked as deleted, and work-order fields; its markers count when the
 * flag is off.
 */
#include "core/time/timestamp.h"
#include "shared/services/property/compliance_payload_merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Payloads as JSON text; an empty text is no payload.
struct MergeCase {
    // Printed with a failure through SCOPED_TRACE, as the loop gives no other hint of the row.
    const char* name;
    // The cached copy in a load, or the copy being saved in a save. Without a payload, or with one
    // whose two lists are absent or empty, there is nothing to merge and the result is null.
    const char* local;
    // The backend's copy, whose other keys and key order the result keeps. A null one is merged as
    // an empty payload: the row with two local entries and no remote text gives an empty entry
    // list, since entries unknown to the remote side are dropped.
    const char* remote;
    // True for a load, where only the remote markers delete; false for a save, where the local
    // ones count too. With a local marker for OVK dated 2024-05-20 and a remote entry last
    // performed on 2024-05-01, true keeps the entry, while false drops it and writes the marker
    // out.
    bool remoteAuthoritativeDeletions;
    // Empty means a null result. Otherwise complianceEntries is there even without elements, while
    // complianceDeletedEntries is left out when no marker holds. A marker's date is written with
    // milliseconds, so 2024-05-10T00:00:00Z comes back as 2024-05-10T00:00:00.000Z.
    const char* expected;
};

// An entry with just the title OVK has the key t:ovk|c:|p:|cr:, by which markers name it. Between
// two copies of one entry a higher completion rank decides before a later time:
// taskWorkOrderCompletedAt 2024-05-01 beats lastPerformed 2024-05-20. On a tie the remote copy
// stays, and of two remote copies the later listed one. Marker dates compare as instants:
// 2024-05-20T00:00:00+02:00 becomes 2024-05-19T22:00:00.000Z and still beats 2024-05-10T00:00:00Z.
// Work-order fields are chosen apart from the rest, so the result can mix a remote entry with
// local work-order fields.
const MergeCase cases[] = {
    {"no local payload", "", R"j({"complianceEntries":[{"title":"OVK"}]})j", true, ""},
    {"a local payload without the lists", R"j({"other":1})j", R"j({"complianceEntries":[{"title":"OVK"}]})j",
     true, ""},
    {"a local payload with empty lists", R"j({"complianceEntries":[],"complianceDeletedEntries":[]})j",
     R"j({"complianceEntries":[{"title":"OVK"}]})j", false, ""},
    {"remote keys stay, local-only keys and entries go",
     R"j({"note":"x","complianceEntries":[{"title":"Hiss","lastPerformed":"2024-05-01T00:00:00Z"}]})j",
     R"j({"companyRegelcenter":true,"complianceEntries":[{"title":"OVK"}]})j", true,
     R"j({"companyRegelcenter":true,"complianceEntries":[{"title":"OVK"}]})j"},
    {"a remote payload without lists gives no entries",
     R"j({"complianceEntries":[{"title":"OVK"},{"title":"Hiss"}]})j", "", true,
     R"j({"complianceEntries":[]})j"},
    {"malformed lists and elements are skipped",
     R"j({"complianceEntries":[5,{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j",
     R"j({"complianceEntries":"oops","complianceDeletedEntries":[7,{"key":"  "},{"deletedAt":"2024-05-01"}]})j",
     false, R"j({"complianceEntries":[]})j"},
    {"a backend deletion newer than the cached copy holds",
     R"j({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-09T23:59:59Z"}]})j",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})j", true,
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00.000Z"}],"complianceEntries":[]})j"},
    {"a cached copy as fresh as the backend deletion comes back",
     R"j({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-10T00:00:00Z"}]})j",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-10T00:00:00Z"}]})j"},
    {"local markers do not count in a load",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j"},
    {"local markers count in a save",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j", false,
     R"j({"complianceEntries":[],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00.000Z"}]})j"},
    {"a marker in the future never removes a fresh entry",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-07-01T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j", false,
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j"},
    {"an undated marker removes only entries without a past date",
     R"j({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:"},{"key":"t:hiss|c:|p:|cr:"},{"key":"t:radon|c:|p:|cr:"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","nextDue":"2024-09-01"},{"title":"Hiss","updatedAt":"2024-07-01T00:00:00Z"},{"title":"Radon","updatedAt":"2024-05-01T00:00:00Z"}]})j",
     false,
     R"j({"complianceEntries":[{"title":"Radon","updatedAt":"2024-05-01T00:00:00Z"}],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:"},{"key":"t:hiss|c:|p:|cr:"}]})j"},
    {"the later of two dated markers wins and a dated one beats an undated one",
     R"j({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-20T00:00:00+02:00"},{"key":"A","deletedAt":"2024-05-01"}]})j",
     R"j({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-10T00:00:00Z"},{"key":"a","deletedAt":"2024-05-01T00:00:00Z"},{"key":"b"},{"key":"b","deletedAt":"2024-05-02T00:00:00Z"},{"key":" c ","deletedAt":"2024-05-03T00:00:00Z"},{"key":"c"}]})j",
     false,
     R"j({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-19T22:00:00.000Z"},{"key":"b","deletedAt":"2024-05-02T00:00:00.000Z"},{"key":"c","deletedAt":"2024-05-03T00:00:00.000Z"},{"key":"A","deletedAt":"2024-05-01T00:00:00.000"}],"complianceEntries":[]})j"},
    {"a done local copy beats a remote one with only lastPerformed",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"Done","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"Done","v":"local"}]})j"},
    {"a permanent local due date beats a done remote copy",
     R"j({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31T00:00:00.000Z","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","nextDue":"2025-01-01","taskWorkOrderStatus":"done","v":"remote"}]})j",
     true, R"j({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31T00:00:00.000Z","v":"local"}]})j"},
    {"a permanent remote due date does not beat a done local copy",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"done","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31","v":"remote"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"done","v":"local"}]})j"},
    {"a tie keeps the backend copy",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T02:00:00+02:00","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})j"},
    {"the later completion wins within one rank",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-02T00:00:00Z","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})j",
     true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-02T00:00:00Z","v":"local"}]})j"},
    {"a higher completion rank beats a later time",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-20T00:00:00Z","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})j",
     true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})j"},
    {"of two remote copies of one entry the later listed wins a tie",
     R"j({"complianceEntries":[{"title":"Hiss"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","v":"first"},{"title":" ovk ","v":"second"}]})j", true,
     R"j({"complianceEntries":[{"title":" ovk ","v":"second"}]})j"},
    {"identity by unique key, complaint key and title with category",
     R"j({"complianceEntries":[{"uniqueKey":"doc-1","title":"B","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"Klagomal buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"hiss","categoryId":"hiss","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})j",
     R"j({"complianceEntries":[{"uniqueKey":" Doc-1 ","title":"A","v":"remote"},{"title":"Buller (klagomål)","v":"remote"},{"label":"Hiss","categoryId":"HISS","v":"remote"}]})j",
     true,
     R"j({"complianceEntries":[{"uniqueKey":"doc-1","title":"B","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"Klagomal buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"hiss","categoryId":"hiss","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})j"},
    {"a word that goes on is no complaint",
     R"j({"complianceEntries":[{"title":"Klagomålet buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})j",
     R"j({"complianceEntries":[{"title":"Buller (klagomål)","v":"remote"}]})j", true,
     R"j({"complianceEntries":[{"title":"Buller (klagomål)","v":"remote"}]})j"},
    {"a local work order with a UUID replaces a remote one without",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"0f8fad5b-d9cb-469f-a165-70867728950e","taskWorkOrderStatus":"open","taskWorkOrderAssigneeName":"Karin"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderStatus":"in_progress"}]})j",
     true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"0f8fad5b-d9cb-469f-a165-70867728950e","taskWorkOrderStatus":"open","taskWorkOrderAssigneeName":"Karin"}]})j"},
    {"a local work order made later replaces the remote one",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderCreatedAt":"2024-05-02T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderCreatedAt":"2024-05-01T00:00:00Z"}]})j",
     true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderCreatedAt":"2024-05-02T00:00:00Z"}]})j"},
    {"a local work order without a creation time leaves the remote one",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderAssigneeId":"u1"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7"}]})j"},
    {"the same work order takes the non-empty local fields",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":" ","taskWorkOrderAssigneeName":"Karin"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":"u1"}]})j",
     true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":"u1","taskWorkOrderAssigneeName":"Karin"}]})j"},
    {"a remote entry without a work order takes the local one",
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8"}]})j",
     R"j({"complianceEntries":[{"title":"OVK"}]})j", true,
     R"j({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8"}]})j"},
    // A cache that holds just what the backend holds.
    {"equal payloads stay as they are",
     R"j({"note":"x","complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-1","taskWorkOrderStatus":"open"},{"title":"Hiss"}]})j",
     R"j({"note":"x","complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-1","taskWorkOrderStatus":"open"},{"title":"Hiss"}]})j",
     true,
     R"j({"note":"x","complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-1","taskWorkOrderStatus":"open"},{"title":"Hiss"}]})j"},
    {"equal payloads still join two copies of one entry",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-01-01T00:00:00Z"},{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-01-01T00:00:00Z"},{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j",
     true, R"j({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})j"},
    {"equal payloads still drop elements that are no entries",
     R"j({"complianceEntries":[{"title":"OVK"},5]})j", R"j({"complianceEntries":[{"title":"OVK"},5]})j", true,
     R"j({"complianceEntries":[{"title":"OVK"}]})j"},
    {"equal payloads still have their markers written anew",
     R"j({"complianceEntries":[{"title":"Hiss"}],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})j",
     R"j({"complianceEntries":[{"title":"Hiss"}],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})j",
     false,
     R"j({"complianceEntries":[{"title":"Hiss"}],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00.000Z"}]})j"},
};

// Gives null for an empty text. Json::parse throws on malformed text, so a typing slip in a row
// ends the test with an exception instead of passing as no payload.
RawPayload payload(const char* text) {
    return *text ? makeRawPayload(Json::parse(text)) : nullptr;
}

// The rows with equal payloads on both sides check that the merge still does its normal work: two
// copies of OVK, last performed on 2024-01-01 and 2024-05-01, are joined to the later one, and the
// element 5 is dropped.
TEST(CompliancePayloadMergeTest, MergesEntriesAndMarkers) {
    // Fixed, because some rows depend on which dates are past. A marker dated 2024-07-01 lies
    // ahead of this time, so it removes nothing and is dropped. An undated marker removes Hiss,
    // whose updatedAt of 2024-07-01 is also ahead, but not Radon, updated on 2024-05-01. With a
    // present time later in July both rows would come out differently.
    const Timestamp now = Timestamp::utc(2024, 6, 1, 12);
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The two payloads are not interchangeable: a local nextDue of 9999-12-31 beats a done
        // remote copy, while the same date on the remote side does not beat a done local copy.
        const RawPayload merged =
            mergeCompliancePayload(payload(c.local), payload(c.remote), c.remoteAuthoritativeDeletions, now);
        // Null stands for no merge at all and is another answer than a payload with an empty entry
        // list, which some rows expect.
        if (!*c.expected) {
            // The dump runs only when the expectation fails, and then merged is not null; gtest
            // does not evaluate the streamed message on success.
            EXPECT_EQ(merged, nullptr) << merged->dump();
            continue;
        }
        // An assertion and not an expectation, since the next line dereferences the pointer. It
        // leaves the test function, so the rows after a failing one are not run.
        ASSERT_NE(merged, nullptr);
        // Comparing text makes the key order count, as ordered_json keeps keys in the order they
        // were added. When the remote payload lists only markers, they come first and
        // complianceEntries follows. Parsing the expected text first evens out its spacing.
        EXPECT_EQ(merged->dump(), Json::parse(c.expected).dump());
    }
}

} // namespace
} // namespace vemlok
