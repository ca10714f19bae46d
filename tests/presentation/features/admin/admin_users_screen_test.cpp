/*
 * Drives the admin users screen against a fake backend and checks both what the widgets show and
 * what the backend received or holds. A test signs in a user, seeds accounts, companies and
 * properties, shows the screen, and then acts on widgets looked up by object name. Seeding and
 * start-up faults have to come before the screen is shown, because it reads users and properties
 * while starting; faults meant for a later action are added afterwards. Answers arrive through the
 * event loop, so results are polled with a time limit instead of being read at once. Tests on the
 * fixture share one harness per test, while the table-driven rights tests build a new one for each
 * case so that no account or record carries over. Those tests also call the stores directly where
 * a control is hidden, to show that the backend refuses the same thing.
 */
#include "admin_console_test_support.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/ingestion_routes.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_section.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_state.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/ingestion/ingestion_source_store.h"
#include "shared/services/property/property_inventory_store.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::Account;
using test::Fault;
using Json = nlohmann::ordered_json;

// The fingerprint of the company-wide record, which lies among the ordinary property records and
// carries the default assignee rules in its rawPayload. Requests for it go to "/api/properties/"
// followed by this value.
const QString regelcenter = QStringLiteral("__company_regelcenter__");

// "me" of acme, of the role and limited to the properties given.
Account meOfAcme(const QString& role, QStringList properties = {}) {
    // An empty property list means no limit: the rights tables below expect such a manager to
    // reach the whole company, and one with {"kvarnen"} to reach that property alone.
    return {.userId = "me",
            .email = "me@acme.se",
            .password = "pw",
            .displayName = "me",
            .roleName = role,
            .companyId = "acme",
            .permittedCompanyIds = {"acme"},
            .permittedPropertyIds = std::move(properties)};
}

// Holds one harness per test and the shorthands for filling it. The helpers write straight into
// the backend's state, so they leave no entry in the request log, and they have to run before
// show() for the screen's first reading to include them.
class AdminUsersScreenTest : public ::testing::Test {
protected:
    // Signs in as "admin-1", shown as "Anna Admin"; the expected assignees and list titles below
    // rely on both. The company is the one the user belongs to, while the list holds the companies
    // the user may act for, and its order can differ, as the test with beta listed first shows.
    void signInAs(const QString& role, const QString& company = QStringLiteral("acme"),
                  QStringList companies = {QStringLiteral("acme")}) {
        harness.signIn({.userId = QStringLiteral("admin-1"),
                        .email = QStringLiteral("anna@acme.se"),
                        .password = QStringLiteral("hemligt"),
                        .displayName = QStringLiteral("Anna Admin"),
                        .roleName = role,
                        .companyId = company,
                        .permittedCompanyIds = std::move(companies)});
    }
    // The display name is the id, so a listed row's title can be compared with the id directly:
    // adding "u-bo" gives a row titled "u-bo".
    void addUser(const QString& id, const QString& email, const QString& role, const QString& company) {
        harness.backend.state<test::AccountsState>().addAccount(
            {.userId = id, .email = email, .displayName = id, .roleName = role, .companyId = company});
    }
    // Payload keys are what the screen draws its choices from: a categoryId among the
    // complianceEntries becomes a category that can be given a rule, and defaultAssigneeRules on
    // the company-wide record become the listed rules.
    void seedProperty(const QString& company, const QString& fingerprint, const QString& name, Json payload) {
        harness.backend.state<test::PropertiesState>().put(Json{{"companyId", company.toStdString()},
                                                                {"fingerprint", fingerprint.toStdString()},
                                                                {"name", name.toStdString()},
                                                                {"sourceUrl", "https://example.se"},
                                                                {"rawPayload", std::move(payload)}});
    }
    // Hands the screen to the harness and returns once its start-up is over, so that callers can
    // read the user list straight away. Property choices and rules may still be on their way then,
    // which is why tests that use them wait once more.
    AdminUsersScreen* show() {
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen);
        // A user without access gets the denial in place of the console, so there is no start-up
        // to wait for; waiting regardless would use up the ten seconds and fail.
        if (screen->findChild<QWidget*>(QStringLiteral("adminConsoleScroll"))->isVisible()) {
            // EXPECT instead of ASSERT, because ASSERT returns without a value and so cannot be
            // used in a function that returns a pointer.
            EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        }
        return screen;
    }
    // The console of the company's original administrator, who alone edits others, listing one
    // colleague: Bo.
    ActionRowList* showWithAColleagueToEdit() {
        // The id signed in here, "admin-1", has to match originalAdminUserId below; with another
        // id there the edit action would not be offered and the tests that click it would have
        // nothing to hit.
        signInAs(QStringLiteral("admin"));
        harness.backend.state<test::CompaniesState>().put(
            Json{{"id", "acme"}, {"name", "Acme"}, {"originalAdminUserId", "admin-1"}});
        addUser(QStringLiteral("u-bo"), QStringLiteral("bo@acme.se"), QStringLiteral("fastighetsskotare"),
                QStringLiteral("acme"));
        // The returned list has the signed-in user in row 0 and u-bo in row 1, and callers click
        // on row 1.
        show();
        return find<ActionRowList>(QStringLiteral("userList"));
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        return harness.find<T>(name);
    }
    // Compares the whole path, so asking for "/api/users" leaves out a request to
    // "/api/users/u-bo". The log goes back to the last clearRequests(), and the result keeps the
    // order in which the requests came, which lets a test tell the first PUT from the second.
    QList<test::ReceivedRequest> requests(const QString& method, const QString& path) {
        QList<test::ReceivedRequest> found;
        for (const auto& request : harness.backend.requests())
            if (request.method == method && request.path == path)
                found.append(request);
        return found;
    }
    // Leaves the role and the name as they are, so a test that sets neither saves with the role
    // chosen by default and no name.
    void fillNewUser(const QString& email, const QString& password) {
        find<TextField>(QStringLiteral("newUserEmail"))->setText(email);
        find<PasswordFormField>(QStringLiteral("newUserPassword"))->setText(password);
    }
    // Titles in the order shown, so comparing with a QStringList checks the order and the absence
    // of further rows as well as the names.
    QStringList listedTitles(const QString& list) {
        QStringList titles;
        for (const ActionRow& row : find<ActionRowList>(list)->rows())
            titles.append(row.title);
        return titles;
    }

    // Owns the backend, the provider container and the window for one test; GoogleTest makes a new
    // fixture object for each test, so nothing seeded here reaches the next one.
    test::SignedInHarness harness;
};

// Being denied has to stop the reading too, not just hide the result: the user list is never
// requested, so no colleague's address reaches a user who may not see it.
TEST_F(AdminUsersScreenTest, ARoleWithoutIntegrationRightsSeesOnlyTheDenial) {
    signInAs(QStringLiteral("fastighetsskotare"));
    show();
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), "Användare");
    EXPECT_TRUE(find(QStringLiteral("adminAccessDenied"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminAccessDenied"))->text(), "Åtkomst nekad – endast admin.");
    EXPECT_FALSE(find(QStringLiteral("adminConsoleScroll"))->isVisible());
    EXPECT_TRUE(requests("GET", "/api/users").isEmpty());
}

// Follows one new user from a refused password to the stored account. The list is checked first,
// with one user who belongs there and two who do not, then the form is sent twice: once too short
// to leave the client, once accepted.
TEST_F(AdminUsersScreenTest, ListsTheAllowedCompaniesUsersWithoutTheMasterAndSendsANewUserInOrder) {
    signInAs(QStringLiteral("admin"));
    // Belongs to beta, while the signed-in administrator acts for acme alone, so this row must not
    // show up.
    addUser(QStringLiteral("u-other"), QStringLiteral("olle@beta.se"), QStringLiteral("admin"),
            QStringLiteral("beta"));
    // In upper case on purpose: the master account has to be recognised whatever the case of its
    // address. A case-sensitive comparison would let it through as a third row.
    addUser(QStringLiteral("u-master"), masterAdminEmail().toUpper(), QStringLiteral("admin"),
            QStringLiteral("acme"));
    // The role is written "DSOIT" here and "dsoIt" elsewhere. The subtitle below still gives the
    // description of the integration role, so role names are read without regard to case.
    addUser(QStringLiteral("u-it"), QStringLiteral("it@acme.se"), QStringLiteral("DSOIT"),
            QStringLiteral("acme"));
    show();
    EXPECT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "u-it"}));
    EXPECT_TRUE(find<ActionRowList>(QStringLiteral("userList"))
                    ->rows()[1]
                    .subtitle.contains("Kan köra onboarding och hantera integrationer/branding"));

    // The same pointer is used again after the save, to see that the form was emptied without the
    // role going back to its default.
    auto* role = find<QComboBox>(QStringLiteral("newUserRole"));
    role->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to make this count as one.
    emit role->activated(2);
    fillNewUser(QStringLiteral(" Ny@Acme.se "), QStringLiteral("abc"));
    // A name of nothing but spaces counts as no name, so the expected body below has no key for
    // it.
    find<TextField>(QStringLiteral("newUserName"))->setText(QStringLiteral("  "));
    // Empties the log so that the POST checks below see only what the clicks on save cause.
    harness.backend.clearRequests();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    EXPECT_EQ(find<PasswordFormField>(QStringLiteral("newUserPassword"))->textField()->errorText(),
              "För kort lösenord");
    EXPECT_TRUE(requests("POST", "/api/users").isEmpty());

    // Five characters with the space, and the space is kept: a password is sent exactly as typed,
    // unlike the address, since trimming it would store another password than the user entered.
    find<PasswordFormField>(QStringLiteral("newUserPassword"))->setText(QStringLiteral("abcd "));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad")));
    const auto posted = requests("POST", "/api/users");
    ASSERT_EQ(posted.size(), 1);
    // Compares the text of the body, so the order of the keys counts too; ordered_json keeps them
    // as inserted. The role is the one at index 2, and the empty permittedPropertyIds is sent as a
    // list instead of being left out.
    EXPECT_EQ(posted[0].json().dump(), Json({{"email", "ny@acme.se"},
                                             {"roleName", "fastighetsskotareSimpel"},
                                             {"companyId", "acme"},
                                             {"permittedCompanyIds", {"acme"}},
                                             {"permittedPropertyIds", Json::array()},
                                             {"password", "abcd "}})
                                           .dump());
    // After a save the address is cleared but the role stays, so several users of one role can be
    // entered in a row.
    EXPECT_TRUE(find<TextField>(QStringLiteral("newUserEmail"))->text().isEmpty());
    EXPECT_EQ(role->currentText(), "Simpel fastighetsskötare – ser bara Sök och Arbetsorder");
    // Anna Admin, u-it and the new user: the list was read again after the save.
    EXPECT_EQ(listedTitles(QStringLiteral("userList")).size(), 3);
}

