#pragma once
// TEMPORARY ADAPTER. The batch calls this in place of the sample-count
// check of the tiling modes, which is still being built elsewhere; it goes,
// and its call site switches to FPub::CheckSampleCount, once that is on
// main.
class FPub;

namespace batch_adapters {

// Stands in for FPub::CheckSampleCount (accepts).
bool checkSampleCount(FPub &w, int kind);

} // namespace batch_adapters
