// TEMPORARY ADAPTERS: see fpub_batch_adapters.h. Each goes when the real
// function it stands in for is on main.
#include "batch/fpub_batch_adapters.h"

#include <QRandomGenerator>

#include "app/fpub.h"
#include "platform/numbers.h"

namespace batch_adapters {

void getPosXY(FPub &w, int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
              double px, double py)
{
    const double dx = double(srcW) - picW;
    const double dy = double(srcH) - picH;
    const bool mode2 = w.CmbMatch->currentIndex() == 2;
    auto r = [](double v) { return int(num::roundEven(v)); };
    switch (position) {
    case 0: x = 0; y = 0; break;
    case 1: x = r(dx / 2); y = mode2 ? r(dy / 2) : 0; break;
    case 2: x = r(dx); y = 0; break;
    case 3: x = 0; y = r(dy); break;
    case 4: x = r(dx / 2); y = r(dy); break;
    case 5: x = r(dx); y = r(dy); break;
    case 6: x = r(dx / 2); y = r(dy / 2); break;
    case 7: x = r(QRandomGenerator::global()->generateDouble() * dx);
            y = r(QRandomGenerator::global()->generateDouble() * dy); break;
    case 8: x = r(dx * px / 100); y = r(dy * py / 100); break;
    default: break;
    }
}

bool checkSampleCount(FPub &, int)
{
    return true;
}

} // namespace batch_adapters
