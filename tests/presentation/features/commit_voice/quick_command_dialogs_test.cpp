/*
 * Tests the editing of quick commands, first the check of the typed fields and a lone editor
 * dialog, then the dialogs as opened from the commit form. The form tests share a fixture that
 * stores three commands in a fake backend, signs in to company c1 and waits until that company's
 * own command shows as a chip. From there they press the form's buttons, fill in the dialogs, and
 * compare messages, the request bodies the backend received and the chips afterwards. The work is
 * asynchronous, so each step waits for a dialog, message or chip before the next relies on it.
 */
#include "../search/commit_search_fixture.h"
#include "fake_backend/fault.h"
#include "fake_backend/quick_commands_routes.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/features/commit_voice/quick_command_dialogs.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

TEST(QuickCommandEditCheck, MessagesAndResults) {
    using Result = QuickCommandEditResult;
    // The inputs are text as typed, and the outcome is either the cleaned values or the message to
    // show. A warning may equal the interval (30 and 30) but not exceed it (31 and 30). A warning
    // that is not a number is dropped without a message, while such an interval is refused. With
    // repeatable off an empty interval is accepted, and the warning of 5 is kept without being
    // compared to one.
    const struct {
        const char* name;
        const char *title, *body, *interval, *warning;
        bool repeatable;
        std::variant<Result, QString> expected;
    } cases[] = {
        {"blank title", "  ", "t", "180", "", true, QString("Titel och text måste fyllas i.")},
        {"empty body", "T", "", "180", "", true, QString("Titel och text måste fyllas i.")},
        {"interval 0", "T", "b", "0", "", true, QString("Ange ett giltigt tidsintervall (dagar).")},
        {"interval letters", "T", "b", "abc", "", true, QString("Ange ett giltigt tidsintervall (dagar).")},
        {"warning above interval", "T", "b", "30", "31", true,
         QString("Varning får inte vara större än intervallet.")},
        {"warning equal", " T ", " b ", "30", "30", true, Result{"T", "b", "", 30, 30, true}},
        {"warning letters", "T", "b", "30", "xx", true, Result{"T", "b", "", 30, std::nullopt, true}},
        {"one-off unchecked", "T", "b", "", "5", false, Result{"T", "b", "", std::nullopt, 5, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkQuickCommandEdit(c.title, c.body, "", c.interval, c.warning, c.repeatable), c.expected)
            << c.name;
}

TEST(QuickCommandEditDialogTest, ANewOneOpensWithDefaultsAndShowsTenOfTwelveSuggestions) {
    QStringList suggestions;
    for (int i = 1; i <= 12; ++i)
        suggestions.append(QStringLiteral("Rubrik %1").arg(i));
    // No command to edit means a new one: the interval starts at 180 and the warning empty.
    QuickCommandEditDialog dialog(std::nullopt, suggestions);
    EXPECT_EQ(dialog.windowTitle(), "Nytt kortkommando");
    EXPECT_EQ(dialog.findChild<TextField*>("quickCommandInterval")->text(), "180");
    EXPECT_EQ(dialog.findChild<TextField*>("quickCommandWarning")->text(), "");
    EXPECT_FALSE(dialog.findChild<ToggleSwitch*>("quickCommandOneOff")->isChecked());
    auto* chips = dialog.findChild<WrapRow*>("quickCommandGroupChips");
    ASSERT_TRUE(chips);
    // Twelve titles are offered and the row stops at ten, so index 9 is the last chip, "Rubrik
    // 10". The cast below is unchecked and relies on the row's children being push buttons.
    ASSERT_EQ(chips->children().size(), 10);
    static_cast<QPushButton*>(chips->children().at(9))->click();
    EXPECT_EQ(dialog.findChild<TextField*>("quickCommandGroup")->text(), "Rubrik 10");
}

class QuickCommandsInFormTest : public ::testing::Test {
protected:
    // One command belongs to c1, one is global and one belongs to c2, so the tests can tell which
    // of them the manager lists. The data and the sign-in come before the screen, which loads its
    // commands for the signed-in user. The last wait is an ASSERT, so a chip that never comes
    // keeps the test body from running.
    void SetUp() override {
        auto& commands = harness.backend.state<test::QuickCommandsState>();
        commands.put(Json{{"id", "own"},
                          {"scope", "company"},
                          {"companyId", "c1"},
                          {"title", "Filterbyte"},
                          {"body", "Bytte filter"},
                          {"groupTitle", "Ventilation"},
                          {"intervalDays", 90},
                          {"warningDays", 10},
                          {"repeatable", true},
                          {"isHidden", false}});
        commands.put(Json{{"id", "glob"}, {"scope", "global"}, {"title", "Global"}, {"body", "G"}});
        commands.put(Json{
            {"id", "other"}, {"scope", "company"}, {"companyId", "c2"}, {"title", "Annat"}, {"body", "A"}});
        harness.signIn(Role::admin, "c1");
        screen = new CommitVoiceScreen(harness.container());
        harness.show(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chip("qc_own") != nullptr; }));
    }
    QPushButton* chip(const QString& id) const { return harness.find<QPushButton>("categoryChip_" + id); }
    // Polls until the widget exists, since dialogs open some time after the click. On a timeout it
    // records a failure and returns null without stopping the test, so callers assert on the
    // pointer before using it.
    template <typename T>
    T* waitFor(const QString& name) {
        T* found = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (found = harness.window()->findChild<T*>(name)) != nullptr; }));
        return found;
    }
    // Hidden dialogs are still found by findChild, so this turns true only once the dialog has
    // been deleted or taken out of the window.
    bool gone(const QString& name) {
        return QTest::qWaitFor([&] { return harness.window()->findChild<QDialog*>(name) == nullptr; });
    }
    void fill(QDialog* editor, const QString& field, const QString& text) {
        editor->findChild<TextField*>(field)->setText(text);
    }
    QString error(QDialog* editor) const { return editor->findChild<QLabel*>("quickCommandError")->text(); }
    // Later matches overwrite earlier ones, so the last request with this method wins; with none
    // the result is a null Json. The prefix covers both the collection path and paths with an id.
    Json lastBody(const QString& method) const {
        Json body;
        for (const test::ReceivedRequest& request : harness.backend.requests())
            if (request.method == method && request.path.startsWith("/api/quick-commands"))
                body = request.json();
        return body;
    }

    // The property list is replaced by an empty one that is ready at once, so the form does not
    // wait for properties and these tests need no property data.
    test::CommitSearchHarness harness{{propertyInventoryProvider.overrideWith(
        [](Ref&) { return makeReadyTask(QList<PropertyWebsiteRecord>()); })}};
    CommitVoiceScreen* screen = nullptr;
};

