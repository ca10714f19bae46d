/*
 * Drives the master administrator's screen, and the quick-command page opened from it, through
 * their widgets against the fake backend inside the harness. The base fixture signs in the master
 * account and stores companies and users; show() then puts the screen up and waits for its first
 * company listing. Tests look widgets up by object name, click or type, wait for a snack bar or a
 * list, and compare both what is shown and which requests the backend received. The derived
 * fixture adds quick commands to the same setup. Seeds go in before the page is opened, and a
 * fault goes in before the action whose request it is to hit.
 */
#include "admin_console_test_support.h"
#include "core/network/api_error.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/quick_commands_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/master/master_admin_screen.h"
#include "presentation/features/admin/quick_commands/quick_commands_admin_screen.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/toggle_switch.h"
#include "screenshots.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/network/write_path.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::Fault;
using Json = nlohmann::ordered_json;

// GoogleTest builds a new fixture object for each test, so the harness and its backend start
// afresh and nothing one test creates reaches another.
class MasterAdminScreenTest : public ::testing::Test {
protected:
    // Account and data are in place before a screen exists, so the first listing that show() waits
    // for already holds them.
    MasterAdminScreenTest() {
        harness.signIn({.userId = QStringLiteral("master"),
                        .email = masterAdminEmail(),
                        .displayName = QStringLiteral("Master"),
                        .roleName = QStringLiteral("admin"),
                        .companyId = QStringLiteral("master_admin")});
        // The id decides under which filter a company is listed: acme and bygg stand under the one
        // open at the start, privat-ek under companyFilter_1 and kommun_myndighet under
        // companyFilter_2. The master's own company is stored too, and the first test expects it
        // to be left out of the list.
        for (const auto& [id, name] :
             {std::pair{"acme", "Acme AB"}, std::pair{"bygg", "Bygg AB"},
              std::pair{"privat-ek", "Familjen Ek"}, std::pair{"kommun_myndighet", "Kommunen"},
              std::pair{"master_admin", "Master"}})
            harness.backend.state<test::CompaniesState>().put(Json{{"id", id}, {"name", name}});
        addUser("acme-admin", "Acme Admin", "admin", "acme");
        // Belongs to acme without being its administrator: adminList must show "Acme Admin" alone.
        addUser("acme-revisor", "Revisor", "revisor", "acme");
        // In this kind of company the role myndighet counts as administrator, so this user does
        // appear in adminList.
        addUser("kommun-1", "Kommunhandläggare", "myndighet", "kommun_myndighet");
    }
    void addUser(const char* id, const char* name, const char* role, const char* company) {
        harness.backend.state<test::AccountsState>().addAccount(
            {.userId = QString::fromLatin1(id),
             .email = QString::fromLatin1(id) + QStringLiteral("@x.se"),
             .displayName = QString::fromUtf8(name),
             .roleName = QString::fromLatin1(role),
             .companyId = QString::fromLatin1(company),
             .permittedCompanyIds = {QString::fromLatin1(company)}});
    }
    // A screen that never settles is recorded as a failure, yet the pointer is still returned: the
    // ASSERT macros can only be used in functions that return void.
    MasterAdminScreen* show(QSize size = {1280, 800}) {
        auto* screen = new MasterAdminScreen(harness.container());
        harness.show(screen, size);
        EXPECT_TRUE(settled(screen));
        return screen;
    }
    // Waits at most 10 seconds. Not loading is not enough, since that could also hold with nothing
    // listed yet; a row must be there as well. A backend without a company for the starting filter
    // would therefore never count as settled.
    bool settled(MasterAdminScreen* screen) {
        return QTest::qWaitFor(
            [&] { return !screen->isLoading() && !find<ActionRowList>("companyList")->rows().isEmpty(); },
            10000);
    }
    // Gives null when there is no such widget, which the tests use to poll for dialogs. The
    // default type serves checks of presence, visibility or size that need no particular class.
    template <typename T = QWidget>
    T* find(const char* name) {
        return harness.find<T>(QString::fromLatin1(name));
    }
    // Titles come in row order, so comparing them checks the sorting too. The list must exist
    // already, because the result of find() is used at once.
    QStringList titles(const char* list) {
        QStringList shown;
        for (const ActionRow& row : find<ActionRowList>(list)->rows())
            shown.append(row.title);
        return shown;
    }
    // Matches the whole path, so "/api/quick-commands" does not take in "/api/quick-commands/g1".
    // The result is a copy in order of arrival: calling it before and after a step shows what the
    // step sent.
    QList<test::ReceivedRequest> requests(const QString& method, const QString& path) {
        QList<test::ReceivedRequest> found;
        for (const auto& request : harness.backend.requests())
            if (request.method == method && request.path == path)
                found.append(request);
        return found;
    }

