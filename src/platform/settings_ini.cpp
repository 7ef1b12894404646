#include "platform/settings_ini.h"

#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <optional>
#include <utility>

namespace settingsini {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One logical line of the text: where it starts, how long it is and where
// its first "=" outside quotes is (-1: none).
struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

// The next line from `pos`, split as QSettings splits them: blank lines and
// lines that start with ";" are passed over, a backslash takes the next
// character (a line end too) into the line, a line end inside quotes does
// not end the line, and a ";" outside quotes does.
bool nextLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype n = data.size();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype start = pos;
    while (start < n && isBlank(data[start]))
        ++start;
    qsizetype i = start;
    bool ended = false;
    while (i < n && !ended) {
        const char c = data[i++];
        switch (c) {
        case '=':
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
            break;
        case '\n':
        case '\r':
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
            break;
        case '\\':
            if (i < n) {
                const char next = data[i++];
                if (i < n) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
            break;
        case '"':
            inQuotes = !inQuotes;
            break;
        case ';':
            if (i == start + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < n && isBlank(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
            break;
        default:
            break;
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

// A key or section name as written: "\" stands for "/", "%XX" and "%UXXXX"
// for a character; anything else is taken as it stands.
QString unescapedKey(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString key;
    key.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == text.size() - 1) {
            key += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (text[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code =
            first + digits <= text.size() ? QStringView(text).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            key += u'%';
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

void chopBlanks(QString &s, qsizetype limit)
{
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
}

// A value as written: blanks around it go unless quoted, backslash escapes
// (C letters, \x hex and octal codes of any length, a line end that carries
// the value on) are resolved, and commas outside quotes separate the items
// of a list. True, with the items in `items`, for a list; else the value is
// in `text`.
bool unescapedValue(QByteArrayView raw, QString &text, QStringList &items)
{
    static constexpr std::pair<char, char> kEscapes[] = {
        {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'},  {'t', '\t'},
        {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'},
    };
    const qsizetype n = raw.size();
    // One decoder for the whole value, its state carried from one run of
    // plain bytes to the next, as QSettings decodes a value.
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;     // the current item had a quoted part
    bool cutShort = false;   // the value ended inside an escape
    qsizetype keepFrom = 0;  // trailing blanks before here stay
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
    };
    // A \x or octal code runs as long as its digits do.
    const auto appendCode = [&](int base) {
        char16_t code = 0;
        while (i < n) {
            const int digit = base == 16 ? hexValue(char16_t(uchar(raw[i]))) : octValue(raw[i]);
            if (digit < 0)
                break;
            code = char16_t(code * base + digit);
            ++i;
        }
        text += QChar(code);
    };

    skipBlanks();
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= n) {
                cutShort = true;
                break;
            }
            const char e = raw[i++];
            bool letter = false;
            for (const auto &[name, value] : kEscapes) {
                if (e == name) {
                    text += QLatin1Char(value);
                    letter = true;
                    break;
                }
            }
            if (!letter) {
                if (e == 'x') {
                    if (i >= n) {
                        cutShort = true;
                        break;
                    }
                    // "\x" without a digit after it stands for nothing.
                    if (hexValue(char16_t(uchar(raw[i]))) >= 0) {
                        appendCode(16);
                        if (i >= n) {
                            cutShort = true;
                            break;
                        }
                    }
                } else if (octValue(e) >= 0) {
                    --i; // the escaped digit is the code's first
                    appendCode(8);
                    if (i >= n) {
                        cutShort = true;
                        break;
                    }
                } else if (e == '\n' || e == '\r') {
                    if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e)
                        ++i;
                }
                // Any other escaped character is dropped.
            }
            keepFrom = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                keepFrom = text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks(text, keepFrom);
            isList = true;
            items.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            keepFrom = 0;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
            ++j;
        text += fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    if (!cutShort && !quoted)
        chopBlanks(text, keepFrom);
    if (isList)
        items.append(text);
    return isList;
}

// The text an item stands for, as QSettings reads it: "@@" at the start
// stands for "@", and "@String(...)" is how it writes a text that holds a
// NUL character. Any other item that starts with "@" and ends with ")" has
// the form of a stored object ("@" and a type name, its data, the closing
// bracket): nothing.
std::optional<QString> itemText(const QString &item)
{
    if (!item.startsWith(u'@'))
        return item;
    if (item.startsWith(QStringLiteral("@@")))
        return item.sliced(1);
    if (!item.endsWith(u')'))
        return item;
    if (item.startsWith(QStringLiteral("@String(")))
        return item.sliced(8).chopped(1);
    return std::nullopt;
}

void escapeKey(const QString &key, QByteArray &out)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHex[c / 16];
            out += kHex[c % 16];
        } else {
            out += "%U";
            char digits[4];
            for (int k = 3; k >= 0; --k) {
                digits[k] = kHex[c % 16];
                c /= 16;
            }
            out.append(digits, 4);
        }
    }
}

// A text as QSettings writes one: C escapes for control characters, "\"
// before a quote or a backslash, UTF-8 for the rest; quoted when it holds
// ";", "," or "=" or begins or ends with a blank.
void escapeText(const QString &text, QByteArray &out)
{
    const qsizetype start = out.size();
    bool needsQuotes = false;
    // After a \0 or \x code a hex digit would be read as part of the code.
    bool codeBefore = false;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar &qc : text) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (codeBefore && hexValue(c) >= 0) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        codeBefore = false;
        switch (c) {
        case 0:
            out += "\\0";
            codeBefore = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // U+FEFF as it stands would be taken for a byte-order mark and
            // dropped, here and by QSettings, at a value's start and after
            // an escape: as a code it reads back in both.
            if (c <= 0x1F || c == 0xFEFF) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                codeBefore = true;
            } else {
                out += QByteArray(toUtf8.encode(QStringView(&qc, 1)));
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// "@" doubled at the start, so the text never reads as an object.
QString storedText(const QString &text)
{
    return text.startsWith(u'@') ? u'@' + text : text;
}

void composeValue(const QVariant &value, QByteArray &out)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        if (items.size() != 1 || type == QMetaType::QStringList) {
            for (qsizetype k = 0; k < items.size(); ++k) {
                if (k > 0)
                    out += ", ";
                escapeText(storedText(items[k].toString()), out);
            }
            return;
        }
    }
    escapeText(storedText(value.toString()), out);
}

} // namespace

void parse(QByteArrayView text, QVariantMap &map)
{
    // First the sections, as QSettings finds them: the lines of each one,
    // a section that appears twice taking both parts. Headers are looked
    // for after a byte-order mark, but the lines before the first header
    // are read from the very start, mark included, as QSettings reads them.
    QMap<QString, QList<QByteArrayView>> sections; // "" for [General], else the name and "/"
    QString section;
    qsizetype partStart = 0;
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    Line line;
    while (nextLine(text, pos, line)) {
        const QByteArrayView raw = text.sliced(line.start, line.length);
        if (!raw.startsWith('['))
            continue;
        sections[section].append(text.sliced(partStart, line.start - partStart));
        qsizetype close = raw.indexOf(']');
        if (close < 0)
            close = raw.size();
        const QByteArrayView name = raw.first(close).sliced(1).trimmed();
        if (name.compare("general", Qt::CaseInsensitive) == 0) {
            section.clear();
        } else {
            section = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.sliced(1))
                                                                         : unescapedKey(name);
            section += u'/';
        }
        partStart = pos;
    }
    sections[section].append(text.sliced(partStart));

    // Then the keys, section by section in name order: where two lines
    // name the same key, the one read last counts.
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        for (const QByteArrayView part : s.value()) {
            qsizetype at = 0;
            while (nextLine(part, at, line)) {
                if (line.equals < 0)
                    continue; // a comment or a line without a value
                const QByteArrayView raw = part.sliced(line.start, line.length);
                const qsizetype equals = line.equals - line.start;
                const QString key = s.key() + unescapedKey(raw.first(equals).trimmed());
                QString value;
                QStringList items;
                const bool isList = unescapedValue(raw.sliced(equals + 1), value, items);
                if (!isList)
                    items = QStringList{value};
                bool damaged = false;
                for (QString &item : items) {
                    const auto text = itemText(item);
                    damaged = damaged || !text;
                    item = text.value_or(QString());
                }
                // A damaged line replaces an earlier one of its key too.
                if (damaged)
                    map.remove(key);
                else if (isList)
                    map.insert(key, items);
                else
                    map.insert(key, items.constFirst());
            }
        }
    }
}

QByteArray compose(const QVariantMap &map)
{
    // Section by section, in name order, as QSettings lays out a new file.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().first(slash);
        const QString key = slash < 0 ? it.key() : it.key().sliced(slash + 1);
        sections[section].append({key, it.value()});
    }
    QByteArray out;
    bool first = true;
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        QByteArray header;
        escapeKey(s.key(), header);
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (!first)
            out += '\n';
        first = false;
        out += header + '\n';
        for (const auto &[key, value] : s.value()) {
            escapeKey(key, out);
            out += '=';
            composeValue(value, out);
            out += '\n';
        }
    }
    return out;
}

} // namespace settingsini
