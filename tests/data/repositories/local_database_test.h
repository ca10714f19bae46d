#pragma once

#include "../datasources/local/database_fixture.h"

#include <memory>

namespace vemlok::test {

// A database in a file of its own, shared with the repositories under test.
class LocalDatabaseTest : public DatabaseTest {
protected:
    // Owned by the fixture: the pointer does not delete it.
    std::shared_ptr<AppDatabase> sharedDatabase() {
        return {&database(), [](AppDatabase*) {}};
    }
};

} // namespace vemlok::test
