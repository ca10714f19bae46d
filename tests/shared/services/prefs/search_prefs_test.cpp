/*
 * Checks how saving a property id changes the stored search filters. The service and the tests
 * work on one shared preference store, so what the service writes is read back directly. Each test
 * starts with the six search keys and an unrelated one already filled.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "qt_printers.h"
#include "shared/services/prefs/search_prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;

const QStringList filterKeys{"search_component", "search_action_type", "search_from_date", "search_to_date",
                             "search_tags_csv"};

class SearchPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& key : filterKeys)
            awaitResult(m_preferences->setString(key, "old"));
        // Kept out of filterKeys because saving an id replaces this value, while the five others
        // go.
        awaitResult(m_preferences->setString("search_property_id", "old"));
        awaitResult(m_preferences->setString("other_key", "kept"));
    }

    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    SearchPrefsService m_service{m_preferences};
};

TEST_F(SearchPrefsTest, SavingAPropertyClearsTheOtherFilters) {
    awaitResult(m_service.save("p1"));
    // other_key has to survive, so a save may clear the search filters but not the whole store.
    EXPECT_EQ(awaitResult(m_preferences->keys()), QStringList({"other_key", "search_property_id"}));
    EXPECT_EQ(awaitResult(m_preferences->getString("search_property_id")), "p1");
}

TEST_F(SearchPrefsTest, SavingAnEmptyIdRemovesAllSixKeys) {
    awaitResult(m_service.save(""));
    EXPECT_EQ(awaitResult(m_preferences->keys()), QStringList({"other_key"}));
}

} // namespace
} // namespace vemlok
