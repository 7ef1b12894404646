// The plain pieces of the blend series: the picture fit, the blend window,
// the encode command, the acceptance rule, the argument lines of the
// worker program, the random opacity; the AVI step of the shared job, and
// the frames it blends from a picture larger than its frames.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#include <unistd.h>

#include "composition/blend_series.h"
#include "imaging/picture_helpers.h"
#include "imaging/picture_io.h"
#include "imaging/picture_opacity.h"
#include "imaging/picture_shown_part.h"
#include "support/media_fixtures.h"

using namespace blendseries;

TEST(BlendSeriesFit, ScalingTable)
{
    struct Case
    {
        bool keep, cover;
        int width, height, cropX, cropY;
        bool crop, unchanged;
    };
    const Case cases[] = {
        {true, true, 1440, 720, 80, 0, true, false},   // cover: the centred part
        {true, false, 1280, 640, 0, 0, false, false},  // fit: nothing added around
        {false, true, 1280, 720, 0, 0, false, false},  // stretch
        {false, false, 1000, 500, 0, 0, false, true},  // as it is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << c.cover);
        const PictureFit f = fitPicture(1280, 720, 1000, 500, c.keep, c.cover);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.crop, c.crop);
        EXPECT_EQ(f.unchanged, c.unchanged);
        if (c.crop) {
            EXPECT_EQ(f.cropX, c.cropX);
            EXPECT_EQ(f.cropY, c.cropY);
            EXPECT_EQ(f.cropWidth, 1280);
            EXPECT_EQ(f.cropHeight, 720);
        }
    }
    // A tall picture: cover keeps the width, fit keeps the height.
    const PictureFit cover = fitPicture(1280, 720, 500, 1000, true, true);
    EXPECT_EQ(cover.width, 1280);
    EXPECT_EQ(cover.height, 2560);
    EXPECT_EQ(cover.cropY, 920);
    const PictureFit fit = fitPicture(1280, 720, 500, 1000, true, false);
    EXPECT_EQ(fit.width, 360);
    EXPECT_EQ(fit.height, 720);
}

TEST(BlendSeriesFit, AFittedPictureNeverReachesBeyondTheFrame)
{
    // Laid on the frame's top-left corner, a fitted picture shows whole:
    // whatever the rounding of the side derived from the picture's ratio,
    // keep alone stays within the frame, and cover's cut lies within the
    // scaled picture and is the frame's size. Every picture shape up to
    // 64 x 64 and a few photo sizes, on frames wide, tall, odd and tiny.
    const QSize frames[] = {{1280, 720}, {720, 1280}, {320, 240}, {641, 359}, {7, 3}, {1, 1}};
    QList<QSize> pictures{{8000, 6000}, {6000, 8000}, {4000, 3000}, {1632, 1224}, {30000, 3000}, {1, 9999}};
    for (int w = 1; w <= 64; ++w)
        for (int h = 1; h <= 64; ++h)
            pictures << QSize(w, h);
    for (const QSize &f : frames) {
        for (const QSize &p : pictures) {
            SCOPED_TRACE(testing::Message() << p.width() << "x" << p.height() << " on " << f.width() << "x"
                                            << f.height());
            const PictureFit keep = fitPicture(f.width(), f.height(), p.width(), p.height(), true, false);
            ASSERT_LE(keep.width, f.width());
            ASSERT_LE(keep.height, f.height());
            ASSERT_TRUE(keep.width == f.width() || keep.height == f.height());
            const PictureFit cover = fitPicture(f.width(), f.height(), p.width(), p.height(), true, true);
            ASSERT_TRUE(cover.crop);
            ASSERT_EQ(QSize(cover.cropWidth, cover.cropHeight), f);
            ASSERT_GE(cover.cropX, 0);
            ASSERT_GE(cover.cropY, 0);
            ASSERT_LE(cover.cropX + cover.cropWidth, cover.width);
            ASSERT_LE(cover.cropY + cover.cropHeight, cover.height);
            const PictureFit stretch = fitPicture(f.width(), f.height(), p.width(), p.height(), false, true);
            ASSERT_EQ(QSize(stretch.width, stretch.height), f);
        }
    }
}

