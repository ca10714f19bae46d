#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider_family.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <QList>
#include <QString>

namespace vemlok {

// A company's quick commands with the hidden ones, kept for the run until invalidated; any failure
// of the request gives an empty list.
extern const ProviderFamily<FutureProvider<QList<QuickCommandRecord>>, QString> quickCommandsProvider;

} // namespace vemlok
