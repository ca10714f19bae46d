#include "../screen_harness.h"
#include "presentation/utils/export_utils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

class ExportUtilsTest : public ::testing::Test {
protected:
    ExportUtilsTest() { harness.show(page); }

    QFileDialog* startSaving() {
        saving = ExportUtils::shareOrSaveBytes("bytes", page, "paket.zip");
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (dialog = harness.find<QFileDialog>("exportSaveDialog")); }));
        return dialog;
    }
    void finish() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return saving.isReady(); }));
    }

    test::ScreenHarness harness;
    QWidget* page = new QWidget;
    Task<void> saving = makeReadyTask();
};

TEST_F(ExportUtilsTest, WritesTheChosenFileReplacingWhatIsThere) {
    const QString path = QDir(harness.folder.path()).filePath("paket.zip");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older and longer content");
    old.close();
    QFileDialog* dialog = startSaving();
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    finish();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "bytes");
    EXPECT_EQ(harness.snackBar(), "Sparat: " + path);
}

TEST_F(ExportUtilsTest, CancellingSavesNothingAndSaysNothing) {
    startSaving()->reject();
    finish();
    EXPECT_EQ(harness.snackBar(), QString());
    EXPECT_TRUE(QDir(harness.folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportUtilsTest, AFailedWriteIsReported) {
    QDir folder(harness.folder.path());
    ASSERT_TRUE(folder.mkdir("gone"));
    QFileDialog* dialog = startSaving();
    dialog->selectFile(folder.filePath("gone/paket.zip"));
    ASSERT_TRUE(QDir(folder.filePath("gone")).removeRecursively());
    static_cast<QDialog*>(dialog)->accept();
    finish();
    EXPECT_TRUE(harness.snackBar().startsWith("Kunde inte spara/dela: ")) << harness.snackBar().toStdString();
}

} // namespace
} // namespace vemlok
