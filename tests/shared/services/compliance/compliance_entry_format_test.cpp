/*
 * Pins how compliance checks are told apart, from the raw title up to the markers left behind by
 * deleted checks. A title is judged to be a complaint or not and reduced to a key; that key, or
 * else a unique key, an id or the title with its category, program and criterion, makes the
 * identity key. Further tests compare two entries directly, merge deletion markers by identity key
 * and recognise the company-wide record. The tests share no state: each calls free functions on
 * values it builds itself, mostly from tables of cases.
 */
#include "core/json/json_reader.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/property/property_models.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// The complaint word counts with å or plain a, in upper or lower case, bare or in brackets, but
// only as a whole word: "Klagomålet" does not count and stays in the key. What remains is
// lowercased and trimmed, with runs of spaces made into one. A dash after the word is kept, but
// turned from – into -.
TEST(ComplianceEntryFormatTest, ComplaintTitlesAndTheirKeys) {
    const struct {
        const char* title;
        bool complaint;
        const char* key;
    } cases[] = {
        {"Ventilation (klagomål)", true, "ventilation"},
        {"Klagomål – buller i trapphus", true, "- buller i trapphus"},
        {"  Buller klagomal ", true, "buller"},
        {"Klagomålet om buller", false, "klagomålet om buller"},
        {"OVK", false, "ovk"},
        {"Buller  i   trapphus (Klagomål)", true, "buller i trapphus"},
    };
    for (const auto& c : cases) {
        // The cases share the same assertion lines, so the trace is what tells a failing title
        // from the others.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(isComplaintTitle(QString::fromUtf8(c.title)), c.complaint);
        EXPECT_EQ(complaintKey(QString::fromUtf8(c.title)), QString::fromUtf8(c.key));
    }
}

