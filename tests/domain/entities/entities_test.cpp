/*
 * Checks the domain's value types for their JSON form, equality and hash, copying and text form,
 * with Commit as the main example. Two builders supply its data: one entry with nothing optional
 * and one with every field filled, so both null and real values are covered. The last tests read a
 * TransferRequest from JSON and compare the exact error for wrong input. Where cases stand in a
 * table, a label is traced so that a failure names its row.
 */
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "domain/entities/equipment.h"
#include "domain/entities/project.h"
#include "domain/entities/signature.h"
#include "domain/entities/transfer_bundle.h"
#include "domain/entities/transfer_request.h"
#include "domain/entities/work_order.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// A UTC time, so its text ends in Z; the local times below are written without it.
const Timestamp may17 = Timestamp::utc(2024, 5, 17, 11, 45);

// Leaves every optional field unset, which the JSON shows as null and which is not the same as an
// empty list.
Commit requiredOnly() {
    return Commit{.id = id("c1"),
                  .companyId = id("co1"),
                  .createdBy = id("u1"),
                  .propertyId = id("p1"),
                  .source = ZevivoVource::manual,
                  .date = may17};
}

// Fills every field. The date is in UTC and the warranty in local time, so both written forms of a
// timestamp occur. The cost 1250.5 is exact as a binary fraction and so has a short, stable text.
Commit complete() {
    return Commit{.id = id("c1"),
                  .companyId = id("co1"),
                  .createdBy = id("u1"),
                  .propertyId = id("p1"),
                  .relatedPropertyIds = QStringList{QStringLiteral("p2")},
                  .unitId = id("lgh 1101"),
                  .source = ZevivoVource::voice,
                  .dateContext = CommitDateContext::due,
                  .date = may17,
                  .actionType = QStringLiteral("besiktning"),
                  .component = QStringLiteral("Ventilation"),
                  .cost = 1250.5,
                  .vendor = QStringLiteral("Kyl & Vent AB"),
                  .warrantyUntil = Timestamp::local(2026, 1, 1),
                  .tags = QStringList{QStringLiteral("a"), QStringLiteral("b")},
                  .transcript = QStringLiteral("Bytte filter.")};
}

