/*
 * Checks the rules for events with action type "handelse", and the sheet that creates and edits
 * them, against a fake backend. The first three tests call plain functions with fixed dates and
 * commits. The rest use a fixture that signs in, shows a host page, opens the sheet as a detached
 * coroutine and drives its widgets by object name. That coroutine writes its outcome into the
 * fixture, so a test waits for `closed` before it reads `result`. What went over the network is
 * read back from the backend's recorded requests or its stored state.
 */
#include "../search/commit_search_fixture.h"
#include "../search/sheet_test_support.h"
#include "data/repositories/remote_commit_repository.h"
#include "presentation/features/events/simple_event_sheet.h"
#include "presentation/widgets/text_field.h"
#include "shared/services/commit/attachment_section.h"
#include "shared/services/network/write_path.h"
#include "test_clock.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::waitUntil;

// Everything but the action type is fixed, so a differing verdict can come from that field alone.
// Passing nullopt gives a commit with no action type.
Commit withActionType(std::optional<QString> actionType) {
    return Commit{.id = UniqueId(QStringLiteral("e1")),
                  .companyId = UniqueId(QStringLiteral("c1")),
                  .createdBy = UniqueId(QStringLiteral("u1")),
                  .propertyId = UniqueId(QStringLiteral("house")),
                  .source = ZevivoVource::manual,
                  .actionType = std::move(actionType)};
}

TEST(SimpleEventRulesTest, OnlyTheExactActionTypeIsASimpleEvent) {
    // The first element names std::pair because the list's type is deduced from it; the bare
    // braces after it then convert to that type. The rows show that letter case and the letter "ä"
    // both count.
    for (const auto& [actionType, expected] :
         {std::pair{"handelse", true}, {"Handelse", false}, {"händelse", false}}) {
        Commit commit = withActionType(QString::fromUtf8(actionType));
        EXPECT_EQ(isSimpleEventCommit(commit), expected) << actionType;
    }
    // A commit without an action type must give false as well, so the rule has to handle an empty
    // optional.
    EXPECT_FALSE(isSimpleEventCommit(withActionType(std::nullopt)));
}

TEST(SimpleEventRulesTest, APickedDayKeepsHourAndMinuteAndDropsTheSeconds) {
    // The picked day replaces the date while 14:37 stays. Everything below the minute goes, so the
    // result equals a timestamp built from hour and minute alone.
    const Timestamp created = Timestamp::local(2025, 3, 4, 14, 37, 52, 120, 7);
    EXPECT_EQ(simpleEventDateOnDay(created, QDate(2025, 3, 5)), Timestamp::local(2025, 3, 5, 14, 37));
}

TEST(SimpleEventRulesTest, ThePickerOffersDaysFrom1900ToFiveYearsAhead) {
    // The two arguments have separate roles: the event's own time gives the initial day, and today
    // gives the upper limit. With today at 2026-12-14 the limit is the end of the year 2026 + 5,
    // so 2031-12-31 and not 2031-12-14.
    const DatePickerOptions options =
        simpleEventDatePickerOptions(Timestamp::local(2025, 3, 4, 14, 37), QDate(2026, 12, 14));
    EXPECT_EQ(options.firstDate, QDate(1900, 1, 1));
    EXPECT_EQ(options.lastDate, QDate(2031, 12, 31));
    EXPECT_EQ(options.initialDate, QDate(2025, 3, 4));
    EXPECT_EQ(options.helpText, "Datum utfört");
    EXPECT_EQ(options.confirmText, "Välj");
    // An event from 1850 lies before the first selectable day, so the initial date is raised to
    // 1900-01-01 and stays inside the picker's range.
    EXPECT_EQ(simpleEventDatePickerOptions(Timestamp::local(1850, 1, 1), QDate(2026, 1, 1)).initialDate,
              QDate(1900, 1, 1));
}

