#include "textoverlay/subtitle_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <optional>

namespace subtitles {

namespace {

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

std::optional<QString> strictDecode(const char *encoding, QByteArrayView bytes)
{
    QStringDecoder dec(encoding, QStringDecoder::Flag::Stateless);
    if (!dec.isValid())
        return std::nullopt;
    QString s = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    return s;
}

std::optional<QString> strictDecode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder dec(encoding, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    return s;
}

TextFile result(std::optional<QString> text, const char *encoding)
{
    TextFile f;
    if (!text || !looksLikeText(*text)) {
        f.status = TextFileStatus::NotText;
        return f;
    }
    f.status = TextFileStatus::Ok;
    f.text = *text;
    if (f.text.startsWith(QChar(0xFEFF)))
        f.text.remove(0, 1);
    f.encoding = QString::fromLatin1(encoding);
    return f;
}

} // namespace

TextFile decodeText(const QByteArray &bytes)
{
    const auto b = [&](int i) { return i < bytes.size() ? uchar(bytes[i]) : 0u; };
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return result(strictDecode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3)),
                      "UTF-8");
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        if ((bytes.size() - 2) % 2 != 0)
            return result(std::nullopt, "UTF-16LE");
        return result(strictDecode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2)),
                      "UTF-16LE");
    }
    if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        if ((bytes.size() - 2) % 2 != 0)
            return result(std::nullopt, "UTF-16BE");
        return result(strictDecode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2)),
                      "UTF-16BE");
    }
    if (auto utf8 = strictDecode(QStringConverter::Utf8, bytes))
        return result(utf8, "UTF-8");
    return result(strictDecode("GB18030", bytes), "GB18030");
}

TextFile readTextFile(const QString &path)
{
    TextFile f;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        f.status = info.isDir() ? TextFileStatus::Unreadable : TextFileStatus::Missing;
        return f;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.status = TextFileStatus::Unreadable;
        return f;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        f.status = TextFileStatus::Unreadable;
        return f;
    }
    return decodeText(bytes);
}

QString asLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

} // namespace subtitles
