/*
 * Drives the transfer screen through its buttons, from draft to delivered, and checks the export
 * and the access rule. The fixture stores an access context before a screen is opened; the tests
 * then press buttons by object name and read the status label to learn when a step has finished.
 * The request, its progress and the in-memory service live in the harness's container and not in
 * the screen, so a test can inspect them there or open a second screen on the same state.
 */
#include "../../screen_harness.h"
#include "presentation/features/transfer/transfer_screen.h"
#include "presentation/providers/rbac_provider.h"
#include "screenshots.h"
#include "shared/services/transfer/in_memory_transfer_service.h"
#include "wait_until.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// An empty list of permitted ids leaves the user unrestricted: the centre opens with it, while a
// list holding only "p1" is refused.
RbacContextPtr manager(QStringList permittedPropertyIds = {}) {
    return std::make_shared<const RbacContext>(RbacContext{.role = Role::forvaltare,
                                                           .companyId = "c1",
                                                           .companyIds = {"c1"},
                                                           .permittedPropertyIds = permittedPropertyIds});
}

// The screen on a container whose backend is set, as in production.
class TransferScreenTest : public ::testing::Test {
protected:
    TransferScreenTest() { harness.container().read(rbacProvider.notifier())->setState(manager()); }

    void open() { harness.show(new TransferScreen(harness.container())); }
    QPushButton* button(const char* name) const {
        return harness.find<QPushButton>(QString::fromLatin1(name));
    }
    // For buttons that leave the status as it is, such as the mask chips and the export. The
    // button must exist, as the pointer is not checked.
    void press(const char* name) { button(name)->click(); }
    // Presses the button and waits for the status it leads to.
    void press(const char* name, const QString& leadsTo) {
        button(name)->click();
        EXPECT_TRUE(test::waitUntil([&] { return status() == leadsTo; })) << name;
    }
    QString status() const { return harness.find<QLabel>("transferStatus")->text(); }
    // The flags come in the order create, sign, deliver, export, which the expected lists in the
    // tests rely on.
    QList<bool> enabled() const {
        QList<bool> list;
        for (const char* name : {"createTransfer", "signTransfer", "deliverTransfer", "exportTransfer"})
            list.append(button(name)->isEnabled());
        return list;
    }
    // isVisibleTo asks whether the editor would show if the window did, so the answer does not
    // depend on the window being on screen.
    bool maskingShown() const { return harness.find("maskingEditor")->isVisibleTo(harness.window()); }
    // Dereferences what the provider holds, so the tests call it only after createTransfer has
    // reached its status.
    TransferRequest request() { return *harness.container().read(transferRequestProvider); }

    test::ScreenHarness harness;
};

TEST_F(TransferScreenTest, WalksTheTransferThroughItsCycleInMemory) {
    open();
    EXPECT_EQ(status(), "Status: DRAFT");
    EXPECT_EQ(enabled(), QList<bool>({true, false, false, false}));
    EXPECT_FALSE(maskingShown());

    press("createTransfer", "Status: PENDING_SIGN");
    EXPECT_EQ(enabled(), QList<bool>({false, true, false, true}));
    EXPECT_TRUE(maskingShown());

    press("signTransfer", "Status: VERIFIED");
    EXPECT_EQ(enabled(), QList<bool>({false, false, true, true}));

    // The fields are chosen before delivery, because the masking editor is hidden once the status
    // is DELIVERED.
    press("maskChip_cost");
    press("maskChip_vendor");
    press("deliverTransfer", "Status: DELIVERED");
    EXPECT_FALSE(maskingShown());

    // The cast reaches getMaskedFields on the concrete service, which shows that the chips pressed
    // above arrived there under the request's id.
    const auto service = std::dynamic_pointer_cast<InMemoryTransferService>(
        harness.container().read(transferDemoServiceProvider));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->getMaskedFields(request().id), (MaskedFields{{"cost", {"*"}}, {"vendor", {"*"}}}));
    // The demonstration's made-up ids never reach the backend.
    for (const test::ReceivedRequest& r : harness.backend.requests())
        EXPECT_FALSE(r.path.startsWith("/api/transfers")) << r.path.toStdString();

    // The progress outlives the screen.
    harness.show(new TransferScreen(harness.container()));
    // Read without waiting: the new screen must take its status from the container as it is built.
    EXPECT_EQ(status(), "Status: DELIVERED");
}

TEST_F(TransferScreenTest, ExportsTheBundleUnderTheRequestsName) {
    open();
    press("createTransfer", "Status: PENDING_SIGN");
    press("exportTransfer");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = harness.find<QFileDialog>("exportSaveDialog")); }));
    const QString suggested = "overlatelse_" + request().id.value() + ".zip";
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), suggested);

    // The suggested name is kept but moved into the harness's own folder, so the export leaves
    // nothing in the user's directories.
    const QString path = QDir(harness.folder.path()).filePath(suggested);
    dialog->selectFile(path);
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }));
    EXPECT_EQ(harness.snackBar(), "Sparat: " + path);
    QProcess unzip;
    // Needs the unzip program on the path. -Z1 prints just the entry names, one per line, and the
    // comparison below also fixes their order.
    unzip.start("unzip", {"-Z1", path});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              QStringList({"metadata.json", "zevivov.json"}));
}

// Writes a picture of the centre into VEMLOK_SCREENSHOT_DIR, when it is set.
TEST_F(TransferScreenTest, Screenshot) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    open();
    press("createTransfer", "Status: PENDING_SIGN");
    press("signTransfer", "Status: VERIFIED");
    press("maskChip_cost");
    shots.save(harness.window(), QStringLiteral("transfer_screen"));
}

TEST_F(TransferScreenTest, UsersLimitedToOtherPropertiesAreRefused) {
    harness.container().read(rbacProvider.notifier())->setState(manager({"p1"}));
    open();
    EXPECT_TRUE(harness.find("transferScreenRefusal")->isVisibleTo(harness.window()));
    EXPECT_FALSE(harness.find("transferCentre")->isVisibleTo(harness.window()));

    // The context changes while the screen is open, and the result is checked at once: the switch
    // from refusal to centre must happen within setState.
    harness.container().read(rbacProvider.notifier())->setState(manager({"property_stub"}));
    EXPECT_TRUE(harness.find("transferCentre")->isVisibleTo(harness.window()));
}

} // namespace
} // namespace vemlok