// Holds what the sheet tests share: a signed-in harness, the page the sheet opens on, and the
// outcome reported by the coroutine. GoogleTest builds a new fixture for each test, so nothing
// carries over between tests, though a test that opens the sheet twice must reset the outcome
// itself.
class SimpleEventSheetTest : public ::testing::Test {
public:
    SimpleEventSheetTest() {
        harness.signIn(Role::forvaltare, "c1", {"c1"});
        page = new QWidget;
        harness.show(page);
    }
    // Without a template argument this looks for a plain QWidget, which is enough to ask whether
    // something exists. The result is null when nothing matches, and tests use that to see that a
    // sheet is gone or a label is left out.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return harness.find<T>(name);
    }
    // Opens the sheet for a new event on "house"; `result` and `closed` follow it.
    void openCreateSheet(std::optional<QString> propertyLabel = std::nullopt) {
        // The lambda captures nothing and takes `self` and `label` as parameters on purpose.
        // Parameters are copied into the coroutine frame, while captures would live in the
        // temporary lambda object, which is destroyed at the end of this statement, long before
        // the sheet closes.
        [](SimpleEventSheetTest* self, std::optional<QString> label) -> Task<void> {
            auto showing = showCreateSimpleEventSheet(self->page, "c1", "house", label);
            // `result` is assigned before `closed` is set, so a wait that sees `closed` can rely
            // on the result being in place.
            self->result = co_await std::move(showing);
            self->closed = true;
        }(this, std::move(propertyLabel))
                                                                            .detach();
        // Waiting here lets callers look up the sheet's fields at once. A failed ASSERT returns
        // from this helper only, and it is allowed here because the function returns void.
        ASSERT_TRUE(waitUntil([&] { return find("simpleEventSheet") != nullptr; }));
    }

    test::CommitSearchHarness harness;
    QWidget* page = nullptr;
    // Empty both while the sheet is open and after a cancel; `closed` tells the two apart.
    std::optional<Commit> result;
    bool closed = false;
};

TEST_F(SimpleEventSheetTest, CreatingPublishesASimpleEvent) {
    // The label is passed with spaces around it and must be shown trimmed.
    openCreateSheet(QStringLiteral(" Storgatan 1 "));
    EXPECT_EQ(find<QLabel>("simpleEventHeading")->text(), "Skapa händelse");
    EXPECT_EQ(find<QLabel>("simpleEventPropertyLabel")->text(), "Storgatan 1");
    // Saving with an empty title puts an error on the field and leaves the sheet open. Typing a
    // title clears that error before the next save.
    find<QPushButton>("simpleEventSave")->click();
    EXPECT_EQ(find<TextField>("simpleEventTitle")->errorText(), "Skriv en titel");
    find<TextField>("simpleEventTitle")->setText("Bytt lampa");
    EXPECT_EQ(find<TextField>("simpleEventTitle")->errorText(), "");
    find<QPushButton>("simpleEventSave")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    // The action type is spelled "handelse" but the tag "händelse", so the two can't share one
    // constant. The title ends up in `component`.
    EXPECT_EQ(result->actionType, "handelse");
    EXPECT_EQ(result->component, "Bytt lampa");
    // `transcript` is optional, so this also shows that an empty note is stored as an empty
    // string, not as a missing value.
    EXPECT_EQ(result->transcript, "");
    EXPECT_EQ(result->tags, QStringList{"händelse"});
    EXPECT_EQ(result->dateContext, CommitDateContext::performed);
    EXPECT_EQ(result->createdBy.value(), "u1");
}

