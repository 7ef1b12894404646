#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <clocale>
#include <string>

#include "support/media_fixtures.h"
#include "toolrun/media_probe.h"

namespace {

// Clips are made once for the whole group: ffmpeg runs are the slow part.
class MediaProbeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QString(fixtures::freshDir(QStringLiteral("probe")));
        ASSERT_TRUE(fixtures::makeClip(*dir + QStringLiteral("/clip.mp4"), 320, 240, 2.0));
        ASSERT_TRUE(fixtures::runFfmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001:duration=1.5", "-c:v",
             "libx264", "-preset", "ultrafast", *dir + QStringLiteral("/ntsc.mp4")}));
        ASSERT_TRUE(fixtures::makeClip(*dir + QStringLiteral("/slow.mp4"), 160, 120, 2.0,
                                       QStringLiteral("red"), 0, 8));
        ASSERT_TRUE(fixtures::makePicture(*dir + QStringLiteral("/still.jpg"), 400, 300,
                                          Qt::green));
        QDir().mkpath(*dir + QStringLiteral("/视频 文件夹"));
        ASSERT_TRUE(fixtures::makeClip(*dir + QStringLiteral("/视频 文件夹/前景 片段 一.mp4"),
                                       240, 160, 1.0, QStringLiteral("yellow"), 440, 25));
        ASSERT_TRUE(fixtures::makeRotatedClip(*dir + QStringLiteral("/phone.mp4"), 640, 360, 1.0,
                                              QStringLiteral("red"), 440, 90));
        ASSERT_TRUE(fixtures::makeRotatedClip(*dir + QStringLiteral("/flipped.mp4"), 640, 360, 1.0,
                                              QStringLiteral("red"), 0, 180));
        // Clips whose pixels are not square: a 4:3 one shown wider than
        // stored, a 8:9 one (DV NTSC) shown narrower, a 10:11 one whose
        // shown width is not whole, and a phone clip with 4:3 pixels.
        const QRect box(10, 10, 30, 40);
        ASSERT_TRUE(fixtures::makeNonSquareClip(*dir + QStringLiteral("/wide.mp4"), 480, 360, "4/3", 1.0,
                                                "blue", box, "red"));
        ASSERT_TRUE(fixtures::makeNonSquareClip(*dir + QStringLiteral("/dv.mkv"), 720, 480, "8/9", 1.0,
                                                "blue", box, "red", 0));
        ASSERT_TRUE(fixtures::makeNonSquareClip(*dir + QStringLiteral("/odd.mov"), 720, 480, "10/11", 1.0,
                                                "blue", box, "red", 0));
        ASSERT_TRUE(fixtures::runFfmpeg({"-i", *dir + QStringLiteral("/wide.mp4"), "-map", "0", "-c", "copy",
                                         "-metadata:s:v:0", "rotate=90", *dir + QStringLiteral("/wide_phone.mp4")}));
        ASSERT_TRUE(fixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le",
                                         *dir + QStringLiteral("/sound.mov")}));
        QFile text(*dir + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a media file\n");
    }
    static void TearDownTestSuite()
    {
        QDir(*dir).removeRecursively();
        delete dir;
        dir = nullptr;
    }
    static QString path(const char *name) { return *dir + u'/' + QString::fromUtf8(name); }
    static QString *dir;
};
QString *MediaProbeTest::dir = nullptr;

struct InfoCase
{
    const char *file;
    int fpsIn;
    QString width, height;
    int fpsOut;
    bool readable;
};

} // namespace