TEST(BlendSeriesWindow, BoundsRoundHalvesToEven)
{
    struct Case
    {
        double start, end;
        int first, last;
    };
    const Case cases[] = {{3, 12, 54, 216}, {2.75, 12, 50, 216}, {3.25, 12, 58, 216}, {1, 4.5, 18, 81}};
    for (const Case &c : cases) {
        const FrameWindow w = frameWindow(c.start, c.end);
        EXPECT_EQ(w.first, c.first) << c.start;
        EXPECT_EQ(w.last, c.last) << c.end;
    }
    const FrameWindow w = frameWindow(3, 12);
    EXPECT_FALSE(w.contains(54));
    EXPECT_TRUE(w.contains(55));
    EXPECT_TRUE(w.contains(216));
    EXPECT_FALSE(w.contains(217));
}

TEST(BlendSeriesEncode, RateAndAcceptance)
{
    EXPECT_EQ(encodeRate(60), 30);
    EXPECT_EQ(encodeRate(30), 30);
    EXPECT_EQ(encodeRate(25), 25);
    struct Case
    {
        double got, want;
        bool ok;
    };
    const Case cases[] = {{7.9, 10, true}, {12.9, 10, true}, {7, 10, false}, {13, 10, false}, {0, 2, true}};
    for (const Case &c : cases)
        EXPECT_EQ(durationAccepted(c.got, c.want), c.ok) << c.got << " " << c.want;
}

TEST(BlendSeriesEncode, BothCommandsWithAndWithoutThreads)
{
    const QString filter = QStringLiteral("format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1");
    struct Case
    {
        QString threads, audio, want;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("/w/Audio.mp3"),
         QStringLiteral("-i \"/w/Audio.mp3\"  -i \"/w/Avi.avi\" -r 25 -q:v 0  -q:a 0 -vcodec libx264  -crf 22  "
                        "-preset fast  -pix_fmt yuv420p -vf ") +
             filter + QStringLiteral("  -y \"/o/1-2.mp4\"")},
        {QStringLiteral(" -threads 4 "), QStringLiteral("/w/Audio.mp3"),
         QStringLiteral(" -threads 4 -i \"/w/Audio.mp3\"  -i \"/w/Avi.avi\" -r 25 -q:v 0  -q:a 0 -vcodec libx264  "
                        "-crf 22  -preset fast  -pix_fmt yuv420p -vf ") +
             filter + QStringLiteral("  -y \"/o/1-2.mp4\"")},
        {QString(), QString(),
         QStringLiteral(" -i \"/w/Avi.avi\"  -r 25 -q:v 0  -q:a 0 -vcodec libx264  -crf 22  -preset fast  "
                        "-pix_fmt yuv420p -vf ") +
             filter + QStringLiteral("  -y \"/o/1-2.mp4\"")},
        {QStringLiteral(" -threads 4 "), QString(),
         QStringLiteral(" -threads 4  -i \"/w/Avi.avi\"  -r 25 -q:v 0  -q:a 0 -vcodec libx264  -crf 22  -preset "
                        "fast  -pix_fmt yuv420p -vf ") +
             filter + QStringLiteral("  -y \"/o/1-2.mp4\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeCommand(c.threads, c.audio, QStringLiteral("/w/Avi.avi"), 25, QStringLiteral("22"),
                                QStringLiteral("/o/1-2.mp4"))
                      .toStdString(),
                  c.want.toStdString());
}