// One way the backend can answer the creation of a user, and the whole text the screen shows for
// it.
struct CreateFailureCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold
    // nothing but letters, digits or underscores, as GoogleTest requires.
    const char* name;
    Fault fault;
    QString expected;
};

// Takes the sign-in and lookup helpers from the fixture and the case from GoogleTest's parameter
// interface, so each answer runs as a test of its own with its own backend.
class AdminUsersCreateFailure : public AdminUsersScreenTest,
                                public ::testing::WithParamInterface<CreateFailureCase> {};

TEST_P(AdminUsersCreateFailure, ShowsTheFriendlyText) {
    signInAs(QStringLiteral("admin"));
    show();
    // Added after show(), when the form is ready, and tied to POST: reading the user list with GET
    // is left alone.
    harness.backend.addFault("POST", "/api/users", GetParam().fault);
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    // Waits for any message, not for the expected one, so that a wrong text shows up in the
    // comparison below instead of as a mere time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }, 8000));
    EXPECT_EQ(harness.snackBar(), GetParam().expected);
    // What was typed stays after a failure and the button works again, so the user can correct the
    // entry and send it once more.
    EXPECT_EQ(find<TextField>(QStringLiteral("newUserEmail"))->text(), "ny@acme.se");
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("saveUser"))->isEnabled());
}

// The 409, 400 and 403 cases get fixed Swedish texts even when the answer has an error of its own:
// "taken" and "Forbidden" are not shown. A status without such a text, here 500, is shown with its
// number and the backend's error.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdminUsersCreateFailure,
    ::testing::Values(
        CreateFailureCase{"Conflict", Fault::withStatus(409, R"({"error":"taken"})"),
                          "Kunde inte spara användare: E-postadressen finns redan. Välj en annan e-post."},
        CreateFailureCase{"BadRequest", Fault::withStatus(400),
                          "Kunde inte spara användare: Ogiltiga uppgifter. Kontrollera e-post och lösenord."},
        CreateFailureCase{"ForbiddenInSwedish", Fault::withStatus(403, R"({"error":"Forbidden"})"),
                          "Kunde inte spara användare: Du saknar behörighet att ge den rollen."},
        CreateFailureCase{"ServerErrorWithItsError", Fault::withStatus(500, R"({"error":"Databasen sover"})"),
                          "Kunde inte spara användare (500): Databasen sover"}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection that broke before the server stored the account: nothing of it is there, so it is sent again.
TEST_F(AdminUsersScreenTest, AnAccountWhoseSendBrokeOffIsSentAgainAndSaved) {
    signInAs(QStringLiteral("admin"));
    show();
    // Ends the first POST without an answer. The two requests counted below are that one and the
    // repeat that gets through.
    harness.backend.addFault("POST", "/api/users", Fault::dropConnection());
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad")));
    EXPECT_EQ(requests("POST", "/api/users").size(), 2);
    // Looks in the backend as well, since the message alone would not prove that the account was
    // stored.
    EXPECT_TRUE(harness.backend.state<test::AccountsState>().accountByEmail(QStringLiteral("ny@acme.se")));
}

TEST_F(AdminUsersScreenTest, AnIntegrationRoleIsOfferedOnlyItsOwnRole) {
    // An integration user may create users, but only of the same role, so the role box has one
    // entry and no choice has to be made before saving.
    signInAs(QStringLiteral("dsoIt"));
    show();
    auto* role = find<QComboBox>(QStringLiteral("newUserRole"));
    ASSERT_EQ(role->count(), 1);
    EXPECT_EQ(role->currentText(), "Kan köra onboarding och hantera integrationer/branding");
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad")));
    const auto posted = requests("POST", "/api/users");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].json()["roleName"], "dsoIt");
}

// Three rows cover the three answers: oneself, the company's original administrator, and an
// ordinary colleague. The colleague is then deleted twice, first cancelled and then confirmed,
// with the backend's log showing that cancelling sends nothing.
TEST_F(AdminUsersScreenTest, DeletingAsksFirstAndIsNeverOfferedForOneselfOrAnOriginalAdministrator) {
    signInAs(QStringLiteral("admin"));
    // u-orig is the original administrator here, not the signed-in user. Anna therefore lacks the
    // delete action on row 0 for being herself, and on row 1 because of this record.
    harness.backend.state<test::CompaniesState>().put(
        Json{{"id", "acme"}, {"name", "Acme"}, {"originalAdminUserId", "u-orig"}});
    addUser(QStringLiteral("u-orig"), QStringLiteral("orig@acme.se"), QStringLiteral("admin"),
            QStringLiteral("acme"));
    addUser(QStringLiteral("u-bo"), QStringLiteral("bo@acme.se"), QStringLiteral("fastighetsskotare"),
            QStringLiteral("acme"));
    show();
    auto* list = find<ActionRowList>(QStringLiteral("userList"));
    ASSERT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "u-orig", "u-bo"}));
    // Looks for the action by its name, not its position, so a row that offers other actions, such
    // as an edit, does not count as deletable.
    const auto offersDelete = [&](int row) {
        return std::ranges::any_of(list->rows()[row].actions,
                                   [](const auto& action) { return action.name == "delete"; });
    };
    EXPECT_FALSE(offersDelete(0));
    EXPECT_FALSE(offersDelete(1));
    // ASSERT here, since the clicks below aim at the rectangle of this action and make no sense
    // without it.
    ASSERT_TRUE(offersDelete(2));

    // Clicks on the viewport because the row's buttons are addressed by rectangles in the list and
    // not as widgets of their own. Returns whether the dialog came up, as ASSERT cannot stop the
    // test from within a lambda that returns a value.
    const auto clickDelete = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->actionRect(2, QStringLiteral("delete")).center());
        return QTest::qWaitFor([&] { return find(QStringLiteral("deleteUserDialog")) != nullptr; }, 5000);
    };
    ASSERT_TRUE(clickDelete());
    EXPECT_TRUE(
        std::ranges::any_of(find(QStringLiteral("deleteUserDialog"))->findChildren<QLabel*>(),
                            [](const QLabel* label) { return label->text() == "Vill du ta bort u-bo?"; }));
    find<QPushButton>(QStringLiteral("deleteUserDialogCancel"))->click();
    // The first dialog has to be gone before the next click; otherwise the second wait would find
    // the old one at once and press a button on a dialog that is closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("deleteUserDialog")) == nullptr; }, 5000));
    EXPECT_TRUE(harness.requestsTo("DELETE", "/api/users").isEmpty());

    ASSERT_TRUE(clickDelete());
    find<QPushButton>(QStringLiteral("deleteUserDialogConfirm"))->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare borttagen")));
    EXPECT_EQ(harness.requestsTo("DELETE", "/api/users").size(), 1);
    EXPECT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "u-orig"}));
}

