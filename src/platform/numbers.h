#pragma once
// The number conversions every part of the program shares: how texts become
// numbers, how fractions are rounded, and how numbers are written into
// command texts and status texts.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace num {

// The number a text starts with (blanks before it skipped), 0 when there is
// none: "12.5abc" -> 12.5, " -3" -> -3, "x1" -> 0, "1e3" -> 1000.
double leadingNumber(const QString &text);

// The value of a text that is a number as a whole, blanks around it
// allowed: " 7.5 " -> 7.5, ".5" -> 0.5, "1e3" -> 1000; "", "-", "5a",
// "1.2.3" and "inf" are no number.
std::optional<double> strictNumber(const QString &text);

// Nearest integer, exact halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
int64_t roundEven(double value);
// Rounded to n decimals, halves to even.
double roundEven(double value, int decimals);

// Shortest decimal text with "." and no exponent: 1 -> "1", 0.7 -> "0.7",
// 12.5 -> "12.5", -0.25 -> "-0.25". At most 10 decimals are kept.
QString shortest(double value);

// The ordinary text of a double: at most 15 significant digits, "." and no
// exponent, no trailing zeros: 12.5 -> "12.5", 1.0 / 3 ->
// "0.333333333333333", 0.0000001 -> "0.0000001", 0 -> "0".
QString doubleText(double value);

// A file length in megabytes (bytes / 1024 / 1024), three decimals, halves
// to even, shortest form: 524 -> "0", 525 -> "0.001", 13107200 -> "12.5".
QString megabytes(qint64 bytes);
// The same for a file; "0" when it does not exist.
QString fileMegabytes(const QString &path);
// The same for a size given in kilobytes (the tool's "size=" field).
QString kilobytesAsMegabytes(double kilobytes);

// Elapsed time as "hh:mm:ss" (hours are not cut at 24).
QString elapsedText(qint64 seconds);
QString elapsedSince(const QDateTime &start);

} // namespace num
