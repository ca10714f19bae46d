/*
 * Exercises a key-value store of texts and text lists, both through its asynchronous calls and
 * through the files it leaves on disk. A test changes a store in a temporary folder, waits for the
 * returned tasks with awaitResult, and then usually opens another store on the same folder, so
 * that the answer has to come from disk and not from memory. The order matters: the first store
 * has to be flushed, awaited or destroyed before the second one is opened. The later tests put
 * damaged or hand-edited files in place first and compare both the keys that survive and the files
 * set aside.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "log_capture.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace vemlok {
namespace {

using test::awaitResult;

// googletest builds a new fixture object for each test, so m_folder starts empty and goes away
// with the test. The static helpers take a folder instead, for tests that loop over cases and need
// a fresh folder per case.
class PreferenceStoreTest : public ::testing::Test {
protected:
    // Two calls give two independent stores over the same folder. The unique_ptr lets a test
    // choose the moment at which a store is destroyed, by a scope or by reset().
    std::unique_ptr<PreferenceStore> open() const {
        return std::make_unique<PreferenceStore>(m_folder.path());
    }
    QString filePath() const { return m_folder.filePath(QStringLiteral("preferences.json")); }

    void writeFile(const QByteArray& contents) const { writeFileIn(m_folder, contents); }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. The file is closed
    // when it goes out of scope, so a store opened after the call finds the complete contents.
    static void writeFileIn(const QTemporaryDir& folder, const QByteArray& contents) {
        QFile file(folder.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QStringList damagedFiles() const { return damagedFilesIn(m_folder); }
    // Returns bare file names, so callers join them to the folder before opening them.
    static QStringList damagedFilesIn(const QTemporaryDir& folder) {
        return QDir(folder.path()).entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files);
    }

    // The signed-in session's keys, which the damaged files of these tests hold before any damage.
    static void expectSessionKept(PreferenceStore& store) {
        // The getters give an optional, so comparing with a plain text fails both for a wrong
        // value and for a missing key.
        EXPECT_EQ(awaitResult(store.getString(QStringLiteral("vq_session"))), QStringLiteral("token"));
        EXPECT_EQ(awaitResult(store.getStringList(QStringLiteral("vq_saved"))),
                  QStringList{QStringLiteral("anna@example.se")});
    }

    QTemporaryDir m_folder;
};

struct StoredValue {
    QString key;
    // The alternative held decides which setter stores the value and which getter has to find it;
    // the other getter has to give none.
    std::variant<QString, QStringList> value;
};

// The same list drives the writing and the checking, so a value added here is covered by both. It
// is built at the first call and then shared.
const std::vector<StoredValue>& storedValues() {
    static const std::vector<StoredValue> values{
        {QStringLiteral("vq_text"), QStringLiteral("Kvarnen 4 \"norra\" åäö\n\t\\")},
        {QStringLiteral("vq_empty_text"), QStringLiteral("")},
        {QStringLiteral("vq_list"), QStringList{QStringLiteral("a"), QStringLiteral(" b "), QString()}},
        {QStringLiteral("vq_empty_list"), QStringList{}},
        // A byte order mark where a text begins is a character of the text like any other.
        {QStringLiteral("\uFEFFvq_marked"), QStringLiteral("\uFEFFmarked")},
        {QStringLiteral("vq_marked_list"), QStringList{QStringLiteral("\uFEFF"), QStringLiteral("\uFEFFa")}},
    };
    return values;
}

// Asks for each key through both getters, so a value that comes back as the wrong kind fails even
// when its contents are right.
void expectHoldsStoredValues(PreferenceStore& store) {
    for (const auto& [key, value] : storedValues()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(awaitResult(store.containsKey(key)));
        const auto text = awaitResult(store.getString(key));
        const auto list = awaitResult(store.getStringList(key));
        if (const auto* expected = std::get_if<QString>(&value)) {
            // An empty optional differs from an optional holding an empty text, so this also tells
            // the stored vq_empty_text from a key that is absent.
            EXPECT_EQ(text, *expected);
            EXPECT_EQ(list, std::nullopt) << "a text read as a list gives none";
        } else {
            EXPECT_EQ(list, std::get<QStringList>(value));
            EXPECT_EQ(text, std::nullopt) << "a list read as a text gives none";
        }
    }
    const QString absent = QStringLiteral("vq_absent");
    EXPECT_FALSE(awaitResult(store.containsKey(absent)));
    EXPECT_EQ(awaitResult(store.getString(absent)), std::nullopt);
    EXPECT_EQ(awaitResult(store.getStringList(absent)), std::nullopt);
}

TEST_F(PreferenceStoreTest, TextsAndListsKeepTheirKindAndEmptinessAcrossReopening) {
    {
        // The scope destroys the first store before the second opens. The values are checked once
        // while this store still holds them in memory and once again from what it left on disk.
        auto store = open();
        for (const auto& [key, value] : storedValues()) {
            if (const auto* text = std::get_if<QString>(&value))
                awaitResult(store->setString(key, *text));
            else
                awaitResult(store->setStringList(key, std::get<QStringList>(value)));
        }
        expectHoldsStoredValues(*store);
    }
    auto reopened = open();
    expectHoldsStoredValues(*reopened);
}

TEST_F(PreferenceStoreTest, ReplacingAValueChangesItsKind) {
    auto store = open();
    awaitResult(store->setString(QStringLiteral("k"), QStringLiteral("text")));
    // The list holds the very text stored before, so the kind is the one thing that changes
    // between the two values.
    awaitResult(store->setStringList(QStringLiteral("k"), {QStringLiteral("text")}));
    EXPECT_EQ(awaitResult(store->getString(QStringLiteral("k"))), std::nullopt);
    EXPECT_EQ(awaitResult(store->getStringList(QStringLiteral("k"))), QStringList{QStringLiteral("text")});
}

TEST_F(PreferenceStoreTest, RemovedKeysStayRemovedAfterReopening) {
    {
        auto store = open();
        awaitResult(store->setString(QStringLiteral("vq_auth_token"), QStringLiteral("t")));
        awaitResult(store->setStringList(QStringLiteral("ids"), {QStringLiteral("p1")}));
        awaitResult(store->setString(QStringLiteral("vq_auth_session"), QStringLiteral("s")));
        awaitResult(store->remove(QStringLiteral("vq_auth_token")));
        awaitResult(store->remove(QStringLiteral("ids")));
        // Removing a key that was not stored has to succeed: an error in the task would come out
        // of awaitResult and fail the test.
        awaitResult(store->remove(QStringLiteral("never_stored")));
        EXPECT_EQ(awaitResult(store->keys()), QStringList{QStringLiteral("vq_auth_session")});
    }
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->keys()), QStringList{QStringLiteral("vq_auth_session")});
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("vq_auth_token"))), std::nullopt);
}

TEST_F(PreferenceStoreTest, KeysAreSortedAndSelectedByPrefix) {
    auto store = open();
    // Stored out of order, so a sorted answer cannot come from insertion order. The key
    // vq_property_inventory lacks the final underscore of the prefix asked for below and must
    // therefore be left out of that selection.
    for (const char* key : {"vq_property_inventory_c2", "vq_unit_inventory_c1", "vq_property_inventory_c1",
                            "search_property_id", "vq_property_inventory"})
        awaitResult(store->setString(QString::fromLatin1(key), QStringLiteral("[]")));

    EXPECT_EQ(awaitResult(store->keys()),
              (QStringList{"search_property_id", "vq_property_inventory", "vq_property_inventory_c1",
                           "vq_property_inventory_c2", "vq_unit_inventory_c1"}));
    EXPECT_EQ(awaitResult(store->keys(QStringLiteral("vq_property_inventory_"))),
              (QStringList{"vq_property_inventory_c1", "vq_property_inventory_c2"}));
    EXPECT_EQ(awaitResult(store->keys(QStringLiteral("vq_zz"))), QStringList{});
}

TEST_F(PreferenceStoreTest, OperationsAskedWhileTheFileIsReadApplyInCallOrder) {
    // The file holds an older value so that an answer taken from disk too late would show: the
    // read after the set must give "new", not "old". None of the four calls below is awaited
    // before the next is made.
    writeFile(R"({"k":"old"})");
    auto store = open();
    auto set = store->setString(QStringLiteral("k"), QStringLiteral("new"));
    auto readAfterSet = store->getString(QStringLiteral("k"));
    auto removal = store->remove(QStringLiteral("k"));
    auto containedAfterRemoval = store->containsKey(QStringLiteral("k"));

    // The two reads are awaited before the set and the removal, so their results may not depend on
    // the caller first waiting for the changes.
    EXPECT_EQ(awaitResult(std::move(readAfterSet)), QStringLiteral("new"));
    EXPECT_FALSE(awaitResult(std::move(containedAfterRemoval)));
    awaitResult(std::move(set));
    awaitResult(std::move(removal));
}

TEST_F(PreferenceStoreTest, ChangeIsReadableBeforeItsWriteCompletes) {
    auto store = open();
    // Waiting for any answer makes sure the file has been read. Without this the read below could
    // still be waiting for the load, and isReady() would say nothing about the write.
    awaitResult(store->keys());
    auto set = store->setString(QStringLiteral("k"), QStringLiteral("v"));
    auto read = store->getString(QStringLiteral("k"));
    // Has to be checked before awaitResult, which would wait for an unfinished task and hide the
    // difference.
    EXPECT_TRUE(read.isReady()) << "a loaded store answers from memory";
    EXPECT_EQ(awaitResult(std::move(read)), QStringLiteral("v"));
    awaitResult(std::move(set));
}

TEST_F(PreferenceStoreTest, RapidWritesLeaveTheLastStateOnDisk) {
    auto store = open();
    const QString padding(100'000, QLatin1Char('x')); // makes each write slow enough for later ones to queue
    // The tasks are kept instead of awaited, so the changes pile up while earlier writes run, and
    // each can be examined after the flush.
    std::vector<Task<void>> writes;
    // The last round, i = 49, decides the final state: counter is "49" plus the padding, list is
    // {"49"}, and removed is gone because its removal follows its set in every round.
    for (int i = 0; i < 50; ++i) {
        writes.push_back(store->setString(QStringLiteral("counter"), QString::number(i) + padding));
        writes.push_back(store->setStringList(QStringLiteral("list"), {QString::number(i)}));
        writes.push_back(store->setString(QStringLiteral("removed"), QString::number(i)));
        writes.push_back(store->remove(QStringLiteral("removed")));
    }
    awaitResult(store->flush());
    for (auto& write : writes) {
        EXPECT_TRUE(write.isReady()) << "flush completes after every earlier write";
        // A finished task can still hold an error, which awaitResult brings out.
        awaitResult(std::move(write));
    }

    auto fromDisk = open(); // the first store is still alive: only what the flush wrote counts
    EXPECT_EQ(awaitResult(fromDisk->getString(QStringLiteral("counter"))), QStringLiteral("49") + padding);
    EXPECT_EQ(awaitResult(fromDisk->getStringList(QStringLiteral("list"))),
              QStringList{QStringLiteral("49")});
    EXPECT_FALSE(awaitResult(fromDisk->containsKey(QStringLiteral("removed"))));
}

TEST_F(PreferenceStoreTest, DestroyingTheStoreWritesPendingChanges) {
    {
        auto store = open();
        // The load is finished first, so what is pending when the scope ends is the change and not
        // the reading of the file.
        awaitResult(store->keys());
        // detach() gives up the task, which leaves the test nothing to wait for. The value can be
        // on disk at the reopening only if the store's destructor sees to it.
        store->setString(QStringLiteral("k"), QStringLiteral("kept")).detach();
    }
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("k"))), QStringLiteral("kept"));
}

TEST_F(PreferenceStoreTest, ValuesOfSeveralMegabytesSurviveReopening) {
    QString text;
    text.reserve(5'000'000);
    // The current length is put into each piece, 0 in the first and the first piece's length in
    // the second, so lost, repeated or swapped pieces would change the text. Quotes and Swedish
    // letters make escaping and multi-byte characters part of the load.
    while (text.size() < 5'000'000)
        text += QStringLiteral("{\"fingerprint\":\"%1\",\"name\":\"Kvarnen åäö\"},").arg(text.size());
    QStringList list;
    // Fifty entries of 100,000 characters make five million in total. The letters run from a to z
    // and start again at entry 26, so neighbours differ and a shifted list would not compare
    // equal.
    for (int i = 0; i < 50; ++i)
        list.append(QString(100'000, QChar(u'a' + i % 26)));

    {
        auto store = open();
        awaitResult(store->setString(QStringLiteral("vq_property_inventory_c1"), text));
        awaitResult(store->setStringList(QStringLiteral("big_list"), list));
    }
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("vq_property_inventory_c1"))), text);
    EXPECT_EQ(awaitResult(reopened->getStringList(QStringLiteral("big_list"))), list);
}

TEST_F(PreferenceStoreTest, TheFileIsTheOwnersAloneAndLeftoversOfCutWritesGo) {
    // This folder does not exist yet, so the store has to create it, and the permissions checked
    // below are those the store gave it.
    const QString nested = m_folder.filePath(QStringLiteral("app"));
    // Six letters or digits after "writing-" mark a leftover that has to go. The user's files
    // below each miss that pattern: one has three characters there, one goes on with ".old", and
    // two lack the "writing-" part.
    const QString leftover = nested + QStringLiteral("/preferences.json.writing-Ab3dE9");
    {
        PreferenceStore store(nested);
        awaitResult(store.setString(QStringLiteral("vq_text"), QStringLiteral("x")));
    }
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    // The mask drops the separate flags with which Qt can report the current user's own rights;
    // compared unmasked, those would make the result differ from ownerOnly.
    EXPECT_EQ(QFile::permissions(nested + QStringLiteral("/preferences.json")) & (ownerOnly | others),
              ownerOnly);
    // Only the rights of others are compared, since the owner needs the execute right as well to
    // enter a folder.
    EXPECT_EQ(QFile::permissions(nested) & others, QFile::Permissions());

    // Made after the first store is gone, so the next one finds it as a write cut short in an
    // earlier run would have left it.
    QFile cut(leftover);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray(280'000, 'x'));
    cut.close();
    // Files of the user's beside it, whatever their names look like.
    const QStringList usersFiles{QStringLiteral("preferences.json.backup"),
                                 QStringLiteral("preferences.json.Ab3dE9"),
                                 QStringLiteral("preferences.json.writing-old"),
                                 QStringLiteral("preferences.json.writing-Ab3dE9.old")};
    for (const QString& name : usersFiles) {
        QFile own(nested + QLatin1Char('/') + name);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    }
    PreferenceStore reopened(nested);
    // The awaited read makes sure the store has gone through its loading before the folder is
    // examined, and shows that the real file was not taken for a leftover.
    EXPECT_EQ(awaitResult(reopened.getString(QStringLiteral("vq_text"))), QStringLiteral("x"));
    EXPECT_FALSE(QFile::exists(leftover));
    for (const QString& name : usersFiles)
        EXPECT_TRUE(QFile::exists(nested + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(PreferenceStoreTest, FailedWriteReachesTheCallerAndMemoryKeepsTheChange) {
    // An ordinary file stands where the store needs a folder, so its folder cannot be created and
    // its writes fail until the blocker is removed.
    QFile blocker(m_folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore store(m_folder.filePath(QStringLiteral("blocker/prefs"))); // a folder under a file
    const test::LogCapture log;

    EXPECT_THROW(awaitResult(store.setString(QStringLiteral("k"), QStringLiteral("v"))),
                 PreferenceStoreError);
    // The flush reports the failure too, although the failed set already reported it to its own
    // caller: the change is still not on disk.
    EXPECT_THROW(awaitResult(store.flush()), PreferenceStoreError);
    EXPECT_EQ(awaitResult(store.getString(QStringLiteral("k"))), QStringLiteral("v"));
    EXPECT_THROW(awaitResult(store.setString(QStringLiteral("k2"), QStringLiteral("v2"))),
                 PreferenceStoreError);
    // Logged once with its reason, not at every change.
    EXPECT_EQ(log.matching(QStringLiteral("write failed error=")).size(), 1);

    // Once the disk takes writes again, the next change writes the whole state.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("blocker"))));
    // Stores k3 alone, yet the store opened next has to find k and k2 as well, whose own writes
    // failed. Changes kept in memory are thus carried by the next write that succeeds.
    awaitResult(store.setString(QStringLiteral("k3"), QStringLiteral("v3")));
    PreferenceStore reopened(m_folder.filePath(QStringLiteral("blocker/prefs")));
    EXPECT_EQ(awaitResult(reopened.getString(QStringLiteral("k"))), QStringLiteral("v"));
    EXPECT_EQ(awaitResult(reopened.getString(QStringLiteral("k2"))), QStringLiteral("v2"));
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers that care
// whether the file exists ask QFile::exists.
QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Large texts live in files of their own: a change of one leaves the preference file as it was,
// and a reopened store lists them without reading them.
TEST_F(PreferenceStoreTest, LargeTextsLiveInFilesOfTheirOwn) {
    const QString large(200'000, QLatin1Char('x'));
    // The key itself is the file's name, inside a folder named preferences beside
    // preferences.json.
    const QString largePath = m_folder.filePath(QStringLiteral("preferences/vq_property_inventory_c1.json"));
    {
        auto store = open();
        awaitResult(store->setString(QStringLiteral("vq_session"), QStringLiteral("token")));
        awaitResult(store->setString(QStringLiteral("vq_property_inventory_c1"), large));
        // Taken once both keys are stored. The run of x looked for next would betray a copy of the
        // large text in the shared file, and the same bytes serve as the reference after the
        // second change.
        const QByteArray small = fileContents(filePath());
        EXPECT_FALSE(small.contains("xxxx"));
        // Makes the text one character longer, so it is a real change that has to be written, but
        // to the key's own file.
        awaitResult(
            store->setString(QStringLiteral("vq_property_inventory_c1"), large + QStringLiteral("y")));
        EXPECT_EQ(fileContents(filePath()), small) << "the preference file is not written again";
        EXPECT_TRUE(QFile::exists(largePath));
    }
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->keys(QStringLiteral("vq_"))),
              (QStringList{"vq_property_inventory_c1", "vq_session"}));
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("vq_property_inventory_c1"))),
              large + QStringLiteral("y"));
    // Where a text is kept must not alter its kind: read as a list, it still gives none.
    EXPECT_EQ(awaitResult(reopened->getStringList(QStringLiteral("vq_property_inventory_c1"))), std::nullopt);
}

// A later value that counts how often it is made.
std::function<QString()> countedValue(const QString& value, int& made) {
    // The value is copied into the function but the counter is held by reference, so made has to
    // stay alive for as long as a store may still call the function.
    return [value, &made] {
        ++made;
        return value;
    };
}

TEST_F(PreferenceStoreTest, ABurstOfLaterChangesIsReadAtOnceAndWrittenOnceAfterItEnds) {
    const QString key = QStringLiteral("vq_property_inventory_c1");
    const QString largePath = m_folder.filePath(QStringLiteral("preferences/vq_property_inventory_c1.json"));
    // The values differ only in their last digits and are long enough to get a file of their own,
    // whose appearance then marks the write.
    const auto value = [](int i) { return QString(100'000, QLatin1Char('x')) + QString::number(i); };
    auto store = open();
    awaitResult(store->keys());
    int made = 0;
    for (int i = 0; i < 20; ++i)
        store->setStringSoon(key, countedValue(value(i), made));
    // setStringSoon takes a function and not a value; nothing has needed the value so far, so none
    // of the twenty has run.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(awaitResult(store->keys()), QStringList{key}) << "listed before it is made";
    // Reading forces the pending value to be made, and the last of the twenty calls wins, so
    // value(19) comes back and made goes from 0 to 1.
    EXPECT_EQ(awaitResult(store->getString(key)), value(19));
    EXPECT_EQ(made, 1) << "values replaced before they were needed are never made";
    // Changes the key again after the read, so there is an unmade value whose write is still to
    // come.
    store->setStringSoon(key, countedValue(value(20), made));
    test::giveTimeToAppear(std::chrono::milliseconds(100)); // nothing marks a write that does not come yet
    EXPECT_FALSE(QFile::exists(largePath)) << "nothing is written while the burst may go on";

    // qWaitFor keeps the event loop running and returns as soon as the file appears; the five
    // seconds are just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(largePath); }, 5000));
    // One making for the read and one for the write: of 21 values handed over, only value(19) and
    // value(20) were made.
    EXPECT_EQ(made, 2);
    auto fromDisk = open();
    EXPECT_EQ(awaitResult(fromDisk->getString(key)), value(20));
}

TEST_F(PreferenceStoreTest, ALaterChangeLeftUnmadeGivesWayToTheNextChangeOfItsKey) {
    const QString key = QStringLiteral("vq_property_inventory_c1");
    struct NextChange {
        const char* name;
        std::function<Task<void>(PreferenceStore&, const QString&)> change;
        // What a reopened store gives when asked for a text. It is none after a removal, and none
        // after a list too, since a list does not read as a text.
        std::optional<QString> text;
    };
    const NextChange nextChanges[] = {
        {"a text",
         [](auto& store, const QString& key) { return store.setString(key, QStringLiteral("kort")); },
         QStringLiteral("kort")},
        {"a list",
         [](auto& store, const QString& key) { return store.setStringList(key, {QStringLiteral("a")}); },
         std::nullopt},
        {"a removal", [](auto& store, const QString& key) { return store.remove(key); }, std::nullopt},
    };
    for (const NextChange& next : nextChanges) {
        SCOPED_TRACE(next.name);
        // Declared outside the store's scope, because destroying the store could still run a
        // pending function, which would count into it.
        int made = 0;
        {
            auto store = open();
            // Gives the key a stored value first, so a reopened store that fell back to the old
            // text would be noticed.
            awaitResult(store->setString(key, QStringLiteral("före")));
            store->setStringSoon(key, countedValue(QString(100'000, QLatin1Char('x')), made));
            awaitResult(next.change(*store, key));
        }
        EXPECT_EQ(made, 0);
        // The temporary store lives until the end of the whole expression, and so through the wait
        // for its answer.
        EXPECT_EQ(awaitResult(open()->getString(key)), next.text);
    }
}

TEST_F(PreferenceStoreTest, ALaterValueThatTurnsOutShortIsKeptWithTheShortOnes) {
    const QString key = QStringLiteral("vq_property_inventory_c1");
    {
        auto store = open();
        // Starts with a text long enough for a file of its own, so that there is a file that has
        // to disappear.
        awaitResult(store->setString(key, QString(100'000, QLatin1Char('x'))));
        store->setStringSoon(key, [] { return QStringLiteral("[]"); });
        // The store learns the length only when the function runs. The flush forces that, finds
        // two characters, and has to put them in preferences.json and drop the old file.
        awaitResult(store->flush());
    }
    EXPECT_FALSE(
        QFile::exists(m_folder.filePath(QStringLiteral("preferences/vq_property_inventory_c1.json"))));
    EXPECT_EQ(awaitResult(open()->getString(key)), QStringLiteral("[]"));
}

// Each way a caller can need the disk to hold a change made with setStringSoon now.
struct DurableNowCase {
    const char* name;
    // Takes the unique_ptr by reference so that a case can destroy the store with reset(); the
    // test does not use the store after this call.
    std::function<void(std::unique_ptr<PreferenceStore>&, const QString& key, const QString& value)>
        makeDurable;
};

// PreferenceStoreTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class LaterChangeMadeDurableTest : public PreferenceStoreTest,
                                   public ::testing::WithParamInterface<DurableNowCase> {};

TEST_P(LaterChangeMadeDurableTest, WritesItWithoutWaitingForTheBurstToEnd) {
    const QString key = QStringLiteral("vq_property_inventory_c1");
    const QString value(100'000, QLatin1Char('y'));
    auto store = open();
    awaitResult(store->keys());
    store->setStringSoon(key, [value] { return value; });
    // When this returns, the value has to be on disk already. The store opened next does not wait
    // for the first one.
    GetParam().makeDurable(store, key, value);
    auto fromDisk = open(); // read before the half second is over
    EXPECT_EQ(awaitResult(fromDisk->getString(key)), value);
}

// The names become part of the test names, where googletest accepts no spaces, hence the joined
// words.
INSTANTIATE_TEST_SUITE_P(
    AllWays, LaterChangeMadeDurableTest,
    ::testing::Values(DurableNowCase{"Flush", [](auto& store, const QString&,
                                                 const QString&) { awaitResult(store->flush()); }},
                      DurableNowCase{"Destruction",
                                     [](auto& store, const QString&, const QString&) { store.reset(); }},
                      DurableNowCase{"SettingTheSameValue",
                                     [](auto& store, const QString& key, const QString& value) {
                                         // The store already holds an equal value as a pending
                                         // change. Equality must not let the call finish early:
                                         // its task may complete only when the value is on disk.
                                         awaitResult(store->setString(key, value));
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferenceStoreTest, AValueThatGrowsOrShrinksPastTheLimitMovesAndLeavesNoCopy) {
    const QString large(100'000, QLatin1Char('x'));
    const QString largePath = m_folder.filePath(QStringLiteral("preferences/k.json"));
    // ownFile tells whether the key should have its own file afterwards, and from that the test
    // also derives the opposite starting value. text is what a reopened store gives as a text.
    const struct {
        const char* name;
        std::function<void(PreferenceStore&)> change;
        std::optional<QString> text;
        bool ownFile;
    } cases[] = {
        {"grows", [&](PreferenceStore& s) { awaitResult(s.setString("k", large)); }, large, true},
        {"shrinks", [](PreferenceStore& s) { awaitResult(s.setString("k", "kort")); }, QStringLiteral("kort"),
         false},
        {"becomes a list", [](PreferenceStore& s) { awaitResult(s.setStringList("k", {"a"})); }, std::nullopt,
         false},
        {"is removed", [](PreferenceStore& s) { awaitResult(s.remove("k")); }, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto store = open();
            // Starts on the other side of the limit from where the case should end: "grows" begins
            // with "kort", the other three with the 100,000 characters.
            awaitResult(store->setString(QStringLiteral("k"), c.ownFile ? QStringLiteral("kort") : large));
            c.change(*store);
        }
        // For the three cases that end without a file of their own, this shows that the earlier
        // large text was deleted and not left behind.
        EXPECT_EQ(QFile::exists(largePath), c.ownFile);
        EXPECT_EQ(fileContents(filePath()).contains("xxxx"), false);
        auto reopened = open();
        EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("k"))), c.text);
        // The cases share one folder, so the key is removed before the next one sets it up again.
        awaitResult(reopened->remove(QStringLiteral("k")));
    }
}

// A preference file written before large texts had files of their own.
TEST_F(PreferenceStoreTest, LargeTextsInsideTheOldFileMoveToTheirOwnFilesWhenFirstRead) {
    const QString large(100'000, QLatin1Char('z'));
    // The letter z needs no escaping in JSON, so the text can be joined in as it stands.
    writeFile("{\"vq_session\":\"token\",\"vq_property_inventory_c1\":\"" + large.toUtf8() + "\"}");
    {
        auto store = open();
        // Asks for a different key on purpose: loading the file is enough to move the large text,
        // without a request for it.
        EXPECT_EQ(awaitResult(store->getString(QStringLiteral("vq_session"))), QStringLiteral("token"));
    }
    // Compared to the byte after the store is gone, so the large key has to be missing altogether,
    // not left with an empty value.
    EXPECT_EQ(fileContents(filePath()), QByteArray(R"({"vq_session":"token"})"));
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("vq_property_inventory_c1"))), large);
}

struct DamagedCase {
    const char* name;
    QByteArray contents;
};

// A failing case names itself in the test output.
void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedPreferenceFileTest : public PreferenceStoreTest,
                                  public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPreferenceFileTest, IsMovedAsideAndTheStoreStartsEmpty) {
    const QByteArray contents = GetParam().contents;
    writeFile(contents);

    auto store = open();
    // Waits for the load to finish, so the damaged file has been dealt with before the folder is
    // listed.
    EXPECT_EQ(awaitResult(store->keys()), QStringList{});

    const QStringList damaged = damagedFiles();
    // Has to stop the test on failure, since first() on an empty list is not allowed.
    ASSERT_EQ(damaged.size(), 1);
    QFile kept(m_folder.filePath(damaged.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), contents);
    // The file is moved and not copied, so the name is free for the next write.
    EXPECT_FALSE(QFile::exists(filePath()));

    // A store that started empty must still be usable: this change creates a new preferences.json,
    // which the next opening reads without setting anything aside again.
    awaitResult(store->setString(QStringLiteral("k"), QStringLiteral("v")));
    auto reopened = open();
    EXPECT_EQ(awaitResult(reopened->getString(QStringLiteral("k"))), QStringLiteral("v"));
    EXPECT_EQ(damagedFiles(), damaged) << "the damaged file is kept as it was";
}

// Three ways to hold no usable object: no bytes at all, a text that is not closed, and JSON that
// is valid but has an array at the top.
INSTANTIATE_TEST_SUITE_P(PreferenceStore, DamagedPreferenceFileTest,
                         ::testing::Values(DamagedCase{"Empty", ""},
                                           DamagedCase{"NotJson", "{\"k\": \"unterminated"},
                                           DamagedCase{"ArrayAtTop", R"(["k"])"}),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             return std::string(info.param.name);
                         });

// Files damaged by hand or by a write cut short: the keys before the damage are kept and written
// anew, and the file as it was is set aside, once.
TEST_F(PreferenceStoreTest, ADamagedFileKeepsTheKeysBeforeTheDamage) {
    // The object is left open, without a closing brace or comma, so that each case can append its
    // own ending or damage.
    const QByteArray before = R"({"vq_session":"token","vq_saved":["anna@example.se"])";
    // Writes the byte order mark first; the case without a mark cuts those two bytes off with
    // sliced(2). The encoder returns a lazy result, which the QByteArray turns into bytes.
    const auto utf16 = [](const QString& text, QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text));
    };
    struct Case {
        const char* name;
        QByteArray contents;
        bool laterKeyKept;
    };
    // laterKeyKept is about vq_theme and depends on where the damage starts. Cut off inside
    // vq_list, the file still has a complete vq_theme before the damage, so it is kept; cut off at
    // "da, or with the comma before it missing, it is lost.
    const Case cases[] = {
        {"text after the object", before + R"(,"vq_theme":"dark"} trailing words)", true},
        {"cut off", before + R"(,"vq_theme":"da)", false},
        {"cut off inside a list", before + R"(,"vq_theme":"dark","vq_list":["a","b)", true},
        {"a missing comma", before + "\n\"vq_theme\":\"dark\"}", false},
        {"single quotes", before + ",'vq_theme':'dark'}", false},
        {"UTF-16 with its mark",
         utf16(QString::fromUtf8(before + R"(,"vq_theme":"dark"})"), QStringConverter::Utf16LE), true},
        {"UTF-16 without a mark",
         utf16(QString::fromUtf8(before + R"(,"vq_theme":"dark"})"), QStringConverter::Utf16BE).sliced(2),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, as files set aside by an earlier one would otherwise be
        // counted.
        QTemporaryDir folder;
        writeFileIn(folder, c.contents);
        // The second pass reads what the first one left. The same keys have to be there, and the
        // count below shows that nothing was set aside a second time.
        for (int opening = 0; opening < 2; ++opening) {
            PreferenceStore store(folder.path());
            expectSessionKept(store);
            EXPECT_EQ(awaitResult(store.containsKey(QStringLiteral("vq_theme"))), c.laterKeyKept);
        }
        const QStringList aside = damagedFilesIn(folder);
        // Keeping vq_theme does not mean the file was read whole: trailing words or a cut list
        // still cause it to be set aside. Only the two UTF-16 cases lose nothing.
        const bool whole = c.laterKeyKept && QByteArray(c.name).startsWith("UTF-16");
        ASSERT_EQ(aside.size(), whole ? 0 : 1) << "a file read whole is not set aside";
        if (!whole) {
            QFile kept(folder.filePath(aside.first()));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.contents);
        }
    }
}

// Files a person edited by hand: every key that reads is kept, and only the keys that do not are
// set aside, once.
TEST_F(PreferenceStoreTest, AHandEditKeepsEveryKeyThatReads) {
    // The two session members without their braces, so a case can put its edit after them and
    // comments before or between.
    const QByteArray session = R"("vq_session":"token","vq_saved":["anna@example.se"])";
    struct Case {
        const char* name;
        QByteArray contents;
        QString editedKey;
        std::optional<std::variant<QString, QStringList>> editedValue; // none: set aside
    };
    // One unreadable element sets the whole key aside, as with the list ["a",2]. The Latin-1 case
    // holds the single byte f6, which is ö in Latin-1 but not valid UTF-8 there; the escape ends
    // before the t because t is no hexadecimal digit.
    const Case cases[] = {
        {"a bare number", "{" + session + R"(,"vq_zoom":5})", "vq_zoom", std::nullopt},
        {"null", "{" + session + R"(,"vq_theme":null})", "vq_theme", std::nullopt},
        {"a nested object", "{" + session + R"(,"vq_theme":{"dark":"1"}})", "vq_theme", std::nullopt},
        {"a list holding a number", "{" + session + R"(,"vq_list":["a",2]})", "vq_list", std::nullopt},
        {"a Latin-1 byte", "{" + session + ",\"vq_city\":\"G\xf6teborg\"}", "vq_city",
         QStringLiteral("Göteborg")},
        {"trailing commas", "{" + session + ",\n  \"vq_list\": [\"a\", \"b\" , ] ,\n}", "vq_list",
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        // Comments are dropped; what looks like one inside a text is text.
        {"a comment on the first line", "// mina inställningar\n{" + session + R"(,"vq_theme":"dark"})",
         "vq_theme", QStringLiteral("dark")},
        {"a comment line between keys", "{" + session + ",\n// the theme\n\"vq_theme\":\"dark\"}", "vq_theme",
         QStringLiteral("dark")},
        {"a comment after the last key", "{" + session + ",\"vq_theme\":\"dark\" // mörkt\n}", "vq_theme",
         QStringLiteral("dark")},
        {"block comments", "/* a\n b */{" + session + R"(,/* x */"vq_url":"https://a.se/*b*/"})", "vq_url",
         QStringLiteral("https://a.se/*b*/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        writeFileIn(folder, c.contents);
        // Opened twice, so the second pass checks the file as the first store left it, and a key
        // set aside must not come back or be set aside again.
        for (int opening = 0; opening < 2; ++opening) {
            PreferenceStore store(folder.path());
            expectSessionKept(store);
            EXPECT_EQ(awaitResult(store.containsKey(c.editedKey)), c.editedValue.has_value());
            // The optional is tested before it is dereferenced, and get_if gives null for the
            // other kind, so at most one of the two comparisons runs.
            if (const auto* text = c.editedValue ? std::get_if<QString>(&*c.editedValue) : nullptr) {
                EXPECT_EQ(awaitResult(store.getString(c.editedKey)), *text);
            }
            if (const auto* list = c.editedValue ? std::get_if<QStringList>(&*c.editedValue) : nullptr) {
                EXPECT_EQ(awaitResult(store.getStringList(c.editedKey)), *list);
            }
        }
        const QStringList aside = damagedFilesIn(folder);
        ASSERT_EQ(aside.size(), c.editedValue ? 0 : 1);
        if (!c.editedValue) {
            QFile kept(folder.filePath(aside.first()));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // Unlike a file broken in its syntax, which is kept byte for byte, this one has to be
            // a JSON object of its own. Contents that do not parse would give an empty object here
            // and fail the comparison.
            const QJsonObject keys = QJsonDocument::fromJson(kept.readAll()).object();
            EXPECT_EQ(keys.keys(), QStringList{c.editedKey}) << "only what did not read is set aside";
        }
    }
}

} // namespace
} // namespace vemlok
