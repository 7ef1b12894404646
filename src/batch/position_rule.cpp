/*
 * Computes an item's top-left offset inside a larger area from a position choice, using the free
 * room (area size minus item size) on each axis. Each offset is worked in double, rounded half to
 * even and checked against the 32-bit range; position 7 draws from QRandomGenerator's global
 * generator unless the caller passes its own source.
 */
#include "batch/position_rule.h"

#include <QRandomGenerator>
#include <climits>
#include <cmath>
#include <optional>

namespace posrule {

float uniformUnit()
{
    // 24 random bits make every float in [0, 1) reachable without ever
    // rounding up to 1.0.
    return float(QRandomGenerator::global()->bounded(1u << 24)) / float(1u << 24);
}

namespace {

// Non-finite values, and values outside int after rounding, give no value, which getPosXY turns
// into false.
std::optional<int> toInt32(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v); // halves to even
    if (r < double(INT_MIN) || r > double(INT_MAX))
        return std::nullopt;
    return int(r);
}

} // namespace

bool getPosXY(int &x, int &y, const Inputs &in, const std::function<float()> &random)
{
    if (in.position < 0 || in.position > 8)
        return true; // the caller's own values stay (slow movement included)

    // Widened because srcW - picW can overflow int; a negative difference (item larger than area)
    // is allowed and gives negative offsets.
    const long long dxl = (long long)in.srcW - in.picW;
    const long long dyl = (long long)in.srcH - in.picH;
    if (dxl < INT_MIN || dxl > INT_MAX || dyl < INT_MIN || dyl > INT_MAX)
        return false;
    const double dx = double(dxl), dy = double(dyl);
    const bool mode2 = in.jobMode == 2;

    double fx = 0, fy = 0;
    switch (in.position) {
    case 0: fx = 0; fy = 0; break;
    // Centre positions halve the free room: dx = 1280 gives x = 640, dx = 5 gives 2.5, rounded to
    // 2.
    case 1: fx = dx / 2; fy = mode2 ? dy / 2 : 0; break;
    case 2: fx = dx; fy = 0; break;
    case 3: fx = 0; fy = dy; break;
    // In job mode 2, y is previewAreaHeight minus half the free room rather than the full free
    // room.
    case 4: fx = dx / 2; fy = mode2 ? in.previewAreaHeight - dy / 2 : dy; break;
    case 5: fx = dx; fy = dy; break;
    case 6: fx = dx / 2; fy = dy / 2; break;
    case 7: {
        const auto next = random ? random : std::function<float()>(uniformUnit);
        const float r1 = next();
        fx = double(r1) * dx;
        const auto vx = toInt32(fx);
        if (!vx)
            return false;
        // x is stored before y is drawn, so a failing y leaves the new x in place.
        x = *vx;
        const float r2 = next();
        fy = double(r2) * dy;
        const auto vy = toInt32(fy);
        if (!vy)
            return false;
        y = *vy;
        return true;
    }
    // px = 25 with 1280 free pixels gives x = 320.
    case 8: fx = dx * in.px / 100; fy = dy * in.py / 100; break;
    }
    const auto vx = toInt32(fx);
    if (!vx)
        return false;
    x = *vx;
    const auto vy = toInt32(fy);
    if (!vy)
        return false;
    y = *vy;
    return true;
}

} // namespace posrule