TEST(BlendSeriesExtraction, CommandsAndShortSeries)
{
    EXPECT_EQ(audioExtractArgs(QStringLiteral("/m/a b.mp4"), QStringLiteral("/w")),
              QStringLiteral("-i \"/m/a b.mp4\" -f mp3 -vn  -q:a 0 -y \"/w/Audio.mp3\""));
    EXPECT_EQ(frameExtractArgs(QStringLiteral("/m/a b.mp4"), QStringLiteral("/w")),
              QStringLiteral("-i \"/m/a b.mp4\" -f image2 -r 18  -an -q:v 0 -y \"/w/Src/%09d.bmp\""));
    // A main video whose pixels are not square gives square frames of its
    // shown size.
    EXPECT_EQ(frameExtractArgs(QStringLiteral("/m/a b.mp4"), QStringLiteral("/w"),
                               QStringLiteral("scale=640:360,setsar=1")),
              QStringLiteral("-i \"/m/a b.mp4\" -vf scale=640:360,setsar=1 -f image2 -r 18  -an -q:v 0 -y "
                             "\"/w/Src/%09d.bmp\""));
    EXPECT_TRUE(extractionShort(10, 169));
    EXPECT_FALSE(extractionShort(10, 170));
    EXPECT_EQ(framesNeeded(10), 170);
    EXPECT_EQ(framesNeeded(9), 152);
    EXPECT_EQ(framesNeeded(0.2), 0);
    EXPECT_EQ(extractionShortText(108, 152), QStringLiteral("失败；视频预处理不完整 108/152"));
    EXPECT_EQ(frameName(1), QStringLiteral("000000001.bmp"));
    EXPECT_EQ(frameName(70000), QStringLiteral("000070000.bmp"));
}

TEST(BlendSeriesExtraction, FramesCoverThePicturesNotTheSoundsTail)
{
    struct Case
    {
        double listed, general, video, want;
    };
    for (const Case &c : {Case{6, 6, 3, 3},        // sound 3 s longer than the pictures
                          Case{6.04, 6.04, 6.04, 6.04}, // sound ends with the pictures
                          Case{6.04, 6.04, 6, 6},    // a little sound after them
                          Case{4, 4, 4.08, 4},       // pictures longer than the sound
                          Case{9, 6, 6, 9},          // a listed duration beyond the file's
                          Case{5, 0, 3, 5}, Case{5, 5, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.listed << " " << c.general << " " << c.video);
        EXPECT_NEAR(pictureSeconds(c.listed, c.general, c.video), c.want, 1e-9);
    }
    // A 3 s video with 6 s of sound gives 56 frames: enough.
    EXPECT_FALSE(extractionShort(pictureSeconds(6, 6, 3), 56));
}

TEST(BlendSeriesTexts, StatusTexts)
{
    EXPECT_EQ(blendProgressText(1, 3, QStringLiteral("00:00:01")),
              QStringLiteral("正片叠底中...33.333%；00:00:01；1/3"));
    EXPECT_EQ(aviProgressText(1, 3), QStringLiteral("压制临时视频中...1/3  33.33%"));
    EXPECT_EQ(aviProgressText(3, 3), QStringLiteral("压制临时视频中...3/3  100%"));
    EXPECT_EQ(blendDoneText(QStringLiteral("00:00:02")), QStringLiteral("正片叠底预处理Ok；00:00:02"));
    EXPECT_EQ(resultText(true, 6.016, QStringLiteral("0.1"), QStringLiteral("00:00:03"), QStringLiteral("0.4")),
              QStringLiteral("Ok！6.016秒；0.1Mb；00:00:03；0.4Mb"));
    EXPECT_EQ(resultText(false, 0, QStringLiteral("0"), QStringLiteral("00:00:03"), QStringLiteral("0.4")),
              QStringLiteral("异常！0秒；0Mb；00:00:03；0.4Mb"));
}

TEST(BlendSeriesLines, BothLinesOfSlotTwo)
{
    const QString opacity = opacityLine(QStringLiteral("/w/2TmpMe3.png"), QStringLiteral("/w/2For2.png"),
                                        QStringLiteral("60"), QStringLiteral("1280"), QStringLiteral("720"), true,
                                        false);
    EXPECT_EQ(opacity, QStringLiteral("/w/2TmpMe3.png\t/w/2For2.png\t60\tpng\t1280\t720\t1\t0"));

    WorkerLine l;
    l.slot = 2;
    l.mainVideo = QStringLiteral("/m/main video.mp4");
    l.picture = QStringLiteral("/w/2For2.png");
    l.output = QStringLiteral("/out/1-3.mp4");
    l.workDir = QStringLiteral("/w");
    l.frameRate = 25;
    l.app = QStringLiteral("Tandemix");
    l.tool = slotToolName(2);
    l.widthCell = QStringLiteral("1280");
    l.heightCell = QStringLiteral("720");
    l.durationCell = QStringLiteral("10.5");
    l.row = 3;
    l.when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    l.opacity = QStringLiteral("60");
    l.startText = QStringLiteral("3");
    l.endText = QStringLiteral("12");
    l.accurate = true;
    l.quality = QStringLiteral("22");
    for (const auto &[effectItem, field] : {std::pair{3, "2"}, std::pair{0, "-1"}}) {
        l.mode = effectItem - 1;
        l.frameCount = 189;
        const QStringList f = workerLine(l).split(u'\t');
        ASSERT_EQ(f.size(), 23);
        EXPECT_EQ(f[0], QStringLiteral("2"));
        EXPECT_EQ(f[3], QStringLiteral("/out/1-3.mp4"));
        EXPECT_EQ(f[4], QStringLiteral("/w"));
        EXPECT_EQ(f[6], QStringLiteral("0"));
        EXPECT_EQ(f[7], QStringLiteral("Tandemix"));
        EXPECT_EQ(f[8], QStringLiteral("RorIredi2.exe"));
        EXPECT_EQ(f[9], QStringLiteral("/w"));
        EXPECT_EQ(f[13], QStringLiteral("3"));
        EXPECT_EQ(f[14], QStringLiteral("2024-05-06 07:08:09"));
        EXPECT_EQ(f[16], QStringLiteral("png"));
        EXPECT_EQ(f[19], QStringLiteral("1"));
        EXPECT_EQ(f[21], QString::fromLatin1(field));
        EXPECT_EQ(f[22], QStringLiteral("189"));
        const auto back = parseWorkerLine(f);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->mainVideo, l.mainVideo);
        EXPECT_EQ(back->mode, l.mode);
        EXPECT_EQ(back->when, l.when);
        EXPECT_EQ(back->frameCount, 189);
    }
    // A TAB inside a path shifts every field: the line is refused.
    l.output = QStringLiteral("/out/a\tb/1-3.mp4");
    EXPECT_FALSE(parseWorkerLine(workerLine(l).split(u'\t')).has_value());
}

