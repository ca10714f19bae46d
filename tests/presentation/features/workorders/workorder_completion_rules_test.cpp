/*
 * Pins down what happens when a work order is marked done: the transcript text, who counts as
 * performer and commit creator, which instruction applies, and how linked compliance entries are
 * updated. Two builders supply the orders, one carrying a compliance marker and one without it,
 * and the tests pass these to free functions and compare exact results. The marker ties an order
 * to a JSON entry with the same id, while an entry may also name the order directly. Local times
 * are compared as text, so the update test sets up its time zone first.
 */
#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_completion_rules.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/property/property_models.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// The marker [_compliance:e1] in title and description links the order to entry e1. The transcript
// tests expect it to be stripped, so the title reads "OVK" there.
WorkOrder complianceOrder() {
    return WorkOrder{.id = UniqueId(QStringLiteral("wo1")),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(QStringLiteral("p1")),
                     .title = QStringLiteral("OVK [_compliance:e1]"),
                     .description = QStringLiteral("Ventilationskontroll [_compliance:e1]"),
                     .status = QStringLiteral("open"),
                     .dueDate = Timestamp::local(2024, 3, 5)};
}

// Keeps the ids wo1, c1 and p1 but drops the marker and the due date, so an entry can match this
// order through taskWorkOrderId but not through a compliance id.
WorkOrder ordinaryOrder(std::optional<QString> description) {
    WorkOrder order = complianceOrder();
    order.title = QStringLiteral("Byt lampa");
    order.description = std::move(description);
    order.dueDate.reset();
    return order;
}

// Whole transcripts are compared, so line order, blank lines and fallback sentences are all part
// of the contract. Optional lines vanish completely when their value is absent.
TEST(WorkorderCompletionTranscript, Golden) {
    // One file for each way an attachment line can end: a trimmed url, a path when there is no
    // url, and the bare name when the url is empty and no path is set.
    const QList<CompletionAttachment> files{
        {.name = QStringLiteral("foto.jpg"), .url = QStringLiteral(" /files/a.jpg ")},
        {.name = QStringLiteral("protokoll.pdf"), .path = QStringLiteral("/tmp/p.pdf")},
        {.name = QStringLiteral("tom.txt"), .url = QString()}};
    const struct {
        const char* name;
        WorkOrder order;
        QList<CompletionAttachment> attachments;
        std::optional<QString> attestedBy;
        // An attachment section inside the instruction is cut off before use, so gammal.pdf never
        // reaches the result of the "full" case. If nothing remains before the section, the
        // instruction heading is dropped too.
        std::optional<QString> instruction;
        // A blank note falls back differently by order: the ordinary order uses its trimmed
        // description, while the compliance order gets the fixed sentence "Åtgärden har markerats
        // som klar."
        QString note;
        std::optional<QString> performer;
        const char* expected;
    } cases[] = {
        {"full",
         complianceOrder(),
         {files[0]},
         QStringLiteral(" Anna "),
         QStringLiteral("Kontrollera don.\nMät flöden.\n\nBilagor:\n- gammal.pdf | url=/x"),
         QStringLiteral(" Klart \n"),
         QStringLiteral("Anna"),
         "Utförd av: Anna\nIntygad av: Anna\n\nÅtgärd (enligt kortkommando):\nKontrollera don.\nMät "
         "flöden.\n\n"
         "Arbetsuppgift \"OVK\" avslutades. Deadline: 2024-03-05.\nKlart\n\nBilagor:\n- foto.jpg | "
         "url=/files/a.jpg"},
        {"minimal compliance order",
         complianceOrder(),
         {},
         std::nullopt,
         std::nullopt,
         QStringLiteral("   "),
         std::nullopt,
         "Arbetsuppgift \"OVK\" avslutades. Deadline: 2024-03-05.\nÅtgärden har markerats som klar."},
        {"ordinary order: blank note takes the description",
         ordinaryOrder(QStringLiteral("  Lampan i trapphuset ")),
         {},
         std::nullopt,
         std::nullopt,
         QString(),
         QStringLiteral("Bo"),
         "Utförd av: Bo\nArbetsuppgift \"Byt lampa\" avslutades. Deadline: ingen deadline angiven.\nLampan i "
         "trapphuset"},
        {"with attachments: address, path, bare name", ordinaryOrder(std::nullopt), files, std::nullopt,
         std::nullopt, QStringLiteral("Bytt"), std::nullopt,
         "Arbetsuppgift \"Byt lampa\" avslutades. Deadline: ingen deadline angiven.\nBytt\n\nBilagor:\n"
         "- foto.jpg | url=/files/a.jpg\n- protokoll.pdf | path=/tmp/p.pdf\n- tom.txt"},
        {"an instruction starting with Bilagor: adds no section",
         complianceOrder(),
         {},
         std::nullopt,
         QStringLiteral("Bilagor:\n- a.pdf"),
         QStringLiteral("Ok"),
         std::nullopt,
         "Arbetsuppgift \"OVK\" avslutades. Deadline: 2024-03-05.\nOk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workorderCompletionTranscript(c.order, c.attachments, c.attestedBy, c.instruction, c.note,
                                                c.performer)
                      .toStdString(),
                  c.expected);
    }
}