    test::SignedInHarness harness;
};

TEST_F(MasterAdminScreenTest, ListsCompaniesByKindAndTheSelectedCompanysAdministrators) {
    auto* screen = show();
    EXPECT_EQ(titles("companyList"), (QStringList{"Acme AB", "Bygg AB"}));
    // show() waits for the companies only; the administrators of the selected company may arrive
    // later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles("adminList") == QStringList{"Acme Admin"}; }, 8000));
    EXPECT_EQ(find<QLabel>("selectedCompanyOriginal")->text(), "Originalkonto: inte valt ännu");

    // Changing the filter also moves the selection: no row is clicked, yet the details and
    // administrators of kommun_myndighet appear.
    find<QPushButton>("companyFilter_2")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return titles("adminList") == QStringList{"Kommunhandläggare"}; }, 8000));
    EXPECT_EQ(find<QLabel>("selectedCompanyId")->text(), "ID: kommun_myndighet");

    find<QPushButton>("companyFilter_0")->click();
    find<TextField>("companySearch")->setText(QStringLiteral("zzz"));
    // isHidden() tells that the list itself was hidden, whereas a false isVisible() could also
    // come from a hidden parent.
    EXPECT_TRUE(find<ActionRowList>("companyList")->isHidden());
    EXPECT_EQ(find<QLabel>("noShownCompanies")->text(), "Inga träffar på sökningen.");
    (void)screen;
}

TEST_F(MasterAdminScreenTest, ANewCompanyGetsItsKindsMarkAndTheListShowsItsKind) {
    show();
    find<QToolButton>("createCompany")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("createCompanyDialog") != nullptr; }, 5000));
    // The blanks round the name are typed on purpose; the posted name must come without them.
    find<TextField>("newCompanyName")->setText(QStringLiteral(" Tillsyn Ett "));
    // The capital T makes the id invalid. The dialog stays open with the error under the field,
    // and the single POST counted further down proves that this attempt sent nothing.
    find<TextField>("newCompanyId")->setText(QStringLiteral("Tillsyn_01"));
    find<QPushButton>("newCompanyKind_2")->click();
    find<QPushButton>("createCompanyConfirm")->click();
    // Read directly after the click without waiting, so the check has to be made in the dialog
    // itself and not by an answer from the backend.
    EXPECT_EQ(find<TextField>("newCompanyId")->errorText(), "Endast a-z, 0-9, - och _ är tillåtna");
    find<TextField>("newCompanyId")->setText(QStringLiteral("tillsyn_01"));
    find<QPushButton>("createCompanyConfirm")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Företag skapat.")));
    const auto posted = requests("POST", "/api/companies");
    ASSERT_EQ(posted.size(), 1);
    // The kind chosen before the refused attempt still applies: with companyFilter_2's kind, the
    // typed "tillsyn_01" is sent as "myndighet_tillsyn_01".
    EXPECT_EQ(posted[0].json(), (Json{{"id", "myndighet_tillsyn_01"}, {"name", "Tillsyn Ett"}}));
    // The filter has moved from the starting one to the new company's kind, or the company just
    // made would be out of sight.
    EXPECT_TRUE(find<QPushButton>("companyFilter_2")->isChecked());
}

