#pragma once

#include <QString>
#include <QStringView>

namespace vemlok {

struct PropertyWebsiteRecord;

// The six-character code (digits and A-Z) that names a property across companies: the djb2 hash of
// the fingerprint's UTF-16 code units in its exclusive-or form, its low 30 bits in base 36. It
// depends on the fingerprint alone, so a record keeps its code when it moves to another company.
QString propertyTransferCode(QStringView fingerprint);
QString propertyTransferCode(const PropertyWebsiteRecord& record);

} // namespace vemlok
