#pragma once

#include <QString>
#include <QStringList>

namespace vemlok {

// How the administration shows a compliance category id: by the fixed label of the category, or
// the id itself when it has none.
QString complianceCategoryLabel(const QString& categoryId);
// The ids of the categories the administration offers, in the order it offers them.
QStringList complianceCategoryIds();

} // namespace vemlok
