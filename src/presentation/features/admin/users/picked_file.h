#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vemlok {

class DroppedFile;
template <typename T>
class Task;

// The largest file an import reads: it is read whole and sent in one request.
inline constexpr qint64 maxImportFileBytes = 50 * 1024 * 1024;

// A file chosen for one of the console's imports, read whole.
struct PickedFile final {
    QString name;
    QString path; // dropped files only
    qint64 size = 0;
    QByteArray bytes;
};

// A file read for an import, or the message that says why none was: "<name> har ett format som inte
// stöds.", "<name> är ingen vanlig fil.", "<name> är större än 50 MB och kan inte importeras." or
// "Kunde inte läsa <name>.". Neither when nothing was chosen.
struct FileReading final {
    std::optional<PickedFile> file;
    QString failure;
};

// A dropped file of one of the extensions (lower case, no dot), read off the UI thread.
Task<FileReading> readDroppedPlatformFile(const DroppedFile& file, const QStringList& allowedExtensions);

// One file chosen in the open dialog of the context's window, read off the UI thread.
Task<FileReading> pickPlatformFile(const QWidget* context, QString dialogObjectName,
                                   QStringList allowedExtensions);

} // namespace vemlok