TEST_F(MediaProbeTest, VideoInfoOfEachKindOfFile)
{
    const InfoCase cases[] = {
        {"clip.mp4", 0, "320", "240", 25, true},
        {"ntsc.mp4", 0, "176", "144", 30, true},   // 29.97 rounds to 30
        {"slow.mp4", 0, "160", "120", 30, true},   // below 12 becomes 30
        {"still.jpg", 0, "400", "300", 30, true},  // no rate: 0 kept, then 30
        {"still.jpg", 24, "400", "300", 24, true}, // no rate: the caller's value stays
        {"视频 文件夹/前景 片段 一.mp4", 0, "240", "160", 25, true},
        {"missing.mp4", 25, "0", "0", 25, false},
        {"notes.txt", 0, "0", "0", 30, false},
    };
    for (const InfoCase &c : cases) {
        // Values of an earlier file must not survive a probe that fails.
        QString w = QStringLiteral("1920"), h = QStringLiteral("1080");
        int fps = c.fpsIn;
        const bool ok = GetVideoInfo(path(c.file), w, h, fps);
        EXPECT_EQ(w, c.width) << c.file;
        EXPECT_EQ(h, c.height) << c.file;
        EXPECT_EQ(fps, c.fpsOut) << c.file;
        if (c.readable)
            EXPECT_TRUE(ok) << c.file;
    }
}

TEST_F(MediaProbeTest, DurationInSecondsWithDecimals)
{
    const struct
    {
        const char *file;
        double seconds; // < 0: as ffprobe reads it
    } cases[] = {
        {"clip.mp4", -1},
        {"ntsc.mp4", -1},
        {"视频 文件夹/前景 片段 一.mp4", -1},
        {"still.jpg", 0},
        {"missing.mp4", 0},
        {"notes.txt", 0},
    };
    for (const auto &c : cases) {
        const double d = GetMediaDuration(path(c.file));
        if (c.seconds < 0) {
            const double expected = fixtures::probeDuration(path(c.file));
            ASSERT_GT(expected, 0) << c.file;
            EXPECT_NEAR(d, expected, 0.05) << c.file;
        } else {
            EXPECT_EQ(d, c.seconds) << c.file;
        }
    }
    // A 1.5 s clip is not rounded to whole seconds.
    const double ntsc = GetMediaDuration(path("ntsc.mp4"));
    EXPECT_GT(ntsc, 1.4);
    EXPECT_LT(ntsc, 1.6);
}

TEST_F(MediaProbeTest, OneProbeGivesEverything)
{
    const MediaProbe p = probeMedia(path("clip.mp4"));
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_TRUE(p.hasFrameRate);
    EXPECT_DOUBLE_EQ(p.frameRate, 25.0);
    EXPECT_NEAR(p.duration, 2.0, 0.1);

    const MediaProbe none = probeMedia(path("missing.mp4"));
    EXPECT_FALSE(none.opened);
    EXPECT_EQ(none.duration, 0);
    EXPECT_FALSE(probeMedia(*dir).opened); // a folder is no media file
}

TEST_F(MediaProbeTest, SizesAreThoseOfThePictureAsShown)
{
    // A phone's upright clip is stored on its side with a quarter turn to
    // show; the tool decodes it turned, so the sizes are the turned ones.
    struct Case { const char *file; int width, height, rotation; };
    const Case cases[] = {
        {"phone.mp4", 360, 640, 270}, // stored 640x360, turned a quarter
        {"flipped.mp4", 640, 360, 180},
        {"clip.mp4", 320, 240, 0},
    };
    for (const Case &c : cases) {
        const MediaProbe p = probeMedia(path(c.file));
        EXPECT_EQ(p.width, c.width) << c.file;
        EXPECT_EQ(p.height, c.height) << c.file;
        EXPECT_EQ(p.rotation % 180, c.rotation % 180) << c.file;
        QString w, h;
        int fps = 0;
        GetVideoInfo(path(c.file), w, h, fps);
        EXPECT_EQ(w, QString::number(c.width)) << c.file;
        EXPECT_EQ(h, QString::number(c.height)) << c.file;
    }
}

