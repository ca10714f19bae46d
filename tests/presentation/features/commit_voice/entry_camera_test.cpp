/*
 * Drives the commit voice screen's camera panel through its buttons and reads the result back from
 * the widgets. The fixture's open() puts a camera service into the provider overrides, signs in
 * and shows the screen, so it has to run before the other helpers. With the fake service each
 * start leaves a pending result that the test completes with a camera or an error, which lets it
 * hold the panel in "starting" for as long as it needs. The last test runs the same path on the
 * system service of a machine without a camera.
 */
#include "../search/commit_search_fixture.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/services/camera_service.h"
#include "fake_camera.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

using test::FakeCamera;
using test::FakeCameraService;

class EntryCameraTest : public ::testing::Test {
protected:
    void open(std::shared_ptr<CameraService> service) {
        // The overrides are handed over when the harness is built, before the screen exists. The
        // inventory answers at once with an empty list, so the tests do not depend on property
        // data.
        harness = std::make_unique<test::CommitSearchHarness>(
            std::vector<ProviderOverride>{propertyInventoryProvider.overrideWith([](Ref&) {
                                              return makeReadyTask(QList<PropertyWebsiteRecord>());
                                          }),
                                          cameraServiceProvider.overrideWithValue(std::move(service))});
        harness->signIn(Role::forvaltare, "c1");
        screen = new CommitVoiceScreen(harness->container());
        harness->show(screen);
    }
    bool shown(const QString& name) const {
        QWidget* widget = harness->find(name);
        return widget && widget->isVisible();
    }
    QString state() const {
        // The order of the checks decides the answer: a hidden panel counts as "closed" whatever
        // its children hold, and "running" needs both a visible preview and an enabled photo
        // button. Any other mix gives "?", which matches no expectation.
        if (!shown("cameraPanel"))
            return "closed";
        if (shown("cameraStarting"))
            return "starting";
        if (shown("cameraError"))
            return "failed";
        return shown("cameraPreview") && harness->find<QPushButton>("takePhotoButton")->isEnabled()
                   ? "running"
                   : "?";
    }
    void press(const char* name) { harness->find<QPushButton>(name)->click(); }
    std::shared_ptr<FakeCamera> makeCamera() {
        return std::make_shared<FakeCamera>(folder.path());
    }
    QStringList attachmentNames() const {
        QStringList names;
        // Tiles are numbered from 0 without gaps, so the first index that finds no widget ends the
        // loop.
        for (int i = 0; QWidget* tile = harness->find(QStringLiteral("attachmentTile_%1").arg(i)); ++i)
            for (QLabel* label : tile->findChildren<QLabel*>())
                if (label->text().startsWith("foto_"))
                    names.append(label->text());
        return names;
    }

    QTemporaryDir folder;
    test::TestClock clock;
    std::unique_ptr<test::CommitSearchHarness> harness;
    CommitVoiceScreen* screen = nullptr;
};

TEST_F(EntryCameraTest, TheFourStatesWithAFakeCamera) {
    auto service = std::make_shared<FakeCameraService>();
    open(service);
    EXPECT_EQ(state(), "closed");
    press("startCameraButton");
    EXPECT_TRUE(test::waitUntil([&] { return state() == "starting"; }));
    EXPECT_FALSE(harness->find<QPushButton>("takePhotoButton")->isEnabled());
    press("startCameraButton");
    EXPECT_EQ(service->pending.size(), 1) << "a second start while starting does nothing";

    auto first = makeCamera();
    service->pending.at(0).setValue(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == "running"; }));
    press("startCameraButton");
    EXPECT_EQ(state(), "running");
    EXPECT_EQ(service->pending.size(), 1);

    // The milliseconds are part of the file name: 10:15:30.123 gives "10-15-30.123", and the one
    // millisecond added before the second press gives ".124", so two quick photos keep different
    // names.
    clock.setNow(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime(QDate(2025, 3, 4), QTime(10, 15, 30, 123)).toMSecsSinceEpoch())));
    press("takePhotoButton");
    ASSERT_TRUE(test::waitUntil([&] { return attachmentNames().size() == 1; }));
    clock.advance(std::chrono::milliseconds(1));
    press("takePhotoButton");
    ASSERT_TRUE(test::waitUntil([&] { return attachmentNames().size() == 2; }));
    EXPECT_EQ(attachmentNames(),
              QStringList({"foto_2025-03-04T10-15-30.123.jpg", "foto_2025-03-04T10-15-30.124.jpg"}));

    // A failed photo is told in the snack bar and leaves the camera running with the two earlier
    // photos in place.
    first->failNext = true;
    press("takePhotoButton");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return harness->snackBar() == "Kunde inte ta foto: Linsen är täckt"; }));
    EXPECT_EQ(state(), "running");
    EXPECT_EQ(attachmentNames().size(), 2);

    press("stopCameraButton");
    EXPECT_TRUE(test::waitUntil([&] { return state() == "closed"; }));
    EXPECT_EQ(first->released, 1);

    // Closed while starting: the late camera is released at once and nothing shows.
    press("startCameraButton");
    ASSERT_TRUE(test::waitUntil([&] { return state() == "starting"; }));
    press("stopCameraButton");
    auto late = makeCamera();
    service->pending.at(1).setValue(late);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late->released == 1; }));
    EXPECT_EQ(state(), "closed");

    press("startCameraButton");
    // Each accepted start appends one pending result, so this third one is at index 2; the presses
    // refused above added none.
    service->pending.at(2).setError(std::runtime_error("Exception: Ingen kamera hittades."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == "failed"; }));
    EXPECT_EQ(harness->find<QLabel>("cameraError")->text(), "Exception: Ingen kamera hittades.");
    EXPECT_FALSE(harness->find<QPushButton>("takePhotoButton")->isEnabled());
}

TEST_F(EntryCameraTest, WithoutACameraTheSystemServiceSaysSoAndTaFotoStaysDisabled) {
    const std::shared_ptr<CameraService> system = makeSystemCameraService();
    // The expected error depends on the machine having no camera, so the test stops here if it has
    // one.
    ASSERT_TRUE(system->cameras().isEmpty()) << "this machine has no camera";
    open(system);
    press("startCameraButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == "failed"; }));
    EXPECT_EQ(harness->find<QLabel>("cameraError")->text(), "Exception: Ingen kamera hittades.");
    EXPECT_FALSE(harness->find<QPushButton>("takePhotoButton")->isEnabled());
}

} // namespace
} // namespace vemlok