TEST_F(MasterAdminScreenTest, ANewCompanyIsListedAndSelectedBeforeItsAdministratorIsAdded) {
    show(); // the company copy is filled now and answers the next listing
    // Acme has to be selected first; otherwise the later change to nya_bolaget would not prove
    // that the selection moved.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QLabel>("selectedCompanyId")->text() == "ID: acme"; }, 8000));
    // The 400 ms leave time to see saveAdmin disabled. With an instant answer the button could be
    // enabled again before the poll looks.
    harness.backend.addFault("POST", "/api/companies", Fault::delayed(std::chrono::milliseconds(400)));
    find<QToolButton>("createCompany")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("createCompanyDialog") != nullptr; }, 5000));
    find<TextField>("newCompanyName")->setText(QStringLiteral("Nya Bolaget"));
    find<TextField>("newCompanyId")->setText(QStringLiteral("nya_bolaget"));
    find<QPushButton>("createCompanyConfirm")->click();
    // Nothing acts on the company selected before while the new one is made.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find<QPushButton>("saveAdmin")->isEnabled(); }, 5000));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Företag skapat.")));
    // Neither the list nor the selection is waited for: both must be up to date by the time the
    // snack bar reports the company.
    EXPECT_TRUE(titles("companyList").contains("Nya Bolaget"));
    EXPECT_EQ(find<QLabel>("selectedCompanyId")->text(), "ID: nya_bolaget");
    EXPECT_TRUE(find<QPushButton>("saveAdmin")->isEnabled());

    find<TextField>("adminEmail")->setText(QStringLiteral("chef@nya.se"));
    find<PasswordFormField>("adminPassword")->setText(QStringLiteral("abcd"));
    find<QPushButton>("saveAdmin")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Administratör skapad.")));
    const auto posted = requests("POST", "/api/users");
    ASSERT_EQ(posted.size(), 1);
    // The company is never typed in the administrator's form. It comes from the selection, and the
    // same id must be both the user's company and the only permitted one.
    EXPECT_EQ(posted[0].json()["companyId"], "nya_bolaget");
    EXPECT_EQ(posted[0].json()["permittedCompanyIds"], Json::array({"nya_bolaget"}));
}

// A listing sent before a company was created answers late: it must neither drop the new company
// nor move the selection, or the next administrator would join another company.
TEST_F(MasterAdminScreenTest, ALateListingNeverDropsTheCompanyJustCreated) {
    show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QLabel>("selectedCompanyId")->text() == "ID: acme"; }, 8000));
    harness.backend.addFault("GET", "/api/companies", Fault::delayed(std::chrono::milliseconds(2500)));
    // Counted before the click, so that the wait below can tell the refresh from listings made
    // while the screen started.
    const qsizetype listingsBefore = requests("GET", "/api/companies").size();
    find<QToolButton>("refreshCompanies")->click();
    // The listing must have reached the backend before the company is created. Otherwise it could
    // be sent afterwards, and its answer would already contain Rosengarden AB and prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return requests("GET", "/api/companies").size() > listingsBefore; }));
    find<QToolButton>("createCompany")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("createCompanyDialog") != nullptr; }, 5000));
    find<TextField>("newCompanyName")->setText(QStringLiteral("Rosengarden AB"));
    find<TextField>("newCompanyId")->setText(QStringLiteral("rosengarden"));
    find<QPushButton>("createCompanyConfirm")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Företag skapat.")));
    // Stops the test if the selection is wrong, since the administrator saved next joins whichever
    // company is selected.
    ASSERT_EQ(find<QLabel>("selectedCompanyId")->text(), "ID: rosengarden");

    find<TextField>("adminEmail")->setText(QStringLiteral("chef@rosengarden.se"));
    find<PasswordFormField>("adminPassword")->setText(QStringLiteral("abcd"));
    find<QPushButton>("saveAdmin")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Administratör skapad.")));
    // Past the late answer, and a listing after it. Nothing outside the screen marks when the late
    // answer has been taken in, so the test waits past its delay; a busy machine can only let a
    // fault slip by here, not fail a sound run.
    QTest::qWait(3000);
    // Counted anew after the late answer, so the next wait is met only by the second refresh.
    const qsizetype listingsAfter = requests("GET", "/api/companies").size();
    find<QToolButton>("refreshCompanies")->click();
    EXPECT_TRUE(test::waitUntil([&] { return requests("GET", "/api/companies").size() > listingsAfter; }));
    EXPECT_TRUE(test::waitUntil([&] { return titles("companyList").contains("Rosengarden AB"); }));
    // The list can be right while the selection has moved, so the selected id and the note on
    // administrators are checked as well.
    EXPECT_EQ(find<QLabel>("selectedCompanyId")->text(), "ID: rosengarden");
    EXPECT_TRUE(find<QLabel>("adminNote")->text().contains("Rosengarden AB"));
}