TEST(BlendSeriesOpacity, RandomOpacityStaysBetweenBaseAndUpperBound)
{
    for (double r : {0.0, 0.2, 0.5, 0.77, 0.999999}) {
        const int o = randomOpacity(60, 80, r);
        EXPECT_GE(o, 60) << r;
        EXPECT_LE(o, 80) << r;
    }
    EXPECT_EQ(randomOpacity(60, 80, 0.5), 70);
    EXPECT_EQ(randomOpacity(60, 80, 0.025), 60); // 60.5 -> 60
}

TEST(BlendSeriesOpacity, WritesTheFittedPictureWithItsOpacity)
{
    const QString dir = fixtures::freshDir(QStringLiteral("opacity"));
    const QString src = dir + QStringLiteral("/pic.png");
    ASSERT_TRUE(fixtures::makePicture(src, 1000, 500, QColor(200, 40, 10)));
    struct Case
    {
        int opacity;
        bool keep, cover;
        QSize size;
        int alpha;
    };
    const Case cases[] = {
        {60, true, true, {1280, 720}, 153},
        {100, true, false, {1280, 640}, 255},
        {0, false, true, {1280, 720}, 0},
        {50, false, false, {1000, 500}, 128}, // 127.5 -> 128
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opacity);
        const QString out = dir + QStringLiteral("/out.png");
        ASSERT_TRUE(WritePictureWithOpacity(src, out, c.opacity, 1280, 720, c.keep, c.cover));
        const QImage img = pictureio::readPicture(out);
        ASSERT_EQ(img.size(), c.size);
        const QColor px = img.pixelColor(img.width() / 2, img.height() / 2);
        EXPECT_EQ(px.alpha(), c.alpha);
        // The colours are kept, also where the picture is fully transparent.
        EXPECT_TRUE(fixtures::nearColor(QColor(px.red(), px.green(), px.blue()), QColor(200, 40, 10), 2))
            << fixtures::colorText(px);
    }
    // An unreadable picture writes nothing and leaves no older file behind.
    const QString bad = dir + QStringLiteral("/bad.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_FALSE(WritePictureWithOpacity(bad, dir + QStringLiteral("/out.png"), 60, 1280, 720, true, true));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/out.png")));
}

