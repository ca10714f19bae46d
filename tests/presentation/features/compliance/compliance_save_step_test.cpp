/*
 * Runs the compliance save step against a real inventory store kept in a temporary folder and
 * checks what is stored afterwards. A test hands the step a record with a change, awaits the task,
 * then reads the record back through the store, so the asserts see the saved state and not just
 * the returned one. The step gets its view of the visible records and its refresh callback from
 * the fixture, which lets a record be stored yet not visible. Later tests cover the company-wide
 * record: finding or making it, replacing an entry in it, and moving entries into it from the
 * properties.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/async/when_all.h"
#include "core/json/json_reader.h"
#include "core/prefs/preference_store.h"
#include "presentation/features/compliance/compliance_entry_edit.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "shared/services/compliance/mbid_criteria_index.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "test_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Records = QList<PropertyWebsiteRecord>;

// The payload is JSON text and is parsed here, so it must be well formed. The name simply repeats
// the fingerprint.
PropertyWebsiteRecord record(const char* companyId, const char* fingerprint, const char* payload) {
    PropertyWebsiteRecord r;
    r.companyId = QString::fromUtf8(companyId);
    r.fingerprint = QString::fromUtf8(fingerprint);
    r.name = r.fingerprint;
    r.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
    return r;
}

// Keeps the entries' order, so a comparison of ids also checks positions.
QStringList idsOf(const QList<ComplianceEntry>& entries) {
    QStringList ids;
    for (const ComplianceEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

class ComplianceSaveStepTest : public ::testing::Test {
protected:
    // Ten in the morning on 1 May is summer time in Stockholm, two hours ahead of UTC, which is
    // why the deletion marker below reads 08:00:00.000Z. The zone member is declared before the
    // clock and is therefore in place when this body runs.
    ComplianceSaveStepTest() { clock.setNow(Timestamp::local(2025, 5, 1, 10).toTimePoint()); }

    // Goes past the step, so seeding does not count as a refresh.
    void seed(const PropertyWebsiteRecord& r) { awaitResult(store->saveRecord(r.companyId, r)); }
    std::optional<PropertyWebsiteRecord> stored(const char* companyId, const char* fingerprint) {
        for (const PropertyWebsiteRecord& r : awaitResult(store->load(QString::fromUtf8(companyId))))
            if (r.fingerprint == QString::fromUtf8(fingerprint))
                return r;
        return std::nullopt;
    }
    // A missing record and a record without a payload both give a null Json. The payload is
    // returned as a copy, since the record it came from is local.
    Json payloadOf(const char* companyId, const char* fingerprint) {
        const auto r = stored(companyId, fingerprint);
        return r && r->rawPayload ? *r->rawPayload : Json();
    }

    test::StockholmZone zone;
    test::TestClock clock;
    QTemporaryDir folder;
    // The folder is declared above the store because its path is needed while the store is being
    // constructed.
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    Records visible;
    int refreshes = 0;
    // Both callbacks capture the fixture and read its members when called, so a test can set the
    // visible records after the step exists.
    std::shared_ptr<ComplianceSaveStep> step = std::make_shared<ComplianceSaveStep>(
        store, [this] { return makeReadyTask(visible); }, [this] { ++refreshes; });
};

TEST_F(ComplianceSaveStepTest, RewritesEveryEntryAndWritesMarkersOnlyForNamedDeletions) {
    const PropertyWebsiteRecord original = record("c1", "fp1", R"~({"other":1,"complianceEntries":[
        {"id":"a","label":" OVK ","scopeKey":"x","categoryId":"OVK"},{"id":"b","title":"Hiss"},{"id":"c","title":"Brand"}]})~");

    // The change does nothing, yet the save still passes all entries through the entry type: for
    // the first one the label " OVK " becomes the title "OVK", the category becomes lower case,
    // the scope key disappears and the missing values are filled in.
    awaitResult(step->persistEntries(original, [](QList<ComplianceEntry>&) {}));
    Json payload = payloadOf("c1", "fp1");
    // Payload keys outside the entries survive the rewrite.
    EXPECT_EQ(payload["other"], 1);
    EXPECT_EQ(
        dumpJson(payload["complianceEntries"][0]),
        R"~({"id":"a","title":"OVK","warningDays":90,"dataSource":"web","cycleDays":365,"categoryId":"ovk","repeatable":true})~");
    EXPECT_FALSE(payload.contains("complianceDeletedEntries"));
    EXPECT_EQ(refreshes, 1);

    // The change is applied to the stored entries, not to those of the record passed in. From [a,
    // b, c] this leaves [a, c], and the removeLast that follows leaves [a]. Had the second change
    // started from the original again, two entries would remain.
    const auto removeNamed = [](QList<ComplianceEntry>& entries) { entries.removeAt(1); };
    const QList<ComplianceEntry> before = extractComplianceEntries(original);
    // The third argument names the deleted entry. The later removal of c names nothing, so it
    // shortens the list without leaving a marker.
    awaitResult(step->persistEntries(original, removeNamed, {before[1]}));
    awaitResult(
        step->persistEntries(original, [](QList<ComplianceEntry>& entries) { entries.removeLast(); }));
    payload = payloadOf("c1", "fp1");
    EXPECT_EQ(payload["complianceEntries"].size(), 1u);
    // The marker's key is built from the lower-cased title; the parts for which Hiss has no value
    // stay in the key as empty fields.
    EXPECT_EQ(dumpJson(payload["complianceDeletedEntries"]),
              R"~([{"key":"t:hiss|c:|p:|cr:","deletedAt":"2025-05-01T08:00:00.000Z"}])~");
}

TEST_F(ComplianceSaveStepTest, SavesOfOneRecordTakeTurnsAndKeepEachOthersChanges) {
    const PropertyWebsiteRecord original =
        record("c1", "fp1", R"~({"complianceEntries":[{"id":"a","title":"OVK"}]})~");
    // The id is captured as a pointer, which is fine for the string literals passed here because
    // they outlive the task.
    const auto adding = [](const char* id) {
        return [id](QList<ComplianceEntry>& entries) {
            ComplianceEntry entry;
            entry.id = QString::fromUtf8(id);
            entry.title = QStringLiteral("Ny");
            entries.append(entry);
        };
    };
    // Both saves start from the same record before either is awaited. If the second worked on its
    // own copy of the original, it would write [a, c] and lose b.
    auto first = step->persistEntries(original, adding("b"));
    auto second = step->persistEntries(original, adding("c"));
    awaitResult(std::move(first));
    // The record returned by the second save already holds the first one's entry, so a caller can
    // go on with it without loading again.
    const PropertyWebsiteRecord saved = awaitResult(std::move(second));
    EXPECT_EQ(idsOf(extractComplianceEntries(saved)), QStringList({"a", "b", "c"}));
    EXPECT_EQ(idsOf(extractComplianceEntries(*stored("c1", "fp1"))), QStringList({"a", "b", "c"}));
}

TEST_F(ComplianceSaveStepTest, TheCompanyWideRecordIsFoundForItsCompanyAndMadeOnlyWhenMissing) {
    // Another company's record among the visible ones is not this company's.
    visible = {record("c2", "__company_regelcenter__", R"~({"companyRegelcenter":true})~")};
    // The store is empty here, so the record has to be made, although a record with the same
    // fingerprint is visible for c2.
    const PropertyWebsiteRecord made = awaitResult(step->getOrCreateCompanyRegelcenterRecord("c1"));
    EXPECT_EQ(made.companyId, "c1");
    EXPECT_EQ(made.name, "Gäller samtliga fastigheter");
    EXPECT_EQ(made.sourceUrl, "company://regelcenter");
    EXPECT_EQ(dumpJson(payloadOf("c1", "__company_regelcenter__")),
              R"~({"companyRegelcenter":true,"complianceEntries":[]})~");

    // Not visible to a user limited to some properties, but stored: found, not made again.
    seed(record(
        "c3", "__company_regelcenter__",
        R"~({"companyRegelcenter":true,"defaultAssigneeRules":{},"complianceEntries":[{"id":"k"}]})~"));
    // The visible list still holds just the c2 record, so this one can come only from the store.
    const PropertyWebsiteRecord found = awaitResult(step->getOrCreateCompanyRegelcenterRecord("c3"));
    EXPECT_EQ(idsOf(extractComplianceEntries(found)), QStringList{"k"});
    // A freshly made record has just the flag and an empty entry list, as the first half shows.
    // This key surviving proves that the stored record was not overwritten.
    EXPECT_TRUE(payloadOf("c3", "__company_regelcenter__").contains("defaultAssigneeRules"));
}

TEST_F(ComplianceSaveStepTest, AnEntryForTheCompanyReplacesTheSameCheck) {
    seed(record("c1", "__company_regelcenter__", R"~({"companyRegelcenter":true,"complianceEntries":[
        {"id":"old","title":"Rutin","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1"},{"id":"x","title":"X"}]})~"));
    // Same criterion as the stored entry, but another id, and a title that differs in case and
    // spacing.
    ComplianceEntry entry = ComplianceEntry::fromRaw(
        parseJson(QString(
            R"~({"id":"new","title":" rutin ","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1",
                               "notes":"ny"})~")),
        "fp1");
    awaitResult(step->persistEntryToCompanyRegelcenter(ComplianceEntryEdit(std::nullopt, entry),
                                                       record("c1", "fp1", "{}")));
    const QList<ComplianceEntry> entries = extractComplianceEntries(*stored("c1", "__company_regelcenter__"));
    // The new entry takes the place of the old one at the front, and its id replaces "old".
    EXPECT_EQ(idsOf(entries), QStringList({"new", "x"}));
    EXPECT_EQ(entries[0].notes, "ny");
}

// The first criterion is company-wide. The second has an interval without that flag, so its
// entries belong to the property.
std::shared_ptr<const MbidCriteriaIndex> oneCompanyWideCriterion() {
    return std::make_shared<MbidCriteriaIndex>(QList<MbidCriterionFacts>{
        {.id = "MBiD:2.0:01:O:1",
         .title = "Digital felanmälan",
         .interval = MbidCriterionFacts::Interval{.companyScope = true}},
        {.id = "MBiD:2.0:03:V:4", .title = "Lokal", .interval = MbidCriterionFacts::Interval{}}});
}

TEST_F(ComplianceSaveStepTest, CompanyWideMiljobyggnadEntriesMoveToTheCompanysRecord) {
    const auto criteria = oneCompanyWideCriterion();
    // One entry per case: m1 moves by its criterion, o1 has no such category, m2 repeats the
    // criterion of m1, m3 names no criterion and is matched by its title despite the lower case,
    // and l1 has a criterion that is not company-wide.
    const char* entries = R"~({"complianceEntries":[
        {"id":"m1","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1"},
        {"id":"o1","title":"OVK"},
        {"id":"m2","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1"},
        {"id":"m3","categoryId":"miljobyggnad","title":"digital felanmälan"},
        {"id":"l1","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:03:V:4"}]})~";
    const Records records{record("c1", "fp1", entries), record("c2", "fp2", entries)};
    for (const PropertyWebsiteRecord& r : records)
        seed(r);
    QList<PropertyComplianceModel> models;
    for (const PropertyWebsiteRecord& r : records)
        models.append({r, extractComplianceEntries(r)});

    EXPECT_TRUE(awaitResult(step->normalizeCompanyWideMbidEntries("c1", models, criteria)));

    // Entry m2 leaves the property but is not added, because m1 already holds its criterion. Entry
    // m3 carries no criterion id, so it is kept beside m1.
    EXPECT_EQ(idsOf(extractComplianceEntries(*stored("c1", "__company_regelcenter__"))),
              QStringList({"m1", "m3"}));
    EXPECT_EQ(idsOf(extractComplianceEntries(*stored("c1", "fp1"))), QStringList({"o1", "l1"}));
    // The second company's model was passed in as well, with identical entries, but the call was
    // for c1.
    EXPECT_EQ(idsOf(extractComplianceEntries(*stored("c2", "fp2"))),
              QStringList({"m1", "o1", "m2", "m3", "l1"}));

    // Nothing left to move.
    models[0] = {*stored("c1", "fp1"), extractComplianceEntries(*stored("c1", "fp1"))};
    // The c2 model still has movable entries, so the false result also shows that they do not
    // count for c1.
    EXPECT_FALSE(awaitResult(step->normalizeCompanyWideMbidEntries("c1", models, criteria)));
}

TEST_F(ComplianceSaveStepTest, AMovedEntryWithACriterionIsNotAddedWhenTheCompanyHoldsItsId) {
    // The first holds the criterion by its title only, the second names it.
    const Records records{
        record(
            "c1", "fp1",
            R"~({"complianceEntries":[{"id":"m1","categoryId":"miljobyggnad","title":"digital felanmälan"}]})~"),
        record(
            "c1", "fp2",
            R"~({"complianceEntries":[{"id":"m1","categoryId":"miljobyggnad","criterionId":"MBiD:2.0:01:O:1"}]})~")};
    QList<PropertyComplianceModel> models;
    // The order matters: the entry without a criterion id reaches the company's record first, so
    // the second one finds no equal criterion there and is held back by its id alone.
    for (const PropertyWebsiteRecord& r : records) {
        seed(r);
        models.append({r, extractComplianceEntries(r)});
    }

    EXPECT_TRUE(awaitResult(step->normalizeCompanyWideMbidEntries("c1", models, oneCompanyWideCriterion())));

    EXPECT_EQ(idsOf(extractComplianceEntries(*stored("c1", "__company_regelcenter__"))), QStringList({"m1"}));
    // The entry is taken off the property even though nothing was added for it.
    EXPECT_TRUE(extractComplianceEntries(*stored("c1", "fp2")).isEmpty());
}

} // namespace
} // namespace vemlok
