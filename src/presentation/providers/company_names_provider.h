#pragma once

#include "core/providers/future_provider.h"

#include <QHash>
#include <QString>

namespace vemlok {

// Company names by id, from the company list (its local copy answers first); empty when neither the
// backend nor the copy can answer, so that the names fall back to the ids.
extern const FutureProvider<QHash<QString, QString>> companyNamesProvider;

// The title of a company's company-wide checks. With more than one company in view the same words
// would stand for each of them: the company's name (its id when unknown) follows then.
QString companyWideTitle(const QString& companyId, const QHash<QString, QString>& names,
                         bool severalCompanies);

} // namespace vemlok