// Who is offered deleting whom: nobody may remove an account that holds more than they do.
TEST(AdminUsersCeiling, DeleteIsOfferedOnlyForUsersWithinTheSignedInUsersAccess) {
    // The role and property limit of the signed-in user, and the titles of the rows that user may
    // delete, in the order listed.
    struct Case {
        const char* granter;
        QStringList properties;
        QStringList deletable;
    };
    // The limited manager shows the rule best: u-care has no property limit and so holds more than
    // {"p1"}, while u-care-p1 holds exactly that, which leaves one deletable row. An unlimited
    // manager may delete both, but not the administrator. The signed-in "me" is in none of the
    // lists, as nobody may delete themselves.
    const Case cases[] = {
        {"admin", {}, {"u-admin", "u-care", "u-care-p1", "u-it"}},
        {"forvaltare", {}, {"u-care", "u-care-p1", "u-it"}},
        {"forvaltare", {"p1"}, {"u-care-p1"}},
        {"dsoIt", {}, {"u-it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.granter) + " " + c.properties.join(",").toStdString());
        // A new harness for each case, so the accounts and the signed-in user of the case before
        // are gone.
        test::SignedInHarness harness;
        harness.signIn(meOfAcme(c.granter, c.properties));
        auto& accounts = harness.backend.state<test::AccountsState>();
        // Accounts are added in the order the expected lists name them, because the comparison at
        // the end takes the order into account.
        const auto add = [&](const char* id, const char* role, QStringList properties) {
            accounts.addAccount({.userId = id,
                                 .email = QString::fromLatin1(id) + "@acme.se",
                                 .displayName = id,
                                 .roleName = role,
                                 .companyId = "acme",
                                 .permittedPropertyIds = std::move(properties)});
        };
        add("u-admin", "admin", {});
        add("u-care", "fastighetsskotare", {});
        add("u-care-p1", "fastighetsskotare", {"p1"});
        add("u-it", "dsoIt", {});
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen);
        // Without this wait the rows might be read before the users have arrived, and an empty
        // result would look like a missing right.
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        QStringList deletable;
        for (const ActionRow& row : harness.find<ActionRowList>("userList")->rows())
            if (std::ranges::any_of(row.actions, [](const auto& action) { return action.name == "delete"; }))
                deletable.append(row.title);
        EXPECT_EQ(deletable, c.deletable);
    }
}

// A manager limited to one property hands on that property, not the company, and may add caretakers.
TEST_F(AdminUsersScreenTest, APropertyLimitedManagerGrantsOnlyItsOwnProperties) {
    // Signs in through the harness directly, since signInAs() takes no property limit.
    harness.signIn(meOfAcme("forvaltare", {"kvarnen-2"}));
    show();
    EXPECT_EQ(find<QLabel>(QStringLiteral("newUserNote"))->text(),
              "Nya användare får åtkomst till samma fastigheter som du.");
    auto* role = find<QComboBox>(QStringLiteral("newUserRole"));
    // Nothing is chosen in the role box: for this manager the caretaker role is already the
    // default.
    EXPECT_EQ(role->currentText(), roleDescription(Role::fastighetsskotare));
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad")));
    const auto posted = requests("POST", "/api/users");
    ASSERT_EQ(posted.size(), 1);
    // The limit is checked in the body sent and again in the account stored. An empty list in
    // either place would give the new user the whole company, which is more than the manager
    // holds.
    EXPECT_EQ(posted[0].json()["permittedPropertyIds"], Json::array({"kvarnen-2"}));
    EXPECT_EQ(harness.backend.state<test::AccountsState>().accountByEmail("ny@acme.se")->permittedPropertyIds,
              QStringList{"kvarnen-2"});
}

TEST_F(AdminUsersScreenTest, DeletingWithoutAConnectionSaysSo) {
    auto* list = showWithAColleagueToEdit();
    ASSERT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "u-bo"}));
    // A request whose connection drops can be sent again, as the test of the broken-off creation
    // shows, so the fault is set for five requests to leave no repeat that gets through.
    harness.backend.addFault("DELETE", "/api/users/:id", Fault::dropConnection(), 5);
    // The list is cut off too, so that reading it again cannot settle whether the user is gone.
    // Both faults come after the list was shown, as its rows are needed for the click.
    harness.backend.addFault("GET", "/api/users", Fault::dropConnection(), 5);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect(1, QStringLiteral("delete")).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("deleteUserDialog")) != nullptr; }, 5000));
    find<QPushButton>(QStringLiteral("deleteUserDialogConfirm"))->click();
    // Only the start of the message is compared, as the reason after the colon is not what is
    // tested. The long limit leaves room for the repeats, and the text actually shown is printed
    // if it runs out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return harness.snackBar().startsWith("Kunde inte ta bort användare: "); }, 20000))
        << harness.snackBar().toStdString();
    EXPECT_TRUE(harness.backend.state<test::AccountsState>().account("u-bo"));
}

// Scrolling the page over the company selector, also after choosing in it, leaves the company alone.
TEST_F(AdminUsersScreenTest, TheWheelNeverChangesTheCompany) {
    // Two companies are needed, because with one there would be nothing for the wheel to change
    // to.
    signInAs(QStringLiteral("admin"), QStringLiteral("acme"),
             {QStringLiteral("acme"), QStringLiteral("beta")});
    show();
    auto* box = find<QComboBox>(QStringLiteral("companySelectorBox"));
    ASSERT_TRUE(box);
    ASSERT_EQ(box->currentText(), "acme");
    // With the focus the box is in the state it has after a choice was made in it, which is when a
    // combo box would normally react to the wheel.
    box->setFocus();
    // One notch of a common mouse wheel is 120. Both directions are tried, because the current
    // entry may be the first or the last, and then one direction could not change it anyway.
    for (const int delta : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, {0, delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so the text can be checked right after
        // the loop without waiting, and the event may live on the stack.
        QCoreApplication::sendEvent(box, &wheel);
    }
    EXPECT_EQ(box->currentText(), "acme");
}

TEST_F(AdminUsersScreenTest, AUserListThatCannotBeLoadedIsNotCalledEmpty) {
    signInAs(QStringLiteral("admin"));
    // Has to be in place before show(), which makes the first request for the users.
    harness.backend.addFault("GET", "/api/users", Fault::withStatus(500));
    show();
    EXPECT_TRUE(find(QStringLiteral("noUsers"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("noUsers"))->text(),
              "Kunde inte hämta användarna. Kontrollera anslutningen och öppna sidan igen.");
}

// The backend creates the user after 5.5 s, after the client has stopped waiting at 5 s.
// The backend stores the account, but its answer comes after the time-out: the list is read again, and
// what it holds is told.
TEST_F(AdminUsersScreenTest, AUserCreatedAfterTheAnswerTimedOutIsToldAsSaved) {
    signInAs(QStringLiteral("admin"));
    show();
    // Half a second longer than the client waits, so the account exists in the backend although
    // the client saw no answer.
    harness.backend.addFault("POST", "/api/users", Fault::delayed(std::chrono::milliseconds(5500)));
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    // Waits up to 15 seconds, since the client's time-out has to pass and the list has to be read
    // before the message can come.
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad"), 15000))
        << harness.snackBar().toStdString();
    // The new user was given no name, so the row's title falls back to the address.
    EXPECT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "ny@acme.se"}));
    EXPECT_TRUE(find<TextField>(QStringLiteral("newUserEmail"))->text().isEmpty());
    // A request that timed out is not sent again, unlike one whose connection broke: the account
    // may already be there, and a second POST would then meet an address that is taken.
    EXPECT_EQ(harness.requestsTo("POST", "/api/users").size(), 1);
}

