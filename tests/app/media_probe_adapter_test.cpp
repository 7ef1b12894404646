// The probe the media lists use: one open of the file gives its size,
// frame rate and duration.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/media_probe_adapter.h"
#include "support/media_fixtures.h"

namespace {

// Paths shared by both tests: a real clip, a picture, a text file under a video extension, and a
// copy of the clip whose directory and name hold non-ASCII characters and spaces.
struct ProbeFiles
{
    QString dir, clip, picture, text, chinese;
};

const ProbeFiles &probeFiles()
{
    // The lambda runs on the first call only, so the directory is made fresh once and the later
    // test reuses the same files.
    static const ProbeFiles f = [] {
        ProbeFiles p;
        p.dir = fixtures::freshDir(QStringLiteral("probe"));
        fixtures::makeListSamples(p.dir, p.clip, p.picture);
        p.text = p.dir + QStringLiteral("/notes.mp4");
        QFile t(p.text);
        if (t.open(QIODevice::WriteOnly))
            t.write("these are not moving pictures\n");
        // QFile::copy does not create parent directories, so the directory is made before the
        // copy.
        QDir().mkpath(p.dir + QStringLiteral("/中文 目录"));
        p.chinese = p.dir + QStringLiteral("/中文 目录/视频 一.mp4");
        QFile::copy(p.clip, p.chinese);
        return p;
    }();
    return f;
}

} // namespace

TEST(MediaProbeAdapter, VideoPictureTextAndMissingFile)
{
    const ProbeFiles &f = probeFiles();
    struct Case
    {
        QString path;
        bool opened;
        int width, height;
        double duration;
    };
    const Case cases[] = {
        {f.clip, true, 160, 120, 2.5},
        {f.chinese, true, 160, 120, 2.5},
        {f.picture, true, 64, 48, 0},
        {f.text, true, 0, 0, 0},
        {f.dir + QStringLiteral("/missing.mp4"), false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const mediaprobe::MediaFacts m = mediaprobe::probeMediaFile(c.path);
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_DOUBLE_EQ(m.duration, c.duration);
        // Only the missing file's flag is asserted; the other cases are judged by size and
        // duration.
        if (!c.opened)
            EXPECT_FALSE(m.opened);
    }
    EXPECT_EQ(mediaprobe::probeMediaFile(f.clip).frameRate, 20);
    // No frame rate (a picture) reads as 30.
    EXPECT_EQ(mediaprobe::probeMediaFile(f.picture).frameRate, 30);
}

TEST(MediaProbeAdapter, OneOpenPerProbe)
{
    const ProbeFiles &f = probeFiles();
    // Measures a difference so that opens made by earlier tests do not count.
    const long long before = mediaprobe::openCount();
    mediaprobe::probeMediaFile(f.clip);
    EXPECT_EQ(mediaprobe::openCount() - before, 1);

}
