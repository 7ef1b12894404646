// TEMPORARY ADAPTERS: see fpub_batch_adapters.h. Each goes when the real
// function it stands in for is on main.
#include "batch/fpub_batch_adapters.h"

#include "app/fpub.h"

namespace batch_adapters {

bool checkSampleCount(FPub &, int)
{
    return true;
}

} // namespace batch_adapters
