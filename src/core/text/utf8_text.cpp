/*
 * Decodes UTF-8 by one of two routes, depending on whether the bytes begin with a byte order mark.
 */
#include "core/text/utf8_text.h"

#include <QStringDecoder>

namespace vemlok {

QString textFromUtf8(std::string_view utf8) {
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    if (!bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes);
    // ConvertInitialBom makes the decoder output the leading U+FEFF, which fromUtf8 would drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace vemlok