// Changing only the password sends no address: a colleague's newer one stays. Changing the address
// that a colleague changed meanwhile asks first.
TEST_F(AdminUsersScreenTest, AnEditSendsOnlyWhatChangedAndAsksBeforeReplacingAColleaguesAddress) {
    auto* list = showWithAColleagueToEdit();
    ASSERT_EQ(listedTitles(QStringLiteral("userList")), (QStringList{"Anna Admin", "u-bo"}));
    // Opens the dialog for u-bo in row 1. What the dialog shows comes from the list as last read,
    // so a change made in the backend after this is unknown to it.
    const auto openEdit = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->actionRect(1, QStringLiteral("edit")).center());
        return QTest::qWaitFor([&] { return find(QStringLiteral("userEditDialog")) != nullptr; }, 5000);
    };
    // Changes the address in the backend's state without a request, as a colleague on another
    // machine would: the console gets no sign of it, and the request counts stay true.
    const auto colleagueSets = [&](const char* email) {
        harness.backend.state<test::AccountsState>().updateAccount(
            QStringLiteral("u-bo"), [&](Account& account) { account.email = QString::fromUtf8(email); });
    };

    ASSERT_TRUE(openEdit());
    colleagueSets("bo.ny@acme.se");
    find<PasswordFormField>(QStringLiteral("userEditPassword"))->setText(QStringLiteral("nyttlösen"));
    find<QPushButton>(QStringLiteral("userEditSave"))->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare uppdaterad")));
    const QList<test::ReceivedRequest> patches = harness.requestsTo("PATCH", "/api/users/u-bo");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].json(), (Json{{"password", "nyttlösen"}})) << "the address as shown is not sent";
    EXPECT_EQ(harness.backend.state<test::AccountsState>().accountByEmail("bo.ny@acme.se")->userId, "u-bo");

    // Both change the address: the later writer is asked.
    const struct {
        // The address the colleague stores while the dialog is open.
        const char* colleagues;
        // The object name of the button that answers the question about the conflict.
        const char* answer;
        const char* stored;
        // How many PATCH requests the answer leads to. Cancelling gives 0, so the question comes
        // before anything is written.
        qsizetype patches;
    } answers[] = {{"kollega@acme.se", "userConflictDialogCancel", "kollega@acme.se", 0},
                   {"kollega2@acme.se", "userConflictDialogConfirm", "min@acme.se", 1}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.answer);
        // Clears the log in each round, so the number of PATCH requests belongs to that answer
        // alone.
        harness.backend.clearRequests();
        // The dialog of the save before may still be closing. If it were found now, openEdit()
        // would succeed with the old dialog and its old address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("userEditDialog")) == nullptr; }, 5000));
        ASSERT_TRUE(openEdit());
        colleagueSets(answer.colleagues);
        find<TextField>(QStringLiteral("userEditEmail"))->setText(QStringLiteral("min@acme.se"));
        find<QPushButton>(QStringLiteral("userEditSave"))->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return find(QStringLiteral("userConflictDialog")) != nullptr; }, 5000));
        find<QPushButton>(QString::fromUtf8(answer.answer))->click();
        // Either way the list is read again and shows the address the backend holds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // value(1) gives an empty row when the list is shorter, so polling while the list
                // is being replaced cannot read past its end.
                return find<ActionRowList>(QStringLiteral("userList"))
                    ->rows()
                    .value(1)
                    .subtitle.startsWith(QString::fromUtf8(answer.stored));
            },
            5000));
        EXPECT_EQ(harness.requestsTo("PATCH", "/api/users/u-bo").size(), answer.patches);
        EXPECT_EQ(harness.backend.state<test::AccountsState>()
                      .accountByEmail(QString::fromUtf8(answer.stored))
                      ->userId,
                  "u-bo");
    }
}

TEST_F(AdminUsersScreenTest, AFailedReloadAfterASaveStillReportsTheSaveAndKeepsTheList) {
    signInAs(QStringLiteral("admin"));
    show();
    // Added after show(), so the first reading worked and there is a list to keep. Four failures
    // cover the reload together with repeats of it.
    harness.backend.addFault("GET", "/api/users", Fault::withStatus(500), 4);
    fillNewUser(QStringLiteral("ny@acme.se"), QStringLiteral("abcd"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Användare sparad")));
    // The list stays as it was before the save, without the new user. Emptying it or reporting a
    // failure would suggest that the save went wrong, while the backend does hold the account.
    EXPECT_EQ(listedTitles(QStringLiteral("userList")), QStringList{"Anna Admin"});
    EXPECT_TRUE(harness.backend.state<test::AccountsState>().accountByEmail(QStringLiteral("ny@acme.se")));
}

// The rules live in the company-wide record, and here the company has none. Adding the first rule
// therefore takes two PUTs in a fixed order: the record without rules, then the same record with
// them.
TEST_F(AdminUsersScreenTest, TheFirstRuleOfACompanyWithoutItsRecordCreatesTheRecordThenWritesTheRules) {
    signInAs(QStringLiteral("admin"));
    // The same category written in two ways, " OVK " and "ovk". Trimmed and without regard to case
    // they are one, so the box below has a single entry.
    seedProperty(QStringLiteral("acme"), QStringLiteral("fp-1"), QStringLiteral("Storgatan 1"),
                 Json{{"complianceEntries", {{{"categoryId", " OVK "}}, {{"categoryId", "ovk"}}}}});
    show();
    auto* category = find<QComboBox>(QStringLiteral("categoryChoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return category->count() == 1; }, 8000));
    EXPECT_EQ(category->itemText(0), "OVK (Ventilation)");
    // The button stays off until both a category and an assignee are chosen.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("categoryRuleAdd"))->isEnabled());
    category->setCurrentIndex(0);
    // The only user is the signed-in administrator, so index 0 is Anna Admin, whose id and name
    // the rule below holds.
    find<QComboBox>(QStringLiteral("categoryAssignee"))->setCurrentIndex(0);
    harness.backend.clearRequests();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("categoryRuleAdd")), Qt::LeftButton);
    // Waits for both requests, since looking after the first would find the record but no rule
    // yet.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("PUT", "/api/properties/" + regelcenter).size() == 2; }, 8000));
    const auto puts = requests("PUT", "/api/properties/" + regelcenter);
    EXPECT_EQ(puts[0].json()["companyId"], "acme");
    EXPECT_EQ(puts[0].json()["name"], "Gäller samtliga fastigheter");
    EXPECT_FALSE(puts[0].json()["rawPayload"].contains("defaultAssigneeRules"));
    // The category is stored in its normalised form, "ovk", and not as " OVK " or as the label
    // shown. The empty byProperty is written along with it.
    EXPECT_EQ(puts[1].json()["rawPayload"]["defaultAssigneeRules"],
              (Json{{"byCategory", {{"ovk", {{"id", "admin-1"}, {"name", "Anna Admin"}}}}},
                    {"byProperty", Json::object()}}));
    EXPECT_TRUE(puts[1].json()["rawPayload"]["companyRegelcenter"].get<bool>());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listedTitles(QStringLiteral("categoryRules")).size() == 1; }, 8000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return category->currentIndex() == -1; }, 5000)); // the choice is cleared
}

TEST_F(AdminUsersScreenTest, RulesTheBackendRefusedToListAreNotCalledNone) {
    signInAs(QStringLiteral("admin"));
    // Enough failures that no reading of the properties gets through, however often it is tried
    // again.
    harness.backend.addFault("GET", "/api/properties", Fault::withStatus(503), 1000);
    show();
    const QString unread =
        QStringLiteral("Kunde inte hämta reglerna. Kontrollera anslutningen och öppna sidan igen.");
    // Both lists draw on the same record, so both have to say that it could not be read; claiming
    // that there are no rules would invite the user to enter them anew.
    for (const QString& name : {QStringLiteral("noCategoryRules"), QStringLiteral("noPropertyRules")}) {
        SCOPED_TRACE(name.toStdString());
        auto* none = find<QLabel>(name);
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return none->isVisible() && none->text() == unread; }, 8000))
            << none->text().toStdString();
    }
    // Shows that the properties were really asked for, so the text is the result of a failed
    // request and not of one that was never made.
    EXPECT_FALSE(requests("GET", "/api/properties").isEmpty());
}

