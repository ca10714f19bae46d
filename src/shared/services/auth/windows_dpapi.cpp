/*
 * Carries a text through UTF-8, protection for the current user and Base64, and back in the
 * reverse order, turning the failures of the platform calls into Error.
 */
#include "shared/services/auth/windows_dpapi.h"

#include "core/json/json_errors.h"
#include "core/platform/data_protection.h"

#include <QString>
#include <QStringDecoder>

namespace vemlok {

QString dpapiProtect(const QString& text) {
    try {
        return QString::fromLatin1(protectForCurrentUser(text.toUtf8()).toBase64());
    } catch (const DataProtectionError& error) {
        throw Error(QStringLiteral("CryptProtectData failed (%1)").arg(error.code()));
    }
}

QString dpapiUnprotect(const QString& text) {
    // Without the abort option Qt skips illegal characters, and damaged text would go on to be
    // unprotected.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid Base64 text"));
    QByteArray plain;
    try {
        plain = unprotectForCurrentUser(*decoded);
    } catch (const DataProtectionError& error) {
        throw Error(QStringLiteral("CryptUnprotectData failed (%1)").arg(error.code()));
    }
    // Stateless makes a sequence cut off at the end an error instead of a remainder awaiting more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(plain);
    if (utf8.hasError())
        throw FormatError(QStringLiteral("Invalid UTF-8 in the protected text"));
    return result;
}

} // namespace vemlok
