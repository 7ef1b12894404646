/*
 * Checks that the BMP reader loads, validates and writes back BMP files, using byte-exact files
 * built by the local `bmp` helper. The helper fills every field of the 14-byte file header and the
 * 40-byte info header, then a palette and numbered pixel bytes, so each accessor can be compared
 * with a known offset or value. Most tests reuse one `RecDIB` across a good load and later failed
 * loads. This checks that a refused file leaves the earlier frame untouched. The
 * `ScopedScriptedUi` guard captures each message box, so the tests can count the messages and
 * check their text, icon and title.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>
#include <functional>

#include "imaging/bmp_file.h"
#include "imaging/picture_io.h"
#include "platform/ui_services.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "imaging/picture_helpers.h"

namespace {

// Writes `v` little-endian into four bytes that must already exist at `at`, so 0x12345678 becomes
// 78 56 34 12.
void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
// Low byte first, as BMP header fields are stored.
void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A BMP file's bytes: `palette` colour entries after a 40-byte header,
// then the rows, each byte of the bits numbered so that reads show.
QByteArray bmp(int w, int h, int bits, int palette = 0, quint32 sizeImageField = 0xFFFFFFFF)
{
    // Rows are padded to a multiple of 4 bytes: 322 pixels at 24 bits is 7728 bits, (7728 + 31) /
    // 32 = 242 words, so 968 bytes.
    const int stride = ((w * bits + 31) / 32) * 4;
    // A negative height marks a top-down bitmap, but the data still holds |h| rows.
    const int rows = h < 0 ? -h : h;
    // 14 bytes of file header plus 40 of info header, then 4 bytes for each palette entry.
    const int offset = 54 + 4 * palette;
    QByteArray b(offset + stride * rows, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The file-size field holds the whole buffer length, which the reader reports as
    // SizeFileHeader.
    put32(b, 2, quint32(b.size()));
    put32(b, 10, quint32(offset));
    put32(b, 14, 40);
    put32(b, 18, quint32(w));
    put32(b, 22, quint32(h));
    put16(b, 26, 1);
    put16(b, 28, quint16(bits));
    // 0xFFFFFFFF asks for the true row-data size, and any other value is written as given so tests
    // can plant a zero or wrong size field.
    put32(b, 34, sizeImageField == 0xFFFFFFFF ? quint32(stride * rows) : sizeImageField);
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, quint32(palette));
    // Palette bytes hold their own index, so a copy of the info block that starts at the wrong
    // place shows up in memcmp.
    for (int i = 0; i < 4 * palette; ++i)
        b[54 + i] = char(i & 0xFF);
    // Each pixel byte is tied to its file position, so reading the bits from a shifted offset
    // gives different bytes.
    for (int i = offset; i < b.size(); ++i)
        b[i] = char((i * 7) & 0xFF);
    return b;
}

class BmpFile : public ::testing::Test
{
protected:
    // Each test gets an empty directory, so files from earlier tests never interfere.
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("recdib")); }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir + u'/' + name;
        // EXPECT rather than ASSERT, so the path is still returned and the load that follows
        // reports its own failure.
        EXPECT_TRUE(pics::writeBytes(p, bytes));
        return p;
    }
    QString dir;
};

} // namespace

TEST_F(BmpFile, ReadsFieldsInfoBlockAndBits)
{
    struct Case
    {
        const char *name;
        int w, h, bits, palette;
        int infoBlock, sizeImage;
    };
    // Expected sizes follow the stride rule: 10 pixels at 8 bits pad to 12 bytes × 4 rows = 48, 3
    // × 32 bits is 12 × 2 = 24, and 9 at 1 bit pads to 4 × 3 = 12. The info block is 40 + 4 ×
    // palette.
    for (const Case &c : {Case{"24-bit", 322, 180, 24, 0, 40, 968 * 180},
                          Case{"8-bit with 256 colours", 10, 4, 8, 256, 1064, 12 * 4},
                          Case{"top-down 32-bit", 3, -2, 32, 0, 40, 24},
                          Case{"1-bit", 9, 3, 1, 2, 48, 12}}) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = bmp(c.w, c.h, c.bits, c.palette);
        const QString path = file(QStringLiteral("f.bmp"), bytes);
        ScopedScriptedUi ui;
        RecDIB d;
        ASSERT_TRUE(d.CreateFromFile(path));
        EXPECT_TRUE(ui.ui.messages.isEmpty());
        // 19778 is 0x4D42, the bytes 'B','M' read as a little-endian 16-bit value.
        EXPECT_EQ(d.FileType(), 19778);
        EXPECT_EQ(d.SizeFileHeader(), bytes.size());
        EXPECT_EQ(d.BitOffset(), 54 + 4 * c.palette);
        EXPECT_EQ(d.SizeInfoHeader(), 40);
        EXPECT_EQ(d.Width(), c.w);
        // The signed height is reported unchanged, so -2 stays -2 for top-down data.
        EXPECT_EQ(d.Height(), c.h);
        EXPECT_EQ(d.Planes(), 1);
        EXPECT_EQ(d.BitCount(), c.bits);
        EXPECT_EQ(d.Compression(), 0);
        EXPECT_EQ(d.SizeImage(), c.sizeImage);
        EXPECT_EQ(d.XPPM(), 2835);
        EXPECT_EQ(d.YPPM(), 2835);
        EXPECT_EQ(d.ClrUsed(), c.palette);
        EXPECT_EQ(d.ClrImportant(), 0);
        EXPECT_EQ(d.SizeBitmapInfo(), c.infoBlock);
        // The info block starts right after the 14-byte file header and runs up to the bits, so it
        // includes the palette.
        EXPECT_EQ(0, std::memcmp(d.PointerToBitmapInfo(), bytes.constData() + 14, size_t(c.infoBlock)));
        EXPECT_EQ(0, std::memcmp(d.PointerToBits(), bytes.constData() + d.BitOffset(), size_t(c.sizeImage)));
    }
}

TEST_F(BmpFile, SizeFieldZeroOrWrongMeansTheRowsSize)
{
    // A zero, too small or absurdly large size field is ignored, and the reader uses the computed
    // 16-byte stride × 3 rows.
    for (quint32 field : {0u, 5u, 0xFFFFFFF0u}) {
        RecDIB d;
        ASSERT_TRUE(d.CreateFromFile(file(QStringLiteral("z.bmp"), bmp(5, 3, 24, 0, field)))) << field;
        EXPECT_EQ(d.SizeImage(), 16 * 3) << field;
    }
}

TEST_F(BmpFile, MissingAndUnreadableFilesSayWhy)
{
    ScopedScriptedUi ui;
    RecDIB d;
    const QString missing = dir + QStringLiteral("/none.bmp");
    EXPECT_FALSE(d.CreateFromFile(missing));
    ASSERT_EQ(ui.ui.messages.size(), 1);
    // A missing file gives a critical message that names the path after a line break.
    EXPECT_EQ(ui.ui.messages[0].text, QStringLiteral("文件不存在：\r\n") + missing);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.ui.messages[0].title, QStringLiteral("消息"));
    EXPECT_EQ(d.lastFailure(), RecDIB::Failure::Missing);

    ui.ui.clear();
    // A directory exists but cannot be read as a file, which is reported as a plain error with an
    // information icon.
    EXPECT_FALSE(d.CreateFromFile(dir));
    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(d.lastFailure(), RecDIB::Failure::Error);

    ui.ui.clear();
    // With messages off nothing is shown, but the text is still kept for lastMessage.
    d.setShowMessages(false);
    EXPECT_FALSE(d.CreateFromFile(missing));
    EXPECT_TRUE(ui.ui.messages.isEmpty());
    EXPECT_EQ(d.lastMessage(), QStringLiteral("文件不存在：\r\n") + missing);
}

TEST_F(BmpFile, APngNamedBmpIsRefused)
{
    const QString path = dir + QStringLiteral("/frame.bmp");
    // Real PNG bytes under a .bmp name: the signature check, not the extension, decides.
    ASSERT_TRUE(pics::gradient(8, 8).save(path, "PNG"));
    ScopedScriptedUi ui;
    RecDIB d;
    EXPECT_FALSE(d.CreateFromFile(path));
    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_EQ(ui.ui.messages[0].text, QStringLiteral("文件格式不支持：\r\n") + path);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.PointerToBits(), nullptr);
}

TEST_F(BmpFile, HostileHeadersAreRefusedAndKeepWhatWasRead)
{
    // A 6 × 4, 24-bit frame: 6 × 24 = 144 bits pads to 20 bytes per row, so 80 bytes of bits start
    // at 54.
    const QByteArray good = bmp(6, 4, 24);
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> mutate;
    };
    const std::vector<Case> cases{
        {"not BM", [](QByteArray &b) { b[1] = 'N'; }},
        {"info header below 40", [](QByteArray &b) { put32(b, 14, 39); }},
        {"info header past the bits", [](QByteArray &b) { put32(b, 14, 41); }},
        {"bit offset below 54", [](QByteArray &b) { put32(b, 10, 13); }},
        {"bit offset 0", [](QByteArray &b) { put32(b, 10, 0); }},
        {"bit offset past the end", [](QByteArray &b) { put32(b, 10, 0x7FFFFFF0); }},
        {"width 0", [](QByteArray &b) { put32(b, 18, 0); }},
        {"width negative", [](QByteArray &b) { put32(b, 18, quint32(-6)); }},
        {"height 0", [](QByteArray &b) { put32(b, 22, 0); }},
        {"height most negative", [](QByteArray &b) { put32(b, 22, 0x80000000u); }},
        {"two planes", [](QByteArray &b) { put16(b, 26, 2); }},
        {"7 bits", [](QByteArray &b) { put16(b, 28, 7); }},
        {"0 bits", [](QByteArray &b) { put16(b, 28, 0); }},
        {"run-length compressed", [](QByteArray &b) { put32(b, 30, 1); }},
        {"masks on 24 bits", [](QByteArray &b) { put32(b, 30, 3); }},
        {"JPEG inside", [](QByteArray &b) { put32(b, 30, 4); }},
        {"gigantic", [](QByteArray &b) { put32(b, 18, 0x7FFFFFFF); put32(b, 22, 0x7FFFFFFF); }},
        {"rows past the end", [](QByteArray &b) { put32(b, 22, 5); }},
        {"truncated bits", [](QByteArray &b) { b.chop(1); }},
        {"truncated header", [](QByteArray &b) { b.truncate(30); }},
        {"file header only", [](QByteArray &b) { b.truncate(14); }},
        {"empty", [](QByteArray &b) { b.clear(); }},
    };
    RecDIB d;
    // A good frame is loaded first so every refusal can be checked to keep it.
    ASSERT_TRUE(d.CreateFromFile(file(QStringLiteral("good.bmp"), good)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the good bytes, so the damage never builds up across cases.
        QByteArray bytes = good;
        c.mutate(bytes);
        const QString path = file(QStringLiteral("bad.bmp"), bytes);
        ScopedScriptedUi ui;
        EXPECT_FALSE(d.CreateFromFile(path));
        ASSERT_EQ(ui.ui.messages.size(), 1);
        EXPECT_EQ(ui.ui.messages[0].text, QStringLiteral("文件格式不支持：\r\n") + path);
        // The frame held before stays whole.
        EXPECT_EQ(d.Width(), 6);
        EXPECT_EQ(d.SizeImage(), 80);
        EXPECT_EQ(0, std::memcmp(d.PointerToBits(), good.constData() + 54, 80));
    }
}

// Uses files whose full pixel data is present, so only the sizes themselves can cause a refusal.
TEST_F(BmpFile, PixelsAllThereBeyondTheCeilingOrTwoGigabytesAreRefusedAsAFormat)
{
    // The bits are all in the file (a sparse file: no disk is spent), so
    // only the size itself can refuse them: 2^31 bytes wrapped negative in
    // the 32-bit size field, and a picture over the reader's ceiling is
    // refused everywhere.
    struct Case
    {
        const char *name;
        qint32 width, height;
        int bits;
        qint64 bitsBytes;
    };
    const Case cases[] = {
        {"exactly 2^31 bytes of pixels", 16384, 32768, 32, hostile::k2GiB},
        {"just over the ceiling", 13380, 13380, 8, qint64(13380) * 13380},
    };
    RecDIB d;
    const QByteArray good = bmp(6, 4, 24);
    ASSERT_TRUE(d.CreateFromFile(file(QStringLiteral("good.bmp"), good)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms that both cases really exceed the reader's pixel ceiling before relying on it.
        ASSERT_GT(qint64(c.width) * c.height, pictureio::kMaxPicturePixels);
        QByteArray head = hostile::bmpClaiming(c.width, c.height, c.bits).left(54);
        // Points the bits just after the headers, so the resized file holds all of them.
        put32(head, 10, 54);
        const QString path = file(QStringLiteral("huge.bmp"), head);
        // Extending the file leaves it full-length without writing the pixel bytes.
        ASSERT_TRUE(QFile::resize(path, 54 + c.bitsBytes));
        ScopedScriptedUi ui;
        EXPECT_FALSE(d.CreateFromFile(path));
        EXPECT_EQ(d.lastFailure(), RecDIB::Failure::Unsupported);
        ASSERT_EQ(ui.ui.messages.size(), 1);
        EXPECT_EQ(ui.ui.messages[0].text, QStringLiteral("文件格式不支持：\r\n") + path);
        EXPECT_EQ(d.Width(), 6);
        EXPECT_EQ(d.SizeImage(), 80);
        // The picture reader refuses it from its header, before reading the
        // file's gigabytes.
        pictureio::Refusal why = pictureio::Refusal::None;
        // The general picture reader must give the specific refusal reason, not just a null image.
        EXPECT_TRUE(pictureio::readPicture(path, &why).isNull());
        EXPECT_EQ(why, pictureio::Refusal::TooManyPixels);
        QFile::remove(path);
    }
}

TEST_F(BmpFile, RandomHeaderDamageNeverReadsOutsideTheFile)
{
    // Run under AddressSanitizer this shows every read stays in bounds.
    const QByteArray good = bmp(7, 5, 8, 16);
    // A fixed seed makes each run damage the same bytes, so a failure can be reproduced.
    QRandomGenerator gen(11);
    ScopedScriptedUi ui;
    const QString path = dir + QStringLiteral("/fuzz.bmp");
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = good;
        // One to four random bytes within the 54 header bytes; the palette and bits are left as
        // built.
        const int edits = 1 + int(gen.bounded(4));
        for (int e = 0; e < edits; ++e)
            bytes[int(gen.bounded(54))] = char(gen.bounded(256));
        // In about one round in four the file is also cut short at a random length.
        if (gen.bounded(4) == 0)
            bytes.truncate(int(gen.bounded(bytes.size())));
        ASSERT_TRUE(pics::writeBytes(path, bytes));
        RecDIB d;
        // On success the reported sizes must agree with each other and fit inside the file.
        if (d.CreateFromFile(path)) {
            const qint64 rows = qAbs(qint64(d.Height()));
            const qint64 stride = ((qint64(d.Width()) * d.BitCount() + 31) / 32) * 4;
            ASSERT_EQ(d.SizeImage(), stride * rows);
            ASSERT_LE(qint64(d.BitOffset()) + d.SizeImage(), bytes.size());
            ASSERT_EQ(d.SizeBitmapInfo(), d.BitOffset() - 14);
            // Reads the last byte the reader claims to hold; volatile keeps the read from being
            // optimized away.
            volatile quint8 sink = d.PointerToBits()[d.SizeImage() - 1];
            (void)sink;
        } else {
            // A fresh object each round, so a refusal must leave no bits at all.
            ASSERT_EQ(d.PointerToBits(), nullptr);
        }
    }
}

TEST_F(BmpFile, PackedDibAndWritingBack)
{
    const QString ff = dir + QStringLiteral("/ff.bmp");
    // An encoder-made 34 × 20 BMP checks compatibility with files this code did not build.
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=s=34x20"), QStringLiteral("-frames:v"),
                                     QStringLiteral("1"), ff}));
    RecDIB d;
    ASSERT_TRUE(d.CreateFromFile(ff));
    const QString copy = dir + QStringLiteral("/copy.bmp");
    ASSERT_TRUE(d.writeToFile(copy));
    // Writing back must reproduce the source file byte for byte.
    EXPECT_EQ(pics::fileBytes(copy), pics::fileBytes(ff));

    // The same picture from memory: info header and bits.
    const QByteArray packed = pics::fileBytes(ff).mid(14);
    RecDIB m;
    ASSERT_TRUE(m.CreateFromPackedDIBPointer(packed.constData(), packed.size()));
    EXPECT_EQ(m.Width(), 34);
    EXPECT_EQ(m.BitOffset(), 54);
    // The missing file header is rebuilt: the bits sit at 54 and the full size equals the original
    // file's.
    EXPECT_EQ(m.SizeFileHeader(), pics::fileBytes(ff).size());
    EXPECT_EQ(0, std::memcmp(m.PointerToBits(), d.PointerToBits(), size_t(d.SizeImage())));
    // One byte short of the bits is refused, as is a null pointer.
    EXPECT_FALSE(m.CreateFromPackedDIBPointer(packed.constData(), packed.size() - 1));
    EXPECT_FALSE(m.CreateFromPackedDIBPointer(nullptr, 100));
    const QByteArray eight = bmp(4, 4, 8, 256).mid(14);
    EXPECT_FALSE(m.CreateFromPackedDIBPointer(eight.constData(), eight.size())) << "16 bits or more only";

    RecDIB empty;
    // An object that never loaded writes nothing and creates no file.
    EXPECT_FALSE(empty.writeToFile(dir + QStringLiteral("/empty.bmp")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/empty.bmp")));
}
