/*
 * Tests the AVI writer through AviOpen, AviAddFrame and AviClose, and through AviWriter directly
 * for the full-disk case, by reading the written file back with the avi helpers. Each test writes
 * into its own folder; TearDown closes whatever series is still open. indexedFrames follows the
 * OpenDML super index in the first RIFF part to each ix00 standard index and collects the frame
 * bytes each entry points to. It returns an empty vector on any mismatch, so the size assertions
 * that follow fail. The tests cover part sizes, rate limits, unreadable or mismatched frames, gaps
 * in the numbering, failed writes and a full disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include "imaging/avi_writer.h"
#include "imaging/picture_io.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/small_disk.h"
#include "imaging/avi_helpers.h"

namespace {

class AviFiles : public ::testing::Test
{
protected:
    // Every test works in the folder freshDir gives for the name avi and writes its video to
    // Avi.avi inside it.
    void SetUp() override
    {
        dir = fixtures::freshDir(QStringLiteral("avi"));
        out = dir + QStringLiteral("/Avi.avi");
    }
    // Ends any series that a failed assertion left open before the next test opens one.
    void TearDown() override { AviClose(); }
    QString frameFile(int n, const QByteArray &bytes)
    {
        // Pads the number with zeros to nine digits, so frame 1 becomes 000000001.bmp.
        const QString p = dir + QStringLiteral("/%1.bmp").arg(n, 9, 10, QLatin1Char('0'));
        // This uses EXPECT rather than ASSERT because a fatal gtest assertion can only return from
        // a function that returns void.
        EXPECT_TRUE(pics::writeBytes(p, bytes));
        return p;
    }
    // Frame `n` of a 16 x 8 series: its own marker.
    QString series(int n) { return frameFile(n, avi::frame(16, 8, QColor(n % 256, 30, 60), n)); }
    QString dir, out;
};

// The frame data the indexes of a file point to, in order.
std::vector<QByteArray> indexedFrames(const QByteArray &b)
{
    // An empty result makes the callers' frame-count assertions fail, which is how a missing or
    // inconsistent index shows up.
    std::vector<QByteArray> frames;
    const avi::Chunk riff0 = avi::chunks(b, 0, b.size()).front();
    avi::Chunk indx;
    if (!avi::find(b, riff0, "indx", indx))
        return frames;
    // d is where the super index data starts. The entry count sits at offset 4 and the 16-byte
    // entries begin at offset 24.
    const qint64 d = indx.offset + 8;
    const quint32 parts = avi::u32(b, d + 4);
    for (quint32 p = 0; p < parts; ++p) {
        // Entry p holds an 8-byte file offset of a standard index, its 4-byte size and a 4-byte
        // duration. For p = 2 the entry sits at d + 56.
        const qint64 e = d + 24 + 16 * p;
        const qint64 ix = qint64(avi::u64(b, e));
        if (b.mid(ix, 4) != "ix00")
            return {};
        // In the standard index data the entry count is at offset 4 and the 64-bit base offset at
        // 12. The 8-byte entries follow from offset 24.
        const quint32 n = avi::u32(b, ix + 8 + 4);
        const qint64 base = qint64(avi::u64(b, ix + 8 + 12));
        // The super index duration must equal the number of frames this part's index lists.
        if (avi::u32(b, e + 12) != n)
            return {};
        for (quint32 k = 0; k < n; ++k) {
            // Each offset is relative to the base and points at the frame data past its 8-byte
            // chunk header, so the header is read at off - 8.
            const qint64 off = base + avi::u32(b, ix + 8 + 24 + 8 * k);
            const quint32 size = avi::u32(b, ix + 8 + 24 + 8 * k + 4);
            // The header must name a 00db chunk and carry the same size the index gives.
            if (b.mid(off - 8, 4) != "00db" || avi::u32(b, off - 4) != size)
                return {};
            frames.push_back(b.mid(off, size));
        }
    }
    return frames;
}

} // namespace

TEST_F(AviFiles, PartsStayWithinThePartSizeAndEveryIndexAgrees)
{
    const int count = 100;
    std::vector<QByteArray> bits;
    // Each 16 x 8 frame is 384 bytes of pixels, or 392 with its chunk header. 100 frames take
    // about 39 KB, which cannot fit in parts capped at 8192 bytes, so at least five parts are
    // expected.
    ASSERT_TRUE(AviOpen(0, series(1), out, 18, AviLimits{8192, 64}));
    for (int i = 1; i <= count; ++i) {
        const QString f = series(i);
        // The bytes past the 14-byte file header and the 40-byte info header are the pixels the
        // writer must store unchanged.
        bits.push_back(pics::fileBytes(f).mid(54));
        ASSERT_TRUE(AviAddFrame(i, f));
    }
    ASSERT_EQ(AviClose(), 0);

    const QByteArray b = pics::fileBytes(out);
    const std::vector<avi::Chunk> top = avi::chunks(b, 0, b.size());
    ASSERT_GE(top.size(), 5u);
    qint64 end = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i].id, "RIFF");
        EXPECT_EQ(top[i].form, i == 0 ? QByteArray("AVI ") : QByteArray("AVIX"));
        // 8 + size is the whole part including its header, and it must stay within the 8192-byte
        // cap.
        EXPECT_LE(8 + qint64(top[i].size), 8192) << "part " << i;
        end = top[i].offset + 8 + top[i].size;
    }
    // The parts must follow each other with nothing after the last one.
    EXPECT_EQ(end, b.size());

    const std::vector<QByteArray> frames = indexedFrames(b);
    ASSERT_EQ(frames.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(frames[size_t(i)], bits[size_t(i)]) << i;

    avi::Chunk avih, strh, dmlh, idx1, indx;
    ASSERT_TRUE(avi::find(b, top[0], "avih", avih));
    ASSERT_TRUE(avi::find(b, top[0], "strh", strh));
    ASSERT_TRUE(avi::find(b, top[0], "dmlh", dmlh));
    ASSERT_TRUE(avi::find(b, top[0], "idx1", idx1));
    ASSERT_TRUE(avi::find(b, top[0], "indx", indx));
    // The super index needs one entry for each RIFF part: the AVI part and each AVIX part.
    EXPECT_EQ(avi::u32(b, indx.offset + 8 + 4), quint32(top.size())) << "one super index entry a part";
    EXPECT_EQ(avi::u32(b, dmlh.offset + 8), quint32(count));
    // Offsets follow the stream header layout: scale at 20, rate at 24, length at 32. Rate 18 over
    // scale 1 means 18 frames a second.
    EXPECT_EQ(avi::u32(b, strh.offset + 8 + 32), quint32(count)) << "stream length";
    EXPECT_EQ(avi::u32(b, strh.offset + 8 + 24), 18u) << "rate";
    EXPECT_EQ(avi::u32(b, strh.offset + 8 + 20), 1u) << "scale";
    // The main header's total-frames field at offset 16 counts only the first part, one frame for
    // each 16-byte idx1 entry. Width and height follow at offsets 32 and 36.
    EXPECT_EQ(avi::u32(b, avih.offset + 8 + 16), idx1.size / 16) << "frames of the first part";
    EXPECT_EQ(avi::u32(b, avih.offset + 8 + 32), 16u);
    EXPECT_EQ(avi::u32(b, avih.offset + 8 + 36), 8u);
    // The old index points at the first part's frames, counted from 'movi'.
    avi::Chunk movi;
    ASSERT_TRUE(avi::find(b, top[0], "movi", movi));
    // The first idx1 entry's offset (at 8) is measured from the movi form code, 8 bytes into the
    // movi chunk, so adding it lands on the first frame chunk's header.
    const qint64 firstChunk = movi.offset + 8 + avi::u32(b, idx1.offset + 8 + 8);
    EXPECT_EQ(b.mid(firstChunk, 4), "00db");
    // Flag 0x10 at offset 4 marks a key frame.
    EXPECT_EQ(avi::u32(b, idx1.offset + 8 + 4), 0x10u) << "key frame";
    // The stream format is the first frame's info block.
    avi::Chunk strf;
    ASSERT_TRUE(avi::find(b, top[0], "strf", strf));
    EXPECT_EQ(strf.size, 40u);
    // The strf data must equal bytes 14 to 53 of the first frame file, which is its 40-byte info
    // header.
    EXPECT_EQ(b.mid(strf.offset + 8, 40), pics::fileBytes(series(1)).mid(14, 40));
    // The filter lists only dot-named and hidden files, and none may remain after the close.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).size(), 0)
        << "no temporary file left";
}

TEST_F(AviFiles, RateIsKeptWithin1And30)
{
    struct Case
    {
        int asked, written;
    };
    // Each case pairs the requested rate with the rate the stream header must hold: below 1
    // becomes 1, above 30 becomes 30.
    for (const Case &c : {Case{0, 1}, Case{-5, 1}, Case{18, 18}, Case{60, 30}}) {
        ASSERT_TRUE(AviOpen(0, series(1), out, c.asked));
        ASSERT_TRUE(AviAddFrame(1, series(1)));
        ASSERT_EQ(AviClose(), 0);
        const QByteArray b = pics::fileBytes(out);
        avi::Chunk strh;
        ASSERT_TRUE(avi::find(b, avi::chunks(b, 0, b.size()).front(), "strh", strh));
        EXPECT_EQ(avi::u32(b, strh.offset + 8 + 24), quint32(c.written)) << c.asked;
    }
}

TEST_F(AviFiles, AFirstFrameThatCannotBeReadLeavesNoFile)
{
    // A file already at the output path shows that a failed open removes it rather than leaving
    // the older video in place.
    ASSERT_TRUE(pics::writeBytes(out, "an older video"));
    ScopedScriptedUi ui;
    const QString missing = dir + QStringLiteral("/0.bmp");
    // The first frame file does not exist, so nothing can supply the stream format.
    EXPECT_FALSE(AviOpen(0, missing, out, 18));
    EXPECT_FALSE(QFileInfo::exists(out));
    // Expects two messages: the missing file with its path, then one shown with an exclamation
    // icon and its own title.
    ASSERT_EQ(ui.ui.messages.size(), 2);
    EXPECT_EQ(ui.ui.messages[0].text, QStringLiteral("文件不存在：\r\n") + missing);
    EXPECT_EQ(ui.ui.messages[1].text, QStringLiteral("无法加载列表中的第一张位图!"));
    EXPECT_EQ(ui.ui.messages[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.ui.messages[1].title, QStringLiteral("消息"));
    // Frames after it write nothing; closing reports the failure.
    EXPECT_FALSE(AviAddFrame(1, series(1)));
    EXPECT_NE(AviClose(), 0);
    EXPECT_FALSE(QFileInfo::exists(out));
    // An output folder that does not exist: no file either.
    EXPECT_FALSE(AviOpen(0, series(1), dir + QStringLiteral("/no/Avi.avi"), 18));
    EXPECT_NE(AviClose(), 0);
}

TEST_F(AviFiles, BadFramesRepeatTheHeldFrameAndSayItOncePerSeries)
{
    ScopedScriptedUi ui;
    const QString missing = dir + QStringLiteral("/missing.bmp");
    // This frame is 18 x 8 against the series' 16 x 8, so it is a BMP of the wrong size.
    const QString other = frameFile(900, avi::frame(18, 8, Qt::red));
    const QString png = dir + QStringLiteral("/png.bmp");
    ASSERT_TRUE(pics::gradient(16, 8).save(png, "PNG"));

    // Two rounds show that the once-per-series messages start over with each AviOpen.
    for (int round = 0; round < 2; ++round) {
        ui.ui.clear();
        ASSERT_TRUE(AviOpen(0, series(1), out, 18));
        // 1 good, 2 missing, 3 missing, 4 good, 5 wrong size, 6 wrong size,
        // 7 no BMP, 8 good.
        const std::vector<QString> files{series(1), missing, missing, series(4), other, other, png, series(8)};
        for (int i = 0; i < int(files.size()); ++i)
            ASSERT_TRUE(AviAddFrame(i + 1, files[size_t(i)]));
        ASSERT_EQ(AviClose(), 0);
        const std::vector<QByteArray> frames = indexedFrames(pics::fileBytes(out));
        // Every file, good or bad, still gets one index entry.
        ASSERT_EQ(frames.size(), 8u);
        const QByteArray one = pics::fileBytes(series(1)).mid(54), four = pics::fileBytes(series(4)).mid(54);
        EXPECT_EQ(frames[1], one);
        EXPECT_EQ(frames[2], one);
        EXPECT_EQ(frames[3], four);
        EXPECT_EQ(frames[4], four);
        EXPECT_EQ(frames[5], four);
        EXPECT_EQ(frames[6], four);
        EXPECT_EQ(frames[7], pics::fileBytes(series(8)).mid(54));
        // Each kind of failure once in this series.
        const QStringList texts = ui.ui.texts();
        // Expects three texts: the missing file once though two frames miss it, the wrong size
        // once though two frames have it, and the non-BMP file once.
        ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts[0], QStringLiteral("文件不存在：\r\n") + missing);
        EXPECT_EQ(texts[1], QStringLiteral("文件格式不支持：\r\n") + other);
        EXPECT_EQ(texts[2], QStringLiteral("文件格式不支持：\r\n") + png);
    }
}

TEST_F(AviFiles, IndexesCountFromTheFirstOneWrittenAndGapsRepeat)
{
    ASSERT_TRUE(AviOpen(0, series(1), out, 18));
    ASSERT_TRUE(AviAddFrame(1, series(1)));
    // Skipping 2 and 3 still writes entries for them, as copies of frame 1.
    ASSERT_TRUE(AviAddFrame(4, series(4))); // 2 and 3 repeat frame 1
    // A number at or below one already written is refused and writes nothing.
    EXPECT_FALSE(AviAddFrame(2, series(2))) << "a written frame is not written again";
    ASSERT_TRUE(AviAddFrame(5, series(5)));
    // Frame indexes past 16 bits.
    ASSERT_TRUE(AviAddFrame(40000, series(6)));
    ASSERT_EQ(AviClose(), 0);
    const std::vector<QByteArray> frames = indexedFrames(pics::fileBytes(out));
    ASSERT_EQ(frames.size(), size_t(40000));
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_EQ(frames[3], pics::fileBytes(series(4)).mid(54));
    EXPECT_EQ(frames[5], pics::fileBytes(series(5)).mid(54)) << "the gap repeats the held frame";
    EXPECT_EQ(frames[39999], pics::fileBytes(series(6)).mid(54));
}

TEST_F(AviFiles, AFailedWriteDeletesTheFileAndCloseAnswersTwiceAlike)
{
    // Room for two parts only: the third part cannot be indexed.
    ASSERT_TRUE(AviOpen(0, series(1), out, 18, AviLimits{2048, 2}));
    // At 392 bytes a frame, 40 frames come to about 15.7 KB, far more than two parts of 2048
    // bytes, so some AviAddFrame call must fail.
    bool failed = false;
    for (int i = 1; i <= 40 && !failed; ++i)
        failed = !AviAddFrame(i, series(i));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(AviAddFrame(41, series(1))) << "later frames write nothing";
    const int status = AviClose();
    EXPECT_NE(status, 0);
    // A second close repeats the same status.
    EXPECT_EQ(AviClose(), status);
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).size(), 0);

    // A good series closes with 0, twice.
    ASSERT_TRUE(AviOpen(0, series(1), out, 18));
    ASSERT_TRUE(AviAddFrame(1, series(1)));
    EXPECT_EQ(AviClose(), 0);
    EXPECT_EQ(AviClose(), 0);
    EXPECT_TRUE(QFileInfo::exists(out));
}

// A series that meets a full disk fails with that error and leaves a note
// of the folder, so a caller can say so after the abandoned file has
// given its room back.
TEST_F(AviFiles, AFullDiskIsToldAsSuchAfterTheFileIsGone)
{
    const QString small = dir + QStringLiteral("/small");
    // Mounts a 256 KiB file system at small; if the test may not mount it, it is skipped.
    SmallDisk disk(small, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    const quint64 before = pictureio::diskFullWritesSoFar().count;
    AviWriter writer;
    const QByteArray frame(30000, 'x');
    // Uses the writer directly: a 40-byte zero format block, 100 x 100 frames of 30000 bytes (100
    // * 100 * 3) and rate 18.
    ASSERT_TRUE(writer.open(small + QStringLiteral("/a.avi"), QByteArray(40, '\0'), 100, 100, frame.size(), 18));
    int written = 0;
    // 100 such frames would need about 3 MB against 256 KiB, so addFrame must fail before the loop
    // ends.
    while (written < 100 && writer.addFrame(reinterpret_cast<const quint8 *>(frame.constData()), frame.size()))
        ++written;
    EXPECT_LT(written, 100);
    EXPECT_EQ(writer.lastError(), ENOSPC);
    // Exactly one full-disk write is added, recorded with the cleaned folder path, and the
    // abandoned file is gone from the small disk.
    EXPECT_EQ(pictureio::diskFullWritesSoFar().count, before + 1);
    EXPECT_EQ(pictureio::diskFullWritesSoFar().lastFolder, QDir::cleanPath(small));
    EXPECT_TRUE(QDir(small).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
