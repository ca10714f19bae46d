#pragma once

#include <QString>

namespace vemlok {

// The company that a property's journal entries, their uploads and its work orders are filed under:
// the company that owns the property, so that its users see them whichever company is active; the
// active company for a property that names none.
QString filingCompanyId(const QString& owningCompanyId, const QString& activeCompanyId);

} // namespace vemlok
