/*
 * Makes and inspects media for tests by running ffmpeg and ffprobe as child processes and by
 * drawing pictures with Qt. Generators write clips, stills and hand-built JPEGs to given paths or
 * to folders from freshDir; probes read back durations, sizes, streams, frames and sound. Sound
 * checks decode to mono 16 kHz 16-bit samples, and quartersPicture, storedForOrientation and
 * quartersMismatch share kQuarterColours so a picture drawn, stored turned and decoded again can
 * be compared.
 */
#include "support/media_fixtures.h"

#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUuid>
#include <cstdlib>

#include "imaging/picture_io.h"

namespace fixtures {

// Merges stderr into stdout so `output` carries the tool's error text; allows 10 s to start and up
// to 120 s to run, and counts only a normal exit with code 0 as success.
static bool runTool(const QString &tool, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForStarted(10000))
        return false;
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// -y lets every generator overwrite an existing output, and the error log level leaves only
// failures in `output`.
bool runFfmpeg(const QStringList &args, QString *output)
{
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-y")} + args,
                   output);
}

// Returns ffprobe's trimmed stdout without looking at the exit, so a missing file or stream yields
// an empty string, which callers turn into 0 or false.
QString runFfprobe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// e.g. makeClip(p, 160, 120, 2.5, "blue", 0, 20) asks for color=c=blue:s=160x120:r=20:d=2.5 and no
// sound; with toneHz above 0 a sine of the same length is added, encoded as AAC and cut with
// -shortest.
bool makeClip(const QString &path, int width, int height, double seconds, const QString &color,
              int toneHz, int fps)
{
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
                      .arg(color).arg(width).arg(height).arg(fps).arg(seconds)};
    if (toneHz > 0)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(toneHz).arg(seconds);
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
      << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (toneHz > 0)
        a << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    a << path;
    return runFfmpeg(a);
}

QString clipFolder()
{
    // Static, so the folder is made once on first use and shared by every sharedClip call in the
    // process.
    static const QString d = freshDir(QStringLiteral("clips"));
    return d;
}

Clip sharedClip(const QString &name, int width, int height, double seconds, const QString &lavfiColour,
                const QColor &colour, int toneHz, int fps)
{
    // `lavfiColour` goes to ffmpeg while `colour` is kept in the Clip for comparisons; fps only
    // shapes the file and is not stored.
    Clip c{name, clipFolder() + u'/' + name + QStringLiteral(".mp4"), width, height, seconds, colour, toneHz};
    // An existing file is reused as it is, and a failed build still returns the Clip, so failure
    // shows only as a missing file.
    if (!QFileInfo::exists(c.path))
        makeClip(c.path, width, height, seconds, lavfiColour, toneHz, fps);
    return c;
}

// No -shortest here, so the sound keeps `soundSeconds` whether it is longer or shorter than the 25
// fps picture.
bool makeClipWithSoundLength(const QString &path, int width, int height, double seconds, const QString &color,
                             int toneHz, double soundSeconds)
{
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4").arg(color).arg(width).arg(height).arg(seconds),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(toneHz).arg(soundSeconds),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), path});
}

bool makeKeyedClip(const QString &path, int toneHz)
{
    // A 320x240 green ground with a filled red box at x 100, y 80, 120 wide and 80 high, for two
    // seconds, with a sine of `toneHz`.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=0x00FF00:s=320x240:r=25:d=2,drawbox=x=100:y=80:w=120:h=80:"
                                     "color=red:t=fill"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:duration=2").arg(toneHz), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                      QStringLiteral("aac"), QStringLiteral("-shortest"), path});
}

void makeListSamples(const QString &dir, QString &clip, QString &still)
{
    clip = dir + QStringLiteral("/clip.mp4");
    makeClip(clip, 160, 120, 2.5, QStringLiteral("blue"), 0, 20);
    still = dir + QStringLiteral("/still.jpg");
    makePicture(still, 64, 48, Qt::red);
}

bool makePicture(const QString &path, int width, int height, const QColor &color)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    return img.save(path);
}

