/*
 * Checks the counts LocalDataStatsService takes from a local database, for one company and for
 * all. The fixture fills the tables through SQL before each test, and the service reads the same
 * database. The two companies have different numbers of rows in several tables, so a filter on the
 * wrong company shows in the result.
 */
#include "../repositories/local_database_test.h"
#include "await.h"
#include "data/services/local_data_stats_service.h"
#include "data_stats_printer.h"
#include "domain/entities/data_stats.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemlok {
namespace {

using test::awaitResult;

class LocalDataStatsServiceTest : public test::LocalDatabaseTest {
protected:
    void SetUp() override {
        // z2, and d2 below, carry a deletion time and are not counted: c1 has two rows in each
        // table but a count of 1.
        exec("INSERT INTO zevivov (id, company_id, property_id, source, date, deleted_at) VALUES "
             "('z1', 'c1', 'p', 'manual', 0, NULL), ('z2', 'c1', 'p', 'manual', 0, 7), "
             "('z3', 'c2', 'p', 'manual', 0, NULL)");
        exec("INSERT INTO documents (id, company_id, type, file_path, deleted_at) VALUES "
             "('d1', 'c1', 'generic', 'f', NULL), ('d2', 'c1', 'generic', 'f', 7), ('d3', 'c2', 'generic', "
             "'f', NULL)");
        exec("INSERT INTO work_orders (id, company_id, property_id, title) VALUES "
             "('w1', 'c1', 'p', 't'), ('w2', 'c1', 'p', 't'), ('w3', 'c2', 'p', 't')");
        exec("INSERT INTO equipments (id, company_id, property_id, label) VALUES ('e1', 'c1', 'p', 'l')");
        exec("INSERT INTO projects (id, company_id, property_id, name) VALUES ('p1', 'c2', 'p', 'n')");
        exec("INSERT INTO energy_meters (id, company_id, property_id) VALUES ('m1', 'c1', 'p'), ('m2', 'c2', "
             "'p')");
        // A reading has no company of its own and gets it through its meter: r1 and r2 belong to
        // c1, r3 to c2. r4 has no known meter, so it counts only in the total of 4.
        exec("INSERT INTO energy_readings (id, meter_id, timestamp, value) VALUES "
             "('r1', 'm1', 0, 1), ('r2', 'm1', 0, 1), ('r3', 'm2', 0, 1), ('r4', 'unknown meter', 0, 1)");
    }

    LocalDataStatsService service{sharedDatabase()};
};

TEST_F(LocalDataStatsServiceTest, CountsPerCompanyOrForAll) {
    const DataStats all{
        .zevivov = 2, .documents = 2, .workorders = 3, .equipments = 1, .projects = 1, .energyReadings = 4};
    // The id is trimmed before it is compared. An unknown company gives zeros, whereas a blank one
    // is the same as none and counts everything.
    const struct {
        const char* name;
        std::optional<QString> companyId;
        DataStats expected;
    } cases[] = {
        {"padded company",
         QStringLiteral(" c1 "),
         {.zevivov = 1,
          .documents = 1,
          .workorders = 2,
          .equipments = 1,
          .projects = 0,
          .energyReadings = 2}},
        {"other company",
         QStringLiteral("c2"),
         {.zevivov = 1,
          .documents = 1,
          .workorders = 1,
          .equipments = 0,
          .projects = 1,
          .energyReadings = 1}},
        {"unknown company", QStringLiteral("c9"), {}},
        {"no company", std::nullopt, all},
        {"blank company", QStringLiteral("  "), all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(awaitResult(service.getStats(c.companyId)), c.expected);
    }
}

} // namespace
} // namespace vemlok