namespace {

// `count` frames of a 2x2 picture in `dir`, links of a few files (a file
// system takes some tens of thousands of links to one file).
void linkFrames(const QString &dir, int count)
{
    QDir().mkpath(dir);
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray from;
    for (int i = 1; i <= count; ++i) {
        const QString name = dir + u'/' + frameName(i);
        if (i % 30000 == 1) {
            ASSERT_EQ(pictureio::savePicture(img, name, pictureio::Bmp, 0), pictureio::WriteResult::Ok);
            from = QFile::encodeName(name);
        } else {
            ASSERT_EQ(::link(from.constData(), QFile::encodeName(name).constData()), 0);
        }
    }
}

} // namespace

TEST(BlendSeriesAvi, SeventyThousandFramesAllReachTheFile)
{
    const QString dir = fixtures::freshDir(QStringLiteral("avi70k"));
    const int count = 70000;
    linkFrames(dir + QStringLiteral("/Images"), count);
    const QString avi = dir + QStringLiteral("/Avi.avi");
    int statuses = 0;
    JobHooks hooks;
    hooks.status = [&](const QString &) { ++statuses; };
    ASSERT_EQ(writeAvi(dir + QStringLiteral("/Images"), avi, count, hooks), JobEnd::Ok);
    EXPECT_EQ(statuses, count + 1);
    const QString packets = fixtures::runFfprobe({QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-count_packets"), QStringLiteral("-select_streams"),
                                                  QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                                  QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"),
                                                  QStringLiteral("csv=p=0"), avi});
    EXPECT_EQ(packets.trimmed(), QStringLiteral("70000"));
    QDir(dir).removeRecursively();
}

TEST(BlendSeriesAvi, StopIsSeenAtEveryFrame)
{
    const QString dir = fixtures::freshDir(QStringLiteral("avistop"));
    linkFrames(dir + QStringLiteral("/Images"), 20);
    const QString avi = dir + QStringLiteral("/Avi.avi");
    QStringList texts;
    JobHooks hooks;
    hooks.status = [&](const QString &t) { texts << t; };
    hooks.stopRequested = [&] { return texts.size() >= 5; };
    EXPECT_EQ(writeAvi(dir + QStringLiteral("/Images"), avi, 20, hooks), JobEnd::Stopped);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), kStopped);
    EXPECT_EQ(texts.size(), 6);
    EXPECT_FALSE(QFileInfo::exists(avi));
}

namespace {

// `count` frames of `size` in `dir` as the extraction leaves them, each
// one a different picture.
void writeFrames(const QString &dir, int count, QSize size)
{
    QDir().mkpath(dir);
    for (int i = 1; i <= count; ++i) {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, qRgb((x * 9 + i * 40) & 0xFF, (y * 7 + i * 25) & 0xFF, (x * y + i * 3) & 0xFF));
        ASSERT_EQ(pictureio::savePicture(img, dir + u'/' + frameName(i), pictureio::Bmp, 0),
                  pictureio::WriteResult::Ok);
    }
}

// A job laying the opacity step's picture `semi` on the `count` frames of
// work/Src, into work/<name> and work/<name>.mp4.
Job seriesJob(const QString &work, const QString &semi, const QString &name, int count)
{
    Job job;
    job.mainVideo = work + QStringLiteral("/none.mp4");
    job.picture = semi;
    job.output = work + u'/' + name + QStringLiteral(".mp4");
    job.srcDir = work + QStringLiteral("/Src");
    job.imagesDir = work + u'/' + name;
    job.aviFile = work + u'/' + name + QStringLiteral(".avi");
    job.workDir = work;
    job.frameCount = count;
    job.opacity = 60;
    job.mode = 2; // multiply: the frame's pixel and the picture's both count
    job.startSeconds = 0;
    job.endSeconds = 100;
    job.start = QDateTime::currentDateTime();
    return job;
}

