/*
 * Judges by the name alone and never opens the file; an extension that the MIME database does not
 * know gives the generic binary type.
 */
#include "shared/services/network/media_type.h"

#include <QMimeDatabase>

namespace vemlok {

QByteArray mediaTypeOfFileName(const QString& fileName) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name().toUtf8()
                                               : QByteArray("application/octet-stream");
}

} // namespace vemlok