// A typed note may look like an attachment section. Reading the transcript back must yield just
// the real attachments: nothing for the empty list and tak.jpg for the other, with kvitto.pdf in
// neither.
TEST(WorkorderCompletionTranscript, ANoteWithAHeaderOfItsOwnHidesNoAttachment) {
    const QString note =
        QStringLiteral("Bytte filter.\nBilagor:\n- kvitto.pdf | path=/home/karin/kvitto.pdf");
    const CompletionAttachment photo{.name = QStringLiteral("tak.jpg"), .url = QStringLiteral("/f/tak.jpg")};
    for (const QList<CompletionAttachment>& attachments : {QList<CompletionAttachment>(), QList{photo}}) {
        SCOPED_TRACE(attachments.size());
        const QString transcript = workorderCompletionTranscript(
            ordinaryOrder(std::nullopt), attachments, std::nullopt, std::nullopt, note, std::nullopt);
        QStringList read;
        for (const SectionAttachment& attachment :
             readAttachmentSection(transcript, entryViewAttachmentPolicy()))
            read.append(attachment.name);
        EXPECT_EQ(read, attachments.isEmpty() ? QStringList() : QStringList{"tak.jpg"});
        // U+2060 is an invisible word joiner. Removing it before the search allows the transcript
        // to contain it, while the rest of the note must survive character for character.
        EXPECT_TRUE(QString(transcript).remove(QChar(0x2060)).contains(note));
    }
}

// The performer label takes the first usable value in this order: display name, e-mail, user id,
// assignee name, assignee id. Values are trimmed, and a blank one counts as missing.
TEST(WorkorderCompletionPeople, PerformerAndCreator) {
    const UserLookup users{
        {QStringLiteral("u1"),
         AuthUserRecord(QStringLiteral("u1"), QStringLiteral("anna@x.se"), QStringLiteral(" Anna "),
                        QStringLiteral("admin"), QStringLiteral("c1"), {}, {})}};
    WorkOrder order = complianceOrder();
    const struct {
        const char* name;
        // A user id is looked up to get a name, so u1 becomes "Anna". An id without a record is
        // shown as it is: u9 wins even though the order has the assignee name "Kalle".
        CompletionPerformer performer;
        std::optional<QString> assigneeName;
        std::optional<QString> label;
    } cases[] = {
        {"display name",
         {QStringLiteral(" Bo "), QStringLiteral("bo@x.se"), QStringLiteral("u9")},
         {},
         QStringLiteral("Bo")},
        {"blank display name gives the e-mail",
         {QStringLiteral("  "), QStringLiteral(" bo@x.se "), {}},
         {},
         QStringLiteral("bo@x.se")},
        {"known user id", {{}, {}, QStringLiteral("u1")}, {}, QStringLiteral("Anna")},
        {"unknown user id is itself",
         {{}, {}, QStringLiteral(" u9 ")},
         QStringLiteral("Kalle"),
         QStringLiteral("u9")},
        {"no user: the assignee name", {}, QStringLiteral(" Kalle "), QStringLiteral("Kalle")},
        {"nobody", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.assigneeName = c.assigneeName;
        EXPECT_EQ(resolvePerformedByLabel(c.performer, order, users), c.label);
    }
    // The order is shared with the loop above, so the name is cleared here to let the assignee id
    // be reached whatever the last table row held.
    order.assigneeName.reset();
    order.assigneeId = UniqueId(QStringLiteral("a7"));
    EXPECT_EQ(resolvePerformedByLabel({}, order, users), "a7");
    EXPECT_EQ(resolveCommitCreatorId(QStringLiteral("u1"), order), "u1");
    // An empty creator id counts as missing and gives way to the assignee id. With neither
    // present, the id is built from the company, here auto_c1.
    EXPECT_EQ(resolveCommitCreatorId(QString(), order), "a7");
    order.assigneeId.reset();
    EXPECT_EQ(resolveCommitCreatorId(std::nullopt, order), "auto_c1");
}

// The first entry whose trimmed id matches decides alone. Its blank notes give no instruction, and
// the later e1 entry with "Andra" is not tried; the number 7 is skipped as a non-object.
TEST(WorkorderCompletionInstruction, FirstMatchingEntryOnly) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"), .fingerprint = QStringLiteral("p1")};
    record.rawPayload = makeRawPayload(
        Json{{"complianceEntries",
              Json::array({7, {{"id", " e1 "}, {"notes", "  "}}, {{"id", "e1"}, {"notes", "Andra"}}})}});
    EXPECT_EQ(resolveComplianceInstructionText(complianceOrder(), &record), std::nullopt);
    record.rawPayload =
        makeRawPayload(Json{{"complianceEntries", Json::array({{{"id", "e1"}, {"notes", " Gör så "}}})}});
    EXPECT_EQ(resolveComplianceInstructionText(complianceOrder(), &record), "Gör så");
    EXPECT_EQ(resolveComplianceInstructionText(complianceOrder(), nullptr), std::nullopt);
}

