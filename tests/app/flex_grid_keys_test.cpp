/*
 * Clicks keys on a seven-column grid with five data rows, starting with row 1 current, and checks
 * after each click where the current row and the selection end stand. A plain key moves both
 * together, Shift moves only the selection end, and Home, End and the edges clamp to rows 1 and 5.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "app/widgets.h"

TEST(FlexGridKeys, ArrowsMoveTheCurrentRowAndShiftExtendsTheSelection)
{
    FlexGrid g(7);
    for (int i = 0; i < 5; ++i)
        g.addItem(QStringLiteral("f%1\tmp4\t/v/\t1\t1\t1\t").arg(i));
    g.setRow(1);

    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row, rowSel;
    };
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 2, 2},
        {Qt::Key_Down, Qt::ShiftModifier, 2, 3},
        {Qt::Key_End, Qt::ShiftModifier, 2, 5},
        {Qt::Key_Up, Qt::NoModifier, 1, 1},
        {Qt::Key_Up, Qt::NoModifier, 1, 1}, // the header row is never current
        {Qt::Key_End, Qt::NoModifier, 5, 5},
        {Qt::Key_Down, Qt::NoModifier, 5, 5},
        {Qt::Key_Home, Qt::NoModifier, 1, 1},
    };
    for (const Step &s : steps) {
        QTest::keyClick(&g, s.key, s.mods);
        EXPECT_EQ(g.row(), s.row) << s.key;
        EXPECT_EQ(g.rowSel(), s.rowSel) << s.key;
    }

    // A grid with no data rows has only the header row, so Down leaves the current row at 0.
    FlexGrid empty(7);
    QTest::keyClick(&empty, Qt::Key_Down);
    EXPECT_EQ(empty.row(), 0);
}
