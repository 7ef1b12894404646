// Names, folders and texts of the loop of job modes 2, 4 and 5.
#include <gtest/gtest.h>

#include "batch/foreground_loop.h"

using namespace batch;

// With one output per foreground the file sits straight in the output folder under the
// foreground's name. With more, it goes into a sub-folder of that name and is numbered by output
// index padded to four digits, so per 3 and n 3 give fa(0003).jpg while 12345 keeps all five
// digits.
TEST(ForegroundLoop, OutputPathsWithOneAndWithSeveralOutputs)
{
    struct Case
    {
        int per, n;
        bool video;
        QString want;
    };
    const Case cases[] = {
        {1, 1, true, QStringLiteral("/o/fa.mp4")},
        {1, 1, false, QStringLiteral("/o/fa.jpg")},
        {2, 1, true, QStringLiteral("/o/fa/fa(0001).mp4")},
        {3, 3, false, QStringLiteral("/o/fa/fa(0003).jpg")},
        {20000, 12345, true, QStringLiteral("/o/fa/fa(12345).mp4")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(foregroundOutputPath(QStringLiteral("/o"), QStringLiteral("fa"), c.per, c.n, c.video), c.want);
    // The sub-folder is used only when a foreground has more than one output, and names with
    // spaces or Chinese pass through as given.
    EXPECT_EQ(foregroundOutputFolder(QStringLiteral("/o"), QStringLiteral("前景 a"), 2), QStringLiteral("/o/前景 a"));
    EXPECT_EQ(foregroundOutputFolder(QStringLiteral("/o"), QStringLiteral("fa"), 1), QStringLiteral("/o"));
}

TEST(ForegroundLoop, OutputsPerForegroundFromTheText)
{
    EXPECT_EQ(outputsPerForeground(QStringLiteral("5")), 5);
    // Leading digits are read and the rest is dropped; empty and negative text give 0.
    EXPECT_EQ(outputsPerForeground(QStringLiteral("2abc")), 2);
    EXPECT_EQ(outputsPerForeground(QString()), 0);
    EXPECT_EQ(outputsPerForeground(QStringLiteral("-3")), 0);
}

TEST(ForegroundLoop, NamesForTheChecksBeforeARun)
{
    EXPECT_EQ(foregroundOutputNames({QStringLiteral("a"), QStringLiteral("b")}, 1, true),
              (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
    EXPECT_EQ(foregroundOutputNames({QStringLiteral("a")}, 3, false),
              (QStringList{QStringLiteral("a"), QStringLiteral("a(0003).jpg")}));
}

TEST(ForegroundLoop, CaptionPrefix)
{
    EXPECT_EQ(foregroundCaptionPrefix(QStringLiteral("TandemixV1.0"), 7, 2, QStringLiteral("3"), 3, 4),
              QStringLiteral("TandemixV1.0   正在处理中...已处理：7；2/3；3/4；共耗时："));
}
