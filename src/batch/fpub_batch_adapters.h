#pragma once
// TEMPORARY ADAPTERS. The batch calls these in place of window services that
// other parts of the program are still building (the position rule, the
// sample-count check). Each one is removed, and its call sites switched to
// the real function, once that function is on main.
class FPub;

namespace batch_adapters {

// Stands in for FPub::GetPosXY.
void getPosXY(FPub &w, int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
              double px, double py);
// Stands in for FPub::CheckSampleCount (accepts).
bool checkSampleCount(FPub &w, int kind);

} // namespace batch_adapters
