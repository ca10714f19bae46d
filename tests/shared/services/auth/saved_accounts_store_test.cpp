/*
 * Checks the list of remembered accounts, which is kept as one protected JSON array under a single
 * preference key, newest use first and at most ten long. Tests change it through save and remove,
 * or write raw text under the key to imitate damaged data, and then compare what load returns or
 * what is stored. A test clock supplies the time of use, so the order of the list is predictable.
 * Each save or remove rereads and rewrites the whole list, which is why overlapping calls have a
 * test of their own.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/platform/data_protection.h"
#include "core/prefs/preference_store.h"
#include "qt_printers.h"
#include "shared/services/auth/saved_accounts_store.h"
#include "shared/services/auth/windows_dpapi.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;

const QString key = QStringLiteral("vq_saved_accounts");

// Keeps the order of the list, so comparing the result checks the sorting as well.
QStringList emailsOf(const QList<SavedAccount>& accounts) {
    QStringList emails;
    for (const SavedAccount& account : accounts)
        emails += account.email;
    return emails;
}

class SavedAccountsStoreTest : public ::testing::Test {
protected:
    std::optional<QString> stored() { return awaitResult(m_preferences->getString(key)); }
    // Writes a list directly, past the store's own save, so that a test can plant entries that
    // save would not produce.
    void store(const QString& clearJson) {
        awaitResult(m_preferences->setString(key, dpapiProtect(clearJson)));
    }
    QList<SavedAccount> load() { return awaitResult(m_store.load()); }
    // Moves the clock on by a second after each save, so that no two entries share a time and the
    // newest-first order is definite.
    void save(const QString& email, const QString& password) {
        awaitResult(m_store.save(email, password));
        m_clock.advance(1s);
    }

    // The order matters: the preferences take their path from the folder, and the store is built
    // on the preferences.
    test::UserDataSandbox m_sandbox;
    test::TestClock m_clock;
    QTemporaryDir m_folder;
    std::shared_ptr<PreferenceStore> m_preferences = std::make_shared<PreferenceStore>(m_folder.path());
    SavedAccountsStore m_store{m_preferences};
};

TEST_F(SavedAccountsStoreTest, NothingStoredReadsAsNoAccounts) {
    EXPECT_TRUE(load().isEmpty());
    awaitResult(m_preferences->setString(key, ""));
    EXPECT_TRUE(load().isEmpty());
}

// With eleven saves and room for ten, user1 is dropped, leaving user11 first and user2 last.
TEST_F(SavedAccountsStoreTest, TheEleventhAccountPushesOutTheOldest) {
    for (int i = 1; i <= 11; ++i)
        save(QStringLiteral("user%1@example.se").arg(i), "pw");
    const QStringList emails = emailsOf(load());
    ASSERT_EQ(emails.size(), 10);
    EXPECT_EQ(emails.first(), "user11@example.se");
    EXPECT_EQ(emails.last(), "user2@example.se");
}

// The address is trimmed and lower-cased before it is matched, so the third save replaces anna's
// entry and moves it ahead of bo's. The password keeps its spaces.
TEST_F(SavedAccountsStoreTest, SavingAnAddressAgainReplacesItsEntry) {
    save("anna@example.se", "old");
    save("bo@example.se", "bo");
    save("  ANNA@Example.se ", " new ");

    const auto accounts = load();
    ASSERT_EQ(emailsOf(accounts), QStringList({"anna@example.se", "bo@example.se"}));
    EXPECT_EQ(accounts.first().password, " new ");
    EXPECT_GT(accounts[0].lastUsedAt, accounts[1].lastUsedAt);
    EXPECT_FALSE(accounts.first().lastUsedAt.isUtc());
}

TEST_F(SavedAccountsStoreTest, BlankAddressOrUnknownRemovalWritesNothing) {
    awaitResult(m_store.save("   ", "pw"));
    EXPECT_EQ(stored(), std::nullopt);

    save("anna@example.se", "pw");
    const auto before = stored();
    awaitResult(m_store.remove("bo@example.se"));
    EXPECT_EQ(stored(), before);
}

// Removing the last account stores a protected "[]" and does not delete the key. The address is
// normalised here as it is in save.
TEST_F(SavedAccountsStoreTest, RemovingTheLastAccountKeepsAProtectedEmptyList) {
    save("anna@example.se", "pw");
    awaitResult(m_store.remove(" Anna@Example.SE"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(dpapiUnprotect(*stored()), "[]");
    EXPECT_TRUE(load().isEmpty());
}

// A list that cannot be read must not be overwritten by a mere load or remove; the next save
// replaces it with a new list.
TEST_F(SavedAccountsStoreTest, UnreadableStoredListsReadAsEmptyAndStayUntilTheNextSave) {
    // Protected before the key file is removed, so this well-formed list can no longer be read
    // afterwards.
    const QString foreign =
        dpapiProtect(R"([{"email":"a@b.se","password":"x","lastUsedAt":"2024-01-01T00:00:00.000"}])");
    QFile::remove(dataProtectionKeyFile());
    for (const QString& unreadable : {foreign, QString("not base64 at all!"), dpapiProtect("{not json"),
                                      dpapiProtect(R"({"email":"a@b.se"})")}) {
        awaitResult(m_preferences->setString(key, unreadable));
        EXPECT_TRUE(load().isEmpty());
        // This address occurs in two of the values, yet remove must leave the stored text exactly
        // as it was.
        awaitResult(m_store.remove("a@b.se"));
        EXPECT_EQ(stored(), unreadable);
    }
    save("c@d.se", "pw");
    EXPECT_EQ(emailsOf(load()), QStringList({"c@d.se"}));
}

TEST_F(SavedAccountsStoreTest, DamagedEntriesAreSkippedAndUndatedOnesSortLast) {
    store(R"([
        {"email":"undated@x.se","password":"1","lastUsedAt":"yesterday"},
        {"email":"missing@x.se","lastUsedAt":"2024-01-01T00:00:00.000"},
        {"email":"number@x.se","password":5,"lastUsedAt":"2024-01-01T00:00:00.000"},
        {"email":"  ","password":"","lastUsedAt":"2024-01-01T00:00:00.000"},
        "text",
        {"email":"Old@X.se ","password":"","lastUsedAt":"2023-01-01T00:00:00.000"},
        {"email":"new@x.se","password":"3","lastUsedAt":"2024-01-01T00:00:00.000"},
        {"email":"nodate@x.se","password":"4"}
    ])");
    const auto accounts = load();
    ASSERT_EQ(emailsOf(accounts), QStringList({"new@x.se", "Old@X.se ", "undated@x.se", "nodate@x.se"}));
    EXPECT_EQ(accounts[2].lastUsedAt, Timestamp::fromMicrosecondsSinceEpoch(0, Timestamp::Kind::Local));
    EXPECT_EQ(accounts[3].lastUsedAt, Timestamp::fromMicrosecondsSinceEpoch(0, Timestamp::Kind::Local));

    // The next write leaves the skipped entries out.
    save("new@x.se", "again");
    EXPECT_EQ(emailsOf(load()), QStringList({"new@x.se", "Old@X.se ", "undated@x.se", "nodate@x.se"}));
    EXPECT_FALSE(dpapiUnprotect(*stored()).contains("missing@x.se"));
}

// Times are written as local time with milliseconds and without a zone, so the clock is set from a
// local time to make the text the same in any time zone.
TEST_F(SavedAccountsStoreTest, EntriesAreWrittenInTheirJsonForm) {
    m_clock.setNow(Timestamp::local(2024, 5, 17, 13, 45, 0, 250).toTimePoint());
    awaitResult(m_store.save("anna@example.se", "hemligt"));
    EXPECT_EQ(dpapiUnprotect(*stored()),
              R"([{"email":"anna@example.se","password":"hemligt","lastUsedAt":"2024-05-17T13:45:00.250"}])");
}

TEST_F(SavedAccountsStoreTest, NothingOfAnAccountIsInClearInThePreferenceFile) {
    awaitResult(m_store.save("anna@example.se", "Hemligt-lösenord-42"));
    awaitResult(m_preferences->flush());
    QFile file(m_preferences->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.contains("vq_saved_accounts"));
    // Searches for the plain ASCII part of the password, so the result does not depend on how "ö"
    // would be encoded.
    EXPECT_FALSE(contents.contains("Hemligt"));
    EXPECT_FALSE(contents.contains("anna@example.se"));
}

// All four changes are started before any is awaited. If each read the list at once and wrote its
// own version, the last write would lose the others. Carried out in turn they give anna, then bo
// and anna, then bo, then cecilia and bo.
TEST_F(SavedAccountsStoreTest, OverlappingChangesAreAllKept) {
    // A store that has not read its file yet, so every read below waits for it.
    QTemporaryDir folder;
    auto preferences = std::make_shared<PreferenceStore>(folder.path());
    SavedAccountsStore store(preferences);
    auto first = store.save("anna@example.se", "1");
    auto second = store.save("bo@example.se", "2");
    auto removal = store.remove("anna@example.se");
    auto third = store.save("cecilia@example.se", "3");
    awaitResult(std::move(first));
    awaitResult(std::move(second));
    awaitResult(std::move(removal));
    awaitResult(std::move(third));
    EXPECT_EQ(emailsOf(awaitResult(store.load())), QStringList({"cecilia@example.se", "bo@example.se"}));
}

} // namespace
} // namespace vemlok