QString halfClearPicture(const QString &dir, const QString &kind, const QColor &color)
{
    QImage img(160, 120, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // The left half (x below 80) stays fully transparent; the right half is `color`.
    for (int y = 0; y < 120; ++y)
        for (int x = 80; x < 160; ++x)
            img.setPixelColor(x, y, color);
    QString name = kind;
    name.replace(u' ', u'_');
    // "png as jpg" falls to the last branch, so it is PNG data in a file named
    // clear_png_as_jpg.jpg; every other kind is its own extension.
    const QString ext = kind == QStringLiteral("png as jpg") ? QStringLiteral("jpg") : kind;
    const QString p = dir + QStringLiteral("/clear_") + name + u'.' + ext;
    QFile::remove(p);
    if (kind == QStringLiteral("gif")) {
        // GIF data comes from pictureio::encodePicture and is written to the file as is.
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(pictureio::encodePicture(img, pictureio::Gif, 0));
    } else if (kind == QStringLiteral("tiff")) {
        img.save(p, "TIFF");
    } else if (kind == QStringLiteral("webp")) {
        img.save(p, "WEBP", 100);
    } else {
        img.save(p, "PNG");
    }
    return p;
}

bool makeSeeThroughPicture(const QString &path, int width, int height, const QColor &color, const QString &kind)
{
    // Three vertical bands of alpha 0, 128 and 255; e.g. width 100 gives band 33, so x 0-32 is
    // clear, 33-65 half and 66-99 opaque, the last band taking the remainder.
    const int band = width / 3;
    auto alphaAt = [&](int x) { return x < band ? 0 : (x < 2 * band ? 128 : 255); };
    QImage img;
    if (kind == QStringLiteral("palette")) {
        img = QImage(width, height, QImage::Format_Indexed8);
        // Three palette entries, one per band, carry the alpha, so pixels are just indices 0, 1
        // and 2.
        img.setColorTable({qRgba(0, 0, 0, 0), qRgba(color.red(), color.green(), color.blue(), 128),
                           qRgba(color.red(), color.green(), color.blue(), 255)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint(x < band ? 0 : (x < 2 * band ? 1 : 2)));
    } else {
        img = QImage(width, height, kind == QStringLiteral("rgba64") ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int a = alphaAt(x);
                img.setPixelColor(x, y, a == 0 ? QColor(0, 0, 0, 0)
                                               : QColor(color.red(), color.green(), color.blue(), a));
            }
    }
    if (kind != QStringLiteral("greyalpha"))
        return img.save(path, "PNG");
    // Qt writes no grey-and-alpha PNG; the tool does.
    const QString rgba = path + QStringLiteral(".rgba.png");
    // The RGBA PNG is written next to the target and converted to the ya8 pixel format; the
    // temporary is removed whether or not either step worked.
    const bool ok = img.save(rgba, "PNG") &&
                    runFfmpeg({QStringLiteral("-i"), rgba, QStringLiteral("-pix_fmt"), QStringLiteral("ya8"),
                               QStringLiteral("-y"), path});
    QFile::remove(rgba);
    return ok;
}

double probeDuration(const QString &path)
{
    return runFfprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toDouble();
}

static int probeStreamInt(const QString &path, const QString &entry)
{
    // Looks only at the first video stream; 0 when there is none.
    return runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                       QStringLiteral("-show_entries"), QStringLiteral("stream=") + entry,
                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toInt();
}

int probeWidth(const QString &path) { return probeStreamInt(path, QStringLiteral("width")); }
int probeHeight(const QString &path) { return probeStreamInt(path, QStringLiteral("height")); }

bool hasAudio(const QString &path)
{
    return !runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a"),
                        QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
                .isEmpty();
}

bool hasAttachedPicture(const QString &path)
{
    // One disposition line per stream; a 1 anywhere means some stream is marked as an attached
    // picture.
    return runFfprobe({QStringLiteral("-show_entries"),
                       QStringLiteral("stream_disposition=attached_pic"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), path})
        .contains(u'1');
}

QImage frameImage(const QString &path, double atSeconds)
{
    // A fresh UUID name keeps concurrent calls from sharing the temporary PNG.
    const QString png = QDir::tempPath() + QStringLiteral("/px-") +
                        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    // -ss before -i seeks the input and one video frame is written; if ffmpeg fails the file is
    // absent and the result is a null QImage.
    runFfmpeg({QStringLiteral("-ss"), QString::number(atSeconds), QStringLiteral("-i"), path,
               QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    QImage img(png);
    QFile::remove(png);
    return img;
}

QColor framePixel(const QString &path, double atSeconds, int x, int y)
{
    const QImage img = frameImage(path, atSeconds);
    // An invalid QColor marks no frame or a point past the right or bottom edge, and nearColor
    // rejects it.
    if (img.isNull() || x >= img.width() || y >= img.height())
        return {};
    return img.pixelColor(x, y);
}

QRect colourBox(const QImage &img, const QColor &want, int tol)
{
    QRect box;
    // Uniting with a null QRect yields the other rectangle, so the first match starts the box;
    // e.g. matches at (2,3) and (5,7) give QRect(2,3,4,5), and no match leaves it null.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (nearColor(img.pixelColor(x, y), want, tol))
                box |= QRect(x, y, 1, 1);
    return box;
}

int audioTrackCount(const QString &path)
{
    const QString s = runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a"),
                                  QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                                  QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    return s.isEmpty() ? 0 : int(s.split(u'\n', Qt::SkipEmptyParts).size());
}

bool makeRotatedClip(const QString &path, int width, int height, double seconds,
                     const QString &color, int toneHz, int degrees)
{
    // The display matrix is written when the stream is copied into its
    // container, so the clip is made first and then turned.
    const QString plain = path + QStringLiteral(".plain.mp4");
    if (!makeClip(plain, width, height, seconds, color, toneHz))
        return false;
    // -map 0 keeps every stream and -c copy avoids re-encoding, so only the rotate metadata
    // changes.
    const bool ok = runFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-map"), QStringLiteral("0"),
                               QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-metadata:s:v:0"),
                               QStringLiteral("rotate=%1").arg(degrees), path});
    QFile::remove(plain);
    return ok;
}

bool makeNonSquareClip(const QString &path, int width, int height, const QString &sar, double seconds,
                       const QString &color, const QRect &box, const QString &boxColour, int toneHz)
{
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4").arg(color).arg(width).arg(height).arg(seconds)};
    if (toneHz > 0)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(toneHz).arg(seconds);
    // The box is drawn in stored pixels before setsar marks their shape; arg(boxColour, sar) fills
    // %5 and %6 in one call.
    a << QStringLiteral("-vf")
      << QStringLiteral("drawbox=x=%1:y=%2:w=%3:h=%4:c=%5:t=fill,setsar=%6")
             .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).arg(boxColour, sar)
      << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
      << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (toneHz > 0)
        a << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    a << path;
    return runFfmpeg(a);
}

QString probeSampleAspect(const QString &path)
{
    return runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=sample_aspect_ratio"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), path})
        .trimmed();
}

bool makeOddSizedClip(const QString &path, int width, int height, double seconds,
                      const QString &color, int toneHz)
{
    // The colour source rounds its own size to even: it is scaled after,
    // and its pixels stay square (a scale to another shape would otherwise
    // stretch them to keep the source's 4:3).
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=320x240:r=25:d=%2,scale=%3:%4,setsar=1,format=yuv420p")
                      .arg(color).arg(seconds).arg(width).arg(height)};
    if (toneHz > 0)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=%1:duration=%2").arg(toneHz).arg(seconds)
          << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    a << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v")
      << QStringLiteral("2") << path;
    return runFfmpeg(a);
}

