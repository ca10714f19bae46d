/*
 * Checks the texts and derived values that describe one work order: status label, dates, assignee
 * and property labels, and the compliance state. Many inputs are irregular on purpose, with
 * blanks, mixed case, absent values or unusable JSON, because the rules differ in how they treat
 * them. The compliance cases join several rules: a tag in the description names an entry in the
 * property record's payload, the entry gives a due date and a warning period, and both are weighed
 * against a given point in time.
 */
#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_list_rules.h"
#include "presentation/features/workorders/workorder_vocabulary.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Status and description are optional so that a case can tell an absent value from an empty one.
// Without a description the order carries no compliance tag.
WorkOrder orderWith(std::optional<QString> status, std::optional<QString> description = std::nullopt) {
    return WorkOrder{.id = UniqueId(QStringLiteral("w1")),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(QStringLiteral("p1")),
                     .title = QStringLiteral("Byt filter"),
                     .description = std::move(description),
                     .status = std::move(status)};
}

// Completion and label are held apart because they can disagree: " done" is no completion, yet its
// label is Klar.
struct StatusCase {
    const char* name;
    std::optional<QString> status;
    bool completion;
    const char* label;
    bool progress;
};

// The completion test ignores case but keeps blanks, while the label and the progress test accept
// surrounding blanks. Progress words also match inside longer text, so "Arbetet PÅGÅRmycket"
// counts as progress.
TEST(WorkorderVocabulary, StatusTestsAndLabels) {
    const StatusCase cases[] = {
        {"none", std::nullopt, false, "Ej klar", false},
        {"empty", QString(), false, "Ej klar", false},
        {"done", QStringLiteral("done"), true, "Klar", false},
        {"capitals", QStringLiteral("COMPLETED"), true, "Klar", false},
        {"leading blank is no completion but reads Klar", QStringLiteral(" done"), false, "Klar", false},
        {"klar", QStringLiteral("klar"), true, "Klar", false},
        {"Klar", QStringLiteral("Klar"), true, "Klar", false},
        {"in_progress", QStringLiteral("in_progress"), false, "Håller på", true},
        {"pågår inside a longer word", QStringLiteral("Arbetet PÅGÅRmycket"), false, "Håller på", true},
        {"ongoing with blanks", QStringLiteral("  ongoing "), false, "Håller på", true},
        {"unknown", QStringLiteral("väntar"), false, "Ej klar", false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCompletionStatus(c.status), c.completion);
        EXPECT_EQ(swedishStatusLabel(orderWith(c.status)), QString::fromUtf8(c.label));
        EXPECT_EQ(isProgressStatus(c.status), c.progress);
    }
}

TEST(WorkorderVocabulary, NormalizedStatusKeepsBlanksOfOtherTexts) {
    EXPECT_EQ(normalizeWorkorderStatus(QStringLiteral("KLAR")), "done");
    // Compare with KLAR above, which maps to done: here the leading blank prevents a match with a
    // known word, so the text is lowercased and otherwise left as it is. That is why such a status
    // fails the completion test.
    EXPECT_EQ(normalizeWorkorderStatus(QStringLiteral(" Done")), " done");
    EXPECT_EQ(normalizeWorkorderStatus(QStringLiteral("In_Progress")), "in_progress");
}