TEST_F(SimpleEventSheetTest, AnAttachmentListTypedInTheNoteStaysText) {
    openCreateSheet();
    find<TextField>("simpleEventTitle")->setText("Besiktning");
    // The note imitates the text form of an attachment list, with a heading and a url entry. Typed
    // by a user, it must not turn into a real attachment when the event is read.
    find<QPlainTextEdit>("simpleEventNote")
        ->setPlainText("Se protokollet.\nBilagor:\n- annan.pdf | url=/api/attachments/c2/annan.pdf");
    find<QPushButton>("simpleEventSave")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    const QString text = result->transcript.value_or(QString());
    // Both checks are needed: the first alone would also pass if the note had been dropped, and
    // the second shows that the typed line is still there.
    EXPECT_TRUE(readAttachmentSection(text, entryViewAttachmentPolicy()).isEmpty()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- annan.pdf"))) << text.toStdString();
}

TEST_F(SimpleEventSheetTest, EditingKeepsTagsAndRelatedIdsAndStoresPerformed) {
    // The values are chosen to differ from what a new event would get: another creator than the
    // signed-in "u1", a due date context, an extra tag, a vendor and related properties.
    // Overwriting one of the checked fields with a default would therefore show.
    const Commit existing{.id = UniqueId(QStringLiteral("e5")),
                          .companyId = UniqueId(QStringLiteral("c1")),
                          .createdBy = UniqueId(QStringLiteral("u9")),
                          .propertyId = UniqueId(QStringLiteral("house")),
                          .relatedPropertyIds = QStringList{"p2", "p3"},
                          .source = ZevivoVource::manual,
                          .dateContext = CommitDateContext::due,
                          .date = Timestamp::local(2025, 3, 4, 14, 37, 52),
                          .actionType = QStringLiteral("handelse"),
                          .vendor = QStringLiteral("Elfirma AB"),
                          .tags = QStringList{"händelse", "el"},
                          .transcript = QStringLiteral("Gammal anteckning")};
    // The event has to be in the backend before the sheet saves, since editing sends a PATCH to an
    // existing id.
    harness.backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(existing));
    [](SimpleEventSheetTest* self, Commit commit) -> Task<void> {
        auto showing = showEditSimpleEventSheet(commit, self->page);
        self->result = co_await std::move(showing);
        self->closed = true;
    }(this, existing)
                                                         .detach();
    ASSERT_TRUE(waitUntil([&] { return find("simpleEventSheet") != nullptr; }));
    EXPECT_EQ(find<QLabel>("simpleEventHeading")->text(), "Redigera händelse");
    EXPECT_EQ(find<QPushButton>("simpleEventSave")->text(), "Spara ändringar");
    EXPECT_EQ(find("simpleEventPropertyLabel"), nullptr);
    // The commit has no `component`, so the title field falls back to the action type.
    EXPECT_EQ(find<TextField>("simpleEventTitle")->text(), "handelse");
    EXPECT_EQ(find<QPlainTextEdit>("simpleEventNote")->toPlainText(), "Gammal anteckning");
    EXPECT_EQ(find<QPushButton>("simpleEventDate")->text(), "2025-03-04");
    find<TextField>("simpleEventTitle")->setText("Bytt säkring");
    find<QPushButton>("simpleEventSave")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->component, "Bytt säkring");
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma. The
    // list also shows that "händelse" isn't added a second time.
    EXPECT_EQ(result->tags, (QStringList{"händelse", "el"}));
    EXPECT_EQ(result->relatedPropertyIds, (QStringList{"p2", "p3"}));
    EXPECT_EQ(result->vendor, "Elfirma AB");
    // Saving changes the date context from due to performed, although the user didn't touch it.
    EXPECT_EQ(result->dateContext, CommitDateContext::performed);
    EXPECT_EQ(result->createdBy.value(), "u9");
    const auto requests = harness.backend.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
        return r.method == "PATCH" && r.path == "/api/zevivov/e5";
    }));
}

