/*
 * Runs the service that writes a note into a property record's compliance entries, against an
 * actual store in a temporary folder. A test usually saves a record with a chosen payload, adds a
 * note to it, then loads the payload back and checks what was written. Time zone and clock are
 * fixed by the fixture, so default dates can be compared as exact text. Covered are the default
 * dates and cycles, the form and order of the written keys, which existing entry gets updated, the
 * clearing of deletion markers, and a failure that must leave the store untouched.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "shared/services/compliance/compliance_entry_service.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;

// Members are built in the order declared and destroyed in reverse. The store's initializer reads
// the folder path and the service takes the store, so folder, store and service must keep this
// order; it also means the temporary folder is removed only after the fixture has let go of both.
class ComplianceEntryServiceTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the zone is already in place when the local
    // time is worked out. 10:00 local is 08:00 UTC on this date, which is why updatedAt is
    // expected to end in 08:00:00.000Z.
    ComplianceEntryServiceTest() { clock.setNow(Timestamp::local(2025, 5, 1, 10).toTimePoint()); }

    // Company and fingerprint are the same for every record, so saving again within one test
    // replaces the earlier record. The loops below rely on this, as storedPayload expects exactly
    // one record.
    PropertyWebsiteRecord recordWith(const char* payload) {
        PropertyWebsiteRecord record;
        record.companyId = QStringLiteral("c1");
        record.fingerprint = QStringLiteral("fp1");
        record.name = QStringLiteral("Hus");
        record.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
        return record;
    }
    // The payload as the store keeps it.
    Json storedPayload() {
        const QList<PropertyWebsiteRecord> records = awaitResult(store->load(QStringLiteral("c1")));
        // EXPECT does not stop the function, so the next line must itself cope with an empty list;
        // it then returns a null Json.
        EXPECT_EQ(records.size(), 1);
        return records.isEmpty() || !records[0].rawPayload ? Json() : *records[0].rawPayload;
    }
    // The record as the store's latest copy: the note is put onto that.
    PropertyWebsiteRecord stored(PropertyWebsiteRecord record) {
        awaitResult(store->saveRecord(record.companyId, record));
        return record;
    }
    // Saves the record first, adds the note, and returns the entries as read back from the store
    // rather than from the service's result. The payload is a temporary that is not const, so a
    // missing key yields null here instead of breaking a precondition.
    Json entriesAfter(PropertyWebsiteRecord record, FreeformNote note) {
        awaitResult(service.addFreeformNote(stored(std::move(record)), std::move(note)));
        return storedPayload()["complianceEntries"];
    }

    test::StockholmZone zone;
    test::TestClock clock;
    QTemporaryDir folder;
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    ComplianceEntryService service{store};
};

// A repeatable check without dates counts as performed now, and its next due date is that plus the
// cycle. OVK gets 1095 days, and 2025-05-01 plus 1095 days is 2028-04-30, because 2028 has a leap
// day. The other titles get 365. A check that is not repeatable gets no dates of its own, yet its
// cycle is still written.
TEST_F(ComplianceEntryServiceTest, DatesAndCycleOfANewCheck) {
    const Timestamp june = Timestamp::local(2025, 6, 1, 8);
    const struct {
        const char* name;
        FreeformNote note;
        int cycleDays;
        // Local time without a zone suffix, unlike updatedAt, which is written in UTC.
        const char* lastPerformed; // "" for none
        const char* nextDue;
    } cases[] = {
        {"repeatable without dates",
         {.title = " OVK ", .dataSource = "manual"},
         1095,
         "2025-05-01T10:00:00.000",
         "2028-04-30T10:00:00.000"},
        {"regulation with SBA",
         {.title = "Kontroll", .dataSource = "manual", .regulation = "Lag om SBA"},
         365,
         "2025-05-01T10:00:00.000",
         "2026-05-01T10:00:00.000"},
        {"Brandskydd by the word brand",
         {.title = "Brandskydd", .dataSource = "voice"},
         365,
         "2025-05-01T10:00:00.000",
         "2026-05-01T10:00:00.000"},
        {"explicit cycle, a day is 24 hours over summer time",
         {.title = "OVK",
          .dataSource = "manual",
          .cycleDays = 30,
          .lastPerformed = Timestamp::local(2025, 3, 15, 12)},
         30,
         "2025-03-15T12:00:00.000",
         "2025-04-14T13:00:00.000"},
        {"a cycle beyond the years a date holds gives no next due",
         {.title = "OVK", .dataSource = "manual", .cycleDays = 200'000'000},
         200'000'000,
         "2025-05-01T10:00:00.000",
         ""},
        {"zero cycle counts as none",
         {.title = "Hiss", .dataSource = "manual", .cycleDays = 0},
         365,
         "2025-05-01T10:00:00.000",
         "2026-05-01T10:00:00.000"},
        {"not repeatable, no dates",
         {.title = "Buller", .dataSource = "manual", .repeatable = false},
         365,
         "",
         ""},
        {"not repeatable Miljöbyggnad",
         {.title = "Rutin", .dataSource = "manual", .repeatable = false, .programId = " MiljoByggnad "},
         365,
         "2025-05-01T10:00:00.000",
         "2026-05-01T10:00:00.000"},
        {"allowNullLastPerformed",
         {.title = "Hiss", .dataSource = "manual", .allowNullLastPerformed = true},
         365,
         "",
         "2025-05-01T10:00:00.000"},
        {"given next due stays",
         {.title = "Hiss", .dataSource = "manual", .repeatable = false, .nextDue = june},
         365,
         "",
         "2025-06-01T08:00:00.000"},
    };
    // Each case starts again from an empty payload, so back() is the one entry just written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json entry = entriesAfter(recordWith("{}"), c.note).back();
        EXPECT_EQ(entry["cycleDays"], c.cycleDays);
        // The default turns an absent key into "", the table's sign for no date. Indexing would
        // not do, since operator[] on a const Json requires the key to exist.
        EXPECT_EQ(entry.value("lastPerformed", ""), c.lastPerformed);
        EXPECT_EQ(entry.value("nextDue", ""), c.nextDue);
        EXPECT_EQ(entry["updatedAt"], "2025-05-01T08:00:00.000Z");
        // rfind with position 0 can match only at the start, so this tests the prefix
        // compliance_manual_ or compliance_voice_. The rest of the id is left open.
        EXPECT_EQ(
            entry["id"].get<std::string>().rfind("compliance_" + c.note.dataSource.toStdString() + "_", 0),
            0u);
    }
}

// Fields are normalised differently, and this fixes which is which: regulation keeps its spaces,
// the category is lowercased but keeps its leading space, and the criterion, assignee and commit
// ids are trimmed. A blank unique key, a blank assignee name and zero points write no key at all.
TEST_F(ComplianceEntryServiceTest, WritesTheKeysInOrderNormalised) {
    const Json entry = entriesAfter(recordWith("{}"), {.title = " Rutin ",
                                                       .dataSource = "manual",
                                                       .warningDays = 30,
                                                       .categoryId = " MiljoByggnad",
                                                       .notes = " n ",
                                                       .regulation = " BBR ",
                                                       .uniqueKey = "  ",
                                                       .linkedCommitId = " c1 ",
                                                       .linkedCommitAt = Timestamp::utc(2025, 4, 1),
                                                       .criterionId = " MBiD:2.0:01:O:1 ",
                                                       .points = 0,
                                                       .taskAssigneeId = " u1 ",
                                                       .taskAssigneeName = " "})
                           .back();
    QStringList keys;
    for (const auto& [key, value] : entry.items())
        keys.append(QString::fromStdString(key));
    // QStringList compares position by position, so this checks the order as well as the set of
    // keys. Adding a key to the written entry, or moving one, has to be followed here.
    EXPECT_EQ(keys,
              QStringList({"id", "title", "regulation", "lastPerformed", "nextDue", "updatedAt", "notes",
                           "warningDays", "dataSource", "cycleDays", "categoryId", "criterionId",
                           "repeatable", "taskWorkOrderAssigneeId", "linkedCommitId", "linkedCommitAt"}));
    EXPECT_EQ(entry["title"], "Rutin");
    EXPECT_EQ(entry["regulation"], " BBR ");
    EXPECT_EQ(entry["categoryId"], " miljobyggnad");
    EXPECT_EQ(entry["criterionId"], "MBiD:2.0:01:O:1");
    EXPECT_EQ(entry["taskWorkOrderAssigneeId"], "u1");
    EXPECT_EQ(entry["linkedCommitId"], "c1");
    EXPECT_EQ(entry["linkedCommitAt"], "2025-04-01T00:00:00.000Z");
    // The counterpart to points = 0 above, which left the key out: a value other than zero is
    // written.
    EXPECT_EQ(
        entriesAfter(recordWith("{}"), {.title = "x", .dataSource = "manual", .points = 5}).back()["points"],
        5);
}

// The stored " commit:1 " matches once trimmed, while "Commit:1" does not, as case matters in this
// lookup. The matched entry takes the note's values but keeps its id and the work order keys the
// note knows nothing of. The text element is dropped, so three elements become two.
TEST_F(ComplianceEntryServiceTest, TheSameUniqueKeyUpdatesOneEntryAndKeepsItsIdAndOtherKeys) {
    const Json entries = entriesAfter(recordWith(R"~({"complianceEntries":[
        {"id":"old","title":"Gammal","uniqueKey":" commit:1 ","notes":"gammal","taskWorkOrderId":"w1",
         "taskWorkOrderStatus":"open","lastPerformed":"2024-01-01T00:00:00.000"},
        "not an entry",
        {"id":"other","title":"Annan","uniqueKey":"Commit:1"}]})~"),
                                      {.title = "Ny",
                                       .dataSource = "manual",
                                       .lastPerformed = Timestamp::local(2025, 4, 1),
                                       .notes = "ny",
                                       .uniqueKey = "commit:1"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["id"], "old");
    EXPECT_EQ(entries[0]["title"], "Ny");
    EXPECT_EQ(entries[0]["notes"], "ny");
    EXPECT_EQ(entries[0]["uniqueKey"], "commit:1");
    EXPECT_EQ(entries[0]["lastPerformed"], "2025-04-01T00:00:00.000");
    EXPECT_EQ(entries[0]["taskWorkOrderId"], "w1");
    EXPECT_EQ(entries[0]["taskWorkOrderStatus"], "open");
    EXPECT_EQ(entries[1]["id"], "other");
}

// Without a unique key on the note and without the flag, a note that fits an existing entry is
// still appended, giving two. With the flag, " ovk " and "OVK" count as one check, and the unique
// key already stored survives, since the note brings none.
TEST_F(ComplianceEntryServiceTest, IdentityMatchOnlyWhenAskedFor) {
    const char* payload =
        R"~({"complianceEntries":[{"id":"e1","title":" ovk ","categoryId":"OVK","uniqueKey":"x"}]})~";
    const FreeformNote note{.title = "OVK", .dataSource = "manual", .categoryId = "ovk"};

    EXPECT_EQ(entriesAfter(recordWith(payload), note).size(), 2u);

    FreeformNote byIdentity = note;
    byIdentity.updateExistingByIdentity = true;
    const Json updated = entriesAfter(recordWith(payload), byIdentity);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]["id"], "e1");
    EXPECT_EQ(updated[0]["title"], "OVK");
    EXPECT_EQ(updated[0]["uniqueKey"], "x");

    // Another category makes another check, so even with the flag set the note is appended.
    byIdentity.categoryId = QStringLiteral("hiss");
    EXPECT_EQ(entriesAfter(recordWith(payload), byIdentity).size(), 2u);
}

// The note's identity key is uk:commit:abc, from its unique key "Commit:ABC", and the marker's own
// key is trimmed before comparing. The marker t:ovk|c:|p:|cr: stays although the title is OVK,
// because the unique key takes the title's place in the identity. The bare 7 is also left as it
// was.
TEST_F(ComplianceEntryServiceTest, ClearsTheMarkerOfTheWrittenCheck) {
    const struct {
        const char* name;
        const char* markers;
        const char* left; // "" when the key is gone
    } cases[] = {
        {"only marker", R"~([{"key":" uk:commit:abc ","deletedAt":"2025-01-01T00:00:00.000Z"}])~", ""},
        {"others stay",
         R"~([{"key":"uk:commit:abc"},7,{"key":"t:ovk|c:|p:|cr:"},{"key":"complaint:buller"}])~",
         R"~([7,{"key":"t:ovk|c:|p:|cr:"},{"key":"complaint:buller"}])~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each inner list is a pair starting with text, which makes nlohmann build an object
        // rather than an array.
        const Json payload{{"complianceEntries", Json::array()},
                           {"complianceDeletedEntries", parseJson(QString(c.markers))},
                           {"defaultAssigneeRules", {{"byCategory", Json::object()}}}};
        awaitResult(
            service.addFreeformNote(stored(recordWith(dumpJson(payload).constData())),
                                    {.title = "OVK", .dataSource = "manual", .uniqueKey = "Commit:ABC"}));
        // From here on this local hides the fixture's stored() method, so a further save in the
        // loop body must come before it.
        const Json stored = storedPayload();
        // Once its last marker is gone, the key is removed rather than left as an empty list.
        EXPECT_EQ(stored.contains("complianceDeletedEntries"), *c.left != '\0');
        if (*c.left) {
            EXPECT_EQ(dumpJson(stored["complianceDeletedEntries"]), QByteArray(c.left));
        }
        // Payload keys that have nothing to do with compliance entries must survive the rewrite.
        EXPECT_TRUE(stored.contains("defaultAssigneeRules"));
    }
}

// The record is passed on directly instead of through stored(), so the store starts out empty. The
// empty load at the end therefore shows that the exception came before anything was saved.
TEST_F(ComplianceEntryServiceTest, AStoredKeyThatIsNotTextFailsBeforeSaving) {
    EXPECT_THROW(awaitResult(service.addFreeformNote(
                     recordWith(R"~({"complianceEntries":[{"id":"e1","uniqueKey":12}]})~"),
                     {.title = "OVK", .dataSource = "manual", .uniqueKey = "k"})),
                 TypeError);
    EXPECT_TRUE(awaitResult(store->load(QStringLiteral("c1"))).isEmpty());
}

} // namespace
} // namespace vemlok