TEST_F(QuickCommandsInFormTest, ANewCommandIsCheckedCreatedAndAppearsAsAChip) {
    harness.find<QPushButton>("newQuickCommandButton")->click();
    auto* editor = waitFor<QuickCommandEditDialog>("quickCommandEditor");
    ASSERT_TRUE(editor);
    auto* save = editor->findChild<QPushButton*>("quickCommandSave");
    // Saving an untouched editor must give the message and leave it open, as the fields are filled
    // in the same dialog next.
    save->click();
    EXPECT_EQ(error(editor), "Titel och text måste fyllas i.");
    fill(editor, "quickCommandTitle", "Rensa brunn");
    editor->findChild<QPlainTextEdit*>("quickCommandBody")->setPlainText("Brunnen rensad.");
    fill(editor, "quickCommandInterval", "30");
    fill(editor, "quickCommandWarning", "31");
    save->click();
    EXPECT_EQ(error(editor), "Varning får inte vara större än intervallet.");
    // 31 days against an interval of 30 was refused; 30 is the largest warning that passes.
    fill(editor, "quickCommandWarning", "30");
    save->click();
    ASSERT_TRUE(gone("quickCommandEditor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Kortkommando skapat."; }));
    const Json body = lastBody("POST");
    // The group was left blank and is not sent at all when creating. An ordered_json keeps and
    // compares its members in sequence, so the order of the keys is part of this check.
    EXPECT_EQ(body, (Json{{"scope", "company"},
                          {"companyId", "c1"},
                          {"title", "Rensa brunn"},
                          {"body", "Brunnen rensad."},
                          {"intervalDays", 30},
                          {"warningDays", 30},
                          {"repeatable", true}}));
    // The id is given out by the backend, so it is looked up by title to find the name of the new
    // chip.
    QString createdId;
    for (const Json& command : harness.backend.state<test::QuickCommandsState>().all())
        if (command.value("title", "") == "Rensa brunn")
            createdId = QString::fromStdString(command["id"].get<std::string>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip("qc_" + createdId) != nullptr; }));
}