TEST_F(SimpleEventSheetTest, CreatingWithoutASessionStoresNothingAndKeepsTheSheetOpen) {
    // The fixture's constructor has already signed in, so the session is removed here, before the
    // sheet opens.
    harness.container().read(authSessionProvider.notifier())->setState(nullptr);
    openCreateSheet();
    find<TextField>("simpleEventTitle")->setText("Bytt lampa");
    find<QPlainTextEdit>("simpleEventNote")->setPlainText("I trapphuset");
    find<QPushButton>("simpleEventSave")->click();

    // The message marks the end of the failed attempt. Checking for a missing POST before it
    // appears would prove nothing.
    ASSERT_TRUE(waitUntil([&] {
        return harness.snackBar() ==
               "Kunde inte spara händelsen: Du behöver vara inloggad för att skapa en händelse.";
    }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(find<TextField>("simpleEventTitle")->text(), "Bytt lampa");
    EXPECT_EQ(find<QPlainTextEdit>("simpleEventNote")->toPlainText(), "I trapphuset");
    EXPECT_TRUE(find<QPushButton>("simpleEventSave")->isEnabled());
    const auto requests = harness.backend.requests();
    EXPECT_FALSE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
        return r.method == "POST" && r.path.startsWith("/api/zevivov");
    }));

    // After a failed save the sheet can still be cancelled, and it then yields no event.
    find<QPushButton>("simpleEventCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
}

TEST_F(SimpleEventSheetTest, CancelYieldsNothing) {
    openCreateSheet();
    find<QPushButton>("simpleEventCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
}

// The backend stored the event but its answer was lost: the sheet closes with the stored event. When the
// look for it failed too, the sheet says that it is not known whether it was saved and stays open; saving
// again is the same event, never a second one.
TEST_F(SimpleEventSheetTest, AnEventWhoseAnswerIsLostIsStoredOnce) {
    test::TestClock clock;
    const QString unknownText = WriteOutcomeUnknown(ApiError(ApiErrorKind::ReceiveTimeout, {}, {})).message();
    for (const bool lookFails : {false, true}) {
        SCOPED_TRACE(lookFails ? "outcome unknown" : "answer lost");
        // Both rounds share one fixture. Without this reset the second would start with an event
        // already stored, and a leftover `closed` would end its wait at once.
        harness.backend.state<test::ZevivovState>().clear();
        closed = false;
        result.reset();
        harness.backend.addFault(QStringLiteral("POST"), QStringLiteral("/api/zevivov"),
                                 test::Fault::answerLost());
        // The lookup fault covers a limited number of requests, so the second save meets a backend
        // that answers lookups again.
        if (lookFails)
            harness.backend.addFault(QStringLiteral("GET"), QStringLiteral("/api/zevivov"),
                                     test::Fault::withStatus(503), 3);
        openCreateSheet();
        find<TextField>("simpleEventTitle")->setText("Bytt lampa");
        find<QPushButton>("simpleEventSave")->click();
        if (lookFails) {
            ASSERT_TRUE(test::advanceUntil(clock, [&] {
                return harness.snackBar() == QStringLiteral("Kunde inte spara händelsen: ") + unknownText;
            }));
            EXPECT_FALSE(closed);
            EXPECT_TRUE(find<QPushButton>("simpleEventSave")->isEnabled());
            // This saves again from the same open sheet with the fields untouched, which is the
            // case that could create a duplicate.
            find<QPushButton>("simpleEventSave")->click();
        }
        ASSERT_TRUE(test::advanceUntil(clock, [&] { return closed; }));
        ASSERT_TRUE(result.has_value());
        const QList<nlohmann::ordered_json> held = harness.backend.state<test::ZevivovState>().all();
        // One event is held after one save in the first round and after two in the second.
        // Comparing ids then shows that the sheet returned that stored event, not a local copy
        // under another id.
        ASSERT_EQ(held.size(), 1);
        EXPECT_EQ(result->id.value().toStdString(), held[0]["id"].get<std::string>());
        EXPECT_EQ(result->component, "Bytt lampa");
        // `closed` can be set while the widget still exists. The next round's openCreateSheet
        // waits for a widget of this name, so a lingering old sheet would satisfy it too early.
        ASSERT_TRUE(waitUntil([&] { return find("simpleEventSheet") == nullptr; }));
    }
}

} // namespace
} // namespace vemlok
