/*
 * Checks that toQtNameFilter turns label|pattern dialog filters into Qt name filters.
 */
#include <gtest/gtest.h>

#include "platform/file_filter.h"

TEST(FileFilter, DialogFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(toQtNameFilter(QString::fromUtf8("常用图片|*.jpg;*.png")),
              QString::fromUtf8("常用图片 (*.jpg *.JPG *.png *.PNG)"));
    // Fields alternate label and patterns, so two pairs give two filters joined by ;;.
    EXPECT_EQ(toQtNameFilter(QStringLiteral("A|*.a|B|*.b;*.c")),
              QStringLiteral("A (*.a *.A);;B (*.b *.B *.c *.C)"));
    // Already in Qt's form: left alone.
    EXPECT_EQ(toQtNameFilter(QStringLiteral("Images (*.png)")), QStringLiteral("Images (*.png)"));
}
