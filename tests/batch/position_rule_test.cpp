#include <gtest/gtest.h>

#include <QList>
#include <climits>

#include "batch/position_rule.h"

namespace {

struct PosCase
{
    int position;
    int srcW, srcH, picW, picH;
    double px, py;
    int jobMode;
    double previewH;
    int x, y;
};

} // namespace

TEST(PositionRule, FixedPlacesAndHalvesToEven)
{
    const PosCase cases[] = {
        // 1920x1080 area, 640x360 item, job mode 0
        {0, 1920, 1080, 640, 360, 0, 0, 0, 0, 0, 0},
        {1, 1920, 1080, 640, 360, 0, 0, 0, 0, 640, 0},
        {2, 1920, 1080, 640, 360, 0, 0, 0, 0, 1280, 0},
        {3, 1920, 1080, 640, 360, 0, 0, 0, 0, 0, 720},
        {4, 1920, 1080, 640, 360, 0, 0, 0, 0, 640, 720},
        {5, 1920, 1080, 640, 360, 0, 0, 0, 0, 1280, 720},
        {6, 1920, 1080, 640, 360, 0, 0, 0, 0, 640, 360},
        {8, 1920, 1080, 640, 360, 25, 50, 0, 0, 320, 360},
        // job mode 2: top centre is the vertical centre, bottom centre is
        // measured from the preview's drawing height
        {1, 1920, 1080, 640, 360, 0, 0, 2, 0, 640, 360},
        {4, 1920, 1080, 640, 360, 0, 0, 2, 1000, 640, 640},
        {4, 1920, 1080, 640, 360, 0, 0, 2, 400.5, 640, 40},  // 40.5 -> 40
        {4, 1920, 1080, 640, 360, 0, 0, 2, 401.5, 640, 42},  // 41.5 -> 42
        // halves go to the even neighbour
        {6, 101, 101, 100, 100, 0, 0, 0, 0, 0, 0},   // 0.5 -> 0
        {6, 103, 103, 100, 100, 0, 0, 0, 0, 2, 2},   // 1.5 -> 2
        {1, 105, 100, 100, 100, 0, 0, 0, 0, 2, 0},   // 2.5 -> 2
        {1, 107, 100, 100, 100, 0, 0, 0, 0, 4, 0},   // 3.5 -> 4
        {6, 95, 95, 100, 100, 0, 0, 0, 0, -2, -2},   // -2.5 -> -2
        // an item larger than the area is not clamped
        {6, 100, 100, 200, 300, 0, 0, 0, 0, -50, -100},
        // a caption band of 0 (job modes 4 and 5): the bottom item sits an
        // item height above the top edge
        {4, 300, 0, 100, 40, 0, 0, 4, 0, 100, -40},
        {5, 100, 100, 200, 300, 0, 0, 0, 0, -100, -200},
        // custom percentages outside 0..100, product before the division
        {8, 1920, 1080, 640, 360, -50, 150, 0, 0, -640, 1080},
        {8, 103, 103, 100, 100, 50, 50, 0, 0, 2, 2},
    };
    for (const PosCase &c : cases) {
        int x = -777, y = -777;
        posrule::Inputs in{c.position, c.srcW, c.srcH, c.picW, c.picH, c.px, c.py, c.jobMode,
                           c.previewH};
        EXPECT_TRUE(posrule::getPosXY(x, y, in));
        EXPECT_EQ(x, c.x) << "position " << c.position << " mode " << c.jobMode;
        EXPECT_EQ(y, c.y) << "position " << c.position << " mode " << c.jobMode;
    }
}

TEST(PositionRule, SlowMovementAndUnknownPositionsKeepTheCallersValues)
{
    for (int position : {9, -1, 10, 32767}) {
        int x = 11, y = 22;
        EXPECT_TRUE(posrule::getPosXY(x, y, {position, 1920, 1080, 640, 360}));
        EXPECT_EQ(x, 11);
        EXPECT_EQ(y, 22);
    }
}

TEST(PositionRule, RandomPlaceDrawsXThenYWithinTheFreeRoom)
{
    QList<float> draws = {0.25f, 0.75f};
    int x = 0, y = 0;
    EXPECT_TRUE(posrule::getPosXY(x, y, {7, 1000, 600, 200, 200},
                                  [&] { return draws.takeFirst(); }));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 300);
    EXPECT_TRUE(draws.isEmpty());

    // An item as large as the area has no room to move.
    EXPECT_TRUE(posrule::getPosXY(x, y, {7, 300, 300, 300, 300}));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // The program-wide sequence stays within the room, ends included.
    for (int i = 0; i < 2000; ++i) {
        EXPECT_TRUE(posrule::getPosXY(x, y, {7, 110, 50, 100, 40}));
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 10);
        EXPECT_GE(y, 0);
        EXPECT_LE(y, 10);
        const float u = posrule::uniformUnit();
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
}

TEST(PositionRule, OverflowLeavesTheFailingCoordinate)
{
    int x = 5, y = 6;
    // The free room itself leaves the 32-bit range: nothing is stored.
    EXPECT_FALSE(posrule::getPosXY(x, y, {6, INT_MAX, 100, -10, 0}));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // x fits, y does not: x is stored, y keeps its old value.
    EXPECT_FALSE(posrule::getPosXY(x, y, {8, 200, 200, 100, 100, 50, 1e12}));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 6);
}
