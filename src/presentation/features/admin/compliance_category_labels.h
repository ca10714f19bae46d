#pragma once

#include <QString>

namespace vemlok {

// How the administration shows a compliance category id: by the fixed label of the category, or
// the id itself when it has none.
QString complianceCategoryLabel(const QString& categoryId);

} // namespace vemlok
