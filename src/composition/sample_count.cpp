/*
 * Decides whether wanted outputs can each get a different ordered pick of perOutput sources out of
 * files. It multiplies files, files-1, … and stops once the product reaches wanted.
 */
#include "composition/sample_count.h"

bool enoughDistinctSamples(qint64 wanted, qint64 files, qint64 perOutput)
{
    if (wanted <= 0)
        return true;
    // With zero sources per output there is exactly one (empty) arrangement.
    if (perOutput <= 0)
        return wanted <= 1;
    if (perOutput > files)
        return false;
    qint64 picks = 1;
    for (qint64 i = 0; i < perOutput; ++i) {
        picks *= files - i;
        // The early return keeps picks below wanted × files. Example: with 4 files and 2 per
        // output, 4 × 3 = 12, so wanted 12 passes and 13 fails.
        if (picks >= wanted)
            return true;
    }
    return picks >= wanted;
}
