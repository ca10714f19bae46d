#include "presentation/utils/export_utils.h"

#include "core/async/task.h"
#include "presentation/widgets/snack_bar.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>

#include <stdexcept>

namespace vemlok {
namespace {

// The suggested name comes from data (a backend id): it may not lead the dialog into another folder.
QString plainFileName(QString name) {
    name.replace(u'/', u'_').replace(u'\\', u'_');
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("_"));
    return name;
}

// Opens the dialog without a nested event loop; the chosen files, or none when cancelled (a dialog
// that goes with its window counts as cancelled).
Task<QStringList> runFileDialog(QFileDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TaskSource<QStringList> chosen;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
        chosen.setValue(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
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
    auto* dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("exportSaveDialog"));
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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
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
            showSnackBar(guard, request.failedLead + QString::fromUtf8(error.what()));
    }
}

Task<QStringList> askOpenFiles(const QWidget* context, const QString& objectName,
                               const QStringList& extensions, const QString& filterLabel) {
    auto* dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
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