TEST_F(AdminUsersScreenTest, ARuleChangesOnlyItselfInTheStoredRulesAndARefusedChangeIsTold) {
    signInAs(QStringLiteral("admin"));
    // Starts without any rules, and that is what the console has read when the other
    // administrator's rule is stored.
    const Json companyWide{{"companyRegelcenter", true}, {"complianceEntries", Json::array()}};
    seedProperty(QStringLiteral("acme"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 companyWide);
    seedProperty(QStringLiteral("acme"), QStringLiteral("FP-A"), QStringLiteral("Ågatan 2"),
                 Json{{"complianceEntries", {{{"categoryId", "ovk"}}}}});
    show();
    auto* category = find<QComboBox>(QStringLiteral("categoryChoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return category->count() == 1; }, 8000));
    // Another administrator saves a property rule after this console read the rules.
    Json withTheirs = companyWide;
    // A copy of the record with one rule for FP-A, assigned to Erik. Writing back what the console
    // read at the start would erase it.
    withTheirs["defaultAssigneeRules"] = {{"byCategory", Json::object()},
                                          {"byProperty", {{"FP-A", {{"id", "u-7"}, {"name", "Erik"}}}}}};
    seedProperty(QStringLiteral("acme"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 withTheirs);

    category->setCurrentIndex(0);
    find<QComboBox>(QStringLiteral("categoryAssignee"))->setCurrentIndex(0);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("categoryRuleAdd")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listedTitles(QStringLiteral("categoryRules")) == QStringList{"OVK (Ventilation)"}; },
        8000));
    // The other administrator's rule now shows as well, under the property's name instead of its
    // fingerprint: the console read the rules again around its own change.
    EXPECT_EQ(listedTitles(QStringLiteral("propertyRules")), QStringList{"Ågatan 2"});
    // Index 0 is the company-wide record, which was seeded before FP-A.
    const Json held = harness.backend.state<test::PropertiesState>().ofCompany("acme")[0];
    EXPECT_EQ(held["rawPayload"]["defaultAssigneeRules"],
              (Json{{"byCategory", {{"ovk", {{"id", "admin-1"}, {"name", "Anna Admin"}}}}},
                    {"byProperty", {{"FP-A", {{"id", "u-7"}, {"name", "Erik"}}}}}}));

    // The backend refuses the removal: it is told, as a failure or as a missing right, and the list
    // keeps the rule the backend still holds.
    const struct {
        int status;
        const char* told;
    } refusals[] = {{503, "Kunde inte spara standard ansvarig: Servern tog inte emot ändringen."},
                    {403, "Kunde inte spara standard ansvarig: Ditt konto saknar behörighet att ändra "
                          "compliance-poster."}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        // Tied to PUT, as removing a rule means writing the company-wide record without it.
        // Reading the record still works, so the refusal concerns the write alone.
        harness.backend.addFault("PUT", "/api/properties/:fingerprint", Fault::withStatus(refusal.status));
        // Sends the signal that the list gives for a click on the button. Row 0 is the only
        // category rule.
        emit find<ActionRowList>(QStringLiteral("categoryRules"))
            ->actionTriggered(0, QStringLiteral("remove"));
        // The two refusals have different texts, so the message left from the first cannot satisfy
        // the wait for the second.
        ASSERT_TRUE(harness.waitForSnackBar(QString::fromUtf8(refusal.told)));
        EXPECT_EQ(listedTitles(QStringLiteral("categoryRules")), QStringList{"OVK (Ventilation)"});
        EXPECT_TRUE(harness.backend.state<test::PropertiesState>()
                        .ofCompany("acme")[0]["rawPayload"]["defaultAssigneeRules"]["byCategory"]
                        .contains("ovk"));
    }
}

// One kind of user and everything the console should offer that user. The flags are separate
// because the rights do not rise together: the integration role may import but not touch rules,
// and the limited manager the other way round for one property.
struct ConsoleRightsCase {
    const char* role;
    QStringList properties;
    // A category rule applies across the company's properties, so a manager limited to some of
    // them gets no row for adding one.
    bool addsCategoryRules;
    // The properties offered for a new rule.
    QStringList offeredProperties;
    // Which of the rules (the SBA rule, Kvarnen's, Luthagen's) show their remove button.
    QList<bool> removable;
    // "Lägg till fastighet": a new property lies beyond any one property.
    bool addsProperties;
    // "Ta bort alla": also removes the company-wide record and the rules it holds.
    bool clearsInventory;
    // The file upload and the link import, whose records lie beyond any one property.
    bool importsInventory;
    // Chooses and analyses documents, whose import writes journal entries and checks.
    bool importsDocuments;
};

// What a user may not do is not offered, and what is offered the backend takes: no add row, no
// remove button, no adding, importing or clearing of properties beyond the user's own, no clearing of
// rules the user may not change, no document import without the right to write what it imports.
TEST_F(AdminUsersScreenTest, TheConsoleOffersOnlyWhatTheUserMayChange) {
    // Three rules, one for a category and two for properties, so a manager limited to Kvarnen
    // meets one rule within the limit and two beyond it.
    const Json rules{
        {"byCategory", {{"sba", {{"id", "u-1"}, {"name", "Bo"}}}}},
        {"byProperty",
         {{"kvarnen", {{"id", "u-1"}, {"name", "Bo"}}}, {"luthagen", {{"id", "u-1"}, {"name", "Bo"}}}}}};
    // In the third row the manager holds Kvarnen alone and gets {false, true, false}: the SBA rule
    // covers other properties too, Luthagen's is someone else's, and only Kvarnen's can be
    // removed. Documents can still be imported. The integration role in the last row may add and
    // import properties but has no right to rules or documents.
    const QList<ConsoleRightsCase> cases{
        {"admin", {}, true, {"kvarnen", "luthagen"}, {true, true, true}, true, true, true, true},
        {"forvaltare", {}, true, {"kvarnen", "luthagen"}, {true, true, true}, true, true, true, true},
        {"forvaltare", {"kvarnen"}, false, {"kvarnen"}, {false, true, false}, false, false, false, true},
        {"dsoIt", {}, false, {}, {false, false, false}, true, false, true, false},
    };
    for (const ConsoleRightsCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.role, c.properties.join(u',')).toStdString());
        // Each case needs its own backend, so this harness is used in place of the fixture's. The
        // fixture's helpers would write to the other one, which is why seeding is spelled out
        // below.
        test::SignedInHarness scoped;
        scoped.signIn(meOfAcme(c.role, c.properties));
        scoped.backend.state<test::AccountsState>().addAccount({.userId = "u-1",
                                                                .email = "bo@acme.se",
                                                                .displayName = "Bo",
                                                                .roleName = "fastighetsskotare",
                                                                .companyId = "acme"});
        // Does what seedProperty() does, but for this case's harness and always for acme.
        const auto seed = [&](const char* fingerprint, const char* name, Json payload) {
            scoped.backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                                   {"fingerprint", fingerprint},
                                                                   {"name", name},
                                                                   {"sourceUrl", "https://example.se"},
                                                                   {"rawPayload", std::move(payload)}});
        };
        // The company-wide record is needed for there to be any rules to show; the two properties
        // after it give their fingerprints a name and a place among the choices.
        seed("__company_regelcenter__", "Gäller samtliga fastigheter",
             Json{{"companyRegelcenter", true}, {"defaultAssigneeRules", rules}});
        seed("kvarnen", "Kvarnen 2", Json::object());
        seed("luthagen", "Luthagen 14:1", Json::object());
        auto* screen = new AdminUsersScreen(scoped.container());
        scoped.show(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        auto* propertyRules = scoped.find<ActionRowList>("propertyRules");
        // The rules may come after the start-up is over. Both property rules are listed for each
        // user, including those who may not change them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return propertyRules->rows().size() == 2; }, 8000));
        // Puts the category rule first and the property rules after it, which is the order in
        // which the case's three flags are given.
        const QList<ActionRow> shown =
            scoped.find<ActionRowList>("categoryRules")->rows() + propertyRules->rows();
        ASSERT_EQ(shown.size(), 3);
        // A rule the user may not change is still shown, only without any action.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!shown[i].actions.isEmpty(), c.removable[i]) << shown[i].title.toStdString();
        // isVisibleTo tells whether the widget would show when the screen does, so a control below
        // the scrolled part or in a window not yet drawn is still judged by whether the console
        // hides it.
        EXPECT_EQ(scoped.find("categoryRuleAdd")->isVisibleTo(screen), c.addsCategoryRules);
        auto* property = scoped.find<QComboBox>("propertyChoice");
        QStringList offered;
        // The item data holds the fingerprint and the text holds the name. The fingerprints are
        // sorted because the table lists them alphabetically, whatever order the box uses.
        for (int i = 0; i < property->count(); ++i)
            offered.append(property->itemData(i).toString());
        offered.sort();
        EXPECT_EQ(offered, c.offeredProperties);
        // The row for adding goes away altogether when there is no property to choose.
        EXPECT_EQ(scoped.find("propertyRuleAdd")->isVisibleTo(screen), !c.offeredProperties.isEmpty());
        EXPECT_EQ(scoped.find("invAddPropertyButton")->isVisibleTo(screen), c.addsProperties);
        EXPECT_EQ(scoped.find("invClearAllButton")->isVisibleTo(screen), c.clearsInventory);
        EXPECT_EQ(scoped.find("invUploadControls")->isVisibleTo(screen), c.importsInventory);
        EXPECT_EQ(scoped.find("invModeLink")->isVisibleTo(screen), c.importsInventory);
        // The explanation takes the place of the controls, so exactly one of the two is there in
        // each case.
        EXPECT_EQ(scoped.find("invImportRefused")->isVisibleTo(screen), !c.importsInventory);
        EXPECT_EQ(scoped.find("docPickButton")->isVisibleTo(screen), c.importsDocuments);
        EXPECT_EQ(scoped.find("docDropZone")->isVisibleTo(screen), c.importsDocuments);
        EXPECT_EQ(scoped.find("docImportRefused")->isVisibleTo(screen), !c.importsDocuments);
        // Pictures are taken only when they are switched on; the checks do not depend on them.
        if (test::Screenshots shots; shots.enabled())
            for (const char* section : {"defaultAssigneeSection", "documentImportSection"})
                shots.save(scoped.find(section), QStringLiteral("console_%1%2_%3")
                                                     .arg(c.role, c.properties.isEmpty() ? "" : "_limited",
                                                          QString::fromLatin1(section)));
        // The flag at index 1 is Kvarnen's rule. Where it cannot be removed there is nothing more
        // to try.
        if (!c.removable[1])
            continue;
        // What is offered, the backend takes: Kvarnen's rule goes.
        emit propertyRules->actionTriggered(0, QStringLiteral("remove"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return propertyRules->rows().size() == 1; }, 8000));
        // Finds the record by its fingerprint instead of its place, and expects Luthagen's rule to
        // have survived: the limited manager could remove one rule without the write touching the
        // other.
        for (const Json& record : scoped.backend.state<test::PropertiesState>().ofCompany("acme"))
            if (record["fingerprint"] == "__company_regelcenter__")
                EXPECT_EQ(record["rawPayload"]["defaultAssigneeRules"]["byProperty"],
                          (Json{{"luthagen", {{"id", "u-1"}, {"name", "Bo"}}}}));
    }
}

