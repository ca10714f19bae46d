#pragma once

#include "core/providers/future_provider.h"
#include "shared/services/property/property_models.h"

#include <QList>

namespace vemlok {

// The units of every company in scope (the active company, the permitted ones and the branding's,
// for every role), each company's loaded one after the other; the first of a company's
// fingerprint wins.
extern const FutureProvider<QList<UnitInventoryRecordModel>> unitInventoryProvider;

} // namespace vemlok
