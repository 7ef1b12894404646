// The media-list grid: the highlighted block always runs from the current
// row to the selection end, whatever happened to the rows in between.
#include <gtest/gtest.h>

#include <functional>

#include "app/widgets.h"

namespace {

QString rowText(int i)
{
    return QStringLiteral("clip%1\tmp4\t/media/\t320\t240\t2").arg(i);
}

// The rows whose every cell is painted as selected.
QList<int> litRows(const FlexGrid &g)
{
    QList<int> lit;
    // Grid row r is read from table item r - 1, so the header row 0 is never tested and r runs
    // from 1 to rows() - 1.
    for (int r = 1; r < g.rows(); ++r) {
        bool on = true, off = true;
        for (int c = 0; c < g.cols(); ++c) {
            const QTableWidgetItem *it = g.item(r - 1, c);
            const bool painted = it && it->background() == g.palette().highlight()
                                 && it->foreground() == g.palette().highlightedText();
            on = on && painted;
            // A row counts as off only when each cell has default brushes. A missing item or a
            // cell with any other brush makes the row neither on nor off, and that fails the
            // half-painted check.
            off = off && it && it->background() == QBrush() && it->foreground() == QBrush();
        }
        EXPECT_TRUE(on || off) << "row " << r << " half painted";
        if (on)
            lit << r;
    }
    return lit;
}

// Rows from the smaller to the larger of a and b, dropping anything below 1. For example, block(6,
// 1) gives 1 to 6 and block(0, 0) gives nothing.
QList<int> block(int a, int b)
{
    QList<int> out;
    for (int r = qMin(a, b); r <= qMax(a, b); ++r)
        if (r >= 1)
            out << r;
    return out;
}

} // namespace

TEST(FlexGrid, TheHighlightFollowsTheCurrentRowAndTheSelectionEnd)
{
    FlexGrid g(7);
    for (int i = 0; i < 6; ++i)
        g.addItem(rowText(i));
    struct Step
    {
        const char *what;
        std::function<void()> act;
    };
    // The steps change the grid in many ways: they move either end of the block, append, remove,
    // write a cell, empty and refill. The loop below checks the whole highlight after every one.
    const Step steps[] = {
        {"current 2", [&] { g.setRow(2); }},
        {"to 5", [&] { g.setRowSel(5); }},
        {"back to 3", [&] { g.setRowSel(3); }},
        {"current 6", [&] { g.setRow(6); }},
        {"up to 1", [&] { g.setRowSel(1); }},
        {"appended", [&] { g.addItem(rowText(6)); }},
        {"last row", [&] { g.setRow(g.rows() - 1); }},
        {"a row above", [&] { g.setRowSel(4); }},
        {"one removed", [&] { g.removeItem(5); }},
        {"first removed", [&] { g.removeItem(1); }},
        {"a cell written", [&] { g.setTextMatrix(g.row(), 6, QStringLiteral("Ok")); }},
        {"emptied", [&] { g.clearRows(); }},
        {"refilled", [&] {
             for (int i = 0; i < 3; ++i)
                 g.addItem(rowText(i));
         }},
        {"current 2 again", [&] { g.setRow(2); }},
    };
    for (const Step &s : steps) {
        s.act();
        // When only the header row is left, as after "emptied", no row may be lit. Otherwise the
        // lit rows must be exactly the span between row() and rowSel(), in either order.
        const QList<int> want = g.rows() > 1 ? block(g.row(), g.rowSel()) : QList<int>();
        EXPECT_EQ(litRows(g), want) << s.what;
    }
}
