#include "toolrun/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/folders.h"
#include "platform/own_files.h"

#include <algorithm>

namespace {

enum class Set { Gb, Utf16Le, Utf16Be, Utf8, Other, Unknown };

Set setOf(const QString &charset)
{
    const QString n = charset.trimmed().toLower();
    if (n == u"gb2312" || n == u"gbk" || n == u"gb18030" || n == u"cp936" || n == u"936")
        return Set::Gb;
    if (n == u"unicode" || n == u"utf-16" || n == u"utf-16le" || n == u"utf16")
        return Set::Utf16Le;
    if (n == u"unicodebe" || n == u"unicodefffe" || n == u"utf-16be")
        return Set::Utf16Be;
    if (n == u"utf-8" || n == u"utf8")
        return Set::Utf8;
    if (n.isEmpty())
        return Set::Unknown;
    return QStringEncoder(charset.trimmed().toLatin1().constData()).isValid() ? Set::Other
                                                                                : Set::Unknown;
}

// GB18030 comes from the ICU-backed converter; GBK is the fall-back name.
QStringDecoder gbDecoder(QStringDecoder::Flags flags = QStringDecoder::Flag::Default)
{
    QStringDecoder d("GB18030", flags);
    if (!d.isValid())
        d = QStringDecoder("GBK", flags);
    return d;
}

QStringEncoder gbEncoder()
{
    QStringEncoder e("GB18030");
    if (!e.isValid())
        e = QStringEncoder("GBK");
    return e;
}

// Whether a decoded text looks like text: no control characters besides
// tab, line feed, form feed and carriage return, no private-use characters
// (GB18030 maps stray UTF-8 and binary bytes there), no replacement
// characters and no unpaired surrogates.
bool looksLikeText(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
            return false;
        if (c == 0x7F || c == 0xFFFD)
            return false;
        if (c >= 0xE000 && c <= 0xF8FF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate())
                return false;
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
            ++i;
            // Supplementary private-use planes.
            if (cp >= 0xF0000)
                return false;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Decodes without carrying state, so that a sequence cut off at the end is
// an error (and a replacement character) rather than silently dropped.
// The decoder keeps a U+FEFF at the start: the caller has taken off the
// byte-order mark it found, and whatever follows the mark is text.
// Mark::InBytes says an encoding's own mark may still be in `bytes`
// (GB18030 has one, which decodes to U+FEFF): that one character goes.
// `decoded` tells whether the bytes were valid in the encoding at all.
enum class Mark { NotInBytes, InBytes };

textfiles::Decoded decodeWith(QStringDecoder dec, QByteArrayView bytes, const char *encoding,
                              Mark mark, bool wellFormed = true, bool *decoded = nullptr)
{
    textfiles::Decoded d;
    d.encoding = QString::fromLatin1(encoding);
    if (!dec.isValid()) {
        d.status = textfiles::Status::NotText;
        d.text = QString::fromLocal8Bit(bytes);
        return d;
    }
    d.text = dec.decode(bytes);
    if (decoded)
        *decoded = !dec.hasError();
    if (mark == Mark::InBytes && d.text.startsWith(QChar(0xFEFF)))
        d.text.remove(0, 1);
    const bool clean = wellFormed && !dec.hasError() && looksLikeText(d.text);
    d.status = clean ? textfiles::Status::Ok : textfiles::Status::NotText;
    return d;
}

} // namespace

quint8 DetectBom(const QString &path)
{
    // A pipe or a device would hold the open (or the read) for ever.
    if (!folders::regularFileSize(path))
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(3);
    auto at = [&](int i) { return quint8(head.at(i)); };
    if (head.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
        return 1;
    if (head.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
        return 2;
    if (head.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return 3;
    return 0;
}

QString charsetForBom(quint8 bom)
{
    switch (bom) {
    case 1:
        return QStringLiteral("Unicode");
    case 2:
        return QStringLiteral("UnicodeBE");
    case 3:
        return QStringLiteral("Utf-8");
    default:
        return QStringLiteral("GB2312");
    }
}

namespace textfiles {

Decoded decode(const QByteArray &bytes)
{
    // Qt's decoders drop a U+FEFF at the start by themselves: after the
    // mark has been taken off here, that would be a character of the text.
    constexpr auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    const auto from = [&](int n) { return QByteArrayView(bytes).sliced(n); };
    const auto b = [&](int i) { return i < bytes.size() ? quint8(bytes.at(i)) : 0x100; };
    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return decodeWith(QStringDecoder(QStringDecoder::Utf8, flags), from(3), "UTF-8", Mark::NotInBytes);
    // A UTF-16 file of an odd length was cut in the middle of a character.
    if (b(0) == 0xFF && b(1) == 0xFE)
        return decodeWith(QStringDecoder(QStringDecoder::Utf16LE, flags), from(2), "UTF-16LE",
                          Mark::NotInBytes, bytes.size() % 2 == 0);
    if (b(0) == 0xFE && b(1) == 0xFF)
        return decodeWith(QStringDecoder(QStringDecoder::Utf16BE, flags), from(2), "UTF-16BE",
                          Mark::NotInBytes, bytes.size() % 2 == 0);
    // No mark: the files of this desktop are UTF-8; files from Windows
    // come in GBK, whose Chinese text is practically never valid UTF-8.
    bool validUtf8 = false;
    Decoded utf8 = decodeWith(QStringDecoder(QStringDecoder::Utf8, flags), bytes, "UTF-8", Mark::NotInBytes,
                              true, &validUtf8);
    if (validUtf8)
        return utf8;
    return decodeWith(gbDecoder(flags), bytes, "GB18030", Mark::InBytes);
}

Status readBytes(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Status::Missing;
    // Only plain files: a pipe or a device would never end (or never
    // start) its reading.
    const auto size = folders::regularFileSize(path);
    if (!size || *size > kMaxTextFileBytes)
        return Status::Unreadable;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Unreadable;
    // Asked for what the file holds: a read with the limit as its request
    // takes room for the whole limit, whatever the file's size. One byte
    // more tells a file that grew since it was measured; such a file is
    // read on in pieces, up to one byte past the limit.
    constexpr qint64 kPiece = 64 * 1024;
    bytes = f.read(*size + 1);
    while (f.error() == QFileDevice::NoError && bytes.size() <= kMaxTextFileBytes) {
        const QByteArray more = f.read(std::min(kPiece, kMaxTextFileBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError || bytes.size() > kMaxTextFileBytes) {
        bytes.clear();
        return Status::Unreadable;
    }
    return Status::Ok;
}

Decoded read(const QString &path)
{
    QByteArray bytes;
    const Status s = readBytes(path, bytes);
    if (s != Status::Ok) {
        Decoded d;
        d.status = s;
        return d;
    }
    return decode(bytes);
}

} // namespace textfiles

QString ReadTextFile(const QString &path, const QString &charset, bool *ok)
{
    Q_UNUSED(charset);
    const textfiles::Decoded d = textfiles::read(path);
    if (ok)
        *ok = d.status == textfiles::Status::Ok;
    return d.text;
}

bool WriteTextFile(const QString &path, const QString &text, const QString &charset)
{
    QByteArray bytes;
    QStringEncoder enc;
    switch (setOf(charset)) {
    case Set::Gb:
        enc = gbEncoder();
        break;
    case Set::Utf16Le:
        bytes = QByteArray("\xFF\xFE", 2);
        enc = QStringEncoder(QStringEncoder::Utf16LE);
        break;
    case Set::Utf16Be:
        bytes = QByteArray("\xFE\xFF", 2);
        enc = QStringEncoder(QStringEncoder::Utf16BE);
        break;
    case Set::Utf8:
        bytes = QByteArray("\xEF\xBB\xBF", 3);
        enc = QStringEncoder(QStringEncoder::Utf8);
        break;
    case Set::Other:
        enc = QStringEncoder(charset.trimmed().toLatin1().constData());
        break;
    case Set::Unknown:
        return false;
    }
    if (!enc.isValid())
        return false;
    const QByteArray body = enc.encode(text);
    if (enc.hasError())
        return false;
    // A character the set cannot hold becomes '?' (or is dropped) without
    // an error from some converters: decode again and compare.
    if (setOf(charset) == Set::Other || setOf(charset) == Set::Gb) {
        QStringDecoder back(setOf(charset) == Set::Gb ? gbDecoder()
                                                      : QStringDecoder(charset.trimmed().toLatin1().constData()));
        if (!back.isValid() || QString(back.decode(body)) != text || back.hasError())
            return false;
    }
    bytes += body;

    return ownfiles::replace(path, bytes, true) == 0;
}