// Whether the task ends in a failure; what it failed with is handed to `failed`.
template <typename T>
bool fails(Task<T> task, std::exception_ptr* failed = nullptr) {
    // Runs the task to its end and drops its value, since only the outcome matters. Catching
    // everything keeps the helper independent of which exception a store throws.
    try {
        test::awaitResult(std::move(task));
    } catch (...) {
        // The exception has to be taken inside the handler, where current_exception() still refers
        // to it; the pointer then keeps it alive for the caller.
        if (failed)
            *failed = std::current_exception();
        return true;
    }
    return false;
}

// Who the original administrators are, which companies "me" acts for, and which rows should then
// offer the edit.
struct SignInEditCase {
    const char* name;
    // The companies "me", an administrator of acme, acts for.
    QStringList companies;
    // The original administrators of acme and beta.
    const char* acmeOriginal;
    const char* betaOriginal;
    // The listed users offered "Redigera e-post eller lösenord".
    QStringList editable;
};

// E-mail and password are changed only by the original administrator of the user's own company: the
// console offers the edit on exactly the rows where the backend takes it, and the backend refuses the
// rows where it is not offered.
TEST(AdminUsersSignInEdit, OfferedExactlyWhereTheBackendTakesIt) {
    // The fourth case separates the two companies best: "me" belongs to acme but is the original
    // administrator of beta, so the only editable user is u-olle, and not even the own account can
    // be changed. In the first case beta is outside the permitted companies, so u-olle is not
    // listed at all.
    const SignInEditCase cases[] = {
        {"OriginalOfTheOnlyCompany", {"acme"}, "me", "u-other", {"me", "u-bo"}},
        {"NotTheOriginal", {"acme"}, "u-other", "u-other", {}},
        {"OriginalOfTheFirstOfTwo", {"acme", "beta"}, "me", "u-other", {"me", "u-bo"}},
        {"OriginalOfTheSecondOfTwo", {"acme", "beta"}, "u-other", "me", {"u-olle"}},
        {"OriginalOfBoth", {"acme", "beta"}, "me", "me", {"me", "u-bo", "u-olle"}},
    };
    for (const SignInEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::SignedInHarness harness;
        Account me = meOfAcme("admin");
        // Only the permitted companies vary; the account's own company stays acme, and with it the
        // question of who may edit "me".
        me.permittedCompanyIds = c.companies;
        harness.signIn(me);
        auto& companies = harness.backend.state<test::CompaniesState>();
        // Both companies exist in each case, also where only acme is permitted, so the backend
        // always has an original administrator to compare with.
        companies.put(Json{{"id", "acme"}, {"name", "Acme"}, {"originalAdminUserId", c.acmeOriginal}});
        companies.put(Json{{"id", "beta"}, {"name", "Beta"}, {"originalAdminUserId", c.betaOriginal}});
        auto& accounts = harness.backend.state<test::AccountsState>();
        // Both get an address at acme.se, though u-olle belongs to beta: the company is decided by
        // the account's companyId and not by its address.
        for (const auto& [id, company] : {std::pair("u-bo", "acme"), std::pair("u-olle", "beta")})
            accounts.addAccount({.userId = id,
                                 .email = QString::fromLatin1(id) + "@acme.se",
                                 .password = "gammalt",
                                 .displayName = id,
                                 .roleName = "fastighetsskotare",
                                 .companyId = company});
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        auto* list = harness.find<ActionRowList>("userList");
        QStringList editable;
        for (const ActionRow& row : list->rows())
            if (std::ranges::any_of(row.actions, [](const auto& action) { return action.name == "edit"; }))
                editable.append(row.title);
        EXPECT_EQ(editable, c.editable);

        AdminConsole& console = screen->console();
        // A copy, so going through the rows is not disturbed when a save below makes the console
        // read its users again. Its order is that of the list, which is why the same index serves
        // for the click.
        const QList<AuthUserRecord> shown = console.shownUsers();
        for (qsizetype row = 0; row < shown.size(); ++row) {
            const AuthUserRecord user = shown[row];
            SCOPED_TRACE(user.id().toStdString());
            // Titles and ids can be compared because the display name of each account here is its
            // id.
            if (editable.contains(user.id())) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->actionRect(int(row), QStringLiteral("edit")).center());
                ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("userEditDialog") != nullptr; }, 5000));
                harness.find<PasswordFormField>("userEditPassword")->setText(QStringLiteral("nyttlösen"));
                harness.find<QPushButton>("userEditSave")->click();
                // Asks for the stored password as well as the message, because from the second
                // edited row on the message may be left from the row before.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return accounts.account(user.id())->password == "nyttlösen" &&
                               harness.snackBar() == "Användare uppdaterad";
                    },
                    8000));
                // The next row looks for a dialog of the same name, so this one has to be gone
                // first.
                ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("userEditDialog") == nullptr; }, 5000));
                continue;
            }
            // Kept from before the attempt, so that a refusal which still changed the password
            // would be noticed.
            const QString password = accounts.account(user.id())->password;
            std::exception_ptr failure;
            // There is no button to click on this row, so the store is called as the dialog would
            // call it. This shows that the backend refuses the change itself and that the hidden
            // button is not the only thing holding it back.
            ASSERT_TRUE(fails(console.userStore().updateUser(user, console.granter(),
                                                             QStringLiteral("nyttlösen"), std::nullopt),
                              &failure));
            EXPECT_EQ(friendlyUpdateUserError(failure),
                      "Endast originalkontot kan ändra e-post eller lösenord för användare.");
            EXPECT_EQ(accounts.account(user.id())->password, password);
        }
    }
}

// One user and one state of the company-wide record. Importing depends on the user's reach, while
// clearing also depends on what that record holds, as it would be removed too.
struct InventoryRightsCase {
    const char* name;
    const char* role;
    QStringList properties;
    // The payload of the company-wide record; none when the company has no such record.
    std::optional<Json> companyWide;
    // The file upload and the link import.
    bool importsInventory;
    // "Ta bort alla".
    bool clearsInventory;
};

