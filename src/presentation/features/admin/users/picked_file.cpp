/*
 * Reads one dropped or chosen file into memory in the background and returns its bytes or a
 * Swedish message saying why it was not read. Both public functions end in readWholeFile, which
 * runs the blocking readImportFile through runInBackground and turns its outcome into a
 * FileReading. They differ in how the path is found and in whether it is kept in the result.
 */
#include "presentation/features/admin/users/picked_file.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "presentation/utils/export_utils.h"
#include "presentation/widgets/file_drop_zone.h"

#include <QFile>
#include <QFileInfo>

namespace vemlok {
namespace {

// Why a file was not read, or its bytes.
struct ReadOutcome final {
    // Failure is told by the missing value, not by the length: an empty file gives a present,
    // zero-length array.
    std::optional<QByteArray> bytes;
    QString failure;
};

ReadOutcome readImportFile(const QString& name, const QString& path) {
    const QFileInfo info(path);
    // A path that does not exist passes this test and is reported when opening fails.
    if (info.exists() && !info.isFile())
        return {std::nullopt, name + QStringLiteral(" är ingen vanlig fil.")};
    const QString tooLarge = name + QStringLiteral(" är större än 50 MB och kan inte importeras.");
    if (info.size() > maxImportFileBytes)
        return {std::nullopt, tooLarge};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Kunde inte läsa ") + name + '.'};
    // The file may have grown since it was looked at.
    QByteArray bytes = file.read(maxImportFileBytes + 1);
    // One byte more than the limit was asked for, so a file of exactly 52428800 bytes passes and a
    // longer one shows itself without being read to its end.
    if (bytes.size() > maxImportFileBytes)
        return {std::nullopt, tooLarge};
    // A read that fails midway can still return some bytes; without this test a cut-off file would
    // be passed on as whole.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("Kunde inte läsa ") + name + '.'};
    return {std::move(bytes), {}};
}

Task<FileReading> readWholeFile(QString name, QString path, QString keptPath) {
    auto reading = runInBackground([name, path] { return readImportFile(name, path); });
    ReadOutcome outcome = co_await std::move(reading);
    if (!outcome.bytes)
        co_return FileReading{.file = std::nullopt, .failure = outcome.failure};
    // The size counts the bytes actually read, not what the file information said earlier.
    const qint64 size = outcome.bytes->size();
    co_return FileReading{
        .file = PickedFile{.name = name, .path = keptPath, .size = size, .bytes = *std::move(outcome.bytes)},
        .failure = {}};
}

} // namespace

Task<FileReading> readDroppedPlatformFile(const DroppedFile& file, const QStringList& allowedExtensions) {
    if (!allowedExtensions.contains(file.extension()))
        return makeReadyTask(
            FileReading{.file = std::nullopt,
                        .failure = file.name() + QStringLiteral(" har ett format som inte stöds.")});
    // The name and path go into the coroutine by value, so the reading does not depend on the
    // DroppedFile reference afterwards.
    return readWholeFile(file.name(), file.path(), file.path());
}

Task<FileReading> pickPlatformFile(const QWidget* context, QString dialogObjectName,
                                   QStringList allowedExtensions) {
    auto asking = askOpenFiles(context, dialogObjectName, allowedExtensions);
    const QStringList paths = co_await std::move(asking);
    if (paths.isEmpty())
        co_return FileReading();
    // A single file is read even if several paths come back. The empty last argument leaves the
    // result without a path.
    auto reading = readWholeFile(QFileInfo(paths.first()).fileName(), paths.first(), QString());
    co_return co_await std::move(reading);
}

} // namespace vemlok
