#pragma once

#include "domain/entities/unique_id.h"

namespace vemlok {

// A new work order's id, made on this side so that the backend keeps it: an order whose answer is
// lost can then be found by it instead of being made a second time.
UniqueId newWorkOrderId();

} // namespace vemlok
