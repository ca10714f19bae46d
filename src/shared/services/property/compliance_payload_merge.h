#pragma once

#include "shared/services/property/property_models.h"

namespace vemlok {

// Combines the compliance entries that this machine holds (local) with those the backend returned
// (remote). The backend decides which entries exist; a deletion marker beats older copies of its
// entry (only the backend's markers when remoteAuthoritativeDeletions, else both sides'); of two
// copies of an entry the one further along wins; and work-order state attached here is kept while
// the backend copy lacks it. The result is the remote payload with the merged lists, or null when
// the local payload has neither entries nor markers. A pure function of its inputs and `now`.
RawPayload mergeCompliancePayload(const RawPayload& local, const RawPayload& remote,
                                  bool remoteAuthoritativeDeletions, Timestamp now);

} // namespace vemlok
