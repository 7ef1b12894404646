// The one judgement of an output, on files made by the real tool.
#include <gtest/gtest.h>

#include <QFile>

#include "support/media_fixtures.h"
#include "toolrun/output_verdict.h"

TEST(OutputVerdict, AVideoNeedsAPictureThatLasts)
{
    const QString dir = fixtures::freshDir(QStringLiteral("verdict"));
    const QString video = dir + QStringLiteral("/video.mp4");
    ASSERT_TRUE(fixtures::makeClip(video, 160, 120, 1, QStringLiteral("red"), 440));
    const QString silent = dir + QStringLiteral("/silent.mp4");
    ASSERT_TRUE(fixtures::makeClip(silent, 160, 120, 1, QStringLiteral("red"), 0));
    const QString sound = dir + QStringLiteral("/sound.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=duration=2"), QStringLiteral("-c:a"),
                                     QStringLiteral("aac"), sound}));
    const QString cut = dir + QStringLiteral("/cut.mp4");
    {
        QFile whole(video), part(cut);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly));
        part.write(whole.read(whole.size() / 3));
    }
    const QString still = dir + QStringLiteral("/still.png");
    ASSERT_TRUE(fixtures::makePicture(still, 64, 48, Qt::blue));

    struct Case { QString path; bool good; };
    const Case cases[] = {
        {video, true},  {silent, true}, {sound, false},
        {cut, false},   {still, false}, {dir + QStringLiteral("/missing.mp4"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verdict::videoFileGood(c.path), c.good) << c.path.toStdString();

    EXPECT_TRUE(verdict::pictureOutputGood(still, 64, 48));
    EXPECT_FALSE(verdict::pictureOutputGood(still, 64, 50));
    EXPECT_FALSE(verdict::pictureOutputGood(video, 160, 120));
    EXPECT_FALSE(verdict::pictureOutputGood(dir + QStringLiteral("/none.png"), 64, 48));
}
