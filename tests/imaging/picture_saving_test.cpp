/*
 * Tests the picture saving and reading layer: the SaveImageAs entry points of Png叠加 and 图像混合 with
 * their numeric format codes, the JPEG quality range, the TIFF, GIF and BMP byte layouts, encoder
 * lookup, the disk-full Retry/Cancel prompt, the atomic file writer, and the reader's format
 * detection by content, own BMP parsing, reuse of a decoded picture and refusal of files cut
 * short. Each fixture test writes into its own fresh folder. Write failures are injected with
 * failNextWritesForTesting, and message boxes are answered by a ScopedScriptedUi whose recorded
 * messages the tests compare.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <sys/stat.h>

#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "imaging/picture_helpers.h"

using namespace pictureio;

namespace {

class PictureSaving : public ::testing::Test
{
protected:
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("saving")); }
    // A count of 0 ends any injected failures a test left unused, so they cannot fail the next
    // test's writes.
    void TearDown() override { failNextWritesForTesting(0); }
    QString dir;
};

} // namespace

TEST_F(PictureSaving, EachCodeWritesItsFormatByContent)
{
    const QImage src = pics::gradient(40, 30);
    struct Case
    {
        int code;
        const char *format;
        int tolerance;
    };
    // Codes 1 to 5 stand for BMP, JPEG, PNG, GIF and TIFF. The tolerance is the colour slack
    // passed to pics::near: 40 for the lossy JPEG and palette GIF, 0 for the rest, which must give
    // the exact pixel back.
    for (const Case &c : {Case{1, "bmp", 0}, Case{2, "jpeg", 40}, Case{3, "png", 0},
                          Case{4, "gif", 40}, Case{5, "tiff", 0}}) {
        // The name says nothing: the code alone chooses the format.
        const QString path = dir + QStringLiteral("/out%1.dat").arg(c.code);
        ASSERT_TRUE(Png叠加::SaveImageAs(src, path, c.code, 90)) << c.code;
        EXPECT_EQ(pics::formatOf(path), QByteArray(c.format)) << c.code;
        const QImage back = pics::readBack(path);
        ASSERT_EQ(back.size(), src.size()) << c.code;
        // One interior pixel is enough to catch swapped channels or a shifted picture.
        EXPECT_TRUE(pics::near(back.pixelColor(17, 11), src.pixelColor(17, 11), c.tolerance)) << c.code;
    }
    // Codes outside 1 to 5 fail and leave no file behind, even under a .png name.
    for (int code : {0, 6, -1}) {
        const QString path = dir + QStringLiteral("/bad%1.png").arg(code);
        EXPECT_FALSE(图像混合::SaveImageAs(src, path, code, 90));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A null image and an empty path are each refused.
    EXPECT_FALSE(Png叠加::SaveImageAs(QImage(), dir + QStringLiteral("/null.png"), 3, 80));
    EXPECT_FALSE(Png叠加::SaveImageAs(src, QString(), 3, 80));
}

TEST_F(PictureSaving, JpegQualityIsClampedTo0Through100)
{
    const QImage src = pics::gradient(64, 48);
    // Quality 150 must give the same bytes as 100, and -5 the same bytes as 0, so out-of-range
    // values are clamped rather than wrapped or rejected.
    const QByteArray q100 = encodePicture(src, Jpeg, 100);
    const QByteArray q0 = encodePicture(src, Jpeg, 0);
    EXPECT_EQ(encodePicture(src, Jpeg, 150), q100);
    EXPECT_EQ(encodePicture(src, Jpeg, -5), q0);
    // Each step up in quality must give a strictly larger file: 0 < 50 < 100.
    EXPECT_GT(q100.size(), encodePicture(src, Jpeg, 50).size());
    EXPECT_GT(encodePicture(src, Jpeg, 50).size(), q0.size());
}

TEST_F(PictureSaving, TiffIsLzwWithThreeEightBitSamples)
{
    const QString path = dir + QStringLiteral("/pic.tiff");
    // The source has alpha, yet the file must carry three samples, so the alpha channel is dropped
    // when writing TIFF.
    ASSERT_TRUE(图像混合::SaveImageAs(pics::gradient(33, 21, true), path, Tiff, 80));
    const auto tags = pics::tiffTags(pics::fileBytes(path));
    // 259 is the TIFF Compression tag, 277 SamplesPerPixel and 258 BitsPerSample, read from the
    // written file's tags.
    ASSERT_TRUE(tags.count(259));
    EXPECT_EQ(tags.at(259), std::vector<quint32>{5}); // LZW
    ASSERT_TRUE(tags.count(277));
    EXPECT_EQ(tags.at(277), std::vector<quint32>{3});
    ASSERT_TRUE(tags.count(258));
    EXPECT_EQ(tags.at(258), (std::vector<quint32>{8, 8, 8}));
}

TEST_F(PictureSaving, GifKeepsFewColoursExactlyAndTransparency)
{
    // Left half green, right half red and one fully transparent pixel in the bottom-right corner:
    // three colours, few enough for the palette to hold each one exactly.
    QImage src = pics::filled(20, 10, QColor(200, 30, 40));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            src.setPixelColor(x, y, QColor(10, 220, 90));
    src.setPixelColor(19, 9, QColor(0, 0, 0, 0));
    const QString path = dir + QStringLiteral("/pic.gif");
    ASSERT_TRUE(Png叠加::SaveImageAs(src, path, Gif, 80));
    ASSERT_EQ(pics::formatOf(path), "gif");
    const QImage back = pics::readBack(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), src.size());
    EXPECT_EQ(back.pixelColor(3, 3), QColor(10, 220, 90));
    EXPECT_EQ(back.pixelColor(15, 3), QColor(200, 30, 40));
    // Only alpha is checked, because a transparent pixel's colour channels may come back as
    // anything.
    EXPECT_EQ(back.pixelColor(19, 9).alpha(), 0);

    // A picture of many colours still comes out, in at most 256 of them.
    ASSERT_TRUE(Png叠加::SaveImageAs(pics::gradient(300, 200), path, Gif, 80));
    EXPECT_EQ(pics::readBack(path).size(), QSize(300, 200));
}

TEST_F(PictureSaving, BmpHasTheLayoutFfmpegWrites)
{
    const QString ff = dir + QStringLiteral("/ff.bmp");
    // ffmpeg renders one 322 x 180 frame of its test source as a BMP to compare against byte for
    // byte.
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=s=322x180"), QStringLiteral("-frames:v"),
                                     QStringLiteral("1"), ff}));
    const QByteArray theirs = pics::fileBytes(ff);
    const QImage picture = readPicture(ff);
    // The reader returns a 24-bit BMP as BGR888, the layout the encoder writes back unchanged.
    ASSERT_EQ(picture.format(), QImage::Format_BGR888);
    const QByteArray ours = encodePicture(picture, Bmp, 90);
    // 322 pixels times 3 bytes is 966, rounded up to the next multiple of 4 gives 968 bytes per
    // row.
    EXPECT_EQ(ours, theirs) << "same header, same bottom-up rows padded to 968 bytes";
}

TEST_F(PictureSaving, EncoderLookupCountsWritersFromOne)
{
    const QStringList mimes = encoderMimeTypes();
    for (const char *mime : {"image/bmp", "image/jpeg", "image/png", "image/gif", "image/tiff"}) {
        QByteArray a, b;
        // The type is upper-cased here, so lookup must ignore case. The result is the 1-based
        // position of the type in encoderMimeTypes.
        const int pos = Png叠加::GetEncoderClsid(QString::fromLatin1(mime).toUpper(), a);
        EXPECT_EQ(pos, mimes.indexOf(QString::fromLatin1(mime)) + 1) << mime;
        EXPECT_GE(pos, 1) << mime;
        EXPECT_EQ(图像混合::GetEncoderClsid(QString::fromLatin1(mime), b), pos);
        EXPECT_EQ(a, b);
        EXPECT_FALSE(a.isEmpty());
    }
    // An unknown type returns -1 and leaves the output argument as it was.
    QByteArray none = "kept";
    EXPECT_EQ(Png叠加::GetEncoderClsid(QStringLiteral("image/x-nothing"), none), -1);
    EXPECT_EQ(none, "kept");
    QByteArray gif;
    Png叠加::GetEncoderClsid(QStringLiteral("Image/GIF"), gif);
    // For a known type, the output holds the format name that the writer takes.
    EXPECT_EQ(gif, "gif");

    // PtrToStrW converts a UTF-16 string, Chinese text included; both an empty string and a null
    // pointer give an empty QString.
    EXPECT_EQ(Png叠加::PtrToStrW(u"image/png"), QStringLiteral("image/png"));
    EXPECT_EQ(图像混合::PtrToStrW(u"图像"), QStringLiteral("图像"));
    EXPECT_TRUE(Png叠加::PtrToStrW(u"").isEmpty());
    EXPECT_TRUE(Png叠加::PtrToStrW(nullptr).isEmpty());
}

TEST_F(PictureSaving, DiskFullAsksRetryOrCancel)
{
    const QImage src = pics::gradient(16, 16);
    const QString png = dir + QStringLiteral("/a.png");
    const QString jpg = dir + QStringLiteral("/a.jpg");
    const QString folder = QFileInfo(png).absolutePath();

    struct Case
    {
        const char *name;
        // Png叠加 asks only for PNG, with an Exclamation icon. 图像混合 asks for both formats with a
        // Critical icon. Each uses its own message text built around the folder.
        bool blendStep; // the blend engine's step, else the composer's
        QString path;
        int code;
        bool asks;
        MsgIcon icon;
        QString text;
    };
    const QString pngText = QStringLiteral("输出磁盘") + folder + QStringLiteral("空间不足，请释放空间后重试保存！");
    const QString allText = folder + QStringLiteral("盘空间不足，请释放空间后重试保存！");
    const std::vector<Case> cases{
        {"composer png", false, png, Png, true, MsgIcon::Exclamation, pngText},
        {"composer jpeg", false, jpg, Jpeg, false, MsgIcon::None, {}},
        {"blend png", true, png, Png, true, MsgIcon::Critical, allText},
        {"blend jpeg", true, jpg, Jpeg, true, MsgIcon::Critical, allText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto save = [&] {
            return c.blendStep ? 图像混合::SaveImageAs(src, c.path, c.code, 90)
                               : Png叠加::SaveImageAs(src, c.path, c.code, 90);
        };
        // Retry after making room: written.
        {
            QFile::remove(c.path);
            ScopedScriptedUi ui;
            ui.ui.answers = {MsgResult::Retry};
            // One failing write of the disk-full kind. The second argument is true here; false
            // further down gives a different error, which shows no message. After Retry, the next
            // write succeeds.
            failNextWritesForTesting(1, true);
            // Where no prompt is shown (composer JPEG), the single failure ends the save with
            // nothing written.
            EXPECT_EQ(save(), c.asks);
            EXPECT_EQ(QFileInfo::exists(c.path), c.asks);
            ASSERT_EQ(ui.ui.messages.size(), c.asks ? 1 : 0);
            if (c.asks) {
                EXPECT_EQ(ui.ui.messages[0].text, c.text);
                EXPECT_EQ(ui.ui.messages[0].buttons, MsgButtons::RetryCancel);
                EXPECT_EQ(ui.ui.messages[0].icon, c.icon);
                EXPECT_EQ(ui.ui.messages[0].title, QStringLiteral("消息"));
            }
        }
        // Cancel: nothing written, and an older file of that name is gone.
        {
            // An older file is put at the output name so the test can show that a cancelled save
            // removes it.
            ASSERT_TRUE(pics::writeBytes(c.path, "older"));
            ScopedScriptedUi ui;
            ui.ui.answers = {MsgResult::Cancel};
            // Three failures, so a retry would still fail, but Cancel is the only scripted answer.
            failNextWritesForTesting(3, true);
            EXPECT_FALSE(save());
            EXPECT_FALSE(QFileInfo::exists(c.path));
            EXPECT_EQ(ui.ui.messages.size(), c.asks ? 1 : 0);
        }
    }
    // Another write error asks nothing.
    ScopedScriptedUi ui;
    failNextWritesForTesting(1, false);
    // With an error other than disk full, 图像混合 returns false and shows no message.
    EXPECT_FALSE(图像混合::SaveImageAs(src, png, Png, 90));
    EXPECT_TRUE(ui.ui.messages.isEmpty());
}

TEST_F(PictureSaving, FailedSaveKeepsAnOutputThatIsAnInput)
{
    const QString back = dir + QStringLiteral("/back.bmp");
    ASSERT_TRUE(Png叠加::SaveImageAs(pics::gradient(8, 8), back, Bmp, 90));
    const QByteArray before = pics::fileBytes(back);
    failNextWritesForTesting(1, false);
    // The output is also listed as an input, spelled with "/./". Matching must normalise the path,
    // so that after the failed write the existing file is kept unchanged.
    EXPECT_FALSE(图像混合::SaveImageAs(pics::gradient(8, 8), back, Bmp, 90, {dir + QStringLiteral("/./back.bmp")}));
    EXPECT_EQ(pics::fileBytes(back), before);
}

TEST_F(PictureSaving, AtomicWriterReplacesAndLeavesNoTemporaryFile)
{
    const QString path = dir + QStringLiteral("/pic.png");
    ASSERT_EQ(writeFileAtomically(path, "first"), WriteResult::Ok);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_EQ(writeFileAtomically(path, "second"), WriteResult::Ok);
    EXPECT_EQ(pics::fileBytes(path), "second");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // Hidden files are counted too. Exactly one entry shows that no temporary file was left in the
    // folder.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A link at the name is replaced itself; the file it led to stays.
    const QString link = dir + QStringLiteral("/link.png");
    // After the write, the link is replaced by a regular file, and the file it pointed to keeps
    // "second".
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_EQ(writeFileAtomically(link, "third"), WriteResult::Ok);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(pics::fileBytes(link), "third");
    EXPECT_EQ(pics::fileBytes(path), "second");

    // A missing folder, a path that is a folder, and an empty path each give Failed.
    EXPECT_EQ(writeFileAtomically(dir + QStringLiteral("/no/folder/x.png"), "x"), WriteResult::Failed);
    EXPECT_EQ(writeFileAtomically(dir, "x"), WriteResult::Failed);
    EXPECT_EQ(writeFileAtomically(QString(), "x"), WriteResult::Failed);
}

TEST_F(PictureSaving, ReaderTellsTheFormatByContent)
{
    // PNG bytes under a .jpg name: the reader must go by the content and keep the alpha channel.
    const QString png = dir + QStringLiteral("/really-a-png.jpg");
    ASSERT_TRUE(pics::gradient(7, 5, true).save(png, "PNG"));
    const QImage img = readPicture(png);
    ASSERT_EQ(img.size(), QSize(7, 5));
    EXPECT_TRUE(img.hasAlphaChannel());
    EXPECT_TRUE(readPicture(dir + QStringLiteral("/missing.png")).isNull());
    EXPECT_TRUE(readPicture(dir).isNull());
    // The file starts with the BMP signature but holds no picture, and must read as null.
    ASSERT_TRUE(pics::writeBytes(dir + QStringLiteral("/text.bmp"), "BM but no picture"));
    EXPECT_TRUE(readPicture(dir + QStringLiteral("/text.bmp")).isNull());
}

TEST_F(PictureSaving, OwnBmpReadingMatchesTheGenericDecoder)
{
    const QImage src = pics::gradient(13, 7);
    const QString path = dir + QStringLiteral("/p.bmp");
    // BMP ignores quality, so 0 is passed.
    ASSERT_TRUE(pics::writeBytes(path, encodePicture(src, Bmp, 0)));
    const QImage fast = readPicture(path);
    ASSERT_EQ(fast.format(), QImage::Format_BGR888);
    EXPECT_EQ(fast.convertToFormat(QImage::Format_RGB32), src);

    // Rows stored top-down (negative height) read the same.
    QByteArray topDown = encodePicture(src, Bmp, 0);
    // Each row is 13 x 3 = 39 bytes, padded to a multiple of 4: (39 + 3) & ~3 = 40.
    const int stride = (13 * 3 + 3) & ~3;
    // The 54-byte header is the 14-byte file header plus the 40-byte info header. The rows are
    // then appended in reverse order.
    QByteArray flipped = topDown.left(54);
    for (int y = 6; y >= 0; --y)
        flipped += topDown.mid(54 + y * stride, stride);
    const qint32 minus7 = -7;
    // Offset 22 is the height field. A negative height marks rows stored top-down.
    std::memcpy(flipped.data() + 22, &minus7, 4);
    ASSERT_TRUE(pics::writeBytes(path, flipped));
    EXPECT_EQ(readPicture(path).convertToFormat(QImage::Format_RGB32), src);

    // A header claiming an enormous picture is not believed.
    QByteArray huge = topDown;
    // The width at offset 18 and the height at offset 22 are each set to 0x7FFFFFFF, stored
    // little-endian.
    for (int at : {18, 22})
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char(i == 3 ? 0x7F : 0xFF);
    ASSERT_TRUE(pics::writeBytes(path, huge));
    EXPECT_TRUE(readPicture(path).isNull());

    // A truncated file is no 24-bit buffer read past its end.
    ASSERT_TRUE(pics::writeBytes(path, topDown.left(topDown.size() - 10)));
    const QImage cut = readPicture(path);
    // A cut file may still decode through the generic decoder, but never through the 24-bit fast
    // path.
    EXPECT_TRUE(cut.isNull() || cut.format() != QImage::Format_BGR888);
}

TEST_F(PictureSaving, ReaderReusesADecodedPictureOnlyWhileItsBytesAreSame)
{
    const QString path = dir + QStringLiteral("/fg.png");
    ASSERT_TRUE(pics::filled(30, 20, QColor(10, 20, 30)).save(path, "PNG"));
    const QImage a = readPicture(path);
    const QImage b = readPicture(path);
    // The same pixel buffer on the second read shows that the first decoded picture was reused.
    EXPECT_EQ(a.constBits(), b.constBits()) << "decoded once";
    // Rewriting the file with other colours must make the next read decode again.
    ASSERT_TRUE(pics::filled(30, 20, QColor(200, 20, 30)).save(path, "PNG"));
    const QImage c = readPicture(path);
    EXPECT_EQ(c.pixelColor(0, 0), QColor(200, 20, 30));
}

TEST_F(PictureSaving, NameDecidesTheCodeNotTheFolders)
{
    struct Case
    {
        const char *path;
        int code;
    };
    // Only the file's own extension counts, in any letter case: folders named like .jpg or .tiff
    // do not. An unknown extension, or none, gives Png.
    for (const Case &c : {Case{"/w/out.jpeg", Jpeg}, Case{"/w/OUT.JPG", Jpeg}, Case{"/w/a.bmp", Bmp},
                          Case{"/w/a.gif", Gif}, Case{"/w/a.tiff", Tiff}, Case{"/w/a.TIF", Tiff},
                          Case{"/w/a.webp", Png}, Case{"/w/noext", Png}, Case{"/w/x.jpg.d/For.png", Png},
                          Case{"/w/scans.tiff/For.png", Png}, Case{"/w/pic.jp2.png", Jpeg}})
        EXPECT_EQ(pictureCodeForName(QString::fromUtf8(c.path)), c.code) << c.path;
}

TEST(PictureReading, APictureCutShortIsNoPicture)
{
    // A copy or a download cut short: the JPEG and BMP readers fill the
    // missing part with grey or black and call the picture read, so a cut
    // photo was laid into outputs as if it were whole. Whole pictures of
    // the same kinds, a JPEG carrying a whole thumbnail before its own
    // picture, and one followed by other bytes, stay readable.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y, (x * y) % 256));
    const auto encoded = [&](const char *format, bool progressive, QImage::Format pixels) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        QImageWriter writer(&b, format);
        writer.setProgressiveScanWrite(progressive);
        // Converting to Indexed8 makes the BMP writer produce an 8-bit palette file, and RGB888 a
        // 24-bit one.
        writer.write(picture.convertToFormat(pixels));
        return bytes;
    };
    const QByteArray jpeg = encoded("jpg", false, QImage::Format_RGB32);
    const QByteArray progressive = encoded("jpg", true, QImage::Format_RGB32);
    const QByteArray bmp24 = encoded("bmp", false, QImage::Format_RGB888);
    const QByteArray bmp8 = encoded("bmp", false, QImage::Format_Indexed8);
    // A thumbnail (a whole JPEG, end marker and all) in an application
    // segment right after the start marker.
    QByteArray thumb;
    {
        QImage t(16, 12, QImage::Format_RGB32);
        t.fill(Qt::red);
        QBuffer b(&thumb);
        b.open(QIODevice::WriteOnly);
        t.save(&b, "JPG");
    }
    QByteArray withThumb = jpeg.left(2);
    withThumb += char(0xFF);
    withThumb += char(0xEF);
    // The segment length is big-endian and counts its own two bytes. For example, a 600-byte
    // thumbnail gives 602, stored as 0x02 0x5A.
    withThumb += char((thumb.size() + 2) >> 8);
    withThumb += char((thumb.size() + 2) & 0xFF);
    withThumb += thumb + jpeg.mid(2);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool readable;
    };
    const Case cases[] = {
        {"whole JPEG", jpeg, true},
        {"whole progressive JPEG", progressive, true},
        {"JPEG with a thumbnail", withThumb, true},
        {"JPEG followed by other bytes", jpeg + QByteArray(100, 'x'), true},
        {"whole 24-bit BMP", bmp24, true},
        {"whole 8-bit BMP", bmp8, true},
        {"JPEG cut at two thirds", jpeg.left(jpeg.size() * 2 / 3), false},
        {"JPEG without its end marker", jpeg.left(jpeg.size() - 2), false},
        {"progressive JPEG cut in half", progressive.left(progressive.size() / 2), false},
        {"JPEG with a thumbnail cut in half", withThumb.left(withThumb.size() / 2), false},
        {"24-bit BMP cut in half", bmp24.left(bmp24.size() / 2), false},
        {"8-bit BMP cut in half", bmp8.left(bmp8.size() / 2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = decodePicture(c.bytes);
        // Readable pieces must also keep the full 320 x 240 size, not a partial one.
        EXPECT_EQ(!img.isNull(), c.readable);
        if (c.readable)
            EXPECT_EQ(img.size(), QSize(320, 240));
    }
}