TEST_F(QuickCommandsInFormTest, TheManagerListsOwnCommandsAndAnEditSendsEmptiedFieldsAsCleared) {
    harness.find<QPushButton>("manageQuickCommandsButton")->click();
    auto* manager = waitFor<QuickCommandManagerDialog>("quickCommandManager");
    ASSERT_TRUE(manager);
    EXPECT_NE(manager->findChild<QWidget*>("quickCommandRow_own"), nullptr);
    EXPECT_EQ(manager->findChild<QWidget*>("quickCommandRow_glob"), nullptr);
    EXPECT_EQ(manager->findChild<QWidget*>("quickCommandRow_other"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
    for (const char* name : {"quickCommandEdit", "quickCommandDelete"}) {
        const auto* button = manager->findChild<QToolButton*>(name);
        // The visible region leaves out whatever a parent clips, so it equals the button's own
        // rectangle only when the button shows in full. That needs a laid-out window, hence the
        // wait above.
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << name << " is cut off";
    }
    // Buttons carry the same name in whichever row they stand; with one command listed, the first
    // match is the one for "own".
    manager->findChild<QToolButton*>("quickCommandEdit")->click();
    auto* editor = waitFor<QuickCommandEditDialog>("quickCommandEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), "Redigera kortkommando");
    EXPECT_EQ(editor->findChild<TextField*>("quickCommandInterval")->text(), "90");
    fill(editor, "quickCommandGroup", "  ");
    fill(editor, "quickCommandWarning", "");
    editor->findChild<ToggleSwitch*>("quickCommandOneOff")->click();
    editor->findChild<QPushButton*>("quickCommandSave")->click();
    ASSERT_TRUE(gone("quickCommandEditor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Kortkommando sparat."; }));
    // An edit has to say what was emptied: the blank group goes out as "" and the cleared warning
    // as null, since leaving them out would not tell the backend to clear them. Switching to
    // one-off sends repeatable as false and leaves out intervalDays, though the field held 90.
    EXPECT_EQ(lastBody("PATCH"), (Json{{"companyId", "c1"},
                                       {"groupTitle", ""},
                                       {"title", "Filterbyte"},
                                       {"body", "Bytte filter"},
                                       {"warningDays", nullptr},
                                       {"repeatable", false}}));
}

TEST_F(QuickCommandsInFormTest, AFailedDeleteKeepsTheManagerOpenAndASuccessfulOneClosesIt) {
    // The fault hits the first delete; the second one, sent from the same manager, goes through.
    harness.backend.addFault("DELETE", "/api/quick-commands/:id", test::Fault::withStatus(500));
    harness.find<QPushButton>("manageQuickCommandsButton")->click();
    auto* manager = waitFor<QuickCommandManagerDialog>("quickCommandManager");
    ASSERT_TRUE(manager);
    manager->findChild<QToolButton*>("quickCommandDelete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar().startsWith("Kunde inte ta bort: "); }));
    // The manager has to survive the failure, because the next click uses the same pointer.
    EXPECT_TRUE(manager->isVisible());
    manager->findChild<QToolButton*>("quickCommandDelete")->click();
    ASSERT_TRUE(gone("quickCommandManager"));
    // Behind the message of the failure, which shows for four seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Kortkommando borttaget."; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip("qc_own") == nullptr; }));
}

TEST_F(QuickCommandsInFormTest, TheDetailsCardOfTheChosenCommandFollowsItsEdit) {
    // Looks the card up anew on each call, as it may be rebuilt when the command changes. Without
    // a card the text is empty, so a wait on it simply goes on.
    const auto cardText = [&] {
        QStringList lines;
        if (auto* card = harness.find<QWidget>("categoryDetails"))
            for (QLabel* label : card->findChildren<QLabel*>())
                lines.append(label->text());
        return lines.join('\n');
    };
    chip("qc_own")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardText().contains("Standardpåminnelse: var 90 dag"); }));
    harness.find<QPushButton>("manageQuickCommandsButton")->click();
    auto* manager = waitFor<QuickCommandManagerDialog>("quickCommandManager");
    ASSERT_TRUE(manager);
    manager->findChild<QToolButton*>("quickCommandEdit")->click();
    auto* editor = waitFor<QuickCommandEditDialog>("quickCommandEditor");
    ASSERT_TRUE(editor);
    fill(editor, "quickCommandTitle", "Filterbyte kvartal");
    fill(editor, "quickCommandInterval", "45");
    fill(editor, "quickCommandWarning", "");
    editor->findChild<QPushButton*>("quickCommandSave")->click();
    ASSERT_TRUE(gone("quickCommandEditor"));
    // The chip is fetched by id, which the edit does not change, and nothing is clicked again: the
    // card must follow the new title and go from 90 to 45 days while the command stays chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip("qc_own")->text().startsWith("Filterbyte kvartal"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardText().contains("Standardpåminnelse: var 45 dag"); }))
        << cardText().toStdString();
    EXPECT_TRUE(cardText().contains("Filterbyte kvartal")) << cardText().toStdString();
}

TEST_F(QuickCommandsInFormTest, ATapBesideTheEditorKeepsWhatWasTyped) {
    harness.find<QPushButton>("newQuickCommandButton")->click();
    auto* editor = waitFor<QuickCommandEditDialog>("quickCommandEditor");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    fill(editor, "quickCommandTitle", "Rensa brunn");
    // The click is sent to the main window near its top left corner, not to the editor.
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, QPoint(5, 5));
    test::giveTimeToAppear(); // nothing marks an editor that never closes
    // Comparing the pointer shows that it is the same dialog, not one closed and opened again with
    // empty fields.
    ASSERT_EQ(harness.window()->findChild<QuickCommandEditDialog*>("quickCommandEditor"), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<TextField*>("quickCommandTitle")->text(), "Rensa brunn");
    // Ends the dialog, so that it is not left open when the fixture is torn down.
    editor->reject();
}

} // namespace
} // namespace vemlok