TEST_F(MediaProbeTest, ClipsWithNonSquarePixelsListTheirShownSize)
{
    // The shown width is the stored one stretched by the pixels' shape,
    // made even; the height stays. The frame the tool decodes is kept
    // beside it, and the filter that squares the pixels names the shown
    // size.
    struct Case
    {
        const char *file;
        int width, height, storedWidth, storedHeight;
        double pixelAspect;
        const char *filter;
    };
    const Case cases[] = {
        {"wide.mp4", 640, 360, 480, 360, 4.0 / 3, "scale=640:360,setsar=1"},
        {"dv.mkv", 640, 480, 720, 480, 8.0 / 9, "scale=640:480,setsar=1"},
        {"odd.mov", 654, 480, 720, 480, 10.0 / 11, "scale=654:480,setsar=1"},    // 654.55 shown
        {"wide_phone.mp4", 360, 640, 360, 480, 4.0 / 3, "scale=360:640,setsar=1"}, // turned a quarter
        {"clip.mp4", 320, 240, 320, 240, 1, ""},
        {"phone.mp4", 360, 640, 360, 640, 1, ""},
    };
    for (const Case &c : cases) {
        const MediaProbe p = probeMedia(path(c.file));
        EXPECT_EQ(p.width, c.width) << c.file;
        EXPECT_EQ(p.height, c.height) << c.file;
        EXPECT_EQ(p.storedWidth, c.storedWidth) << c.file;
        EXPECT_EQ(p.storedHeight, c.storedHeight) << c.file;
        EXPECT_NEAR(p.pixelAspect, c.pixelAspect, 0.001) << c.file;
        EXPECT_EQ(p.squarePixels(), c.pixelAspect == 1) << c.file;
        EXPECT_EQ(squarePixelsFilter(p), QString::fromLatin1(c.filter)) << c.file;
        QString w, h;
        int fps = 0;
        GetVideoInfo(path(c.file), w, h, fps);
        EXPECT_EQ(w, QString::number(c.width)) << c.file;
        EXPECT_EQ(h, QString::number(c.height)) << c.file;
    }
}

TEST_F(MediaProbeTest, PhotoSizesAreThoseOfThePictureAsShown)
{
    // A phone photo stored 64 x 48 on its side and shown 48 x 64: the rows,
    // boxes and canvases are worked out on the size as shown, for every
    // EXIF orientation (0: no EXIF at all), in either byte order.
    const QImage shown = fixtures::quartersPicture(48, 64);
    for (bool bigEndian : {true, false}) {
        for (int o = 0; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (bigEndian ? " MM" : " II"));
            const QString p = *dir + QStringLiteral("/photo%1%2.jpg").arg(o).arg(bigEndian ? "M" : "I");
            ASSERT_TRUE(fixtures::makeOrientedJpeg(p, shown, o, bigEndian));
            const MediaProbe probe = probeMedia(p);
            EXPECT_TRUE(probe.opened);
            EXPECT_EQ(probe.width, 48);
            EXPECT_EQ(probe.height, 64);
            EXPECT_EQ(probe.duration, 0);
            QString w, h;
            int fps = 0;
            EXPECT_TRUE(GetVideoInfo(p, w, h, fps));
            EXPECT_EQ(w, QStringLiteral("48"));
            EXPECT_EQ(h, QStringLiteral("64"));
        }
    }
}

TEST_F(MediaProbeTest, VideoDurationAndSoundFormats)
{
    const MediaProbe clip = probeMedia(path("clip.mp4"));
    EXPECT_NEAR(clip.videoDuration, 2.0, 0.1);
    EXPECT_EQ(clip.audioFormats, QStringList{QStringLiteral("AAC")});
    // Sound only: a duration, but none of a picture.
    const MediaProbe sound = probeMedia(path("sound.mov"));
    EXPECT_GT(sound.duration, 0.9);
    EXPECT_EQ(sound.videoDuration, 0);
    EXPECT_EQ(sound.audioFormats, QStringList{QStringLiteral("PCM")});
    EXPECT_EQ(probeMedia(path("still.jpg")).videoDuration, 0);
}

TEST_F(MediaProbeTest, ChinesePathsUnderAPlainCharacterType)
{
    // Started without a UTF-8 locale (LANG=C, a service, a bare session):
    // the application object takes the environment's "C", and the library
    // would no longer find a file whose name is not plain ASCII.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    QString w, h;
    int fps = 0;
    const bool ok = GetVideoInfo(path("视频 文件夹/前景 片段 一.mp4"), w, h, fps);
    const double seconds = GetMediaDuration(path("视频 文件夹/前景 片段 一.mp4"));
    std::setlocale(LC_CTYPE, before.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(w, "240");
    EXPECT_EQ(h, "160");
    EXPECT_NEAR(seconds, 1.0, 0.1);
}