namespace {

// Writes bits most significant first, with the 0x00 after every 0xFF byte
// that JPEG entropy data needs.
class BitWriter
{
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}
    // Takes the low `count` bits of `bits`, highest first, shifting each into the accumulator;
    // every eighth bit completes a byte.
    void put(quint32 bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = quint8((m_acc << 1) | ((bits >> i) & 1));
            if (++m_n == 8)
                flushByte();
        }
    }
    // Pads a partial byte with 1 bits, as JPEG fills its last byte; with no partial byte it writes
    // nothing.
    void finish()
    {
        while (m_n != 0)
            put(1, 1);
    }

private:
    void flushByte()
    {
        m_out.append(char(m_acc));
        // A 0xFF in entropy data would read as a marker, hence the stuffed zero.
        if (m_acc == 0xFF)
            m_out.append(char(0));
        m_acc = 0;
        m_n = 0;
    }
    QByteArray &m_out;
    quint8 m_acc = 0;
    int m_n = 0;
};

// Big-endian, as JPEG stores every length and size field.
void put16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

} // namespace

bool makeCmykJpeg(const QString &path, int width, int height, int c, int m, int y, int k)
{
    // Each 8x8 block is coded whole, so sizes must be multiples of 8; e.g. 16x8 gives two blocks.
    if (width % 8 || height % 8)
        return false;
    QByteArray b;
    b.append("\xFF\xD8", 2);
    // Adobe marker, transform 0: the four components are CMYK as stored.
    b.append("\xFF\xEE", 2);
    // 14 counts the length field, "Adobe", three 16-bit fields and the transform byte: 2+5+6+1.
    put16(b, 14);
    b.append("Adobe", 5);
    put16(b, 100);
    put16(b, 0);
    put16(b, 0);
    b.append(char(0));
    // One quantisation table of ones.
    b.append("\xFF\xDB", 2);
    // 2 for the length, 1 for the table's number and precision, and 64 entries.
    put16(b, 67);
    b.append(char(0));
    b.append(QByteArray(64, char(1)));
    // Frame: 8-bit, four components without subsampling.
    b.append("\xFF\xC0", 2);
    // Length 20: 2 length, 1 precision, 2 height, 2 width, 1 count and 3 per component.
    put16(b, 8 + 3 * 4);
    b.append(char(8));
    put16(b, height);
    put16(b, width);
    b.append(char(4));
    // Each component: id 1 to 4, 1x1 sampling (0x11) and quantisation table 0.
    for (int i = 1; i <= 4; ++i) {
        b.append(char(i));
        b.append(char(0x11));
        b.append(char(0));
    }
    // DC table: categories 0..11, each a four-bit code equal to it. AC
    // table: only the end of block, code "0".
    b.append("\xFF\xC4", 2);
    // 49 bytes: the length, then for each table a class-and-number byte, 16 counts and its values.
    put16(b, 2 + (1 + 16 + 12) + (1 + 16 + 1));
    b.append(char(0x00));
    // Twelve codes of length 4 are assigned in order 0000, 0001 and so on, so category n's code is
    // n in four bits.
    for (int len = 1; len <= 16; ++len)
        b.append(char(len == 4 ? 12 : 0));
    for (int cat = 0; cat < 12; ++cat)
        b.append(char(cat));
    b.append(char(0x10));
    for (int len = 1; len <= 16; ++len)
        b.append(char(len == 1 ? 1 : 0));
    b.append(char(0x00));
    // Scan of all four components.
    b.append("\xFF\xDA", 2);
    // Length 14: 2 length, 1 count, two bytes per component naming DC and AC table 0, then
    // spectral start 0, end 63 and approximation 0.
    put16(b, 6 + 2 * 4);
    b.append(char(4));
    for (int i = 1; i <= 4; ++i) {
        b.append(char(i));
        b.append(char(0x00));
    }
    b.append(char(0));
    b.append(char(63));
    b.append(char(0));

    // Adobe CMYK files store the inverted ink values. A flat block has only
    // its DC coefficient: 8 x (sample - 128) with the table of ones.
    const int samples[4] = {255 - c, 255 - m, 255 - y, 255 - k};
    BitWriter bits(b);
    int previous[4] = {0, 0, 0, 0};
    const int blocks = (width / 8) * (height / 8);
    // Every MCU holds one block of each component in turn, since none is subsampled; only the
    // first block's DC differs from the previous one, so later blocks code a difference of 0 as
    // 0000 plus the end bit.
    for (int n = 0; n < blocks; ++n) {
        for (int i = 0; i < 4; ++i) {
            const int dc = 8 * (samples[i] - 128);
            const int diff = dc - previous[i];
            previous[i] = dc;
            int cat = 0;
            // The category is the bit length of |diff|; e.g. c = 0 gives sample 255, dc 1016,
            // category 10.
            for (int a = diff < 0 ? -diff : diff; a; a >>= 1)
                ++cat;
            bits.put(quint32(cat), 4);
            // Negative differences are written as diff + 2^cat - 1; e.g. k = 255 gives dc -1024,
            // category 11, and 1023 in 11 bits.
            if (cat > 0)
                bits.put(quint32(diff < 0 ? diff + (1 << cat) - 1 : diff), cat);
            bits.put(0, 1); // end of block
        }
    }
    bits.finish();
    b.append("\xFF\xD9", 2);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

QImage quartersPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    // Quarter index is 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; with odd sizes the
    // right and bottom quarters get the extra column or row, e.g. width 5 puts x 0-1 left and 2-4
    // right.
    const int hw = width / 2, hh = height / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixelColor(x, y, kQuarterColours[(y < hh ? 0 : 2) + (x < hw ? 0 : 1)]);
    return img;
}

