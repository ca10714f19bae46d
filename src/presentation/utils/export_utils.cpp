#include "presentation/utils/export_utils.h"

#include "core/async/task.h"
#include "core/error.h"
#include "core/log/log.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/snack_bar.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace vemlok {
namespace {

// The suggested name comes from data (a backend id): it may not lead the dialog into another folder.
QString plainFileName(QString name) {
    name.replace(u'/', u'_').replace(u'\\', u'_');
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("_"));
    return name;
}

// The folder of the last file chosen in a dialog of this run; empty before the first.
QString& lastChosenFolder() {
    static QString folder;
    return folder;
}

// Where a file dialog opens: the folder last used in this run while it still exists, else the
// user's documents (never the process's working folder, which is wherever the program was started).
QString startFolder() {
    const QString& last = lastChosenFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// A file dialog of the context's window, opening in the start folder.
QFileDialog* makeFileDialog(const QWidget* context, const QString& objectName) {
    auto* dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setDirectory(startFolder());
    return dialog;
}

// Opens the dialog without a nested event loop; the chosen files, or none when cancelled (a dialog
// that goes with its window counts as cancelled).
Task<QStringList> runFileDialog(QFileDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TaskSource<QStringList> chosen;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
        const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        if (!files.isEmpty())
            lastChosenFolder() = QFileInfo(files.first()).absolutePath();
        chosen.setValue(files);
    });
    QObject::connect(dialog, &QObject::destroyed, [chosen] {
        if (!chosen.isDone())
            chosen.setValue(QStringList());
    });
    dialog->open();
    return chosen.task();
}

// The save dialog of the context's window; the chosen path, or none when cancelled.
Task<std::optional<QString>> askSavePath(const QWidget* context, const QString& suggestedFileName,
                                         const std::optional<FileTypeGroup>& fileType) {
    QFileDialog* dialog = makeFileDialog(context, QStringLiteral("exportSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (fileType)
        dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(fileType->label, fileType->extension));
    dialog->selectFile(plainFileName(suggestedFileName));
    auto running = runFileDialog(dialog);
    const QStringList files = co_await std::move(running);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // commit() syncs the file to disk before it takes the place of an existing one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logNamed(QStringLiteral("ExportUtils"),
                 QStringLiteral("Write failed path=%1 error=%2").arg(path, file.errorString()));
        throw Error(QStringLiteral("filen gick inte att skriva"));
    }
}

} // namespace

Task<void> saveBytesWithDialog(const QWidget* context, QByteArray bytes, SaveBytesRequest request) {
    const QPointer<const QWidget> guard(context);
    try {
        auto asked = askSavePath(context, request.suggestedFileName, request.fileType);
        const std::optional<QString> path = co_await std::move(asked);
        if (!path)
            co_return;
        writeFile(*path, bytes);
        if (guard)
            showSnackBar(guard, request.savedLead + QDir::toNativeSeparators(*path));
    } catch (const std::exception& error) {
        if (guard)
            showSnackBar(guard, request.failedLead + failureText(error));
    }
}

Task<QStringList> askOpenFiles(const QWidget* context, const QString& objectName,
                               const QStringList& extensions, const QString& filterLabel) {
    QFileDialog* dialog = makeFileDialog(context, objectName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns.append(QStringLiteral("*.") + extension);
        const QString filter = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
        dialog->setNameFilter(filterLabel.isEmpty() ? filter : filterLabel + QLatin1Char(' ') + filter);
    }
    return runFileDialog(dialog);
}

Task<void> ExportUtils::shareOrSaveBytes(QByteArray bytes, const QWidget* context,
                                         QString suggestedFileName) {
    return saveBytesWithDialog(context, std::move(bytes),
                               {.suggestedFileName = std::move(suggestedFileName),
                                .savedLead = QStringLiteral("Sparat: "),
                                .failedLead = QStringLiteral("Kunde inte spara/dela: ")});
}

} // namespace vemlok
