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

namespace {

// Where the top-level box `type` of an MP4 file starts and how long it is;
// -1 when the file has none.
std::pair<qint64, qint64> topLevelBox(const QByteArray &file, const char *type)
{
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        const auto byte = [&](qint64 k) { return qint64(quint8(file[at + k])); };
        const qint64 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (file.mid(at + 4, 4) == type)
            return {at, size};
        if (size < 8)
            break;
        at += size;
    }
    return {-1, 0};
}

} // namespace

TEST(OutputVerdict, AVideoCutShortInItsIndexIsNoResult)
{
    // The tool writes an MP4's index last, behind the pictures, and leaves
    // with exit code 0 when a full disk stops the index's last bytes: the
    // header of the index is there (size, length, streams), its tables are
    // not, and no player opens the file.
    const QString dir = fixtures::freshDir(QStringLiteral("verdict-index"));
    const QString video = dir + QStringLiteral("/video.mp4");
    ASSERT_TRUE(fixtures::makeClip(video, 160, 120, 2, QStringLiteral("red"), 440));
    QByteArray bytes;
    {
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const auto [moov, moovSize] = topLevelBox(bytes, "moov");
    ASSERT_GT(moov, 0);
    ASSERT_EQ(moov + moovSize, bytes.size()) << "the index is not last";
    const QString cut = dir + QStringLiteral("/cut in index.mp4");
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(moov + moovSize / 2));
    }
    EXPECT_TRUE(verdict::videoFileGood(video));
    EXPECT_FALSE(verdict::videoFileGood(cut));
    ToolRunEnd clean;
    clean.started = true;
    clean.noteExit(0, true);
    EXPECT_FALSE(verdict::videoOutputGood(cut, clean));
}
