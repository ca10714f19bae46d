/*
 * Operates the save and open file dialogs from code and checks the file on disk, the offered name
 * and folder, and the snack bar message. The fixture shows a page, starts a save as a task and
 * waits until its dialog appears; the test then accepts or rejects the dialog and waits for the
 * task to end. Results are checked after that wait, because the write and the message belong to
 * the task. The folder of the last chosen file carries over between both kinds of dialog.
 */
#include "../screen_harness.h"
#include "await.h"
#include "presentation/utils/export_utils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

class ExportUtilsTest : public ::testing::Test {
protected:
    ExportUtilsTest() { harness.show(page); }

    // Replaces the task in saving, so an earlier save must have been finished first. If the dialog
    // does not appear in time, the expectation fails without stopping the test and null is
    // returned, so callers should check the pointer.
    QFileDialog* startSaving(const QString& suggested = QStringLiteral("paket.zip")) {
        saving = ExportUtils::shareOrSaveBytes("bytes", page, suggested);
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
    // Starts out ready, so finish() returns at once when no save was started.
    Task<void> saving = makeReadyTask();
};

TEST_F(ExportUtilsTest, WritesTheChosenFileReplacingWhatIsThere) {
    const QString path = QDir(harness.folder.path()).filePath("paket.zip");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content, so a write that did not truncate the file would leave a tail
    // after "bytes".
    old.write("older and longer content");
    old.close();
    QFileDialog* dialog = startSaving();
    // Without this option, accepting an existing file would bring up an overwrite question that
    // nobody answers here.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(path);
    // QFileDialog makes accept() protected. Calling it through QDialog is allowed, and the virtual
    // call still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    finish();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "bytes");
    EXPECT_EQ(harness.snackBar(), "Sparat: " + path);
}

TEST_F(ExportUtilsTest, TheSuggestedNameStaysAPlainNameInTheDialogsFolder) {
    // Each slash, backslash and pair of dots becomes one underscore. In "overlatelse_.../.zip" the
    // first two dots give an underscore, the third stays and the slash gives another:
    // "overlatelse__._.zip".
    const struct {
        const char* suggested;
        const char* offered;
    } cases[] = {
        {"overlatelse_t1.zip", "overlatelse_t1.zip"},
        {"overlatelse_../../../x.zip", "overlatelse_______x.zip"},
        {"overlatelse_a/b\\c.zip", "overlatelse_a_b_c.zip"},
        {"overlatelse_.../.zip", "overlatelse__._.zip"},
        {"overlatelse_/etc/passwd", "overlatelse__etc_passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        QFileDialog* dialog = startSaving(QString::fromUtf8(c.suggested));
        ASSERT_TRUE(dialog);
        const QStringList selected = dialog->selectedFiles();
        ASSERT_EQ(selected.size(), 1);
        const QFileInfo file(selected.first());
        EXPECT_EQ(file.fileName(), QString::fromUtf8(c.offered));
        EXPECT_EQ(file.absolutePath(), QFileInfo(dialog->directory().absolutePath()).absoluteFilePath());
        dialog->reject();
        // Ends this round's save before the next one replaces the task.
        finish();
    }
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
    // The folder goes away between choosing and accepting, so the dialog lets the path through and
    // the write itself fails.
    ASSERT_TRUE(QDir(folder.filePath("gone")).removeRecursively());
    static_cast<QDialog*>(dialog)->accept();
    finish();
    EXPECT_EQ(harness.snackBar(), "Kunde inte spara/dela: filen gick inte att skriva");
}

TEST_F(ExportUtilsTest, DialogsOpenInTheDocumentsFolderThenWhereTheLastFileWasChosen) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString firstFolder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    // A dialog without a set folder opens in the current one, so equal folders would let the check
    // below pass for nothing.
    ASSERT_NE(QDir(firstFolder).absolutePath(), QDir::currentPath()) << "the case needs distinct folders";

    QFileDialog* dialog = startSaving();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(firstFolder).absolutePath());
    QDir folder(harness.folder.path());
    ASSERT_TRUE(folder.mkdir("ritningar"));
    dialog->selectFile(folder.filePath("ritningar/paket.zip"));
    static_cast<QDialog*>(dialog)->accept();
    finish();

    // The open dialog follows the save dialog, and the other way round.
    Task<QStringList> opening = askOpenFiles(page, QStringLiteral("openDialog"));
    QFileDialog* open = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (open = harness.find<QFileDialog>("openDialog")); }));
    EXPECT_EQ(open->directory().absolutePath(), QDir(folder.filePath("ritningar")).absolutePath());
    // This file exists because the first save wrote it.
    open->selectFile(folder.filePath("ritningar/paket.zip"));
    static_cast<QDialog*>(open)->accept();
    EXPECT_EQ(test::awaitResult(std::move(opening)), QStringList{folder.filePath("ritningar/paket.zip")});
    dialog = startSaving();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.filePath("ritningar")).absolutePath());
    dialog->reject();
    finish();

    // A folder that is gone is not offered again.
    ASSERT_TRUE(QDir(folder.filePath("ritningar")).removeRecursively());
    dialog = startSaving();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(firstFolder).absolutePath());
    dialog->reject();
    finish();
}

} // namespace
} // namespace vemlok