// Service differs from Screen in two ways here. It does not fold complaints, so the title keeps
// its bracketed word, and it does not fall back to the id, so an entry holding nothing but an id
// gets an empty key.
TEST(ComplianceEntryFormatTest, IdentityKeysByTheRulesOfEachReader) {
    using R = ComplianceIdentityRules;
    const ComplianceIdentityFields ovk{.title = "OVK", .categoryId = "ovk"};
    // A unique key goes before both title and id, and is trimmed and lowercased: "  Commit:AbC "
    // gives uk:commit:abc.
    const ComplianceIdentityFields unique{.id = "a", .title = "OVK", .uniqueKey = "  Commit:AbC "};
    const ComplianceIdentityFields complaint{.id = "b", .title = QString::fromUtf8("Ventilation (klagomål)")};
    const ComplianceIdentityFields idOnly{.id = " e1 "};
    // The criterion id is trimmed but keeps its case, while title, category and program are
    // lowercased.
    const ComplianceIdentityFields mb{.title = " Rutin ",
                                      .categoryId = "MiljoByggnad",
                                      .programId = "X",
                                      .criterionId = " MBiD:2.0:01:O:1 "};
    const struct {
        ComplianceIdentityFields fields;
        R rules;
        const char* key;
    } cases[] = {
        {ovk, R::Screen, "t:ovk|c:ovk|p:|cr:"},
        {ovk, R::Service, "t:ovk|c:ovk|p:|cr:"},
        {unique, R::Screen, "uk:commit:abc"},
        {unique, R::Service, "uk:commit:abc"},
        {complaint, R::Screen, "complaint:ventilation"},
        {complaint, R::StoreMerge, "complaint:ventilation"},
        {complaint, R::Service, "t:ventilation (klagomål)|c:|p:|cr:"},
        {idOnly, R::Screen, "id:e1"},
        {idOnly, R::Service, ""},
        {mb, R::Screen, "t:rutin|c:miljobyggnad|p:x|cr:MBiD:2.0:01:O:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(complianceIdentityKey(c.fields, c.rules), QString::fromUtf8(c.key));
    }
}

// A blank title counts as missing, so the label steps in, and a title taken from the type still
// goes before the id. With neither title nor id, the dumped object itself becomes the key, so
// objects with different content keep different keys.
TEST(ComplianceEntryFormatTest, StoredObjectsTakeTheirTitleFromLabelOrTypeAndFallBackToTheirText) {
    EXPECT_EQ(storedComplianceIdentityKey(parseJson(QString(R"~({"title":" ","label":"Hiss"})~"))),
              "t:hiss|c:|p:|cr:");
    EXPECT_EQ(storedComplianceIdentityKey(parseJson(QString(R"~({"type":"Radon","id":"x"})~"))),
              "t:radon|c:|p:|cr:");
    EXPECT_EQ(storedComplianceIdentityKey(parseJson(QString(R"~({"id":"x1"})~"))), "id:x1");
    EXPECT_EQ(storedComplianceIdentityKey(parseJson(QString(R"~({"notes":"n","warningDays":3})~"))),
              R"~(raw:{"notes":"n","warningDays":3})~");
}

// When both entries carry a unique key it decides alone, trimmed but with its case kept, so "K"
// and "k" differ even under equal titles; the identity key, by contrast, lowercases it. When just
// one side has a unique key, the comparison moves on to the titles. Equal complaint keys match
// even though the categories differ, whereas plain titles need the same category.
TEST(ComplianceEntryFormatTest, SameCheckIsDecidedByTheFirstRuleThatSpeaks) {
    const auto entry = [](QString id, QString title, QString unique = {}, QString category = {}) {
        return ComplianceIdentityFields{
            .id = id, .title = title, .categoryId = category, .uniqueKey = unique};
    };
    const struct {
        const char* name;
        ComplianceIdentityFields first;
        ComplianceIdentityFields second;
        bool same;
    } cases[] = {
        {"same id", entry("1", "A"), entry("1", "B"), true},
        {"same unique key", entry("1", "A", " k "), entry("2", "B", "k"), true},
        {"unique keys differing in case", entry("1", "A", "K"), entry("2", "A", "k"), false},
        {"only the second has a unique key", entry("1", "OVK"), entry("2", " ovk ", "k"), true},
        {"only the first has a unique key", entry("1", "OVK", "k"), entry("2", " ovk "), true},
        {"complaint keys", entry("1", QString::fromUtf8("Buller (klagomål)")),
         entry("2", QString::fromUtf8("klagomål buller"), {}, "buller"), true},
        {"other category", entry("1", "OVK", {}, "ovk"), entry("2", "OVK"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameComplianceIdentity(c.first, c.second), c.same);
    }
}

// Traced by key: a is listed twice and deleted again, so one marker stays with the newest date,
// now. b keeps its 2030 date because that is later than now. c is live and loses its marker. d is
// both deleted and live, and live wins. e is new and dated now. The text element and the blank key
// are dropped.
TEST(ComplianceEntryFormatTest, DeletionMarkersKeepDeletedChecksAndDropLiveOnes) {
    const Timestamp now = Timestamp::utc(2025, 5, 1, 12);
    const Json old = parseJson(QString(R"~([
        {"key":"t:a|c:|p:|cr:","deletedAt":"2025-01-01T00:00:00.000Z"},
        "not a marker",
        {"key":"  "},
        {"key":"t:b|c:|p:|cr:","deletedAt":"2030-01-01T00:00:00.000Z"},
        {"key":"t:c|c:|p:|cr:","deletedAt":"2025-02-01T00:00:00.000Z"},
        {"key":"t:a|c:|p:|cr:","deletedAt":"2025-03-01T00:00:00.000Z"}])~"));
    const QList<ComplianceIdentityFields> live{{.id = "1", .title = "C"}, {.id = "2", .title = "D"}};
    const QList<ComplianceIdentityFields> deleted{{.id = "3", .title = "B"},
                                                  {.id = "4", .title = "A"},
                                                  {.id = "5", .title = " d "},
                                                  {.id = "6", .title = "E"}};

    const Json markers = mergeComplianceDeletionMarkers(&old, live, deleted, now);

    EXPECT_EQ(dumpJson(markers),
              QByteArray(R"~([{"key":"t:a|c:|p:|cr:","deletedAt":"2025-05-01T12:00:00.000Z"},)~"
                         R"~({"key":"t:b|c:|p:|cr:","deletedAt":"2030-01-01T00:00:00.000Z"},)~"
                         R"~({"key":"t:e|c:|p:|cr:","deletedAt":"2025-05-01T12:00:00.000Z"}])~"));
    // No earlier markers and nothing deleted gives an empty list; live checks alone do not create
    // markers.
    EXPECT_TRUE(mergeComplianceDeletionMarkers(nullptr, live, {}, now).empty());
}

// One sign is enough. The source address is compared without regard to case or outer spaces, and
// the fingerprint is trimmed. The flag must be the boolean true, so the text "true" does not
// count, and a payload that is an array is answered with false.
TEST(ComplianceEntryFormatTest, TheCompanyWideRecordIsKnownBySourceFingerprintOrFlag) {
    const auto record = [](QString fingerprint, QString source, const char* payload) {
        PropertyWebsiteRecord r;
        r.fingerprint = fingerprint;
        r.sourceUrl = source;
        if (payload)
            r.rawPayload = makeRawPayload(parseJson(QString(payload)));
        return r;
    };
    EXPECT_TRUE(isCompanyRegelcenterRecord(record("x", " Company://RegelCenter ", nullptr)));
    EXPECT_TRUE(isCompanyRegelcenterRecord(record(" __company_regelcenter__ ", "", nullptr)));
    EXPECT_TRUE(isCompanyRegelcenterRecord(record("x", "", R"~({"companyRegelcenter":true})~")));
    EXPECT_FALSE(isCompanyRegelcenterRecord(record("x", "", R"~({"companyRegelcenter":"true"})~")));
    EXPECT_FALSE(isCompanyRegelcenterRecord(record("x", "https://x.se", R"~([1])~")));
}

} // namespace
} // namespace vemlok