QImage storedForOrientation(const QImage &shown, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return shown;
    // Where the stored picture's first row and first column lie in the
    // picture as shown, as the EXIF tag defines each value.
    const int W = shown.width(), H = shown.height();
    const bool sideways = orientation >= 5;
    QImage stored(sideways ? H : W, sideways ? W : H, shown.format());
    for (int sy = 0; sy < stored.height(); ++sy) {
        for (int sx = 0; sx < stored.width(); ++sx) {
            int dx = sx, dy = sy;
            switch (orientation) {
            case 2: dx = W - 1 - sx; break;
            case 3: dx = W - 1 - sx; dy = H - 1 - sy; break;
            case 4: dy = H - 1 - sy; break;
            case 5: dx = sy; dy = sx; break;
            // e.g. a shown 4x2 picture under 6 gives a 2x4 stored one whose first row is shown's
            // rightmost column read top to bottom, which a viewer turns back a quarter clockwise.
            case 6: dx = W - 1 - sy; dy = sx; break;
            case 7: dx = W - 1 - sy; dy = H - 1 - sx; break;
            case 8: dx = sy; dy = H - 1 - sx; break;
            default: break;
            }
            stored.setPixel(sx, sy, shown.pixel(dx, dy));
        }
    }
    return stored;
}

QByteArray withExifOrientation(const QByteArray &jpeg, int orientation, bool bigEndian)
{
    // Only data starting with the JPEG start marker is accepted; anything else gives an empty
    // array, which makeOrientedJpeg treats as failure.
    if (jpeg.size() < 2 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8)
        return {};
    QByteArray tiff;
    const auto add16 = [&](int v) {
        if (bigEndian) {
            tiff.append(char((v >> 8) & 0xFF));
            tiff.append(char(v & 0xFF));
        } else {
            tiff.append(char(v & 0xFF));
            tiff.append(char((v >> 8) & 0xFF));
        }
    };
    const auto add32 = [&](quint32 v) {
        if (bigEndian) {
            add16(int(v >> 16));
            add16(int(v & 0xFFFF));
        } else {
            add16(int(v & 0xFFFF));
            add16(int(v >> 16));
        }
    };
    tiff.append(bigEndian ? "MM" : "II", 2);
    add16(42);
    add32(8);          // the first IFD right behind the header
    add16(1);          // one entry
    add16(0x0112);     // orientation
    add16(3);          // SHORT
    add32(1);          // one value, held in the entry itself
    add16(orientation);
    add16(0);
    add32(0);          // no further IFD
    QByteArray segment("\xFF\xE1", 2);
    // The TIFF block is 26 bytes (8 header, 2 count, 12 entry, 4 next offset), so the length,
    // which counts itself and "Exif\0\0", is 34.
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    segment.append("Exif\0\0", 6);
    segment.append(tiff);
    QByteArray out = jpeg;
    out.insert(2, segment);
    return out;
}

