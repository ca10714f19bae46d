#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "fake_camera.h"
#include "features/admin/admin_console_test_support.h"
#include "no_branding_store.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/services/camera_service.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "shared/services/property/property_models.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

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
              {cameraServiceProvider.overrideWithValue(std::make_shared<test::FakeCameraService>()),
               brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}) {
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

// Seeds a check of the company's property with an open order linked to it.
void seedLinkedOrder(Harness& harness) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("acme"),
                                 .fingerprint = QStringLiteral("p1"),
                                 .name = QStringLiteral("Luthagen 14:1"),
                                 .sourceUrl = QStringLiteral("https://example.se")};
    record.rawPayload =
        makeRawPayload(Json{{"complianceEntries", Json::array({{{"id", "e1"},
                                                                {"title", "Fukt i källare"},
                                                                {"nextDue", "2030-01-01"},
                                                                {"taskWorkOrderId", "wo1"},
                                                                {"taskWorkOrderStatus", "open"}}})}});
    harness.backend.state<test::PropertiesState>().put(record.toJson());
    harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo1"},
                                                            {"companyId", "acme"},
                                                            {"propertyId", "p1"},
                                                            {"title", "Fukt i källare"},
                                                            {"description", "Mät fukten [_compliance:e1]"},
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

void completeFromComplianceTile(Harness& harness) {
    seedLinkedOrder(harness);
    harness.show(new ComplianceScreen(harness.container()), {1280, 900});
    QWidget* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* candidate :
                 harness.window()->findChildren<QWidget*>(QStringLiteral("complianceEntryTile")))
                if (candidate->property("entryId").toString() == u"e1")
                    tile = candidate;
            return tile != nullptr;
        },
        10'000));
    tile->findChild<QPushButton*>(QStringLiteral("tileMore"))->click();
    auto* open = tile->findChild<QPushButton*>(QStringLiteral("openWorkOrder"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Visa kopplad arbetsuppgift");
    open->click();
    confirmCompletion(harness);
}

struct ClosedScreenCase {
    const char* name;
    // Opens the screen and starts the action, which ends in the write.
    void (*start)(Harness& harness);
    const char* method;
    const char* path;
    // The start of the window's message when the backend refuses the write.
    const char* refusal;
    // The step of a flow that goes on after an answered write, the screen gone or not.
    const char* nextMethod = nullptr;
    const char* nextPath = nullptr;
};

const ClosedScreenCase cases[] = {
    {"deleteUser", deleteUser, "DELETE", "/api/users/u-bo",
     "Kunde inte ta bort användare: servern svarade med"},
    {"createUser", createUser, "POST", "/api/users", "Kunde inte spara användare"},
    {"completeFromComplianceTile", completeFromComplianceTile, "POST", "/api/zevivov",
     "Kunde inte skapa commit: servern svarade med", "PATCH", "/api/workorders/wo1"},
};

void PrintTo(const ClosedScreenCase& action, std::ostream* out) {
    *out << action.name;
}

class ClosedScreenWrite : public ::testing::TestWithParam<std::tuple<ClosedScreenCase, bool>> {};

TEST_P(ClosedScreenWrite, TheAnswerFindsNoScreenTheWriteIsSentOnceAndARefusalIsTold) {
    const auto& [action, refused] = GetParam();
    Harness harness;
    if (refused)
        harness.backend.route(action.method, action.path, [](const test::ReceivedRequest&) {
            std::this_thread::sleep_for(answerDelay);
            return test::Reply::json(Json{{"error", "refused"}}, 500);
        });
    else
        harness.backend.addFault(action.method, action.path, test::Fault::delayed(answerDelay));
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

    if (refused) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return harness.snackBar().startsWith(QString::fromUtf8(action.refusal)); },
                            int(answerDelay.count()) + 10'000))
            << harness.snackBar().toStdString();
    } else if (action.nextPath) {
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
        QTest::qWait(500);
    } else {
        // What the screen would have done after the answer (a reload, a message) falls away with it.
        QTest::qWait(int(answerDelay.count()) + 1'000);
    }
    EXPECT_EQ(writes(), 1);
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
    harness.show(new ComplianceScreen(harness.container()), {1280, 900});
    QWidget* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tile = harness.find(QStringLiteral("complianceEntryTile"));
            return tile != nullptr;
        },
        10'000));
    tile->findChild<QPushButton*>(QStringLiteral("tileMore"))->click();
    tile->findChild<QPushButton*>(QStringLiteral("openWorkOrder"))->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return harness.find(QStringLiteral("workorderCompletionDialog")) != nullptr; }, 10'000))
        << harness.snackBar().toStdString();
    EXPECT_TRUE(harness.snackBar().isEmpty()) << harness.snackBar().toStdString();
}

} // namespace
} // namespace vemlok