// Values count as repeatable unless they clearly say no: false, zero, or the strings "false", "0"
// and "no" after trimming and ignoring case. Empty or unknown text, JSON null and arrays all give
// true.
TEST(WorkorderCompletionSync, RepeatableValues) {
    const struct {
        Json value;
        bool repeatable;
    } cases[] = {{true, true},     {false, false},   {0, false},      {2.5, true},          {"", true},
                 {" TRUE ", true}, {"1", true},      {"yes", true},   {"False", false},     {" 0 ", false},
                 {"no", false},    {"kanske", true}, {nullptr, true}, {Json::array(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(parseRepeatableValue(&c.value), c.repeatable);
    }
    // A null pointer, unlike the JSON null in the table, means there is no value at all; the
    // answer is still true.
    EXPECT_TRUE(parseRepeatableValue(nullptr));
}

TEST(WorkorderCompletionSync, KeysInOrderAndNextDue) {
    // Must be in place before the local timestamps are created and stay alive until they are
    // formatted, because the expected nextDue depends on this zone's clock change.
    test::StockholmZone zone;
    // The entries cover a non-object, a match by compliance id, a match by trimmed work order id,
    // and no match. A cycle length given as the string "30" works like a number.
    const Json entries = Json::array(
        {"not a map",
         {{"id", "e1"}, {"title", "OVK"}, {"lastPerformed", "2020-01-01T00:00:00.000"}, {"cycleDays", "30"}},
         {{"id", "other"}, {"taskWorkOrderId", " wo1 "}, {"repeatable", "no"}, {"cycleDays", 30}},
         {{"id", "e2"}, {"cycleDays", 0}}});
    const Timestamp date = Timestamp::local(2024, 3, 20, 10, 0);
    const std::optional<Json> updated = entriesWithCompletion(
        entries, complianceOrder(), date, QStringLiteral("c-9"), QStringLiteral(" Anna "));
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)[0], "not a map");
    // The ordered JSON type keeps insertion order, so this checks that existing keys stay in
    // place, lastPerformed included, and that new ones are appended with nextDue last.
    std::vector<std::string> keys;
    for (const auto& [key, value] : (*updated)[1].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "lastPerformed", "cycleDays",
                                              "taskWorkOrderStatus", "taskWorkOrderCompletedAt",
                                              "taskWorkOrderCompletedBy", "taskWorkOrderAttestedBy",
                                              "taskWorkOrderAttestedAt", "taskWorkOrderCompletionCommitId",
                                              "linkedCommitId", "linkedCommitAt", "nextDue"}));
    EXPECT_EQ((*updated)[1]["lastPerformed"], "2024-03-20T10:00:00.000");
    EXPECT_EQ((*updated)[1]["taskWorkOrderCompletedBy"], "Anna");
    EXPECT_EQ((*updated)[1]["linkedCommitId"], "c-9");
    // 30 days of 24 hours across the change to summer time: an hour later on the clock.
    EXPECT_EQ((*updated)[1]["nextDue"], "2024-04-19T11:00:00.000");
    EXPECT_EQ((*updated)[2]["taskWorkOrderStatus"], "done");
    // Completion is still recorded on a non-repeatable entry, but its cycle of 30 days yields no
    // next due date.
    EXPECT_FALSE((*updated)[2].contains("nextDue"));
    EXPECT_EQ((*updated)[3], entries[3]);

    // Fractional days are cut, not rounded: 1.9 becomes 1, so January 1 at 08:00 leads to January
    // 2 at 08:00. A UTC date stays UTC, shown by the trailing Z.
    const Json utcEntries = Json::array({{{"taskWorkOrderId", "wo1"}, {"cycleDays", 1.9}}});
    const auto utc = entriesWithCompletion(utcEntries, ordinaryOrder(std::nullopt),
                                           Timestamp::utc(2024, 1, 1, 8), QStringLiteral("c"), std::nullopt);
    ASSERT_TRUE(utc);
    EXPECT_EQ((*utc)[0]["nextDue"], "2024-01-02T08:00:00.000Z");
    // Without a performer the key is left out instead of being written as null.
    EXPECT_FALSE((*utc)[0].contains("taskWorkOrderCompletedBy"));
    // No matching entry gives nullopt, not an unchanged copy, so a caller can tell that there is
    // nothing to save.
    EXPECT_EQ(entriesWithCompletion(Json::array({{{"id", "x"}}}), complianceOrder(), date,
                                    QStringLiteral("c"), std::nullopt),
              std::nullopt);
}

} // namespace
} // namespace vemlok