// The inventory section offers an import and the removal of every property exactly when the backend
// takes them: what is offered goes through, what is not offered the backend refuses and nothing changes.
TEST(AdminInventoryRights, OfferedExactlyWhereTheBackendTakesIt) {
    const Json rules{{"byCategory", {{"ovk", {{"id", "u-1"}, {"name", "Bo"}}}}}};
    // One check in a list. Written with Json::array so that the braces are read as a list of
    // objects.
    const Json checks = Json::array({{{"id", "c-1"}, {"categoryId", "ovk"}, {"title", "OVK"}}});
    // For the integration role, clearing turns on whether the record holds rules or checks. A
    // record with just companyRegelcenter may go, but one with an empty complianceEntries may not:
    // the key being there is enough. Importing stays allowed in all these cases. A manager limited
    // to kvarnen may do neither, with or without checks.
    const InventoryRightsCase cases[] = {
        {"AdminWithChecksAndRules",
         "admin",
         {},
         Json{{"complianceEntries", checks}, {"defaultAssigneeRules", rules}},
         true,
         true},
        {"ManagerWithChecksAndRules",
         "forvaltare",
         {},
         Json{{"complianceEntries", checks}, {"defaultAssigneeRules", rules}},
         true,
         true},
        {"ManagerLimitedToOneProperty", "forvaltare", {"kvarnen"}, std::nullopt, false, false},
        {"ManagerLimitedWithChecks",
         "forvaltare",
         {"kvarnen"},
         Json{{"complianceEntries", checks}},
         false,
         false},
        {"IntegrationWithoutCompanyRecord", "dsoIt", {}, std::nullopt, true, true},
        {"IntegrationWithAnEmptyCompanyRecord", "dsoIt", {}, Json{{"companyRegelcenter", true}}, true, true},
        {"IntegrationWithRules", "dsoIt", {}, Json{{"defaultAssigneeRules", rules}}, true, false},
        {"IntegrationWithChecks", "dsoIt", {}, Json{{"complianceEntries", checks}}, true, false},
        {"IntegrationWithAnEmptyCheckList",
         "dsoIt",
         {},
         Json{{"complianceEntries", Json::array()}},
         true,
         false},
    };
    for (const InventoryRightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::SignedInHarness harness;
        harness.signIn(meOfAcme(c.role, c.properties));
        auto& properties = harness.backend.state<test::PropertiesState>();
        const auto seed = [&](const char* fingerprint, const char* name, Json payload) {
            properties.put(Json{{"companyId", "acme"},
                                {"fingerprint", fingerprint},
                                {"name", name},
                                {"sourceUrl", "https://example.se"},
                                {"rawPayload", std::move(payload)}});
        };
        seed("kvarnen", "Kvarnen 2", Json::object());
        if (c.companyWide)
            seed("__company_regelcenter__", "Gäller samtliga fastigheter", *c.companyWide);
        // 1 or 2, depending on whether the case has a company-wide record, which the property list
        // shows as a row like the others.
        const qsizetype seeded = properties.ofCompany("acme").size();
        auto* screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return harness.find<ActionRowList>("invPropertyList")->rows().size() == seeded; }, 10000));
        EXPECT_EQ(harness.find("invUploadControls")->isVisibleTo(screen), c.importsInventory);
        EXPECT_EQ(harness.find("invModeLink")->isVisibleTo(screen), c.importsInventory);
        EXPECT_EQ(harness.find("invImportRefused")->isVisibleTo(screen), !c.importsInventory);
        // The text is the same in each case; whether it is shown is checked just above.
        EXPECT_EQ(harness.find<QLabel>("invImportRefused")->text(),
                  "Import av fastighetslistor kräver åtkomst till alla bolagets fastigheter.");
        EXPECT_EQ(harness.find("invClearAllButton")->isVisibleTo(screen), c.clearsInventory);
        if (test::Screenshots shots; shots.enabled())
            shots.save(harness.find("inventoryImportSection"),
                       QStringLiteral("inventory_rights_%1").arg(c.name));

        auto& ingestion = harness.backend.state<test::IngestionState>();
        // Prepares the backend's answer to an upload named hus.csv. Its three counts return in the
        // message below: 1 property, 0 apartments, 1 row in total.
        ingestion.scriptUpload(
            QStringLiteral("hus.csv"),
            Json{{"records",
                  {{{"fingerprint", "eken-4"}, {"name", "Eken 4"}, {"sourceUrl", "upload://hus.csv"}}}},
                 {"total", 1},
                 {"propertyCount", 1},
                 {"unitCount", 0}});
        if (c.importsInventory) {
            auto* section = harness.find<inventory_import::InventoryImportSection>(
                QStringLiteral("inventoryImportSection"));
            // Puts the file in the section's state as if it had been picked, which avoids the
            // system's file dialog. The size of 6 is the number of bytes in "Eken 4".
            section->state().setDataFile({.name = "hus.csv", .path = {}, .size = 6, .bytes = "Eken 4"});
            harness.find<QPushButton>("invUploadButton")->click();
            ASSERT_TRUE(harness.waitForSnackBar(
                QStringLiteral("Importerade 1 fastigheter och 0 lägenheter (totalt 1 rader).")));
            harness.find<QPushButton>("invModeLink")->click();
            harness.find<TextField>("invLinkField")
                ->setText(QStringLiteral("https://example.se/lediga-objekt"));
            harness.find<QPushButton>("invLinkImportButton")->click();
            // The summary stays only after an import that went through; its notice queues behind the
            // upload's.
            ASSERT_TRUE(QTest::qWaitFor([&] { return section->state().linkMessage().has_value(); }, 8000));
            // The link import leaves one source behind and the file upload none, so one is the
            // total after both.
            EXPECT_EQ(ingestion.sources.matching([](const Json&) { return true; }).size(), 1);
        } else {
            // With the controls hidden, the same two imports are tried through the store. Both
            // have to fail, and neither may leave a source or a property behind.
            const auto store = harness.container().read(ingestionSourceStoreProvider);
            EXPECT_TRUE(fails(store->uploadDataFile("Eken 4", "acme", "hus.csv", "csv")));
            EXPECT_TRUE(fails(store->autoConfigureSource("acme", "https://example.se/lediga-objekt")));
            EXPECT_TRUE(ingestion.sources.matching([](const Json&) { return true; }).isEmpty());
            EXPECT_EQ(properties.ofCompany("acme").size(), seeded);
        }

        if (c.companyWide) {
            // "Hantera lista" offers the company-wide record for removal on the same terms.
            harness.find<QPushButton>("invManageButton")->click();
            // Set by the polling lambda below, so that the list which ended the wait is the one
            // used afterwards.
            ActionRowList* managed = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (managed = harness.find<ActionRowList>("propertyManagerList")) != nullptr; },
                5000));
            const auto companyRow = std::ranges::find_if(managed->rows(), [](const ActionRow& row) {
                return row.title == "Gäller samtliga fastigheter";
            });
            ASSERT_NE(companyRow, managed->rows().cend());
            // The iterator is turned into a row number because the list gives its action
            // rectangles by row.
            const int row = int(companyRow - managed->rows().cbegin());
            EXPECT_EQ(companyRow->actions.isEmpty(), !c.clearsInventory);
            // Asks the backend's state, not the list shown, whether the company-wide record is
            // still there.
            const auto held = [&] {
                return std::ranges::any_of(properties.ofCompany("acme"), [](const Json& record) {
                    return record["fingerprint"] == "__company_regelcenter__";
                });
            };
            if (c.clearsInventory) {
                QTest::mouseClick(managed->viewport(), Qt::LeftButton, {},
                                  managed->actionRect(row, QStringLiteral("delete")).center());
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return harness.find("removePropertyDialog") != nullptr; }, 5000));
                harness.find<QPushButton>("removePropertyDialogConfirm")->click();
                EXPECT_TRUE(QTest::qWaitFor([&] { return !held(); }, 8000));
            } else {
                // Tries the removal past the missing button; the record has to remain.
                EXPECT_TRUE(fails(harness.container()
                                      .read(propertyInventoryStoreProvider)
                                      ->deleteRecord("acme", "__company_regelcenter__")));
                EXPECT_TRUE(held());
            }
            // Closes the sheet and waits until it is gone, so that the button for clearing is used
            // on the page and not beneath an open sheet.
            QTest::keyClick(harness.find("propertyManagerSheet"), Qt::Key_Escape);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return harness.find("propertyManagerSheet") == nullptr; }, 5000));
        }

        if (c.clearsInventory) {
            harness.find<QPushButton>("invClearAllButton")->click();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return harness.find("clearInventoryDialog") != nullptr; }, 5000));
            harness.find<QPushButton>("clearInventoryDialogConfirm")->click();
            // Clearing takes everything the company has by now, including what the imports above
            // may have added.
            EXPECT_TRUE(QTest::qWaitFor([&] { return properties.ofCompany("acme").isEmpty(); }, 8000));
        } else {
            // Counted again instead of using the earlier number, because an integration user who
            // may import but not clear can have added records in between.
            const qsizetype held = properties.ofCompany("acme").size();
            EXPECT_TRUE(fails(harness.container().read(propertyInventoryStoreProvider)->clear("acme")));
            EXPECT_EQ(properties.ofCompany("acme").size(), held);
        }
    }
}

// The change belongs to the application: a console left while the rules are read before the write
// still writes it.
TEST_F(AdminUsersScreenTest, ARuleAddedJustBeforeLeavingIsStillSaved) {
    signInAs(QStringLiteral("admin"));
    seedProperty(QStringLiteral("acme"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 Json{{"companyRegelcenter", true}, {"complianceEntries", Json::array()}});
    seedProperty(QStringLiteral("acme"), QStringLiteral("FP-A"), QStringLiteral("Ågatan 2"),
                 Json{{"complianceEntries", {{{"categoryId", "ovk"}}}}});
    show();
    auto* category = find<QComboBox>(QStringLiteral("categoryChoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return category->count() == 1; }, 8000));
    category->setCurrentIndex(0);
    find<QComboBox>(QStringLiteral("categoryAssignee"))->setCurrentIndex(0);
    // Slows the reading that comes before the write, which gives the test time to leave the
    // console while the change is still on its way. Without the delay the save could be finished
    // before the page is replaced.
    harness.backend.addFault("GET", "/api/properties", Fault::delayed(std::chrono::milliseconds(800)), 4);
    // After this the first GET in the log is the one caused by the click, so the wait below marks
    // the moment when the save has begun but not yet written.
    harness.backend.clearRequests();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("categoryRuleAdd")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("GET", "/api/properties").isEmpty(); }, 8000));
    // Whoever shows the records next reads them again once the save is done.
    const ProviderSubscription showing =
        harness.container().listen(propertyInventoryProvider, [](const auto&) {});
    // A QPointer becomes null when its widget is destroyed, so the wait below proves that the
    // console is really gone and not merely hidden.
    const QPointer<QWidget> console = harness.navigator->page();
    harness.navigator->setPage(new QWidget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.isNull(); }, 5000));

    // One PUT is enough here because the company-wide record already exists; without it there
    // would be two, as in the test of the first rule.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("PUT", "/api/properties/" + regelcenter).size() == 1; },
                                10000));
    // Gives the rules as stored, or null while the record has none, which lets the wait below tell
    // the time before the write from the time after it.
    const auto stored = [&] {
        for (const Json& record : harness.backend.state<test::PropertiesState>().ofCompany("acme"))
            if (record["fingerprint"] == regelcenter.toStdString())
                return record["rawPayload"].value("defaultAssigneeRules", Json());
        return Json();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().is_null(); }, 5000));
    EXPECT_EQ(stored()["byCategory"], (Json{{"ovk", {{"id", "admin-1"}, {"name", "Anna Admin"}}}}));
    // Goes through the log in order and accepts a GET only after a PUT. The slow reading from
    // before the write must not count, since it could not contain the new rule.
    const auto readAfterSave = [&] {
        bool saved = false;
        for (const test::ReceivedRequest& request : harness.backend.requests()) {
            saved = saved || request.method == u"PUT";
            if (saved && request.method == u"GET" && request.path == u"/api/properties")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(readAfterSave, 10000));
}

