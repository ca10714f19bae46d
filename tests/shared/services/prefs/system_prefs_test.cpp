/*
 * Checks how property id lists per company and the time of the last index rebuild are stored and
 * read back. The service shares its preference store with the tests, which write raw values past
 * it or look at the raw keys. Each test begins with an empty folder.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/time/timestamp.h"
#include "qt_printers.h"
#include "shared/services/prefs/system_prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;

class SystemPrefsTest : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    SystemPrefsService m_service{m_preferences};
};

TEST_F(SystemPrefsTest, EachCompanyHasItsOwnUntrimmedKey) {
    awaitResult(m_service.setMiljobyggnadPropertyIds("A", {"p1", "p2", "p1"}));
    // The leading space makes this another company, so the list stored for "A" must not be
    // replaced.
    awaitResult(m_service.setMiljobyggnadPropertyIds(" A", {"p3"}));

    EXPECT_EQ(awaitResult(m_preferences->getStringList("miljobyggnad_property_ids_A")),
              QStringList({"p1", "p2"}));
    EXPECT_EQ(awaitResult(m_service.getMiljobyggnadPropertyIds("A")), QStringList({"p1", "p2"}));
    EXPECT_EQ(awaitResult(m_service.getMiljobyggnadPropertyIds(" A")), QStringList({"p3"}));
}

TEST_F(SystemPrefsTest, StoredListReadsBackWithoutBlankEntries) {
    // Written past the service, so the reader itself has to drop blanks and repeats; " p1 " keeps
    // its spaces.
    awaitResult(m_preferences->setStringList("miljobyggnad_property_ids_A", {" p1 ", "", "  ", "p2", "p2"}));
    EXPECT_EQ(awaitResult(m_service.getMiljobyggnadPropertyIds("A")), QStringList({" p1 ", "p2"}));
}

TEST_F(SystemPrefsTest, NeverStoredIsAbsentButAnEmptySetIsKept) {
    EXPECT_EQ(awaitResult(m_service.getMiljobyggnadPropertyIds("A")), std::nullopt);
    // An empty set is stored as such, so it reads back as empty and not as never stored.
    awaitResult(m_service.setMiljobyggnadPropertyIds("A", {}));
    EXPECT_EQ(awaitResult(m_service.getMiljobyggnadPropertyIds("A")), QStringList());
}

TEST_F(SystemPrefsTest, LastIndexRebuildIsReadWhenItIsADate) {
    EXPECT_EQ(awaitResult(m_service.getLastIndexRebuild()), std::nullopt);

    awaitResult(m_preferences->setString("system_last_index_rebuild", "not a date"));
    EXPECT_EQ(awaitResult(m_service.getLastIndexRebuild()), std::nullopt);

    // The text names no time zone and is read as local time.
    awaitResult(m_preferences->setString("system_last_index_rebuild", "2024-05-17T13:45:00.000"));
    EXPECT_EQ(awaitResult(m_service.getLastIndexRebuild()), Timestamp::local(2024, 5, 17, 13, 45));
}

} // namespace
} // namespace vemlok