TEST_F(MasterAdminScreenTest, TheMasterAddressIsNeverAddedAndANewAdministratorGetsTheKindsRole) {
    show();
    find<QPushButton>("companyFilter_1")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QLabel>("selectedCompanyId")->text() == "ID: privat-ek"; }, 8000));
    // The address is typed in capitals to show that the comparison ignores case.
    find<TextField>("adminEmail")->setText(masterAdminEmail().toUpper());
    find<PasswordFormField>("adminPassword")->setText(QStringLiteral("abcd"));
    find<QPushButton>("saveAdmin")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Det kontot finns redan.")));
    // The refusal is made without asking the backend, so no user request may have been sent.
    EXPECT_TRUE(requests("POST", "/api/users").isEmpty());

    find<TextField>("adminEmail")->setText(QStringLiteral(" Ek@Familj.se "));
    // A blank may be part of a password, so unlike the address it must be sent exactly as typed,
    // with the one at the end.
    find<PasswordFormField>("adminPassword")->setText(QStringLiteral("abcd "));
    find<QPushButton>("saveAdmin")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Administratör skapad.")));
    const auto posted = requests("POST", "/api/users");
    ASSERT_EQ(posted.size(), 1);
    // No role is chosen in the form. It follows from the kind of the selected company, here
    // privat-ek.
    EXPECT_EQ(posted[0].json()["roleName"], "privatkund");
    EXPECT_EQ(posted[0].json()["email"], "ek@familj.se");
    EXPECT_EQ(posted[0].json()["password"], "abcd ");
    // No name was given, so the row shows the address as its title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles("adminList") == QStringList{"ek@familj.se"}; }, 8000));
}

TEST_F(MasterAdminScreenTest, SigningOutEndsTheSessionAndForgetsTheToken) {
    show();
    find<QToolButton>("masterSignOut")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness.container().read(authSessionProvider) == nullptr; }, 8000));
    EXPECT_FALSE(harness.container().read(authStateProvider));
    // A missing token and an empty one count alike: value_or() turns the missing one into an empty
    // string.
    EXPECT_TRUE(test::awaitResult(harness.preferences->getString(QString(authTokenPreferenceKey)))
                    .value_or(QString())
                    .isEmpty());
}

TEST_F(MasterAdminScreenTest, TheDetailsStandBesideTheCompaniesOnlyOnAWideWindow) {
    test::Screenshots shots;
    show({1280, 800});
    EXPECT_TRUE(find("masterDetailScroll")->isVisible());
    // Beside the details the company pane has a fixed width of 280. In the narrow window it only
    // has to be wider than that, so the test does not tie the layout to one exact figure.
    EXPECT_EQ(find("companyPane")->width(), 280);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !titles("adminList").isEmpty(); }, 8000));
    if (shots.enabled())
        shots.save(harness.window(), QStringLiteral("master_wide"));
    harness.window()->resize(800, 900);
    // Lets the resize be delivered and the layout follow before anything is measured.
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("masterDetailScroll")->isVisible());
    EXPECT_GT(find("companyPane")->width(), 280);
    if (shots.enabled())
        shots.save(harness.window(), QStringLiteral("master_narrow"));
}

