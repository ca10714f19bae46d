#include "branding_test_sites.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/branding_routes.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/reply.h"
#include "fake_backend/transfers_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "fake_camera.h"
#include "features/admin/admin_console_test_support.h"
#include "png_bytes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/quick_commands/quick_commands_admin_screen.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/branding/branding_wizard_screen.h"
#include "presentation/features/commit_detail/commit_actions.h"
#include "presentation/features/commit_detail/commit_detail_sheet.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/features/commit_voice/entry_form_parts.h"
#include "presentation/features/commit_voice/quick_command_dialogs.h"
#include "presentation/features/compliance/compliance_reports.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/notifications/notification_settings_dialog.h"
#include "presentation/features/search/manual_property_sheets.h"
#include "presentation/features/transfer/transfer_slide.h"
#include "presentation/features/workorders/workorder_completion_flow.h"
#include "presentation/features/workorders/workorder_rows.h"
#include "presentation/features/workorders/workorders_screen.h"
#include "presentation/services/camera_service.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/toggle_switch.h"
#include "shared/services/property/property_models.h"
#include "shared/services/property/property_transfer_code.h"
#include "wait_until.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

// A screen that is closed while the backend still holds the answer to its write: when the answer
// comes, nothing resumes on the closed screen, the write was sent once, and a refusal is told in
// Swedish by the window, which is still there.
namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr auto answerDelay = 1500ms;

class Harness final : public test::SignedInHarness {
public:
    Harness()
        : test::SignedInHarness(
              {cameraServiceProvider.overrideWithValue(std::make_shared<test::FakeCameraService>())}) {
        signInAdmin();
        // Kept as a sign-in keeps it: the work order lists read the session from there.
        const AuthSessionPtr session = container().read(authSessionProvider);
        test::awaitResult(
            preferences->setString(QString(authSessionPreferenceKey),
                                   dpapiProtect(QString::fromStdString(session->toJson().dump()))));
    }

    template <typename T = QWidget>
    T* waitFor(const QString& name) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<T>(name) != nullptr; }, 10'000)) << name.toStdString();
        return find<T>(name);
    }
};

// Seeds the company's property with one check.
PropertyWebsiteRecord seedCheck(Harness& harness, Json check) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("acme"),
                                 .fingerprint = QStringLiteral("p1"),
                                 .name = QStringLiteral("Luthagen 14:1"),
                                 .sourceUrl = QStringLiteral("https://example.se")};
    record.address = PropertyAddress{.street = QStringLiteral("Svartbäcksgatan 14")};
    record.rawPayload = makeRawPayload(Json{{"complianceEntries", Json::array({std::move(check)})}});
    harness.backend.state<test::PropertiesState>().put(record.toJson());
    return record;
}

// Seeds a check of the company's property with an open order, Anna's, linked to it. The check is
// stored as the screen's pass leaves it (its warning days set), so the pass writes nothing.
void seedLinkedOrder(Harness& harness) {
    seedCheck(harness, {{"id", "e1"},
                        {"title", "Fukt i källare"},
                        {"nextDue", "2030-01-01"},
                        {"warningDays", 90},
                        {"taskWorkOrderId", "wo1"},
                        {"taskWorkOrderStatus", "open"}});
    harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                            {"companyId", "acme"},
                                                            {"propertyId", "p1"},
                                                            {"title", "Fukt i källare"},
                                                            {"description", "Mät fukten [_compliance:e1]"},
                                                            {"assigneeId", "admin-1"},
                                                            {"status", "open"}});
}

void confirmCompletion(Harness& harness) {
    auto* confirm = harness.waitFor<QPushButton>(QStringLiteral("completionConfirm"));
    ASSERT_NE(confirm, nullptr);
    if (auto* attest = harness.find<QCheckBox>(QStringLiteral("completionAttest")))
        attest->click();
    confirm->click();
}

void addUserBo(Harness& harness) {
    harness.backend.state<test::AccountsState>().addAccount({.userId = QStringLiteral("u-bo"),
                                                             .email = QStringLiteral("bo@acme.se"),
                                                             .displayName = QStringLiteral("u-bo"),
                                                             .roleName = QStringLiteral("fastighetsskotare"),
                                                             .companyId = QStringLiteral("acme")});
}

void openAdminUsers(Harness& harness) {
    auto* screen = new AdminUsersScreen(harness.container());
    harness.show(screen);
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->hasStartedUp(); }, 10'000));
}

