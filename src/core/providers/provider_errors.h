#pragma once

#include <QStringList>

#include <stdexcept>

namespace vemlok {

// A provider depends on itself, directly or through others. The message names the providers.
class ProviderCycleError final : public std::logic_error {
public:
    explicit ProviderCycleError(const QStringList& providerNames);
};

// A provider's state was used after it ended: a Ref whose computation was superseded or
// disposed, a read from a container being disposed, or a value awaited when its state went.
class ProviderDisposedError final : public std::logic_error {
public:
    explicit ProviderDisposedError(const QString& message);
};

} // namespace vemlok