// The frame pass of seriesJob(): the bytes of the frames it wrote. The job
// is stopped once its frames are made (no tool runs); `status` sees every
// text before that.
QList<QByteArray> blendedFrames(const QString &work, const QString &semi, const QString &name, int count,
                                const std::function<void(const QString &)> &status = {})
{
    const Job job = seriesJob(work, semi, name, count);
    bool framesMade = false;
    JobHooks hooks;
    hooks.status = [&](const QString &text) {
        if (status)
            status(text);
        framesMade = framesMade || text.startsWith(QStringLiteral("正片叠底预处理Ok"));
    };
    hooks.stopRequested = [&] { return framesMade; };
    EXPECT_EQ(makeOutput(job, hooks), JobEnd::Stopped);
    QList<QByteArray> frames;
    for (int i = 1; i <= count; ++i)
        frames << pics::fileBytes(job.imagesDir + u'/' + frameName(i));
    return frames;
}

QImage busyPicture(int w, int h, bool alpha = false)
{
    QImage img = pics::gradient(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x * 7 + y * 13) % 11 < 3)
                img.setPixel(x, y,
                             qRgba((x * 5) & 0xFF, (255 - y) & 0xFF, (x ^ y) & 0xFF, alpha ? (y * 9) & 0xFF : 255));
    return img;
}

} // namespace

TEST(BlendSeriesShownPart, APictureBeyondTheFrameBlendsOnlyItsShownPartToTheSameFrames)
{
    // Frames of 64 x 48; each picture laid at its own size (neither fit
    // option) goes through the opacity step three ways: whole, as the
    // series once did; as its shown part; and cut by hand beforehand. All
    // three blend to the same frames, byte for byte, and the shown part is
    // all the opacity step gets.
    const QString work = fixtures::freshDir(QStringLiteral("blend-shown-part"));
    const QSize frame(64, 48);
    const int count = 3;
    writeFrames(work + QStringLiteral("/Src"), count, frame);
    const QImage photo = busyPicture(203, 151);
    struct Case
    {
        const char *name;
        QString picture;
    };
    QList<Case> cases;
    for (int o : {0, 6, 8}) {
        const QString p = work + QStringLiteral("/photo o%1.jpg").arg(o);
        ASSERT_TRUE(fixtures::makeOrientedJpeg(p, photo, o));
        cases.append({o == 0 ? "photo" : o == 6 ? "photo o6" : "photo o8", p});
    }
    const QString wide = work + QStringLiteral("/wide.png"); // beyond the frame's width only, with alpha
    ASSERT_TRUE(busyPicture(150, 30, true).save(wide));
    const QString tall = work + QStringLiteral("/tall.gif");
    ASSERT_EQ(pictureio::savePicture(busyPicture(40, 90), tall, pictureio::Gif, 0), pictureio::WriteResult::Ok);
    const QString small = work + QStringLiteral("/small.png"); // within the frame: nothing to cut
    ASSERT_TRUE(busyPicture(50, 40, true).save(small));
    cases.append({"wide png with alpha", wide});
    cases.append({"tall gif", tall});
    cases.append({"small", small});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = pictureio::readPicture(c.picture);
        ASSERT_FALSE(whole.isNull());
        const QSize shown(std::min(whole.width(), frame.width()), std::min(whole.height(), frame.height()));

        const QString wholeSemi = work + QStringLiteral("/whole-For2.png");
        ASSERT_TRUE(WritePictureWithOpacity(c.picture, wholeSemi, 60, 64, 48, false, false));
        const QList<QByteArray> fromWhole = blendedFrames(work, wholeSemi, QStringLiteral("whole"), count);

        const QString part = shownpart::shownPartFile(c.picture, work + QStringLiteral("/TmpMe3.png"), 64, 48);
        EXPECT_EQ(part == c.picture, shown == whole.size());
        const QString partSemi = work + QStringLiteral("/For2.png");
        ASSERT_TRUE(WritePictureWithOpacity(part, partSemi, 60, 64, 48, false, false));
        EXPECT_EQ(pictureio::readPicture(partSemi).size(), shown);
        const QList<QByteArray> fromPart = blendedFrames(work, partSemi, QStringLiteral("part"), count);

        const QString byHand = work + QStringLiteral("/by-hand.png");
        ASSERT_TRUE(whole.copy(QRect(QPoint(0, 0), shown)).save(byHand));
        const QString handSemi = work + QStringLiteral("/hand-For2.png");
        ASSERT_TRUE(WritePictureWithOpacity(byHand, handSemi, 60, 64, 48, false, false));
        const QList<QByteArray> fromHand = blendedFrames(work, handSemi, QStringLiteral("hand"), count);

        for (int i = 0; i < count; ++i) {
            ASSERT_FALSE(fromWhole[i].isEmpty()) << i;
            EXPECT_TRUE(fromPart[i] == fromWhole[i]) << "frame " << i + 1;
            EXPECT_TRUE(fromHand[i] == fromWhole[i]) << "frame " << i + 1;
        }
        // The blend did something: the frames are not the extracted ones.
        EXPECT_FALSE(fromWhole[0] == pics::fileBytes(work + QStringLiteral("/Src/") + frameName(1)));
    }
}