void deleteUser(Harness& harness) {
    addUserBo(harness);
    openAdminUsers(harness);
    auto* list = harness.find<ActionRowList>(QStringLiteral("userList"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == 2; }, 10'000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect(1, QStringLiteral("delete")).center());
    auto* confirm = harness.waitFor<QPushButton>(QStringLiteral("deleteUserDialogConfirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
}

void createUser(Harness& harness) {
    openAdminUsers(harness);
    harness.find<TextField>(QStringLiteral("newUserEmail"))->setText(QStringLiteral("ny@acme.se"));
    harness.find<PasswordFormField>(QStringLiteral("newUserPassword"))->setText(QStringLiteral("abcd"));
    QTest::mouseClick(harness.find<QPushButton>(QStringLiteral("saveUser")), Qt::LeftButton);
}

// The console adds a default assignee for OVK to the company's record.
void addDefaultAssignee(Harness& harness) {
    harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                            {"fingerprint", "__company_regelcenter__"},
                                                            {"name", "Gäller samtliga fastigheter"},
                                                            {"sourceUrl", "company://regelcenter"},
                                                            {"rawPayload", {{"companyRegelcenter", true}}}});
    seedCheck(harness, Json{{"id", "e1"}, {"categoryId", "ovk"}});
    openAdminUsers(harness);
    auto* category = harness.find<QComboBox>(QStringLiteral("categoryChoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return category->count() == 1; }, 10'000));
    category->setCurrentIndex(0);
    harness.find<QComboBox>(QStringLiteral("categoryAssignee"))->setCurrentIndex(0);
    harness.find<QPushButton>(QStringLiteral("categoryRuleAdd"))->click();
}

// The compliance screen, as the application's route builds it, showing the check e1.
QWidget* openComplianceTile(Harness& harness) {
    auto* screen = new ComplianceScreen(harness.container());
    installComplianceReports(*screen, harness.container());
    harness.show(screen, {1280, 900});
    QWidget* tile = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* candidate :
                 harness.window()->findChildren<QWidget*>(QStringLiteral("complianceEntryTile")))
                if (candidate->property("entryId").toString() == u"e1")
                    tile = candidate;
            return tile != nullptr;
        },
        10'000));
    return tile;
}

void completeFromComplianceTile(Harness& harness) {
    seedLinkedOrder(harness);
    QWidget* tile = openComplianceTile(harness);
    ASSERT_NE(tile, nullptr);
    tile->findChild<QPushButton*>(QStringLiteral("tileMore"))->click();
    auto* open = tile->findChild<QPushButton*>(QStringLiteral("openWorkOrder"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Visa kopplad arbetsuppgift");
    open->click();
    confirmCompletion(harness);
}

// The work order list showing Anna's linked order; its row.
int openWorkorderRow(Harness& harness) {
    seedLinkedOrder(harness);
    harness.show(new WorkordersScreen(harness.container()));
    auto* list = harness.find<QListView>(QStringLiteral("workorderList"));
    const auto* model = static_cast<const WorkorderListModel*>(list->model());
    int row = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->row(i).order.id.value() == u"wo1")
                    row = i;
            return row >= 0;
        },
        10'000));
    return row;
}

void completeFromWorkorderRow(Harness& harness) {
    const int row = openWorkorderRow(harness);
    ASSERT_GE(row, 0);
    auto* list = harness.find<QListView>(QStringLiteral("workorderList"));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Space);
    confirmCompletion(harness);
}

