/*
 * Exercises the energy, equipment and project repositories against one shared database. Entities
 * are saved through a repository and then checked either by reading them back or by querying the
 * tables directly, which shows what was really written. The tests cover time bounds on meter
 * readings, the refusal of a second save under a stored id, null and non-null columns, and the
 * selection of projects by property. The small builders fill in required fields so that each case
 * spells out just what matters to it.
 */
#include "await.h"
#include "data/repositories/local_energy_repository.h"
#include "data/repositories/local_equipment_repository.h"
#include "data/repositories/local_project_repository.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "domain/entities/equipment.h"
#include "domain/entities/project.h"
#include "local_database_test.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// Falls on a whole second, so an offset such as 500ms in the cases below is exactly the fraction a
// bound carries.
const Timestamp noon = Timestamp::local(2024, 3, 1, 12);

// Value and unit are the same for each reading, so results differ just by id, time and meter.
EnergyReading reading(const char* readingId, Timestamp at, const char* meterId = "m1") {
    return EnergyReading{.id = id(readingId),
                         .meterId = id(meterId),
                         .timestamp = at,
                         .value = 31.5,
                         .unit = QStringLiteral("kWh")};
}

Project project(const char* projectId, const char* companyId, const char* propertyId = "p1") {
    return Project{.id = id(projectId),
                   .companyId = id(companyId),
                   .propertyId = id(propertyId),
                   .name = QStringLiteral("Stambyte")};
}

// The task of a save, without its result.
template <typename T>
Task<void> saved(Task<T> save) {
    // Dropping the result lets saves that return different entity types share the signature
    // Task<void>(const char*) in the table of cases. An exception from the save still passes
    // through to whoever awaits this task. The by-value parameter keeps the save alive in the
    // coroutine frame until it is done.
    co_await std::move(save);
}

class LocalRegisterRepositoriesTest : public test::LocalDatabaseTest {
protected:
    // The base class is constructed before these members and destroyed after them, which the
    // non-owning pointer from sharedDatabase() depends on.
    LocalEnergyRepository energy{sharedDatabase()};
    LocalEquipmentRepository equipment{sharedDatabase()};
    LocalProjectRepository projects{sharedDatabase()};
};

