#include "platform/numbers.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <string>

namespace num {

namespace {

// A double printed with `format` into a text as long as it needs: written
// out in full, the integer part of a double has up to 309 digits.
std::string printed(const char *format, double value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0)
        return std::string();
    std::string s(std::size_t(length), '\0');
    std::snprintf(s.data(), s.size() + 1, format, value);
    return s;
}

// "12.500" -> "12.5", "3.000" -> "3", "-0" -> "0".
void dropTrailingZeros(std::string &s)
{
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
}

} // namespace

double leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    const int digitsStart = i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
    }
    if (i == digitsStart || (i == digitsStart + 1 && t[digitsStart] == u'.'))
        return 0.0;
    // An exponent only counts when digits follow it.
    int end = i;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        int j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        const int expDigits = j;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128)
            ++j;
        if (j > expDigits)
            end = j;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int64_t roundEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int64_t>(std::nearbyint(value));
}

double roundEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return 0.0;
    // From 2^52 on a double holds no fraction at all: no decimals to round,
    // and scaling it could overflow.
    if (decimals >= 0 && std::fabs(value) >= 0x1p52)
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Twelve significant digits first, so that 0.0625 * 1000 is seen as the
    // exact half it is written as and not as 62.4999... Only while twelve
    // digits take in every whole unit of the scaled value: past that they
    // would cut off digits of the number itself.
    if (std::fabs(scaled) >= 1e12)
        return std::nearbyint(scaled) / scale;
    return std::nearbyint(std::strtod(printed("%.12g", scaled).c_str(), nullptr)) / scale;
}

QString shortest(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double r = std::nearbyint(value);
    if (value == r && std::fabs(r) < 9.0e15)
        return QString::number(static_cast<qint64>(r));
    std::string s = printed("%.10f", value);
    dropTrailingZeros(s);
    return QString::fromStdString(s);
}

QString doubleText(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    std::string s = printed("%.15g", value);
    if (s.find_first_of("eE") != std::string::npos) {
        // Very small or large: the same digits written out in full.
        s = printed("%.20f", value);
    }
    dropTrailingZeros(s);
    return QString::fromStdString(s);
}

std::optional<double> strictNumber(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString megabytes(qint64 bytes)
{
    return shortest(roundEven(double(bytes) / 1024.0 / 1024.0, 3));
}

QString fileMegabytes(const QString &path)
{
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile())
        return QStringLiteral("0");
    return megabytes(fi.size());
}

QString kilobytesAsMegabytes(double kilobytes)
{
    return shortest(roundEven(kilobytes / 1024.0, 3));
}

QString elapsedText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QChar(u'0'))
        .arg(m, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'));
}

QString elapsedSince(const QDateTime &start)
{
    if (!start.isValid())
        return elapsedText(0);
    // Whole-second boundaries passed since the start, as a clock counts them.
    return elapsedText(QDateTime::currentDateTime().toSecsSinceEpoch() - start.toSecsSinceEpoch());
}

} // namespace num
