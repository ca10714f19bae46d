#include "core/time/timestamp.h"
#include "shared/services/property/compliance_payload_merge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Payloads as JSON text; an empty text is no payload.
struct MergeCase {
    const char* name;
    const char* local;
    const char* remote;
    bool remoteAuthoritativeDeletions;
    const char* expected;
};

const MergeCase cases[] = {
    {"no local payload", "", R"({"complianceEntries":[{"title":"OVK"}]})", true, ""},
    {"a local payload without the lists", R"({"other":1})", R"({"complianceEntries":[{"title":"OVK"}]})", true,
     ""},
    {"a local payload with empty lists", R"({"complianceEntries":[],"complianceDeletedEntries":[]})",
     R"({"complianceEntries":[{"title":"OVK"}]})", false, ""},
    {"remote keys stay, local-only keys and entries go",
     R"({"note":"x","complianceEntries":[{"title":"Hiss","lastPerformed":"2024-05-01T00:00:00Z"}]})",
     R"({"companyRegelcenter":true,"complianceEntries":[{"title":"OVK"}]})", true,
     R"({"companyRegelcenter":true,"complianceEntries":[{"title":"OVK"}]})"},
    {"a remote payload without lists gives no entries", R"({"complianceEntries":[{"title":"OVK"},{"title":"Hiss"}]})",
     "", true, R"({"complianceEntries":[]})"},
    {"malformed lists and elements are skipped",
     R"({"complianceEntries":[5,{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})",
     R"({"complianceEntries":"oops","complianceDeletedEntries":[7,{"key":"  "},{"deletedAt":"2024-05-01"}]})",
     false, R"({"complianceEntries":[]})"},
    {"a backend deletion newer than the cached copy holds",
     R"({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-09T23:59:59Z"}]})",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})", true,
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00.000Z"}],"complianceEntries":[]})"},
    {"a cached copy as fresh as the backend deletion comes back",
     R"({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-10T00:00:00Z"}]})",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-10T00:00:00Z"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","updatedAt":"2024-05-10T00:00:00Z"}]})"},
    {"local markers do not count in a load",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00Z"}]})",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})"},
    {"local markers count in a save",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00Z"}]})",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})", false,
     R"({"complianceEntries":[],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-05-20T00:00:00.000Z"}]})"},
    {"a marker in the future never removes a fresh entry",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:","deletedAt":"2024-07-01T00:00:00Z"}]})",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})", false,
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z"}]})"},
    {"an undated marker removes only entries without a past date",
     R"({"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:"},{"key":"t:hiss|c:|p:|cr:"},{"key":"t:radon|c:|p:|cr:"}]})",
     R"({"complianceEntries":[{"title":"OVK","nextDue":"2024-09-01"},{"title":"Hiss","updatedAt":"2024-07-01T00:00:00Z"},{"title":"Radon","updatedAt":"2024-05-01T00:00:00Z"}]})",
     false,
     R"({"complianceEntries":[{"title":"Radon","updatedAt":"2024-05-01T00:00:00Z"}],"complianceDeletedEntries":[{"key":"t:ovk|c:|p:|cr:"},{"key":"t:hiss|c:|p:|cr:"}]})"},
    {"the later of two dated markers wins and a dated one beats an undated one",
     R"({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-20T00:00:00+02:00"},{"key":"A","deletedAt":"2024-05-01"}]})",
     R"({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-10T00:00:00Z"},{"key":"a","deletedAt":"2024-05-01T00:00:00Z"},{"key":"b"},{"key":"b","deletedAt":"2024-05-02T00:00:00Z"},{"key":" c ","deletedAt":"2024-05-03T00:00:00Z"},{"key":"c"}]})",
     false,
     R"({"complianceDeletedEntries":[{"key":"a","deletedAt":"2024-05-19T22:00:00.000Z"},{"key":"b","deletedAt":"2024-05-02T00:00:00.000Z"},{"key":"c","deletedAt":"2024-05-03T00:00:00.000Z"},{"key":"A","deletedAt":"2024-05-01T00:00:00.000"}],"complianceEntries":[]})"},
    {"a done local copy beats a remote one with only lastPerformed",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"Done","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"Done","v":"local"}]})"},
    {"a permanent local due date beats a done remote copy",
     R"({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31T00:00:00.000Z","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","nextDue":"2025-01-01","taskWorkOrderStatus":"done","v":"remote"}]})",
     true, R"({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31T00:00:00.000Z","v":"local"}]})"},
    {"a permanent remote due date does not beat a done local copy",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"done","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","nextDue":"9999-12-31","v":"remote"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderStatus":"done","v":"local"}]})"},
    {"a tie keeps the backend copy",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T02:00:00+02:00","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-01T00:00:00Z","v":"remote"}]})"},
    {"the later completion wins within one rank",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-02T00:00:00Z","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})",
     true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-02T00:00:00Z","v":"local"}]})"},
    {"a higher completion rank beats a later time",
     R"({"complianceEntries":[{"title":"OVK","lastPerformed":"2024-05-20T00:00:00Z","v":"local"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})",
     true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderCompletedAt":"2024-05-01T00:00:00Z","v":"remote"}]})"},
    {"of two remote copies of one entry the later listed wins a tie",
     R"({"complianceEntries":[{"title":"Hiss"}]})",
     R"({"complianceEntries":[{"title":"OVK","v":"first"},{"title":" ovk ","v":"second"}]})", true,
     R"({"complianceEntries":[{"title":" ovk ","v":"second"}]})"},
    {"identity by unique key, complaint key and title with category",
     R"({"complianceEntries":[{"uniqueKey":"doc-1","title":"B","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"Klagomal buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"hiss","categoryId":"hiss","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})",
     R"({"complianceEntries":[{"uniqueKey":" Doc-1 ","title":"A","v":"remote"},{"title":"Buller (klagomål)","v":"remote"},{"label":"Hiss","categoryId":"HISS","v":"remote"}]})",
     true,
     R"({"complianceEntries":[{"uniqueKey":"doc-1","title":"B","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"Klagomal buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"},{"title":"hiss","categoryId":"hiss","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})"
},
    {"a word that goes on is no complaint",
     R"({"complianceEntries":[{"title":"Klagomålet buller","lastPerformed":"2024-05-01T00:00:00Z","v":"local"}]})",
     R"({"complianceEntries":[{"title":"Buller (klagomål)","v":"remote"}]
})", true,
     R"({"complianceEntries":[{"title":"Buller (klagomål)","v":"remote"
}]
})"},
    {"a local work order with a UUID replaces a remote one without",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"0f8fad5b-d9cb-469f-a165-70867728950e","taskWorkOrderStatus":"open","taskWorkOrderAssigneeName":"Karin"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderStatus":"in_progress"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"0f8fad5b-d9cb-469f-a165-70867728950e","taskWorkOrderStatus":"open","taskWorkOrderAssigneeName":"Karin"}]})"},
    {"a local work order made later replaces the remote one",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderCreatedAt":"2024-05-02T00:00:00Z"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderCreatedAt":"2024-05-01T00:00:00Z"}]})",
     true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderCreatedAt":"2024-05-02T00:00:00Z"}]})"},
    {"a local work order without a creation time leaves the remote one",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8","taskWorkOrderAssigneeId":"u1"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7"}]})"},
    {"the same work order takes the non-empty local fields",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":" ","taskWorkOrderAssigneeName":"Karin"}]})",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":"u1"}]})", true,
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-7","taskWorkOrderAssigneeId":"u1","taskWorkOrderAssigneeName":"Karin"}]})"},
    {"a remote entry without a work order takes the local one",
     R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8"}]})", R"({"complianceEntries":[{"title":"OVK"}]})",
     true, R"({"complianceEntries":[{"title":"OVK","taskWorkOrderId":"wo-8"}]})"},
}
;

RawPayload payload(const char* text) {
    return *text ? makeRawPayload(Json::parse(text)) : nullptr;
}

TEST(CompliancePayloadMergeTest, MergesEntriesAndMarkers) {
    const Timestamp now = Timestamp::utc(2024, 6, 1, 12);
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RawPayload merged =
            mergeCompliancePayload(payload(c.local), payload(c.remote), c.remoteAuthoritativeDeletions, now);
        if (!*c.expected) {
            EXPECT_EQ(merged, nullptr) << merged->dump();
            continue;
        }
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->dump(), Json::parse(c.expected).dump());
    }
}

} // namespace
} // namespace vemlok
