#pragma once
// Where an item (a foreground video, a picture, a caption block) goes inside
// a larger area, for the overlay position choices of the window:
// 0 top left, 1 top centre, 2 top right, 3 bottom left, 4 bottom centre,
// 5 bottom right, 6 centre, 7 random, 8 custom percent, 9 slow movement.
#include <functional>

namespace posrule {

// One number of the program-wide uniform sequence, in [0, 1).
float uniformUnit();

struct Inputs
{
    int position = 0;
    int srcW = 0, srcH = 0; // the area
    int picW = 0, picH = 0; // the item
    double px = 0, py = 0;  // custom position, percent of the free room
    int jobMode = 0;        // positions 1 and 4 differ in job mode 2
    // Job mode 2, position 4: the height of the background preview's drawing
    // area, which the bottom caption is measured from.
    double previewAreaHeight = 0;
};

// Sets x and y to the item's left and top. Every value is worked out in
// floating point and rounded to the nearest integer, exact halves to the
// even neighbour. Position 9 and any value outside 0-8 leave x and y as the
// caller had them. Returns false when a value leaves the 32-bit range; the
// coordinate of the failing step, and any after it, then keep their old
// values. `random` gives the numbers for position 7 (x first, then y); the
// program-wide sequence when empty.
bool getPosXY(int &x, int &y, const Inputs &in,
              const std::function<float()> &random = {});

} // namespace posrule
