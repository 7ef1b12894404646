// AVI files of BMP series, read back by the real ffmpeg: every frame, in
// order, at the rate written, in one RIFF part or in many.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "imaging/avi_writer.h"
#include "imaging/picture_io.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"

namespace {

// The md5 of every decoded frame, in order.
QStringList frameHashes(const QStringList &input)
{
    // Runs ffmpeg with the framemd5 muxer writing to stdout and waits up to 300 seconds. If ffmpeg
    // fails or runs out of time, the list comes back short or empty, and the size checks then
    // catch it.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error")} +
                                          input +
                                          QStringList{QStringLiteral("-f"), QStringLiteral("framemd5"),
                                                      QStringLiteral("-")});
    p.waitForFinished(300000);
    QStringList hashes;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // Lines starting with '#' are the muxer's header. Every other line describes one frame,
        // and its last comma-separated field is that frame's hash.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        hashes << line.section(u',', -1).trimmed();
    }
    return hashes;
}

QString streamValue(const QString &file, const QString &entry)
{
    // -count_frames makes ffprobe decode the stream so that nb_read_frames is filled. The
    // default=nw=1:nk=1 writer prints the bare value, with no section or key name.
    return fixtures::runFfprobe({QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=") + entry, QStringLiteral("-of"),
                                 QStringLiteral("default=nw=1:nk=1"), file});
}

class AviRead : public ::testing::Test
{
protected:
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("avi-e2e")); }
    // TearDown also runs when an ASSERT ends a test midway, so no AVI writer stays open into the
    // next test.
    void TearDown() override { AviClose(); }
    QString dir;
};

} // namespace

TEST_F(AviRead, ASeriesReadsBackFrameExactInOnePartAndInManyParts)
{
    const QString src = dir + QStringLiteral("/Src");
    ASSERT_TRUE(QDir().mkpath(src));
    // There are 40 frames of 322x180 in 24-bit BMP. One frame is 968 × 180 = 174,240 bytes, so the
    // series holds about 6.6 MiB.
    const int count = 40;
    // 322 pixels: rows of 966 bytes padded to 968.
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=s=322x180:r=18"), QStringLiteral("-frames:v"),
                                     QString::number(count), src + QStringLiteral("/%09d.bmp")}));
    // The reference hashes come from reading the BMP series itself at 18 fps. The AVI must decode
    // to exactly these frames, in this order.
    const QStringList series = frameHashes({QStringLiteral("-framerate"), QStringLiteral("18"), QStringLiteral("-i"),
                                            src + QStringLiteral("/%09d.bmp")});
    ASSERT_EQ(series.size(), count);
    // AviOpen reads its first picture from 0.bmp. A copy of frame 1 is placed there, so the
    // numbered series still starts at 1.
    ASSERT_TRUE(QFile::copy(src + QStringLiteral("/000000001.bmp"), src + QStringLiteral("/0.bmp")));

    struct Case
    {
        const char *name;
        qint64 partBytes;
        int minParts;
    };
    // A 1 GiB limit keeps everything in the first RIFF part. With 1 MiB parts, the 6.6 MiB of
    // frames need several parts, and at least six are required.
    for (const Case &c : {Case{"one part", qint64(1) << 30, 1}, Case{"1 MB parts", 1 << 20, 6}}) {
        SCOPED_TRACE(c.name);
        const QString avi = dir + QStringLiteral("/Avi.avi");
        ASSERT_TRUE(AviOpen(0, src + QStringLiteral("/0.bmp"), avi, 18, AviLimits{c.partBytes, 4096}));
        for (int v = 1; v <= count; ++v)
            ASSERT_TRUE(AviAddFrame(v, src + QStringLiteral("/%1.bmp").arg(v, 9, 10, QLatin1Char('0'))));
        ASSERT_EQ(AviClose(), 0);

        QFile f(avi);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The first part is tagged AVI and each further part AVIX. Counting the AVIX tags in the
        // file's bytes and adding one gives the number of parts.
        EXPECT_GE(bytes.count("AVIX") + 1, c.minParts);
        EXPECT_EQ(streamValue(avi, QStringLiteral("nb_read_frames")), QString::number(count));
        EXPECT_EQ(streamValue(avi, QStringLiteral("r_frame_rate")), QStringLiteral("18/1"));
        EXPECT_EQ(frameHashes({QStringLiteral("-i"), avi}), series);
    }
}

TEST_F(AviRead, RatesOutsideTheRangeAreWrittenAsTheNearestBound)
{
    const QString frame = dir + QStringLiteral("/0.bmp");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=s=64x36"), QStringLiteral("-frames:v"),
                                     QStringLiteral("1"), frame}));
    // Without explicit limits, asked rates of 0 and 60 must be written as 1/1 and 30/1, the bounds
    // of the accepted range.
    for (auto [asked, want] : {std::pair{0, "1/1"}, std::pair{60, "30/1"}}) {
        const QString avi = dir + QStringLiteral("/r%1.avi").arg(asked);
        ASSERT_TRUE(AviOpen(0, frame, avi, asked));
        for (int v = 1; v <= 3; ++v)
            ASSERT_TRUE(AviAddFrame(v, frame));
        ASSERT_EQ(AviClose(), 0);
        EXPECT_EQ(streamValue(avi, QStringLiteral("r_frame_rate")), QString::fromLatin1(want)) << asked;
    }
}

TEST_F(AviRead, ThirtyThreeThousandFramesAllReadBack)
{
    // Past the 16-bit frame numbers (32,767).
    QStringList files;
    for (int k = 0; k < 3; ++k) {
        QImage img(4, 2, QImage::Format_RGB32);
        // The three pictures get distinct colours, (0,200,30), (80,140,30) and (160,80,30), so a
        // frame in the wrong place shows up as a wrong hash.
        img.fill(QColor(80 * k, 200 - 60 * k, 30));
        const QString path = dir + QStringLiteral("/tiny%1.bmp").arg(k);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pictureio::encodePicture(img, pictureio::Bmp, 0));
        files << path;
    }
    // Each picture is hashed on its own. value(0) gives an empty text if the decode produced no
    // line, and an empty text then matches no frame.
    const QStringList single = {frameHashes({QStringLiteral("-i"), files[0]}).value(0),
                                frameHashes({QStringLiteral("-i"), files[1]}).value(0),
                                frameHashes({QStringLiteral("-i"), files[2]}).value(0)};
    const int count = 33000;
    const QString avi = dir + QStringLiteral("/long.avi");
    ASSERT_TRUE(AviOpen(0, files[0], avi, 18));
    // Frame v takes picture (v - 1) % 3, so the zero-based decoded frame i must equal single[i %
    // 3], all 33,000 of them.
    for (int v = 1; v <= count; ++v)
        ASSERT_TRUE(AviAddFrame(v, files[(v - 1) % 3]));
    ASSERT_EQ(AviClose(), 0);

    const QStringList hashes = frameHashes({QStringLiteral("-i"), avi});
    ASSERT_EQ(hashes.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(hashes[i], single[i % 3]) << "frame " << i;
}
