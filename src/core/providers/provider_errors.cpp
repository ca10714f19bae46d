/*
 * Builds the messages of the provider errors. Names are joined in the order given: A, B, A gives
 * "Provider dependency cycle: A -> B -> A".
 */
#include "core/providers/provider_errors.h"

namespace vemlok {

ProviderCycleError::ProviderCycleError(const QStringList& providerNames)
    : std::logic_error(QStringLiteral("Provider dependency cycle: %1")
                           .arg(providerNames.join(QStringLiteral(" -> ")))
                           .toStdString()) {}

ProviderDisposedError::ProviderDisposedError(const QString& message)
    : std::logic_error(message.toStdString()) {}

} // namespace vemlok
