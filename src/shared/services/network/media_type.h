#pragma once

#include <QByteArray>
#include <QString>

namespace vemlok {

// The content type of a file by its name's extension; "application/octet-stream" when none is known.
QByteArray mediaTypeOfFileName(const QString& fileName);

} // namespace vemlok
