#include "presentation/features/admin/users/picked_file.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "presentation/utils/export_utils.h"
#include "presentation/widgets/file_drop_zone.h"

#include <QFile>
#include <QFileInfo>

namespace vemlok {
namespace {

Task<FileReading> readWholeFile(QString name, QString path, QString keptPath) {
    auto reading = runInBackground([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes)
        co_return FileReading{.file = std::nullopt,
                              .failure = QStringLiteral("Kunde inte läsa ") + name + '.'};
    co_return FileReading{
        .file = PickedFile{.name = name, .path = keptPath, .size = bytes->size(), .bytes = *bytes},
        .failure = {}};
}

} // namespace

Task<FileReading> readDroppedPlatformFile(const DroppedFile& file, const QStringList& allowedExtensions) {
    if (!allowedExtensions.contains(file.extension()))
        return makeReadyTask(
            FileReading{.file = std::nullopt,
                        .failure = file.name() + QStringLiteral(" har ett format som inte stöds.")});
    return readWholeFile(file.name(), file.path(), file.path());
}

Task<FileReading> pickPlatformFile(const QWidget* context, QString dialogObjectName,
                                   QStringList allowedExtensions) {
    auto asking = askOpenFiles(context, dialogObjectName, allowedExtensions);
    const QStringList paths = co_await std::move(asking);
    if (paths.isEmpty())
        co_return FileReading();
    auto reading = readWholeFile(QFileInfo(paths.first()).fileName(), paths.first(), QString());
    co_return co_await std::move(reading);
}

} // namespace vemlok