// Compares the dumped text and not parsed values, because key order and number form count too. An
// energy value of 42 comes out as 42.0, and an empty list of commit ids as [] and not null. The
// document's metadata has pages before sha256 although they were given the other way round, since
// QJsonObject keeps its keys sorted.
TEST(Entities, JsonHasEveryKeyInDeclarationOrderWithNullForAbsentValues) {
    const struct {
        const char* entity;
        Json json;
        const char* expected;
    } cases[] = {
        {"Commit", requiredOnly().toJson(),
         R"({"id":"c1","companyId":"co1","createdBy":"u1","propertyId":"p1","relatedPropertyIds":null,)"
         R"("unitId":null,"source":"manual","dateContext":null,"date":"2024-05-17T11:45:00.000Z",)"
         R"("actionType":null,"component":null,"cost":null,"vendor":null,"warrantyUntil":null,"tags":null,)"
         R"("transcript":null})"},
        {"complete Commit", complete().toJson(),
         R"({"id":"c1","companyId":"co1","createdBy":"u1","propertyId":"p1","relatedPropertyIds":["p2"],)"
         R"("unitId":"lgh 1101","source":"voice","dateContext":"due","date":"2024-05-17T11:45:00.000Z",)"
         R"("actionType":"besiktning","component":"Ventilation","cost":1250.5,"vendor":"Kyl & Vent AB",)"
         R"("warrantyUntil":"2026-01-01T00:00:00.000","tags":["a","b"],"transcript":"Bytte filter."})"},
        {"WorkOrder",
         WorkOrder{.id = id("w1"),
                   .companyId = id("co1"),
                   .propertyId = id("p1"),
                   .title = QStringLiteral("Byt lampa")}
             .toJson(),
         R"({"id":"w1","companyId":"co1","propertyId":"p1","unitId":null,"title":"Byt lampa",)"
         R"("description":null,"status":null,"dueDate":null,"createdAt":null,"assigneeId":null,)"
         R"("assigneeName":null})"},
        {"Document",
         Document{.id = id("d1"),
                  .companyId = id("co1"),
                  .type = DocumentType::ovk,
                  .filePath = QStringLiteral("C:/ovk.pdf"),
                  .metadata = QJsonObject{{QStringLiteral("sha256"), QStringLiteral("ab")},
                                          {QStringLiteral("pages"), 3}}}
             .toJson(),
         R"({"id":"d1","companyId":"co1","propertyId":null,"unitId":null,"type":"ovk",)"
         R"("filePath":"C:/ovk.pdf","ocrText":null,"metadata":{"pages":3,"sha256":"ab"}})"},
        {"EnergyMeter", EnergyMeter{.id = id("m1"), .companyId = id("co1"), .propertyId = id("p1")}.toJson(),
         R"({"id":"m1","companyId":"co1","propertyId":"p1","label":null,"type":null})"},
        {"EnergyReading",
         EnergyReading{.id = id("r1"), .meterId = id("m1"), .timestamp = may17, .value = 42}.toJson(),
         R"({"id":"r1","meterId":"m1","timestamp":"2024-05-17T11:45:00.000Z","value":42.0,"unit":null})"},
        {"Equipment",
         Equipment{
             .id = id("e1"), .companyId = id("co1"), .propertyId = id("p1"), .label = QStringLiteral("Hiss")}
             .toJson(),
         R"({"id":"e1","companyId":"co1","propertyId":"p1","unitId":null,"label":"Hiss","category":null,)"
         R"("serialNumber":null,"installedAt":null})"},
        {"Project",
         Project{
             .id = id("pr1"), .companyId = id("co1"), .propertyId = id("p1"), .name = QStringLiteral("Tak")}
             .toJson(),
         R"({"id":"pr1","companyId":"co1","propertyId":"p1","name":"Tak","budget":null,"startsAt":null,)"
         R"("endsAt":null})"},
        {"TransferBundle",
         TransferBundle{
             .id = id("b1"), .transferRequestId = id("t1"), .includedCommitIds = {}, .createdAt = may17}
             .toJson(),
         R"({"id":"b1","transferRequestId":"t1","includedCommitIds":[],"createdAt":"2024-05-17T11:45:00.000Z"})"},
        {"Signature",
         Signature{
             .id = id("s1"), .transferRequestId = id("t1"), .signerCompanyId = id("co2"), .signedAt = may17}
             .toJson(),
         R"({"id":"s1","transferRequestId":"t1","signerCompanyId":"co2","signedAt":"2024-05-17T11:45:00.000Z"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        EXPECT_EQ(dumpJson(c.json), QByteArray(c.expected));
    }
}

// The rows pick differences that a loose comparison would let pass: the order of a list, unset
// against empty, letter case, and the same instant held as UTC or as local time. Equal entries
// must also hash alike, or a QSet would keep both.
TEST(Entities, EqualityCoversEveryFieldAndMatchesTheHash) {
    const Commit base = complete();
    const struct {
        const char* difference;
        Commit one;
        Commit other;
    } unequal[] = {
        {"tags in another order", base,
         base.copyWith(with(&Commit::tags, QStringList{QStringLiteral("b"), QStringLiteral("a")}))},
        {"no tags against empty tags", requiredOnly(),
         requiredOnly().copyWith(with(&Commit::tags, QStringList()))},
        {"no related list against an empty one", base.copyWith(without(&Commit::relatedPropertyIds)),
         base.copyWith(with(&Commit::relatedPropertyIds, QStringList()))},
        {"same instant in local time", base, base.copyWith(with(&Commit::date, base.date.toLocal()))},
        {"unit id in another case", base, base.copyWith(with(&Commit::unitId, id("LGH 1101")))},
        {"cost", base, base.copyWith(with(&Commit::cost, 1250.25))},
        {"source", base, base.copyWith(with(&Commit::source, ZevivoVource::import))},
    };
    for (const auto& c : unequal) {
        SCOPED_TRACE(c.difference);
        EXPECT_NE(c.one, c.other);
    }

    // Built a second time instead of copied, so equality has to come from the fields.
    const Commit same = complete();
    EXPECT_EQ(base, same);
    EXPECT_EQ(qHash(base), qHash(same));
    // Three values go in and two stay: base and same fall together, and requiredOnly() is the
    // other.
    EXPECT_EQ(QSet<Commit>({base, same, requiredOnly()}).size(), 2);
}

TEST(Entities, DocumentMetadataComparesByContent) {
    const QJsonObject first{{QStringLiteral("sha256"), QStringLiteral("ab")}, {QStringLiteral("pages"), 3}};
    // Holds the same content as first, but inserted in another order and with 3.0 in place of 3.
    // Neither difference counts in a JSON object, so the two documents must be equal and hash
    // alike.
    QJsonObject second;
    second.insert(QStringLiteral("pages"), 3.0);
    second.insert(QStringLiteral("sha256"), QStringLiteral("ab"));
    const Document a{.id = id("d1"),
                     .companyId = id("co1"),
                     .type = DocumentType::generic,
                     .filePath = {},
                     .metadata = first};
    const Document b = a.copyWith(with(&Document::metadata, second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // A list holding 3 is not the number 3, so this content has to make the documents unequal.
    second.insert(QStringLiteral("pages"), QJsonArray{3});
    EXPECT_NE(a, a.copyWith(with(&Document::metadata, second)));
    EXPECT_NE(a, a.copyWith(without(&Document::metadata)));
}

// copyWith takes several changes at once: with() sets the field named by a member pointer, and
// without() empties an optional one. Called with no changes it gives an equal copy.
TEST(Entities, CopyKeepsWhatIsNotNamedAndClearsWhatIsRemoved) {
    const Commit base = complete();
    EXPECT_EQ(base.copyWith(), base);

    // The expected value is made by assigning to a plain copy, so comparing the whole entry also
    // proves that no other field changed.
    Commit expected = base;
    expected.unitId.reset();
    EXPECT_EQ(base.copyWith(without(&Commit::unitId)), expected);

    // How the simple event sheet edits an entry.
    const Timestamp newDate = Timestamp::local(2024, 6, 1, 9, 30);
    const Commit edited =
        base.copyWith(with(&Commit::date, newDate), with(&Commit::dateContext, CommitDateContext::performed));
    expected = base;
    expected.date = newDate;
    expected.dateContext = CommitDateContext::performed;
    EXPECT_EQ(edited, expected);

    const Commit cleared = base.copyWith(without(&Commit::transcript));
    EXPECT_EQ(cleared.transcript, std::nullopt);
    // The transcript is the last field of the text form, so looking at the end is enough to see
    // the cleared value printed as null.
    EXPECT_TRUE(cleared.toString().endsWith(QLatin1String("tags: [a, b], transcript: null)")));
}

// Holds for a type if append() on its tags compiles. For const Commit& the optional hands out a
// pointer to a const list, and append() is not const, so the concept is false instead of giving a
// compile error.
template <typename Entity>
concept TagsCanBeAppended = requires(Entity entity) {
    entity.tags->append(QString());
};

TEST(Entities, ListsHandedOutCannotChangeTheEntry) {
    // Checked while compiling: if tags could be changed through a const entry, this test would not
    // build.
    static_assert(!TagsCanBeAppended<const Commit&>);
    const Commit entry = complete();
    // This is a list of its own. Qt shares the data only until the append, which then detaches
    // tags and leaves the entry at a and b.
    QStringList tags = *entry.tags;
    tags.append(QStringLiteral("c"));
    EXPECT_EQ(entry.tags, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(Entities, TextFormListsEveryField) {
    const Project project{
        .id = id("p1"), .companyId = id("co1"), .propertyId = id("pp"), .name = QStringLiteral("Tak")};
    // The text form differs from the JSON: ids are wrapped as UniqueId(value: ...), enum values
    // carry their type name and texts have no quotes. An unset field is still printed, as null.
    EXPECT_EQ(project.toString(),
              QStringLiteral("Project(id: UniqueId(value: p1), companyId: UniqueId(value: co1), "
                             "propertyId: UniqueId(value: pp), name: Tak, budget: null, "
                             "startsAt: null, endsAt: null)"));
    EXPECT_EQ(complete().toString(),
              QStringLiteral(
                  "Commit(id: UniqueId(value: c1), companyId: UniqueId(value: co1), createdBy: "
                  "UniqueId(value: u1), propertyId: UniqueId(value: p1), relatedPropertyIds: [p2], unitId: "
                  "UniqueId(value: lgh 1101), source: ZevivoVource.voice, dateContext: "
                  "CommitDateContext.due, date: 2024-05-17T11:45:00.000Z, actionType: besiktning, "
                  "component: Ventilation, cost: 1250.5, vendor: Kyl & Vent AB, warrantyUntil: "
                  "2026-01-01T00:00:00.000, tags: [a, b], transcript: Bytte filter.)"));
}

TEST(TransferRequestJson, ReadsTheBackendFormAndWritesItBack) {
    // The extra key "note" is accepted while reading and is gone when the request is written back,
    // since only the request's own fields are kept.
    const Json json = parseJson(QByteArrayLiteral(
        R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"pendingSign","note":1})"));
    const TransferRequest request = TransferRequest::fromJson(json);
    EXPECT_EQ(request.status, TransferStatus::pendingSign);
    EXPECT_EQ(
        dumpJson(request.toJson()),
        QByteArray(
            R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"pendingSign"})"));
}

// Errors come in two kinds. A wrong id, or JSON that is no object, raises a TypeError, while a
// wrong status raises a FormatError, even if its type is wrong as with the number 1. For an id,
// missing and null give different messages; for status they give the same one.
TEST(TransferRequestJson, RejectsWrongIdsAndStatuses) {
    const char* valid =
        R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"draft"})";
    const struct {
        const char* label;
        const char* text;
        // Picks the expected exception: true for TypeError, false for FormatError.
        bool typeError;
        const char* message;
    } cases[] = {
        {"numeric id",
         R"({"id":7,"propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"draft"})", true,
         R"(type error: "id" expected string, got number)"},
        {"missing id", R"({"propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"draft"})",
         true, R"(type error: "id" expected string, but the key is missing)"},
        {"null target",
         R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":null,"status":"draft"})", true,
         R"(type error: "toCompanyId" expected string, got null)"},
        {"not an object", R"(["t1"])", true, "type error: expected object, got array"},
        {"snake case status",
         R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":"pending_sign"})",
         false,
         R"("pending_sign" is not one of the supported values of "status": draft, pendingSign, verified, delivered, cancelled)"},
        {"numeric status",
         R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":1})", false,
         R"(1 is not one of the supported values of "status": draft, pendingSign, verified, delivered, cancelled)"},
        {"missing status", R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2"})",
         false,
         R"(A value must be provided for "status". Supported values: draft, pendingSign, verified, delivered, cancelled)"},
        {"null status",
         R"({"id":"t1","propertyId":"p1","fromCompanyId":"co1","toCompanyId":"co2","status":null})", false,
         R"(A value must be provided for "status". Supported values: draft, pendingSign, verified, delivered, cancelled)"},
    };
    // If the valid form were refused too, the rows below would prove nothing about the values they
    // change.
    EXPECT_NO_THROW(TransferRequest::fromJson(parseJson(QByteArray(valid))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            TransferRequest::fromJson(parseJson(QByteArray(c.text)));
            // Reached only if nothing was thrown. It records a failure without leaving the loop,
            // so the other rows still run.
            ADD_FAILURE() << "no error";
        } catch (const TypeError& error) {
            EXPECT_TRUE(c.typeError);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        } catch (const FormatError& error) {
            EXPECT_FALSE(c.typeError);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

} // namespace
} // namespace vemlok