// Reuses the setup and helpers of the base fixture. Its tests are not run again here, since TEST_F
// binds a test to the fixture it names.
class QuickCommandsAdminTest : public MasterAdminScreenTest {
protected:
    // The page is looked up right after the click, so the click itself must create it. Commands
    // have to be seeded before this call to be part of the first listing.
    QuickCommandsAdminScreen* open() {
        auto* master = show();
        find<QToolButton>("openQuickCommands")->click();
        auto* page = harness.find<QuickCommandsAdminScreen>(QStringLiteral("quickCommandsAdminScreen"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
        (void)master;
        return page;
    }
    // Fills in the scope where a test leaves it out, so that seeds name only the fields they are
    // about. The command is taken by value, which leaves the caller's object unchanged.
    void seed(Json command) {
        if (!command.contains("scope"))
            command["scope"] = "global";
        harness.backend.state<test::QuickCommandsState>().put(command);
    }
    // The action is hit by its rectangle in the list's viewport, since it is not looked up as a
    // button of its own. An empty rectangle means the row lacks the action. A failed ASSERT ends
    // only this helper, so callers go on to wait for the dialog or message the click should bring.
    void clickRowAction(const char* list, int row, const QString& action) {
        auto* rows = find<ActionRowList>(list);
        const QRect rect = rows->actionRect(row, action);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Asks for visibility as well as presence, as a dialog may exist without being shown. The
    // result is what the last poll found and can be null, which is why callers assert on it.
    QWidget* waitForWidget(const char* name) {
        QWidget* found = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (found = find(name)) != nullptr && found->isVisible(); }, 5000))
            << name;
        return found;
    }
};

TEST_F(QuickCommandsAdminTest, ImportCreatesOnlyTheMissingDefaultsAndASecondImportNone) {
    seed({{"id", "g1"}, {"title", "åtgärd bokad "}, {"body", "x"}});
    // A hidden command does not count as present: its title is still the first one created below,
    // with the body of the first default.
    seed({{"id", "g2"}, {"title", "Felanmälan mottagen"}, {"body", "x"}, {"isHidden", true}});
    open();
    find<QToolButton>("importDefaults")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Importerade 4 standardkortkommandon.")));
    const auto created = requests("POST", "/api/quick-commands");
    ASSERT_EQ(created.size(), 4);
    EXPECT_EQ(created[0].json(), (Json{{"scope", "global"},
                                       {"title", "Felanmälan mottagen"},
                                       {"body", defaultGlobalQuickCommands()[0].body.toStdString()}}));
    find<QToolButton>("importDefaults")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Inga nya standardkortkommandon att importera.")));
    // The count covers both imports. It stays at 4 because the second one finds the titles that
    // the first stored.
    EXPECT_EQ(requests("POST", "/api/quick-commands").size(), 4);
}

