#pragma once

#include <QList>

class QWidget;

namespace vemlok {

struct PropertyWebsiteRecord;

// Opens the detail sheet of a property or apartment; `records` are the records it links to by
// address. Returns at once.
void showPropertyDetails(const QWidget* context, const PropertyWebsiteRecord& record,
                         const QList<PropertyWebsiteRecord>& records);

} // namespace vemlok