// Both companies have a record with the same fingerprint, so only the company tells them apart.
// Taking the first match would show beta's rules and write acme's new rule into beta's record.
TEST_F(AdminUsersScreenTest, WithTheRecordsOfTwoCompaniesOnlyTheTargetsIsReadAndWritten) {
    // Beta is listed first on purpose, while the account belongs to acme. The target has to be the
    // user's own company, not the first one permitted.
    signInAs(QStringLiteral("admin"), QStringLiteral("acme"),
             {QStringLiteral("beta"), QStringLiteral("acme")});
    const Json betaRules{{"byCategory", {{"radon", {{"id", "b-1"}}}}}};
    seedProperty(QStringLiteral("beta"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 Json{{"companyRegelcenter", true},
                      {"complianceEntries", Json::array()},
                      {"defaultAssigneeRules", betaRules}});
    // The note is a key the rules have nothing to do with. It has to come back in the PUT, as
    // writing the record replaces its payload.
    seedProperty(QStringLiteral("acme"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 Json{{"companyRegelcenter", true}, {"complianceEntries", Json::array()}, {"note", "kept"}});
    seedProperty(QStringLiteral("acme"), QStringLiteral("FP-A"), QStringLiteral("Ågatan 2"), Json::object());
    show();
    EXPECT_TRUE(listedTitles(QStringLiteral("categoryRules")).isEmpty()); // beta's radon rule is not acme's
    auto* property = find<QComboBox>(QStringLiteral("propertyChoice"));
    // The one choice is FP-A: the company-wide record is a property record too but is not offered
    // for a property rule.
    ASSERT_TRUE(QTest::qWaitFor([&] { return property->count() == 1; }, 8000));
    property->setCurrentIndex(0);
    find<QComboBox>(QStringLiteral("propertyAssignee"))->setCurrentIndex(0);
    harness.backend.clearRequests();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("propertyRuleAdd")), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !requests("PUT", "/api/properties/" + regelcenter).isEmpty(); }, 8000));
    const auto puts = requests("PUT", "/api/properties/" + regelcenter);
    // The record was already there for acme, so a single PUT carries the rule.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].json()["companyId"], "acme");
    EXPECT_EQ(puts[0].json()["rawPayload"]["note"], "kept");
    EXPECT_EQ(puts[0].json()["rawPayload"]["defaultAssigneeRules"]["byProperty"],
              (Json{{"FP-A", {{"id", "admin-1"}, {"name", "Anna Admin"}}}}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listedTitles(QStringLiteral("propertyRules")) == QStringList{"Ågatan 2"}; }, 8000));
}

TEST_F(AdminUsersScreenTest, TheInventoryReloadKeepsTypedTextAndTheScrollPosition) {
    signInAs(QStringLiteral("admin"));
    // Forty users make the page longer than the window, so there is something to scroll.
    for (int i = 0; i < 40; ++i)
        addUser(QStringLiteral("u-%1").arg(i), QStringLiteral("u%1@acme.se").arg(i), QStringLiteral("admin"),
                QStringLiteral("acme"));
    auto* screen = show();
    find<TextField>(QStringLiteral("newUserEmail"))->setText(QStringLiteral("halv@"));
    auto* scroll = find<QScrollArea>(QStringLiteral("adminConsoleScroll"));
    // A scroll bar cuts a value off at its maximum, so setting 200 before the layout has grown
    // would leave it lower and the check at the end would compare the wrong number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 200; }, 5000));
    scroll->verticalScrollBar()->setValue(200);
    screen->console().setInventory({});
    // Lets layout and other posted work run, which is when a rebuilt page would lose its position
    // or its text.
    QCoreApplication::processEvents();
    EXPECT_EQ(find<TextField>(QStringLiteral("newUserEmail"))->text(), "halv@");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 200);
}

// The choices are filled anew when the inventory changes, but the chosen property has to stay
// chosen for as long as it exists. When it disappears the choice is dropped and not passed on to a
// neighbour.
TEST_F(AdminUsersScreenTest, AChangedInventoryRefreshesThePropertyChoicesAndKeepsTheChosenOne) {
    signInAs(QStringLiteral("admin"));
    seedProperty(QStringLiteral("acme"), QStringLiteral("fp-s"), QStringLiteral("Storgatan 1"),
                 Json::object());
    seedProperty(QStringLiteral("acme"), QStringLiteral("fp-b"), QStringLiteral("Bergsgatan 3"),
                 Json::object());
    auto* screen = show();
    auto* property = find<QComboBox>(QStringLiteral("propertyChoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return property->count() == 2; }, 8000));
    // Chosen by fingerprint, because the box sorts by name and the position is not that of the
    // seeding.
    property->setCurrentIndex(property->findData(QStringLiteral("fp-s")));
    find<QComboBox>(QStringLiteral("propertyAssignee"))->setCurrentIndex(0);

    QList<PropertyWebsiteRecord> changed = screen->console().inventory();
    // Appended last but first by name, so it goes to index 0 and moves the others down. A
    // selection kept by index would now point to another property.
    changed.append({.companyId = QStringLiteral("acme"),
                    .fingerprint = QStringLiteral("fp-a"),
                    .name = QStringLiteral("Almvägen 2"),
                    .sourceUrl = QStringLiteral("https://example.se")});
    screen->console().setInventory(changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return property->count() == 3; }, 8000));
    EXPECT_EQ(property->itemText(0), "Almvägen 2");
    EXPECT_EQ(property->currentData().toString(), "fp-s");
    // The assignee is still chosen as well, so the rule can be added without starting over.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("propertyRuleAdd"))->isEnabled());

    changed.removeIf([](const PropertyWebsiteRecord& record) { return record.fingerprint == "fp-s"; });
    screen->console().setInventory(changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return property->count() == 2; }, 8000));
    // -1 means nothing is chosen. Falling back to the first entry would let the user give a rule
    // to a property they never picked.
    EXPECT_EQ(property->currentIndex(), -1);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("propertyRuleAdd"))->isEnabled());
}

TEST_F(AdminUsersScreenTest, Screenshot) {
    test::Screenshots shots;
    // Skipped with its reason instead of passing, so a run without pictures is not mistaken for
    // one that made them.
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    signInAs(QStringLiteral("admin"), QStringLiteral("acme"),
             {QStringLiteral("acme"), QStringLiteral("beta")});
    addUser(QStringLiteral("u-bo"), QStringLiteral("bo@acme.se"), QStringLiteral("fastighetsskotare"),
            QStringLiteral("acme"));
    seedProperty(QStringLiteral("acme"), QStringLiteral("fp-1"), QStringLiteral("Storgatan 1"),
                 Json{{"complianceEntries", {{{"categoryId", "ovk"}}, {{"categoryId", "radon"}}}}});
    const Json rules{{"byCategory", {{"ovk", {{"id", "u-bo"}, {"name", "Bo"}}}}},
                     {"byProperty", {{"fp-1", {{"id", "admin-1"}, {"name", "Anna Admin"}}}}}};
    // One category rule and one property rule, so both lists in the picture have a row.
    seedProperty(QStringLiteral("acme"), regelcenter, QStringLiteral("Gäller samtliga fastigheter"),
                 Json{{"companyRegelcenter", true}, {"defaultAssigneeRules", rules}});
    show();
    // Waits for the rules to be listed, since a picture taken right after the start-up could show
    // them as missing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listedTitles(QStringLiteral("categoryRules")).size() == 1; }, 8000));
    shots.save(harness.window(), QStringLiteral("admin_console"));
}

} // namespace
} // namespace vemlok