TEST_F(QuickCommandsAdminTest, ABuiltInSavedWithStandardSendsNoRepeatFlagAndHidingSendsOnlyItsTexts) {
    const BuiltInQuickCommandSeed first = builtInQuickCommandSeeds().first();
    open();
    clickRowAction("builtInQuickCommands", 0, QStringLiteral("edit"));
    ASSERT_TRUE(waitForWidget("builtInQuickCommandDialog"));
    // The heading suggestions wrap inside the dialog, which does not scroll sideways.
    QWidget* dialog = find("builtInQuickCommandDialog");
    const QList<QPushButton*> chips = dialog->findChildren<QPushButton*>(QStringLiteral("headingChip"));
    ASSERT_FALSE(chips.isEmpty());
    // The chips must be laid out before they are measured, and the last one is the likeliest to
    // wrap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips.last()->isVisible(); }));
    // Takes each chip's top right corner in the dialog's coordinates; an x beyond the dialog's
    // width would mean a chip that is cut off.
    for (QPushButton* chip : chips)
        EXPECT_LE(chip->mapTo(dialog, QPoint(chip->width(), 0)).x(), dialog->width())
            << chip->text().toStdString();
    find<TextField>("quickCommandTitle")->setText(QStringLiteral("Ny titel"));
    find<TextField>("quickCommandHeading")->setText(QStringLiteral(" Egen rubrik "));
    find<QPushButton>("quickCommandSave")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Globalt kortkommando sparat.")));
    const auto put = requests("PUT", "/api/quick-commands/by-key/" + first.key);
    ASSERT_EQ(put.size(), 1);
    // The whole body is compared, so an added intervalDays, warningDays or repeatable would fail
    // the test. The heading is sent trimmed, and so is the built-in text although nobody edited
    // it.
    EXPECT_EQ(put[0].json(), (Json{{"title", "Ny titel"},
                                   {"body", first.body.trimmed().toStdString()},
                                   {"isHidden", false},
                                   {"groupTitle", "Egen rubrik"}}));

    // Row 0 must show the saved title before it is hidden, or the click could act on the list as
    // it was before the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles("builtInQuickCommands").value(0) == "Ny titel"; }, 8000));
    clickRowAction("builtInQuickCommands", 0, QStringLiteral("hide"));
    ASSERT_TRUE(waitForWidget("hideBuiltInDialog"));
    find<QPushButton>("hideBuiltInDialogConfirm")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Kortkommando dolt.")));
    const auto hidden = requests("PUT", "/api/quick-commands/by-key/" + first.key);
    // Requests add up over the test: index 0 is the save and index 1 the hiding.
    ASSERT_EQ(hidden.size(), 2);
    // Hiding sends the texts along with the flag, so the edited title and heading are still there
    // when the command is shown again.
    EXPECT_EQ(hidden[1].json(), (Json{{"title", "Ny titel"},
                                      {"body", first.body.trimmed().toStdString()},
                                      {"isHidden", true},
                                      {"groupTitle", "Egen rubrik"}}));
    EXPECT_NE(titles("builtInQuickCommands").value(0), "Ny titel");
}

TEST_F(QuickCommandsAdminTest, HidingAndShowingAnEditedBuiltInKeepsEverythingElse) {
    const BuiltInQuickCommandSeed first = builtInQuickCommandSeeds().first();
    // Serves twice: as the fields stored at the start and as the payload expected when the command
    // is shown again.
    const Json edited{{"title", "Egen titel"},  {"body", "Egen text"}, {"isHidden", false},
                      {"groupTitle", "Rubrik"}, {"intervalDays", 90},  {"warningDays", 10},
                      {"repeatable", true}};
    Json override{{"id", "o1"}, {"key", first.key.toStdString()}};
    // Merges the edited fields into the record, whose key ties it to the first built-in.
    override.update(edited);
    seed(override);
    open();
    clickRowAction("builtInQuickCommands", 0, QStringLiteral("hide"));
    ASSERT_TRUE(waitForWidget("hideBuiltInDialog"));
    find<QPushButton>("hideBuiltInDialogConfirm")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Kortkommando dolt.")));
    // A hidden command leaves the list, so the hidden ones have to be switched on before its row
    // can be reached again.
    find<QToolButton>("toggleHiddenBuiltIns")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return titles("builtInQuickCommands").value(0) == "Egen titel"; }, 8000));
    // On a hidden row the same action shows the command again, and it does so without asking
    // first.
    clickRowAction("builtInQuickCommands", 0, QStringLiteral("hide"));
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Kortkommando visas igen.")));

    const auto puts = requests("PUT", "/api/quick-commands/by-key/" + first.key);
    ASSERT_EQ(puts.size(), 2);
    Json hidden = edited;
    hidden["isHidden"] = true;
    // Only isHidden may differ: the interval of 90, the warning of 10 and the repeat flag must all
    // be sent back.
    EXPECT_EQ(puts[0].json(), hidden);
    EXPECT_EQ(puts[1].json(), edited);
    const auto stored = harness.backend.state<test::QuickCommandsState>().find("o1");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["intervalDays"], 90);
}

