/*
 * Checks which dropped files an import will read, using real entries in a temporary folder. Each
 * path passes through DroppedFile::accepted and then the asynchronous reader, which yields either
 * a file or a failure text.
 */
#include "await.h"
#include "core/async/task.h"
#include "presentation/features/admin/users/picked_file.h"
#include "presentation/widgets/file_drop_zone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A file of the size given whose content takes no disk.
QString sparseFile(const QTemporaryDir& folder, const QString& name, qint64 size) {
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.resize(size);
    // This is the full path given above; the file closes as the function returns, before the
    // reader opens it.
    return file.fileName();
}

TEST(PickedFileTest, ImportsReadRegularFilesUpToTheLimitOnly) {
    QTemporaryDir folder;
    // The csv ending matches the allowed format, so the refusal must come from its being a folder.
    QDir(folder.path()).mkdir(QStringLiteral("mapp.csv"));
    // The limit is inclusive: a file of exactly maxImportFileBytes is read, one byte more is
    // refused.
    const struct {
        QString path;
        const char* failure; // nullptr: read
    } cases[] = {
        {folder.filePath("mapp.csv"), "mapp.csv är ingen vanlig fil."},
        {sparseFile(folder, "stor.csv", maxImportFileBytes + 1),
         "stor.csv är större än 50 MB och kan inte importeras."},
        {sparseFile(folder, "lagom.csv", maxImportFileBytes), nullptr},
        {folder.filePath("saknas.csv"), "Kunde inte läsa saknas.csv."},
    };
    for (const auto& c : cases) {
        const QList<DroppedFile> dropped = DroppedFile::accepted({c.path}, {});
        // Even the missing path must be accepted here, since the reader is what reports it.
        ASSERT_EQ(dropped.size(), 1);
        const FileReading read = test::awaitResult(readDroppedPlatformFile(dropped.first(), {"csv"}));
        if (c.failure) {
            EXPECT_FALSE(read.file) << c.path.toStdString();
            EXPECT_EQ(read.failure, QString::fromUtf8(c.failure)) << c.path.toStdString();
        } else {
            // Stops the test before the next line dereferences an empty result.
            ASSERT_TRUE(read.file) << c.path.toStdString();
            EXPECT_EQ(read.file->size, maxImportFileBytes);
        }
    }
}

} // namespace
} // namespace vemlok