bool makeOrientedJpeg(const QString &path, const QImage &shown, int orientation, bool bigEndian)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Pixels are stored turned so that a reader applying the tag shows `shown`; quality 95.
        if (!storedForOrientation(shown, orientation).save(&buffer, "JPEG", 95))
            return false;
    }
    // Orientation 0 writes no EXIF segment at all, while 1 writes the tag over an unchanged
    // picture.
    if (orientation != 0)
        jpeg = withExifOrientation(jpeg, orientation, bigEndian);
    QFile f(path);
    return !jpeg.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
}

QString phonePhoto(const QString &dir, const QString &name, int orientation, int width, int height)
{
    const QString p = dir + u'/' + name + QStringLiteral(" o%1.jpg").arg(orientation);
    // e.g. name "cat" with orientation 6 gives "cat o6.jpg" in `dir`; an existing file is reused,
    // and a failed build returns an empty path.
    if (!QFileInfo::exists(p) && !makeOrientedJpeg(p, quartersPicture(width, height), orientation))
        return {};
    return p;
}

QString quartersGif(const QString &dir, int width, int height)
{
    const QString p = dir + QStringLiteral("/quarters.gif");
    // The file name is fixed, so an existing quarters.gif is reused whatever size is asked.
    if (!QFileInfo::exists(p) &&
        pictureio::savePicture(quartersPicture(width, height), p, pictureio::Gif, 0) != pictureio::WriteResult::Ok)
        return {};
    return p;
}