TEST(BlendSeriesShownPart, ThePictureIsDecodedOnceForTheWholeSeries)
{
    // The picture file is replaced while the first frame's text is said:
    // every frame still shows the picture the series began with, since it
    // was decoded once (a photo too large for the reader to keep was once
    // decoded anew for every frame).
    const QString work = fixtures::freshDir(QStringLiteral("blend-decoded-once"));
    const int count = 4;
    writeFrames(work + QStringLiteral("/Src"), count, QSize(32, 24));
    const QString first = work + QStringLiteral("/first.png");
    const QString second = work + QStringLiteral("/second.png");
    ASSERT_TRUE(pics::filled(32, 24, QColor(250, 200, 30)).save(first));
    ASSERT_TRUE(pics::filled(32, 24, QColor(20, 60, 240)).save(second));
    const QString semi = work + QStringLiteral("/For2.png");
    ASSERT_TRUE(QFile::copy(first, semi));
    const QList<QByteArray> steady = blendedFrames(work, first, QStringLiteral("steady"), count);

    bool replaced = false;
    const auto replace = [&](const QString &t) {
        if (!replaced && t.startsWith(QStringLiteral("正片叠底中"))) {
            replaced = true;
            ASSERT_TRUE(QFile::remove(semi));
            ASSERT_TRUE(QFile::copy(second, semi));
        }
    };
    const QList<QByteArray> frames = blendedFrames(work, semi, QStringLiteral("replaced"), count, replace);
    ASSERT_TRUE(replaced);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(frames[i] == steady[i]) << "frame " << i + 1;
}

TEST(BlendSeriesOutput, ALinkAtTheOutputsNameGoesBeforeTheToolWritesThere)
{
    // The tool writes the output with -y, and so through a link at its
    // name: a link there, also one that leads nowhere, goes before the
    // tool runs, and the file it names is never made.
    const QString work = fixtures::freshDir(QStringLiteral("blend-output-link"));
    writeFrames(work + QStringLiteral("/Src"), 2, QSize(16, 12));
    const QString semi = work + QStringLiteral("/For2.png");
    ASSERT_TRUE(pics::filled(16, 12, QColor(250, 200, 30)).save(semi));
    const QString elsewhere = work + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString missing = elsewhere + QStringLiteral("/not-yet.mp4");
    const Job job = seriesJob(work, semi, QStringLiteral("linked"), 2);
    ASSERT_TRUE(QFile::link(missing, job.output));

    int runs = 0;
    JobHooks hooks;
    hooks.runTool = [&](const QString &) {
        // As the tool opens its output: through whatever lies at the name.
        QFile out(job.output);
        if (out.open(QIODevice::WriteOnly))
            out.write("no video");
        ++runs;
        ToolRunEnd end;
        end.started = true;
        end.noteExit(0, true);
        return end;
    };
    EXPECT_EQ(makeOutput(job, hooks), JobEnd::Failed);
    EXPECT_GT(runs, 0);
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