TEST(WorkorderVocabulary, ComplianceTag) {
    // The first tag with a usable id wins. Ids are trimmed, so " e1 " gives e1, and a tag with
    // nothing but blanks is passed over: "[_compliance:] [_compliance:later]" gives later. If no
    // tag has an id, the result is nullopt and not an empty text.
    const struct {
        const char* description;
        std::optional<QString> id;
    } cases[] = {
        {"Kontroll [_compliance: e1 ]", QStringLiteral("e1")},
        {"A [_compliance:first] B [_compliance:second]", QStringLiteral("first")},
        {"Kontroll [_compliance:   ]", std::nullopt},
        {"Kontroll utan tagg", std::nullopt},
        {"   ", std::nullopt},
        {"[_compliance:] [_compliance:later]", QStringLiteral("later")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(extractComplianceEntryId(QString::fromUtf8(c.description)), c.id);
    }
    EXPECT_EQ(extractComplianceEntryId(std::nullopt), std::nullopt);
    // Removing the tag alone would leave six blanks between the words; the run shrinks to one.
    EXPECT_EQ(stripComplianceTags(QStringLiteral("Byt   [_compliance:e1]   filter")), "Byt filter");
    EXPECT_EQ(stripComplianceTags(QStringLiteral(" [_compliance:e1] ")), "");
    // The same shrinking applies to text without a tag and to line breaks, so a description loses
    // its paragraphs here.
    EXPECT_EQ(stripComplianceTags(QStringLiteral("Rad ett\n\nrad två")), "Rad ett rad två");
}

TEST(WorkorderVocabulary, DatesAsHeld) {
    // Must live until the end of the test, since the local timestamps below are read in this zone.
    test::StockholmZone zone;
    EXPECT_EQ(fmtDate(Timestamp::local(2024, 3, 5, 23, 30)), "2024-03-05");
    // 23:30 UTC is the next day in Stockholm: the UTC date is written.
    EXPECT_EQ(fmtDate(Timestamp::utc(2024, 3, 5, 23, 30)), "2024-03-05");
    // The year is written without padding, while month and day are filled to two digits.
    EXPECT_EQ(fmtDate(Timestamp::local(987, 1, 2)), "987-01-02");
    WorkOrder order = orderWith(QStringLiteral("open"));
    // An order without dates gets different marks: an en dash for the due date, a hyphen for the
    // creation date.
    EXPECT_EQ(dueDateLabel(order), "–");
    EXPECT_EQ(createdDateLabel(order), "-");
    // A missing creation date sorts as a fixed early day, so the sort key has a value for an order
    // without one.
    EXPECT_EQ(createdAtForSort(order), Timestamp::local(1970, 1, 1));
}

// The assignee label is taken from the first source that has one: the user's name, the user's
// email, the name held on the order, then Otilldelad. The order object is changed step by step, so
// each check depends on the assignments above it.
TEST(WorkorderVocabulary, AssigneeAndPropertyLabels) {
    const UserLookup users{
        {QStringLiteral("u1"),
         AuthUserRecord(QStringLiteral("u1"), QStringLiteral("anna@x.se"), QStringLiteral("Anna"),
                        QStringLiteral("admin"), QStringLiteral("c1"), {}, {})},
        {QStringLiteral("u2"), AuthUserRecord(QStringLiteral("u2"), QStringLiteral("bo@x.se"), QString(),
                                              QStringLiteral("admin"), QStringLiteral("c1"), {}, {})}};
    WorkOrder order = orderWith(QStringLiteral("open"));
    EXPECT_EQ(assigneeName(order, users), "Otilldelad");
    // The sort key is the label in lower case, so capitals do not split the list.
    EXPECT_EQ(assigneeSortKey(order, users), "otilldelad");
    order.assigneeId = UniqueId(QStringLiteral("u1"));
    // This older name stays on the order for the next three checks. It loses to the user record
    // while the id is known and shows once the id is not in the lookup.
    order.assigneeName = QStringLiteral("Gammalt namn");
    EXPECT_EQ(assigneeName(order, users), "Anna");
    order.assigneeId = UniqueId(QStringLiteral("u2"));
    EXPECT_EQ(assigneeName(order, users), "bo@x.se");
    order.assigneeId = UniqueId(QStringLiteral("okänd"));
    EXPECT_EQ(assigneeName(order, users), "Gammalt namn");

    // The property label follows a similar chain: the record's name, then its trimmed street
    // address, then the property id.
    PropertyIndex properties;
    EXPECT_EQ(workorderPropertyLabel(order, properties), "p1");
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"), .fingerprint = QStringLiteral("p1")};
    record.address = PropertyAddress{.street = QStringLiteral("  Storgatan 1 ")};
    properties.insert(QStringLiteral("p1"), record);
    EXPECT_EQ(workorderPropertyLabel(order, properties), "Storgatan 1");
    properties[QStringLiteral("p1")].name = QStringLiteral("Huset");
    EXPECT_EQ(workorderPropertyLabel(order, properties), "Huset");
    // Replaces the whole record, which clears both name and address, so the label returns to the
    // id just as it did without a record.
    properties[QStringLiteral("p1")] = PropertyWebsiteRecord{.fingerprint = QStringLiteral("p1")};
    EXPECT_EQ(workorderPropertyLabel(order, properties), "p1");
}

// Numbers and numeric text are both accepted; blanks around the text are ignored and fractions are
// cut, so 12.7 gives 12. Values above 365 are capped there. Zero, negative numbers and anything
// unreadable give 90, the same as a missing key.
TEST(WorkorderVocabulary, WarningDays) {
    const struct {
        Json value;
        int days;
    } cases[] = {{Json("30"), 30},  {Json(" 45 "), 45}, {Json(0), 90},   {Json(-5), 90},
                 {Json(1000), 365}, {Json(12.7), 12},   {Json("x"), 90}, {Json(nullptr), 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(complianceWarningDays(Json{{"warningDays", c.value}}), c.days);
    }
    EXPECT_EQ(complianceWarningDays(Json::object()), 90);
}

// Puts the entries under the payload key that the compliance rule reads. The argument is taken by
// value because it is moved into the payload.
PropertyWebsiteRecord recordWithEntries(Json entries) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"), .fingerprint = QStringLiteral("p1")};
    record.rawPayload = makeRawPayload(Json{{"complianceEntries", std::move(entries)}});
    return record;
}

TEST(WorkorderVocabulary, ComplianceDot) {
    test::StockholmZone zone;
    // Mid-afternoon on purpose: an entry due at 23:00 the same day is still ahead and one from the
    // day before is past, so the cases show that whole days count. 2024 is a leap year, which
    // makes 29 February the day before.
    const Timestamp now = Timestamp::local(2024, 3, 1, 15, 0);
    using State = WorkorderComplianceState;
    // With 30 warning days, counted from 1 January, 31 January is exactly 30 days away and ok,
    // while 30 January is 29 away and a warning. From 15 March to 14 April is also 30 calendar
    // days, but the clocks go forward on 31 March, so only 29 days and 23 hours pass between the
    // midnights and the result is a warning.
    const struct {
        const char* name;
        std::optional<Timestamp> orderDue;
        Json entries;
        Timestamp at;
        std::optional<State> state;
    } cases[] = {
        {"no due date anywhere is green", std::nullopt, Json::array({{{"id", "e1"}}}), now, State::ok},
        {"due today is warning", std::nullopt,
         Json::array({{{"id", " e1 "}, {"nextDue", "2024-03-01T23:00:00"}}}), now, State::warning},
        {"yesterday is overdue", std::nullopt, Json::array({{{"id", "e1"}, {"nextDue", "2024-02-29"}}}), now,
         State::overdue},
        {"exactly the period away is ok", std::nullopt,
         Json::array({{{"id", "e1"}, {"nextDue", "2024-01-31"}, {"warningDays", 30}}}),
         Timestamp::local(2024, 1, 1, 9), State::ok},
        {"a day earlier is warning", std::nullopt,
         Json::array({{{"id", "e1"}, {"nextDue", "2024-01-30"}, {"warningDays", 30}}}),
         Timestamp::local(2024, 1, 1, 9), State::warning},
        {"over summer time the day the period away is still warning", std::nullopt,
         Json::array({{{"id", "e1"}, {"nextDue", "2024-04-14"}, {"warningDays", 30}}}),
         Timestamp::local(2024, 3, 15, 9), State::warning},
        {"unusable next due falls back to the order's due date", Timestamp::local(2024, 2, 1),
         Json::array({{{"id", "e1"}, {"nextDue", "snart"}}}), now, State::overdue},
        {"no entry: 90 days from the order's due date", Timestamp::local(2024, 5, 1),
         Json::array({{{"id", "other"}, {"nextDue", "2020-01-01"}}}), now, State::warning},
        {"items that are no maps are skipped", std::nullopt,
         Json::array({"e1", {{"id", "e1"}, {"nextDue", "2030-01-01"}}}), now, State::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkOrder order = orderWith(QStringLiteral("open"), QStringLiteral("Kontroll [_compliance:e1]"));
        // Used when the entry gives no usable date. With no matching entry, 1 May is 61 days after
        // 1 March, inside the default 90, hence a warning.
        order.dueDate = c.orderDue;
        const PropertyWebsiteRecord record = recordWithEntries(c.entries);
        // The record is passed by address, so it is kept in a local that outlives the call.
        EXPECT_EQ(workorderComplianceState(order, &record, c.at), c.state);
    }
    // An order without a tag has no compliance state at all, which differs from ok. No property
    // record is needed to find that out.
    EXPECT_EQ(
        workorderComplianceState(orderWith(QStringLiteral("open"), QStringLiteral("Vanlig")), nullptr, now),
        std::nullopt);
}

} // namespace
} // namespace vemlok