std::string quartersMismatch(const QImage &img, const QRect &box, int tol)
{
    if (img.isNull())
        return "no picture";
    std::string found;
    bool wrong = false;
    for (int q = 0; q < 4; ++q) {
        // Samples the centre of each quarter of `box`; e.g. box (0,0,100,80) reads (25,20),
        // (75,20), (25,60) and (75,60).
        const int x = box.x() + box.width() * (q % 2 ? 3 : 1) / 4;
        const int y = box.y() + box.height() * (q / 2 ? 3 : 1) / 4;
        if (!img.rect().contains(x, y))
            return "quarter outside the picture";
        const QColor c = img.pixelColor(x, y);
        wrong = wrong || !nearColor(c, kQuarterColours[q], tol);
        found += colorText(c) + (q == 3 ? "" : " ");
    }
    // An empty string means all four matched; otherwise every sampled colour is listed so the
    // message shows the whole layout.
    return wrong ? "quarters (TL TR BL BR) " + found : std::string();
}

namespace {

// The sound of a file from `from` for `seconds`, mono 16 kHz 16-bit samples.
QByteArray soundSamples(const QString &path, double from, double seconds)
{
    QProcess p;
    // -ss after -i makes ffmpeg decode from the start and discard up to `from`, then -t keeps
    // `seconds`; raw samples go to stdout.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
             QStringLiteral("-ss"), QString::number(from), QStringLiteral("-t"), QString::number(seconds),
             QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
             QStringLiteral("16000"), QStringLiteral("-f"), QStringLiteral("s16le"),
             QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

double streamDuration(const QString &path, const QString &stream)
{
    const QString out = runFfprobe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    stream, QStringLiteral("-show_entries"), QStringLiteral("stream=duration"),
                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    return out.split(u'\n').value(0).trimmed().toDouble();
}

} // namespace

QByteArray sequentialSound(const QString &path)
{
    QProcess p;
    // Decodes the whole file's sound from its start, in the same format as soundSamples.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vn"),
             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

double sampleSeconds(const QByteArray &samples)
{
    // Two bytes a sample; e.g. 64000 bytes is 32000 samples, 2.0 s.
    return double(samples.size() / 2) / 16000.0;
}

double sampleToneHz(const QByteArray &samples, double from, double seconds)
{
    const qsizetype total = samples.size() / 2;
    // The window is clamped to the samples present, so a window past the end measures fewer
    // samples or none.
    const qsizetype first = qBound<qsizetype>(0, qsizetype(from * 16000), total);
    const qsizetype n = qBound<qsizetype>(0, qsizetype(seconds * 16000), total - first);
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData()) + first;
    int crossings = 0;
    // Counts sign changes, zero counting as positive; a sine changes sign twice a cycle, so 880
    // crossings over 16000 samples (1 s) give 440 Hz.
    for (qsizetype i = 1; i < n; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return n > 0 ? crossings / 2.0 / (double(n) / 16000.0) : 0.0;
}

double sampleLevel(const QByteArray &samples, double from, double seconds)
{
    const qsizetype total = samples.size() / 2;
    const qsizetype first = qBound<qsizetype>(0, qsizetype(from * 16000), total);
    const qsizetype n = qBound<qsizetype>(0, qsizetype(seconds * 16000), total - first);
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData()) + first;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    // Root mean square of the window; e.g. a constant 1000 gives 1000, and an empty window gives
    // 0.
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

double toneHz(const QString &path, double from, double seconds)
{
    // The samples already start at `from`, so measuring starts at 0; asking one second beyond lets
    // the clamp take every sample decoded.
    return sampleToneHz(soundSamples(path, from, seconds), 0, seconds + 1);
}

double soundLevel(const QString &path, double from, double seconds)
{
    return sampleLevel(soundSamples(path, from, seconds), 0, seconds + 1);
}

double probeAudioDuration(const QString &path)
{
    return streamDuration(path, QStringLiteral("a:0"));
}

double probeVideoDuration(const QString &path)
{
    return streamDuration(path, QStringLiteral("v:0"));
}

bool nearColor(const QColor &c, const QColor &want, int tol)
{
    // Alpha is ignored and each channel may differ by up to `tol` inclusive; an invalid colour
    // never matches.
    return c.isValid() && std::abs(c.red() - want.red()) <= tol &&
           std::abs(c.green() - want.green()) <= tol && std::abs(c.blue() - want.blue()) <= tol;
}

std::string colorText(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

QString freshDir(const QString &name)
{
    const QString base = qEnvironmentVariable("TANDEMIX_TEST_HOME");
    // Under TANDEMIX_TEST_HOME when set, else the system temp folder; e.g. freshDir("clips") gives
    // clips- followed by the first eight characters of a new UUID.
    const QString d = (base.isEmpty() ? QDir::tempPath() : base) + u'/' + name + u'-' +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(d);
    return d;
}

} // namespace fixtures