TEST_F(QuickCommandsAdminTest, AnEmptiedWarningIsClearedAndUnreadableOrNegativeDaysAreRefused) {
    seed({{"id", "g1"},
          {"title", "Rondering"},
          {"body", "Gick runt."},
          {"intervalDays", 30},
          {"warningDays", 5},
          {"repeatable", true}});
    open();
    find<QTabBar>("quickCommandTabs")->setCurrentIndex(1);
    clickRowAction("customQuickCommands", 0, QStringLiteral("edit"));
    ASSERT_TRUE(waitForWidget("globalQuickCommandDialog"));
    // Each case names a field, what is typed there and the message expected. A negative number has
    // its own message; text, mixed text and the decimal "2,5" share the other.
    const struct {
        const char* field;
        const char* typed;
        const char* error;
    } refused[] = {
        {"quickCommandWarning", "-3", "Antalet dagar får inte vara negativt."},
        // Read as no value, it would clear the stored 30.
        {"quickCommandWarning", "30 dagar", "Ange antal dagar med siffror, till exempel 30."},
        {"quickCommandWarning", "2,5", "Ange antal dagar med siffror, till exempel 30."},
        {"quickCommandInterval", "ett år", "Ange antal dagar med siffror, till exempel 30."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        find<TextField>(c.field)->setText(QString::fromUtf8(c.typed));
        find<QPushButton>("quickCommandSave")->click();
        auto* error = find<QLabel>("quickCommandError");
        EXPECT_EQ(error->text(), QString::fromUtf8(c.error));
        EXPECT_TRUE(find("globalQuickCommandDialog"));
        // Below the fields, the message is scrolled into view.
        QWidget* view = find("globalQuickCommandDialog")->findChild<QScrollArea*>()->viewport();
        // The label's rectangle is moved into the viewport's coordinates and must fit entirely
        // inside it, so a message that is only partly scrolled into view does not pass.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return view->rect().contains(QRect(error->mapTo(view, QPoint(0, 0)), error->size())); }));
        // Puts a valid value back, so that the next message can only come from the next case's own
        // field.
        find<TextField>(c.field)->setText(QStringLiteral("30"));
    }
    // Covers all the refused saves at once: none of them may have reached the backend.
    EXPECT_TRUE(requests("PATCH", "/api/quick-commands/g1").isEmpty());
    find<TextField>("quickCommandWarning")->setText(QString());
    find<QPushButton>("quickCommandSave")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Globalt kortkommando sparat.")));
    const auto patched = requests("PATCH", "/api/quick-commands/g1");
    ASSERT_EQ(patched.size(), 1);
    // The key is checked by itself because operator[] on a non-const JSON object adds a missing
    // key as null, and is_null() alone would then accept a payload without it.
    EXPECT_TRUE(patched[0].json().contains("warningDays"));
    EXPECT_TRUE(patched[0].json()["warningDays"].is_null());
    const auto stored = harness.backend.state<test::QuickCommandsState>().find("g1");
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)["warningDays"].is_null());
}