// Chooses `value` in the row menu of Anna's linked order.
void chooseInWorkorderMenu(Harness& harness, const QString& value) {
    const int row = openWorkorderRow(harness);
    ASSERT_GE(row, 0);
    auto* list = harness.find<QListView>(QStringLiteral("workorderList"));
    emit static_cast<WorkorderRowDelegate*>(list->itemDelegate())->menuRequested(row, QPoint(10, 10));
    auto* menu = harness.waitFor<QMenu>(QStringLiteral("workorderStatusMenu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("workorderMenu_") + value)->trigger();
    menu->close();
}

void completeFromWorkorderMenu(Harness& harness) {
    chooseInWorkorderMenu(harness, QStringLiteral("done"));
    confirmCompletion(harness);
}

void startFromWorkorderMenu(Harness& harness) {
    chooseInWorkorderMenu(harness, QStringLiteral("in_progress"));
}

void deleteFromWorkorderMenu(Harness& harness) {
    chooseInWorkorderMenu(harness, QStringLiteral("delete"));
    auto* confirm = harness.waitFor<QPushButton>(QStringLiteral("workorderDeleteConfirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
}

void delegateWorkorder(Harness& harness) {
    seedLinkedOrder(harness);
    harness.show(new WorkordersScreen(harness.container()));
    harness.find<QPushButton>(QStringLiteral("workorderCreateButton"))->click();
    auto* create = harness.waitFor<QPushButton>(QStringLiteral("delegationCreate"));
    ASSERT_NE(create, nullptr);
    create->click();
}

// Edits the check e1 in the compliance editor and saves it, as a journal entry too when asked.
void editComplianceCheck(Harness& harness, bool asJournalEntry) {
    seedLinkedOrder(harness);
    QWidget* tile = openComplianceTile(harness);
    ASSERT_NE(tile, nullptr);
    tile->findChild<QToolButton*>(QStringLiteral("tileMenu"))
        ->menu()
        ->findChild<QAction*>(QStringLiteral("edit"))
        ->trigger();
    auto* title = harness.waitFor<QLineEdit>(QStringLiteral("editorTitle"));
    ASSERT_NE(title, nullptr);
    title->setText(QStringLiteral("Fuktmätning i källare"));
    harness.find<QCheckBox>(QStringLiteral("editorCreateCommit"))->setChecked(asJournalEntry);
    harness.find<QPushButton>(QStringLiteral("editorSave"))->click();
}

void saveComplianceCheck(Harness& harness) {
    editComplianceCheck(harness, false);
}

// "Registrera detta som commit" ticked.
void saveComplianceCheckAsEntry(Harness& harness) {
    editComplianceCheck(harness, true);
}

// The entry screen asks for the property list, which the backend holds, and a picker is asked for
// before it comes.
template <typename Ask>
void pickWhileTheListComes(Harness& harness, Ask ask) {
    seedCheck(harness, {{"id", "e1"}, {"title", "OVK"}});
    harness.show(new CommitVoiceScreen(harness.container()));
    ask();
}

// "Välj fastighet eller lägenhet".
void pickMainProperty(Harness& harness) {
    pickWhileTheListComes(harness, [&] {
        auto* tile = harness.window()->findChild<PropertySelectionTile*>();
        ASSERT_NE(tile, nullptr);
        emit tile->pickRequested();
    });
}

void pickExtraProperties(Harness& harness) {
    pickWhileTheListComes(harness, [&] {
        auto* button = harness.find<QPushButton>(QStringLiteral("extraPropertiesButton"));
        ASSERT_NE(button, nullptr);
        emit button->clicked();
    });
}

// "Skapa underlag" on the check e1, whose notes name a picture on the backend.
void generateReport(Harness& harness) {
    const QByteArray png = test::pngBytes(QSize(20, 30), Qt::darkRed);
    harness.backend.route("GET", "/files/:name",
                          [png](const auto&) { return test::Reply::raw(png, "image/png"); });
    seedCheck(harness, {{"id", "e1"},
                        {"title", "OVK"},
                        {"lastPerformed", "2025-01-01"},
                        {"nextDue", "2030-01-01"},
                        {"notes", "Besiktning utförd.\n- bild.png | url=/files/bild.png"}});
    ASSERT_NE(openComplianceTile(harness), nullptr);
    harness.find<QPushButton>(QStringLiteral("createEvidence"))->click();
    auto* create = harness.waitFor<QPushButton>(QStringLiteral("evidenceCreate"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
}

// The document import of the administration console: a document with one record of the property,
// analysed, and its import confirmed.
void importDocument(Harness& harness) {
    seedCheck(harness, {{"id", "e1"}, {"title", "Radon"}, {"nextDue", "2030-01-01"}});
    harness.backend.state<test::DocumentImportState>().answer(
        "ovk.pdf", {{"previews",
                     Json::array({{{"property",
                                    {{"fingerprint", "d1"},
                                     {"name", "Luthagen 14:1"},
                                     {"address", {{"street", "Svartbäcksgatan 14"}}}}},
                                   {"raw", {{"documentType", "OVK"}, {"inspectionDate", "2024-09-12"}}}}})}});
    openAdminUsers(harness);
    auto* screen = static_cast<AdminUsersScreen*>(harness.navigator->page());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->console().inventory().size() == 1; }, 10'000));
    auto* section =
        harness.find<document_import::DocumentImportSection>(QStringLiteral("documentImportSection"));
    // A picked file, as the file dialog gives it.
    section->state().setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 1536, .bytes = "%PDF-1.4"});
    harness.find<QPushButton>(QStringLiteral("docAnalyzeButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return section->state().records().size() == 1 && !section->state().isBusy(); }, 10'000));
    harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
}

// The branding wizard looks up the company's web site; what it found is saved.
void lookUpBranding(Harness& harness) {
    test::installBrandingTestSites(harness.backend);
    harness.show(new BrandingWizardScreen(harness.container()), {900, 600});
    harness.find<TextField>(QStringLiteral("brandingUrlField"))
        ->setText(harness.backend.baseUrl() + "/webb/rich");
    harness.find<QPushButton>(QStringLiteral("brandingImportButton"))->click();
    auto* save = harness.waitFor<QPushButton>(QStringLiteral("brandingPreviewSave"));
    ASSERT_NE(save, nullptr);
    save->click();
}

// "Lägg till alla … kontroller" in the obligatory checks of a property that follows Miljöbyggnad.
void addMissingObligatory(Harness& harness) {
    seedCheck(harness, {{"id", "e1"}, {"title", "Energideklaration"}, {"programId", "miljobyggnad"}});
    ASSERT_NE(openComplianceTile(harness), nullptr);
    auto* card = harness.find(QStringLiteral("propertyCard"));
    ASSERT_NE(card, nullptr);
    card->findChild<QPushButton*>(QStringLiteral("obligatoryPill"))->click();
    auto* add = harness.waitFor<QPushButton>(QStringLiteral("addMissingObligatory"));
    ASSERT_NE(add, nullptr);
    add->click();
}

// The console's branding sources: the company's web site looked up and what was found saved.
void addBrandingSource(Harness& harness) {
    test::installBrandingTestSites(harness.backend);
    openAdminUsers(harness);
    harness.find<TextField>(QStringLiteral("brandingWebsite"))
        ->setText(harness.backend.baseUrl() + "/webb/rich");
    harness.find<QPushButton>(QStringLiteral("brandingFetch"))->click();
    auto* save = harness.waitFor<QPushButton>(QStringLiteral("brandingPreviewSave"));
    ASSERT_NE(save, nullptr);
    save->click();
}

void deleteBrandingSource(Harness& harness) {
    harness.backend.state<test::BrandingSourcesState>().put(QStringLiteral("acme"),
                                                            Json{{"companyId", "acme"},
                                                                 {"companyName", "Acme AB"},
                                                                 {"websiteUrl", "https://acme.example"},
                                                                 {"paletteHex", {"#123456"}},
                                                                 {"logoUrl", nullptr},
                                                                 {"lastFetched", nullptr}});
    openAdminUsers(harness);
    auto* list = harness.find<ActionRowList>(QStringLiteral("brandingSourceList"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == 1; }, 10'000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect(0, QStringLiteral("delete")).center());
}

struct ClosedScreenCase {
    const char* name;
    // Opens the screen and starts the action, which ends in the write.
    void (*start)(Harness& harness);
    const char* method;
    const char* path;
    // The start of the window's message when the backend refuses the write; none for a run that is
    // the screen's own (a report), which ends with the screen and has nothing left to tell.
    const char* refusal;
    // The step of a flow that goes on after an answered write, the screen gone or not.
    const char* nextMethod = nullptr;
    const char* nextPath = nullptr;
    // How often an answered write is sent: a record is written again when a later step links to it.
    int answeredWrites = 1;
};

const ClosedScreenCase cases[] = {
    {"deleteUser", deleteUser, "DELETE", "/api/users/u-bo",
     "Kunde inte ta bort användare: servern svarade med"},
    {"createUser", createUser, "POST", "/api/users", "Kunde inte spara användare"},
    {"completeFromComplianceTile", completeFromComplianceTile, "POST", "/api/zevivov",
     "Kunde inte skapa commit: servern svarade med", "PATCH", "/api/workorders/wo1"},
    {"completeFromWorkorderRow", completeFromWorkorderRow, "POST", "/api/zevivov",
     "Kunde inte skapa commit: servern svarade med", "PATCH", "/api/workorders/wo1"},
    {"completeFromWorkorderMenu", completeFromWorkorderMenu, "POST", "/api/zevivov",
     "Kunde inte skapa commit: servern svarade med", "PATCH", "/api/workorders/wo1"},
    {"startFromWorkorderMenu", startFromWorkorderMenu, "PATCH", "/api/workorders/wo1",
     "Kunde inte spara ändringarna: "},
    {"deleteFromWorkorderMenu", deleteFromWorkorderMenu, "DELETE", "/api/workorders/wo1",
     "Kunde inte spara ändringarna: "},
    {"delegateWorkorder", delegateWorkorder, "POST", "/api/workorders",
     "Misslyckades att skapa arbetsuppgift: servern svarade med"},
    {"saveComplianceCheck", saveComplianceCheck, "PUT", "/api/properties/p1",
     "Compliance-posten är inte sparad: "},
    {"saveComplianceCheckAsEntry", saveComplianceCheckAsEntry, "PUT", "/api/properties/p1",
     "Compliance-posten är inte sparad: ", "POST", "/api/zevivov", 2},
    // A read, not a write: the list arrives after its page, and nothing is shown over the page that
    // is gone.
    {"pickMainProperty", pickMainProperty, "GET", "/api/properties", nullptr},
    {"pickExtraProperties", pickExtraProperties, "GET", "/api/properties", nullptr},
    {"generateReport", generateReport, "GET", "/files/bild.png", nullptr},
    {"importDocument", importDocument, "POST", "/api/zevivov", "Importen misslyckades vid post 1 ("},
    {"lookUpBranding", lookUpBranding, "PUT", "/api/branding-sources/acme", "Kunde inte spara branding: "},
    {"addDefaultAssignee", addDefaultAssignee, "PUT", "/api/properties/__company_regelcenter__",
     "Kunde inte spara standard ansvarig: "},
    {"addMissingObligatory", addMissingObligatory, "PUT", "/api/properties/p1",
     "Kunde inte spara Zezavovazar: "},
    {"addBrandingSource", addBrandingSource, "PUT", "/api/branding-sources/acme",
     "Kunde inte hämta färger: "},
    {"deleteBrandingSource", deleteBrandingSource, "DELETE", "/api/branding-sources/acme",
     "Kunde inte ta bort brandingkälla: "},
};

void PrintTo(const ClosedScreenCase& action, std::ostream* out) {
    *out << action.name;
}

// The backend answers the write after a delay that outlasts the screen: stored, or refused.
void holdAnswer(Harness& harness, const char* method, const char* path, bool refused) {
    if (refused)
        harness.backend.route(method, path, [](const test::ReceivedRequest&) {
            std::this_thread::sleep_for(answerDelay);
            return test::Reply::json(Json{{"error", "refused"}}, 500);
        });
    else
        harness.backend.addFault(method, path, test::Fault::delayed(answerDelay));
}

class ClosedScreenWrite : public ::testing::TestWithParam<std::tuple<ClosedScreenCase, bool>> {};

TEST_P(ClosedScreenWrite, TheAnswerFindsNoScreenTheWriteIsSentOnceAndARefusalIsTold) {
    const auto& [action, refused] = GetParam();
    Harness harness;
    holdAnswer(harness, action.method, action.path, refused);
    const auto sent = [&](const char* method, const char* path) {
        qsizetype count = 0;
        for (const test::ReceivedRequest& request : harness.backend.requests())
            count += request.method == QLatin1String(method) && request.path == QLatin1String(path);
        return count;
    };
    const auto writes = [&] { return sent(action.method, action.path); };
    action.start(harness);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes() == 1; }, 10'000));

    const QPointer<QWidget> closed = harness.navigator->page();
    harness.navigator->setPage(new QWidget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5'000));

    if (refused && action.refusal) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.snackBar().startsWith(QString::fromUtf8(action.refusal)); },
                            int(answerDelay.count()) + 10'000))
            << harness.snackBar().toStdString();
    } else if (!refused && action.nextPath) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(action.nextMethod, action.nextPath) > 0; },
                                    int(answerDelay.count()) + 10'000))
            << "the flow goes on without the screen";
        EXPECT_EQ(sent(action.nextMethod, action.nextPath), 1);
        // Its last step, the check's record saved after the order, lands before the test ends.
        const auto recordSavedAfterOrder = [&] {
            bool afterOrder = false;
            for (const test::ReceivedRequest& request : harness.backend.requests()) {
                afterOrder = afterOrder || (request.method == QLatin1String(action.nextMethod) &&
                                            request.path == QLatin1String(action.nextPath));
                if (afterOrder && request.method == u"PUT" && request.path == u"/api/properties/p1")
                    return true;
            }
            return false;
        };
        (void)QTest::qWaitFor(recordSavedAfterOrder, 10'000);
        test::giveTimeToAppear(500ms); // nothing marks a second write that is never sent
    } else {
        // What the screen would have done after the answer (a reload, a message) falls away with it;
        // nothing marks what never happens, so the answer is given its delay and a second more.
        test::giveTimeToAppear(answerDelay + 1s);
    }
    EXPECT_EQ(writes(), refused ? 1 : action.answeredWrites);
    if (!action.refusal) {
        EXPECT_EQ(harness.snackBar(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, ClosedScreenWrite,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Refused" : "Answered");
                         });

// The linked order of a compliance check opens in the window the application builds, whose
// top-level window holds the provider scope below it.
TEST(ComplianceTileLinkedOrder, OpensTheCompletionDialog) {
    Harness harness;
    seedLinkedOrder(harness);
    QWidget* tile = openComplianceTile(harness);
    ASSERT_NE(tile, nullptr);
    tile->findChild<QPushButton*>(QStringLiteral("tileMore"))->click();
    tile->findChild<QPushButton*>(QStringLiteral("openWorkOrder"))->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return harness.find(QStringLiteral("workorderCompletionDialog")) != nullptr; }, 10'000))
        << harness.snackBar().toStdString();
    EXPECT_TRUE(harness.snackBar().isEmpty()) << harness.snackBar().toStdString();
}

// A sheet or dialog that writes, dismissed with Escape while the backend still holds the answer: the
// write runs to its end, each of its steps sent once, and a refusal is told by the window, where the
// page that opened it still stands.

// An empty page the overlay opens over.
QWidget* showPage(Harness& harness) {
    auto* page = new QWidget;
    harness.show(page);
    return page;
}

// "Redigera fastighet": a new street, "Spara ändringar".
void editPropertyStreet(Harness& harness) {
    const PropertyWebsiteRecord record = seedCheck(harness, {{"id", "e1"}, {"title", "OVK"}});
    startPropertyEdit(showPage(harness), record).detach();
    auto* street = harness.waitFor<TextField>(QStringLiteral("editPropertyStreet"));
    ASSERT_NE(street, nullptr);
    street->setText(QStringLiteral("Kungsgatan 1"));
    harness.find<QPushButton>(QStringLiteral("editPropertySave"))->click();
}

// The completed order's "Redigera": the deadline cleared and no one responsible, "Spara".
void editCompletedOrder(Harness& harness) {
    seedCheck(harness, {{"id", "e1"}, {"title", "OVK"}});
    harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo2"},
                                                            {"companyId", "acme"},
                                                            {"propertyId", "p1"},
                                                            {"title", "Byt filter"},
                                                            {"status", "done"},
                                                            {"dueDate", "2030-01-01"},
                                                            {"assigneeId", "admin-1"}});
    const WorkOrder order{.id = UniqueId(QStringLiteral("wo2")),
                          .companyId = UniqueId(QStringLiteral("acme")),
                          .propertyId = UniqueId(QStringLiteral("p1")),
                          .title = QStringLiteral("Byt filter"),
                          .status = QStringLiteral("done"),
                          .dueDate = Timestamp::local(2030, 1, 1),
                          .assigneeId = UniqueId(QStringLiteral("admin-1"))};
    runWorkorderCompletionFlow(showPage(harness), order, harness.container()).detach();
    auto* edit = harness.waitFor<QPushButton>(QStringLiteral("completedEdit"));
    ASSERT_NE(edit, nullptr);
    edit->click();
    harness.find<QToolButton>(QStringLiteral("completedClearDeadline"))->click();
    auto* assignee = harness.find<QComboBox>(QStringLiteral("completedAssignee"));
    assignee->setCurrentIndex(0);
    emit assignee->activated(0);
    harness.find<QPushButton>(QStringLiteral("completedSave"))->click();
}

// Anna's journal entry c1 on the backend.
Commit seedEntry(Harness& harness) {
    const Commit entry{.id = UniqueId(QStringLiteral("c1")),
                       .companyId = UniqueId(QStringLiteral("acme")),
                       .createdBy = UniqueId(QStringLiteral("admin-1")),
                       .propertyId = UniqueId(QStringLiteral("p1")),
                       .source = ZevivoVource::manual,
                       .dateContext = CommitDateContext::performed,
                       .date = Timestamp::local(2025, 3, 4),
                       .component = QStringLiteral("OVK"),
                       .transcript = QStringLiteral("Besiktning utförd.")};
    harness.backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(entry));
    return entry;
}

// The entry edit dialog: a new title, "Spara".
void editEntry(Harness& harness) {
    showCommitEditDialog(seedEntry(harness), showPage(harness), harness.container()).detach();
    auto* title = harness.waitFor<TextField>(QStringLiteral("commitEditTitle"));
    ASSERT_NE(title, nullptr);
    title->setText(QStringLiteral("OVK-besiktning"));
    harness.find<QPushButton>(QStringLiteral("commitEditSave"))->click();
}

// The user dialog: a new password for Bo, "Spara", by the company's original account.
void editUser(Harness& harness) {
    harness.backend.state<test::CompaniesState>().put(
        Json{{"id", "acme"}, {"name", "Acme"}, {"originalAdminUserId", "admin-1"}});
    addUserBo(harness);
    openAdminUsers(harness);
    auto* list = harness.find<ActionRowList>(QStringLiteral("userList"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == 2; }, 10'000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect(1, QStringLiteral("edit")).center());
    auto* password = harness.waitFor<PasswordFormField>(QStringLiteral("userEditPassword"));
    ASSERT_NE(password, nullptr);
    password->setText(QStringLiteral("nyttlösen"));
    harness.find<QPushButton>(QStringLiteral("userEditSave"))->click();
}

// "Ta bort" in the entry's detail sheet, confirmed.
void deleteEntryFromDetail(Harness& harness) {
    showCommitDetailSheet(showPage(harness), seedEntry(harness), {}, {}).detach();
    auto* remove = harness.waitFor<QPushButton>(QStringLiteral("commitDetailDelete"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    auto* confirm = harness.waitFor<QPushButton>(QStringLiteral("commitDeleteConfirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
}

// The transfer slide asks another company for its property by the property's code.
void requestTransfer(Harness& harness) {
    harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "beta"},
                                                            {"fingerprint", "b1"},
                                                            {"name", "Betas hus"},
                                                            {"sourceUrl", "https://beta.example"}});
    showTransferSlide(showPage(harness)).detach();
    auto* code = harness.waitFor<QLineEdit>(QStringLiteral("transferCode"));
    ASSERT_NE(code, nullptr);
    code->setText(propertyTransferCode(QStringView(u"b1")));
    harness.find<QPushButton>(QStringLiteral("transferRequestButton"))->click();
}

// The transfer slide approves another company's request for the company's property.
void approveTransfer(Harness& harness) {
    seedCheck(harness, {{"id", "e1"}, {"title", "OVK"}});
    harness.backend.state<test::TransfersState>().put(Json{{"id", "t1"},
                                                           {"propertyId", "p1"},
                                                           {"fromCompanyId", "acme"},
                                                           {"toCompanyId", "beta"},
                                                           {"status", "pendingSign"}});
    showTransferSlide(showPage(harness)).detach();
    auto* approve = harness.waitFor<QPushButton>(QStringLiteral("approveTransfer"));
    ASSERT_NE(approve, nullptr);
    approve->click();
}

// "Notisinställningar": desktop notices turned off, "Spara".
void saveNotificationSettings(Harness& harness) {
    showNotificationSettingsDialog(showPage(harness)).detach();
    auto* save = harness.waitFor<QPushButton>(QStringLiteral("notificationSettingsSave"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([save] { return save->isEnabled(); }, 10'000));
    harness.find<ToggleSwitch>(QStringLiteral("switch_desktopToastEnabled"))->click();
    save->click();
}

// Fills a quick-command dialog as a one-off and saves it.
void saveQuickCommandDialog(Harness& harness) {
    auto* title = harness.waitFor<TextField>(QStringLiteral("quickCommandTitle"));
    ASSERT_NE(title, nullptr);
    title->setText(QStringLiteral("Rondering"));
    harness.find<QPlainTextEdit>(QStringLiteral("quickCommandBody"))
        ->setPlainText(QStringLiteral("Gick runt."));
    harness.find<ToggleSwitch>(QStringLiteral("quickCommandOneOff"))->click();
    harness.find<QPushButton>(QStringLiteral("quickCommandSave"))->click();
}

// The administration's "Nytt globalt kortkommando".
void createGlobalQuickCommand(Harness& harness) {
    harness.show(new QuickCommandsAdminScreen(harness.container()));
    harness.find<QPushButton>(QStringLiteral("newGlobalQuickCommand"))->click();
    saveQuickCommandDialog(harness);
}

// The entry screen's own quick command of the company.
void createCompanyQuickCommand(Harness& harness) {
    openCompanyQuickCommandEditor(showPage(harness), harness.container(), std::nullopt, {}).detach();
    saveQuickCommandDialog(harness);
}

struct ClosedOverlayCase {
    const char* name;
    // Opens the sheet or dialog over a page and starts its write.
    void (*start)(Harness& harness);
    const char* method;
    const char* path;
    // The start of the window's message when the backend refuses the write.
    const char* refusal;
    // How often the write is sent: a save of several steps sends each, whether or not one is refused,
    // and a record is written again when a later step links to it.
    int answeredWrites = 1;
    int refusedWrites = 1;
    // A later step that an answered write leads to.
    const char* nextMethod = nullptr;
    const char* nextPath = nullptr;
};

const ClosedOverlayCase overlayCases[] = {
    {"editProperty", editPropertyStreet, "PUT", "/api/properties/p1", "Kunde inte spara ändringar: "},
    {"editCompletedOrder", editCompletedOrder, "PATCH", "/api/workorders/wo2",
     "Kunde inte spara ändringarna: ", 2, 2},
    {"complianceEditorAsEntry", saveComplianceCheckAsEntry, "PUT", "/api/properties/p1",
     "Compliance-posten är inte sparad: ", 2, 1, "POST", "/api/zevivov"},
    {"editEntry", editEntry, "PATCH", "/api/zevivov/c1", "Kunde inte spara: "},
    {"delegate", delegateWorkorder, "POST", "/api/workorders",
     "Misslyckades att skapa arbetsuppgift: servern svarade med"},
    {"editUser", editUser, "PATCH", "/api/users/u-bo", "Kunde inte uppdatera användare"},
    {"createGlobalQuickCommand", createGlobalQuickCommand, "POST", "/api/quick-commands",
     "Kunde inte spara: "},
    {"createCompanyQuickCommand", createCompanyQuickCommand, "POST", "/api/quick-commands",
     "Kunde inte spara kortkommando: "},
    {"deleteEntryFromDetail", deleteEntryFromDetail, "DELETE", "/api/zevivov/c1",
     "Kunde inte ta bort commit: "},
    {"requestTransfer", requestTransfer, "POST", "/api/transfers", "Kunde inte skicka begäran: "},
    {"approveTransfer", approveTransfer, "POST", "/api/transfers/t1/respond",
     "Kunde inte svara på begäran: "},
    {"saveNotificationSettings", saveNotificationSettings, "PATCH", "/api/notifications/me/settings",
     "Kunde inte spara notisinställningarna: "},
};

void PrintTo(const ClosedOverlayCase& action, std::ostream* out) {
    *out << action.name;
}

class ClosedOverlayWrite : public ::testing::TestWithParam<std::tuple<ClosedOverlayCase, bool>> {};

TEST_P(ClosedOverlayWrite, TheWriteEndsOnceAndARefusalIsToldByTheWindow) {
    const auto& [action, refused] = GetParam();
    Harness harness;
    holdAnswer(harness, action.method, action.path, refused);
    const auto sent = [&](const char* method, const char* path) {
        return harness.requestsTo(QString::fromLatin1(method), QString::fromLatin1(path)).size();
    };
    action.start(harness);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(action.method, action.path) == 1; }, 10'000));
    ASSERT_TRUE(harness.closeOverlaysWithEscape());

    const int expected = refused ? action.refusedWrites : action.answeredWrites;
    const int patience = int(answerDelay.count()) * expected + 10'000;
    if (refused) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return harness.snackBar().startsWith(QString::fromUtf8(action.refusal)); }, patience))
            << harness.snackBar().toStdString();
    } else {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return sent(action.method, action.path) == expected &&
                       (!action.nextPath || sent(action.nextMethod, action.nextPath) == 1);
            },
            patience));
        EXPECT_FALSE(harness.snackBar().startsWith(QString::fromUtf8(action.refusal)));
    }
    test::giveTimeToAppear(500ms); // nothing marks a second write that is never sent
    EXPECT_EQ(sent(action.method, action.path), expected);
}

INSTANTIATE_TEST_SUITE_P(Overlays, ClosedOverlayWrite,
                         ::testing::Combine(::testing::ValuesIn(overlayCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Refused" : "Answered");
                         });

} // namespace
} // namespace vemlok
