#include "toolrun/text_files.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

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
QStringDecoder gbDecoder()
{
    QStringDecoder d("GB18030");
    if (!d.isValid())
        d = QStringDecoder("GBK");
    return d;
}

QStringEncoder gbEncoder()
{
    QStringEncoder e("GB18030");
    if (!e.isValid())
        e = QStringEncoder("GBK");
    return e;
}

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = d.decode(bytes);
    Q_UNUSED(s);
    return !d.hasError();
}

} // namespace

quint8 DetectBom(const QString &path)
{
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

QString ReadTextFile(const QString &path, const QString &charset, bool *ok)
{
    Q_UNUSED(charset);
    if (ok)
        *ok = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    if (ok)
        *ok = true;

    const auto start = [&](int n) { return QByteArrayView(bytes).sliced(n); };
    const auto b = [&](int i) { return i < bytes.size() ? quint8(bytes.at(i)) : 0x100; };
    if (b(0) == 0xFF && b(1) == 0xFE)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(start(2));
    if (b(0) == 0xFE && b(1) == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(start(2));
    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return QStringDecoder(QStringDecoder::Utf8).decode(start(3));
    // No mark: the files of this desktop are UTF-8; files from Windows
    // come in GBK, whose Chinese text is practically never valid UTF-8.
    if (validUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder gb = gbDecoder();
    return gb.isValid() ? gb.decode(bytes) : QString::fromLocal8Bit(bytes);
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

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