TEST_F(QuickCommandsAdminTest, AFailedSaveOpensTheDialogAgainWithWhatWasTyped) {
    open();
    // Hits the first POST only; the second save from the reopened dialog must get through.
    harness.backend.addFault("POST", "/api/quick-commands", Fault::withStatus(500));
    find<QPushButton>("newGlobalQuickCommand")->click();
    ASSERT_TRUE(waitForWidget("globalQuickCommandDialog"));
    find<TextField>("quickCommandTitle")->setText(QStringLiteral("Rondering"));
    find<QPlainTextEdit>("quickCommandBody")->setPlainText(QStringLiteral("Gick runt."));
    // An interval of 0 is refused while the command repeats. Once it is switched to one-off, the
    // field no longer matters, and the posted command has no interval.
    find<TextField>("quickCommandInterval")->setText(QStringLiteral("0"));
    find<QPushButton>("quickCommandSave")->click();
    EXPECT_EQ(find<QLabel>("quickCommandError")->text(), "Ange ett giltigt tidsintervall (dagar).");
    find<ToggleSwitch>("quickCommandOneOff")->click();
    find<QPushButton>("quickCommandSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar().startsWith("Kunde inte spara: "); }, 8000));
    ASSERT_TRUE(waitForWidget("globalQuickCommandDialog"));
    EXPECT_EQ(find<TextField>("quickCommandTitle")->text(), "Rondering");
    find<QPushButton>("quickCommandSave")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Globalt kortkommando skapat.")));
    const auto posted = requests("POST", "/api/quick-commands");
    // The failed POST and the repeated one; the save with interval 0 never became a request.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(
        posted[1].json(),
        (Json{{"scope", "global"}, {"title", "Rondering"}, {"body", "Gick runt."}, {"repeatable", false}}));
}

// Stored, but neither the answer nor the look-up after it came back: the screen says it cannot tell, reads
// the list again and offers no second save, which could store the command twice.
TEST_F(QuickCommandsAdminTest, ASaveWhoseOutcomeIsUnknownSaysSoAndShowsTheListInsteadOfTheDialog) {
    test::TestClock clock;
    open();
    harness.backend.addFault("POST", "/api/quick-commands", Fault::answerLost());
    // Added after open(), so the page's first listing does not use it up. It fails three reads,
    // which covers the look-up after the lost answer; later reads succeed, and that is how
    // "Rondering" can appear in the list.
    harness.backend.addFault("GET", "/api/quick-commands", Fault::withStatus(503), 3);
    find<QPushButton>("newGlobalQuickCommand")->click();
    ASSERT_TRUE(waitForWidget("globalQuickCommandDialog"));
    find<TextField>("quickCommandTitle")->setText(QStringLiteral("Rondering"));
    find<QPlainTextEdit>("quickCommandBody")->setPlainText(QStringLiteral("Gick runt."));
    find<ToggleSwitch>("quickCommandOneOff")->click();
    find<QPushButton>("quickCommandSave")->click();
    // Built with the same failureText() the user's message should come from, so the test demands
    // this very outcome and not just some failure to save.
    const QString told =
        "Kunde inte spara: " +
        failureText(WriteOutcomeUnknown(ApiError(ApiErrorKind::ConnectionError, ApiRequest(), QString())));
    ASSERT_TRUE(test::advanceUntil(clock, [&] { return harness.snackBar() == told; }))
        << harness.snackBar().toStdString();
    find<QTabBar>("quickCommandTabs")->setCurrentIndex(1);
    EXPECT_TRUE(
        test::advanceUntil(clock, [&] { return titles("customQuickCommands").contains("Rondering"); }));
    const QWidget* dialog = find("globalQuickCommandDialog");
    // The dialog may be gone or merely hidden; either way no second save can be made from it.
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(requests("POST", "/api/quick-commands").size(), 1);
}

TEST_F(QuickCommandsAdminTest, BackReturnsToTheMasterAsItWas) {
    open();
    find<QToolButton>("quickCommandsBack")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("companyList")->isVisible());
    EXPECT_EQ(titles("companyList"), (QStringList{"Acme AB", "Bygg AB"}));
}

TEST_F(QuickCommandsAdminTest, Screenshot) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    seed({{"id", "g1"}, {"title", "Egen rutin"}, {"body", "Text"}});
    // Overrides the second built-in, so the picture shows an edited command among untouched ones.
    seed({{"id", "o1"},
          {"key", builtInQuickCommandSeeds()[1].key.toStdString()},
          {"title", "Ändrad titel"},
          {"body", "Ny text"}});
    open();
    shots.save(harness.window(), QStringLiteral("quick_commands_admin"));
}

} // namespace
} // namespace vemlok
