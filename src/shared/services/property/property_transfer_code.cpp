/*
 * Hashes a fingerprint and writes the low bits of the hash as a short code of fixed width.
 */
#include "shared/services/property/property_transfer_code.h"

#include "shared/services/property/property_models.h"

namespace vemlok {

QString propertyTransferCode(QStringView fingerprint) {
    quint64 hash = 5381;
    for (const QChar unit : fingerprint)
        hash = (hash * 33) ^ unit.unicode();
    // Thirty bits never need more than six base-36 digits, so nothing is cut off. "A" hashes to
    // 177636, which is "3T2C" and is padded to "003T2C".
    const QString digits = QString::number(hash & ((quint64(1) << 30) - 1), 36).toUpper();
    return digits.rightJustified(6, QLatin1Char('0')).right(6);
}

QString propertyTransferCode(const PropertyWebsiteRecord& record) {
    return propertyTransferCode(record.fingerprint);
}

} // namespace vemlok