TEST_F(LocalRegisterRepositoriesTest, ReadingBoundsAreInclusiveWholeSeconds) {
    for (const EnergyReading& r : {reading("before", noon - 1s), reading("at noon", noon),
                                   reading("after", noon + 1s), reading("other meter", noon, "m2")})
        awaitResult(energy.saveReading(r));

    // Bounds are compared as whole seconds, with the fraction cut off. From noon + 500ms still
    // finds the reading at noon, which an exact comparison would leave out, and to noon + 999ms
    // does not round up to reach the one at noon + 1s. A start later than the end gives an empty
    // list, not an error.
    const struct {
        const char* name;
        std::optional<Timestamp> from;
        std::optional<Timestamp> to;
        QStringList expected;
    } cases[] = {
        {"no bounds", {}, {}, {"before", "at noon", "after"}},
        {"from equal", noon, {}, {"at noon", "after"}},
        {"to equal", {}, noon, {"before", "at noon"}},
        {"both equal", noon, noon, {"at noon"}},
        {"from with a fraction", noon + 500ms, {}, {"at noon", "after"}},
        {"to with a fraction", {}, noon + 999ms, {"before", "at noon"}},
        {"empty range", noon + 1s, noon, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        for (const EnergyReading& r : awaitResult(energy.readingsForMeter(id("m1"), c.from, c.to)))
            found.append(r.id.value());
        EXPECT_EQ(found, c.expected);
    }
    // The reading m2 has at noon lies inside several of the ranges above, yet it shows up here and
    // not there.
    EXPECT_THAT(awaitResult(energy.readingsForMeter(id("m2"), {}, {})),
                ElementsAre(reading("other meter", noon, "m2")));
    EXPECT_THAT(awaitResult(energy.readingsForMeter(id("no readings"), {}, {})), IsEmpty());
}

TEST_F(LocalRegisterRepositoriesTest, HasMeterFindsOnlyAStoredMeter) {
    EXPECT_FALSE(awaitResult(energy.hasMeter(id("m1"))));
    // A reading names its meter but does not store it.
    awaitResult(energy.saveReading(reading("r1", noon)));
    EXPECT_FALSE(awaitResult(energy.hasMeter(id("m1"))));
    awaitResult(energy.saveMeter(EnergyMeter{.id = id("m1"), .companyId = id("c1"), .propertyId = id("p1")}));
    EXPECT_TRUE(awaitResult(energy.hasMeter(id("m1"))));
    // Ids are matched case-sensitively.
    EXPECT_FALSE(awaitResult(energy.hasMeter(id("M1"))));
}

TEST_F(LocalRegisterRepositoriesTest, ASecondSaveOfAnIdFailsAndKeepsTheFirstRow) {
    const EnergyMeter meter{.id = id("meter_stub"),
                            .companyId = id("c1"),
                            .propertyId = id("p1"),
                            .label = QStringLiteral("Elmätare"),
                            .type = QStringLiteral("electricity")};
    const Equipment item{
        .id = id("e1"), .companyId = id("c1"), .propertyId = id("p1"), .label = QStringLiteral("Pump")};
    // Each save puts its label argument into one text column of its table, under an id that stays
    // the same. The second call therefore collides on the id while carrying a different text,
    // which tells the two rows apart.
    const struct {
        const char* table;
        std::function<Task<void>(const char* label)> save;
    } cases[] = {
        {"energy_meters",
         [&](const char* label) {
             return saved(energy.saveMeter(meter.copyWith(
                 with(&EnergyMeter::label, std::optional<QString>(QString::fromUtf8(label))))));
         }},
        {"energy_readings",
         [&](const char* label) {
             // A reading is built without a label here, so its unit carries the text.
             return saved(
                 energy.saveReading(reading("r1", noon)
                                        .copyWith(with(&EnergyReading::unit,
                                                       std::optional<QString>(QString::fromUtf8(label))))));
         }},
        {"equipments",
         [&](const char* label) {
             return saved(equipment.save(item.copyWith(with(&Equipment::label, QString::fromUtf8(label)))));
         }},
        {"projects",
         [&](const char* label) {
             return saved(projects.create(
                 project("pr1", "c1").copyWith(with(&Project::name, QString::fromUtf8(label)))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        awaitResult(c.save("first"));
        // Any exception type will do: the test fixes that the save fails, not how.
        EXPECT_ANY_THROW(awaitResult(c.save("second")));
        EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + c.table), 1);
    }
    // A count of 1 would also hold if the second save had overwritten the first, so the text
    // itself is checked.
    EXPECT_EQ(texts("SELECT label FROM energy_meters"), QStringList(QStringLiteral("first")));
    EXPECT_EQ(texts("SELECT unit FROM energy_readings"), QStringList(QStringLiteral("first")));
    EXPECT_EQ(texts("SELECT label FROM equipments"), QStringList(QStringLiteral("first")));
    EXPECT_EQ(texts("SELECT name FROM projects"), QStringList(QStringLiteral("first")));
}

TEST_F(LocalRegisterRepositoriesTest, SavesWriteEveryColumnAndGiveTheEntityBack) {
    const Equipment item{.id = id("e1"),
                         .companyId = id("c1"),
                         .propertyId = id("p1"),
                         .unitId = id("u1"),
                         .label = QStringLiteral("Pump"),
                         .category = QStringLiteral("VVS"),
                         .serialNumber = QStringLiteral("SN-1"),
                         .installedAt = noon};
    EXPECT_EQ(awaitResult(equipment.save(item)), item);
    // In SQL, || gives NULL as soon as one operand is NULL, so a single unwritten column among
    // these would spoil the whole string. The time is stored as whole seconds since the epoch.
    EXPECT_EQ(
        texts("SELECT id || unit_id || label || category || serial_number || installed_at FROM equipments"),
        QStringList(QStringLiteral("e1u1PumpVVSSN-1") + QString::number(noon.secondsSinceEpoch())));

    const Equipment bare{
        .id = id("e2"), .companyId = id("c1"), .propertyId = id("p1"), .label = QStringLiteral("Fläkt")};
    awaitResult(equipment.save(bare));
    // COALESCE returns its first non-null argument, so the fallback text appears just when the
    // four optional columns are all NULL.
    EXPECT_EQ(
        texts("SELECT COALESCE(unit_id, category, serial_number, installed_at, 'all null') FROM equipments "
              "WHERE id = 'e2'"),
        QStringList(QStringLiteral("all null")));
}

TEST_F(LocalRegisterRepositoriesTest, ProjectsOfAPropertyComeFromEveryCompany) {
    // The optional budget and dates are set so that the comparison at the end also proves they
    // survive the round trip.
    const Project full = project("a", "c1").copyWith(with(&Project::budget, std::optional(250000.0)),
                                                     with(&Project::startsAt, std::optional(noon)),
                                                     with(&Project::endsAt, std::optional(noon + 24h)));
    awaitResult(projects.create(full));
    awaitResult(projects.create(project("b", "c2")));
    // Shares its company with the first project but not its property, so it must stay out of the
    // result.
    awaitResult(projects.create(project("c", "c1", "p2")));

    EXPECT_THAT(awaitResult(projects.byProperty(id("p1"))), ElementsAre(full, project("b", "c2")));
}

} // namespace
} // namespace vemlok
