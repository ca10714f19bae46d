#pragma once

#include "presentation/features/admin/users/document_import/address_matching.h"

#include <benchmark/benchmark.h>

namespace vemlok::bench {

// Runs the matching the way the document import does, on a worker with the result applied in one
// step, and reports the longest stall of the UI thread ("stall_ms", goal below 16).
void measureMatchingStall(benchmark::State& state, const QList<document_import::RecordToMatch>& records,
                          const document_import::MatchingInputs& inputs);

} // namespace vemlok::bench
