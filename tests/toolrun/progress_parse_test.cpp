/*
 * Tests the reading of the tool's console output. progress::tick takes the latest output chunk
 * together with the job's status text, duration cell, file size and elapsed time. It returns a
 * percent, a size in megabytes, the pipe text kept for the next tick, and a status line built from
 * these. Further tests cover size texts of very long numbers, the stage and caption texts, telling
 * picture-sequence argument lists apart, and the clock and percent helpers. They also cover an
 * abort scanner that must find its phrase even when the phrase is split across the chunks it is
 * fed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "toolrun/progress_parse.h"

namespace {

// A typical progress line ending in a carriage return: 2048kB / 1024 gives size "2", and time 10 s
// of a 40 s duration cell gives "25%".
const QString kLine =
    QStringLiteral("frame=  250 fps= 50 q=28.0 size=    2048kB time=00:00:10.00 "
                   "bitrate=1677.7kbits/s speed=2x    \r");

// One tick's inputs (chunk, done flag, duration cell, file size) and its expected percent, size
// text and pipe text afterwards, named so a failure says which case broke.
struct TickCase
{
    const char *name;
    QString chunk;
    bool done;
    QString durationCell;
    QString fileSize;
    QString percent;
    QString size;
    // The pipe text the tick leaves is the time text of a matched line, the whole chunk when no
    // progress line is found, and empty when the matched line's bit rate reads N/A.
    QString pipeOutputAfter;
};

} // namespace

TEST(ProgressTick, ReadsTheProgressLine)
{
    // Size is the line's kB / 1024 rounded to three decimals with trailing zeros dropped, or the
    // given file size when no line matches. Percent is time over duration, capped at 100%, given
    // two decimals, and 100% once the pipe is done. For example, 100kB gives 0.0977, shown as
    // "0.098"; 31kB gives 0.0303, shown as "0.03"; 1.96 s of 2 s gives "98%"; 70 s of 40 s gives
    // "100%".
    const TickCase cases[] = {
        {"plain line", kLine, false, "40", "", "25%", "2", "00:00:10.00"},
        {"no progress line: size of the file", "Input #0, mov,mp4 from 'a.mp4':\n", false, "40",
         "1.5", "", "1.5", "Input #0, mov,mp4 from 'a.mp4':\n"},
        {"no progress line, no file yet", "Stream mapping:\n", false, "40", "", "", "",
         "Stream mapping:\n"},
        {"bit rate N/A: size only",
         "frame=    5 fps=0.0 q=0.0 size=       256kB time=00:00:00.20 bitrate=N/A speed=N/A\r",
         false, "40", "", "", "0.25", ""},
        {"past the duration is capped",
         "frame=1 size=  100kB time=00:01:10.00 bitrate=11.7kbits/s\r", false, "40", "", "100%",
         "0.098", "00:01:10.00"},
        {"done reads 100%", "Stream mapping:\n", true, "40", "3", "100%", "3",
         "Stream mapping:\n"},
        {"done wins over the line", kLine, true, "40", "", "100%", "2", "00:00:10.00"},
        {"duration 0: no percent", kLine, false, "0", "", "", "2", "00:00:10.00"},
        {"duration not a number: no percent", kLine, false, "abc", "", "", "2", "00:00:10.00"},
        {"empty duration: no percent", kLine, false, "", "", "", "2", "00:00:10.00"},
        {"two decimals, halves to even",
         "size=  10kB time=00:00:01.00 bitrate=1kbits/s\r", false, "3", "", "33.33%", "0.01",
         "00:00:01.00"},
        {"two thirds", "size=  10kB time=00:00:02.00 bitrate=1kbits/s\r", false, "3", "",
         "66.67%", "0.01", "00:00:02.00"},
        {"hours count", "size= 1024kB time=01:00:00.00 bitrate=1kbits/s\r", false, "7200", "",
         "50%", "1", "01:00:00.00"},
        {"several lines in one chunk: the first is read",
         "size=  1024kB time=00:00:04.00 bitrate=1kbits/s speed=1x\r"
         "frame= 9 size=  2048kB time=00:00:08.00 bitrate=1kbits/s speed=1x\r",
         false, "40", "", "10%", "1", "00:00:04.00"},
        {"chunk starting after the size: time only, size 0",
         "00kB time=00:00:20.00 bitrate= 100.0kbits/s speed=1x\r", false, "40", "7", "50%", "0",
         "00:00:20.00"},
        {"the time text left by the last tick no longer matches", "00:00:10.00", false, "40",
         "2.5", "", "2.5", "00:00:10.00"},
        {"last line of a run (Lsize)",
         "frame=   50 fps=0.0 q=-1.0 Lsize=      31kB time=00:00:01.96 bitrate= 129.6kbits/s "
         "speed=5x\n",
         false, "2", "", "98%", "0.03", "00:00:01.96"},
        {"newer tool versions write KiB",
         "frame=  250 fps= 50 q=28.0 size=    2048KiB time=00:00:10.00 bitrate=1677.7kbits/s\r",
         false, "40", "", "25%", "2", "00:00:10.00"},
        {"KiB with bit rate N/A", "size=     512KiB time=00:00:01.00 bitrate=N/A speed=1x\r",
         false, "40", "", "", "0.5", ""},
        {"upper case", "SIZE=  1024KB TIME=00:00:10.00 BITRATE=1KBITS/S\r", false, "40", "",
         "25%", "1", "00:00:10.00"},
        {"line feed ends the match",
         "size=  1024kB time=00:00:10.00 bitrate=N/A\n[libx264] kb/s:118.66\n", false, "40", "",
         "", "1", ""},
    };
    for (const TickCase &c : cases) {
        progress::TickInput in;
        in.pipeOutput = c.chunk;
        in.pipeDone = c.done;
        in.jobStatusText = QStringLiteral("画中画生成中...");
        in.durationCell = c.durationCell;
        in.fileSize = c.fileSize;
        in.itemElapsed = QStringLiteral("00:01:23");
        const progress::TickResult r = progress::tick(in);
        EXPECT_EQ(r.percent, c.percent) << c.name;
        EXPECT_EQ(r.size, c.size) << c.name;
        EXPECT_EQ(r.pipeOutput, c.pipeOutputAfter) << c.name;
        // The status joins job text, percent, a full-width comma, size, "Mb", a full-width
        // semicolon and the item's elapsed time. An empty percent leaves nothing between the job
        // text and the size.
        EXPECT_EQ(r.status, QStringLiteral("画中画生成中...") + c.percent + QStringLiteral("，") +
                                c.size + QStringLiteral("Mb；00:01:23"))
            << c.name;
    }
}

TEST(ProgressTick, ASizeOfAnyLengthIsReadWhole)
{
    // A damaged or hostile progress line may carry a size of any length.
    // Its megabyte text is the whole number, kB / 1024, as near as a double
    // holds it: no digit cut off, none rounded away, none made up. Past
    // what a double holds at all, the size is no number.
    const QByteArray manyDigits = QByteArray("1234567890").repeated(31);
    // The lengths run from 20 up to 309 digits, past every integer type. 309 digits of this
    // pattern are about 1.23e308, still inside a double's range.
    for (const int digits : {20, 40, 62, 63, 64, 67, 100, 200, 309}) {
        SCOPED_TRACE(digits);
        const QByteArray kb = manyDigits.left(digits);
        progress::TickInput in;
        in.pipeOutput = QStringLiteral("frame=    1 fps=0.0 q=0.0 size=%1kB time=00:00:01.00 bitrate=N/A\r")
                            .arg(QString::fromLatin1(kb));
        const progress::TickResult r = progress::tick(in);
        ASSERT_TRUE(r.matched);
        // The reference is the same ratio computed in double, so the text may differ from it only
        // in bits a double cannot hold.
        const double expected = std::strtod(kb.constData(), nullptr) / 1024.0;
        // A value with d integer digits has floor(log10)+1 = d characters, so the text must be the
        // whole integer part with no decimals or exponent. For example, the 20-digit input divided
        // by 1024 is about 1.2056e16, which is 17 characters.
        EXPECT_EQ(r.size.size(), int(std::floor(std::log10(expected))) + 1) << r.size.toStdString();
        bool ok = false;
        const double megabytes = r.size.toDouble(&ok);
        ASSERT_TRUE(ok) << r.size.toStdString();
        EXPECT_NEAR(megabytes / expected, 1.0, 1e-14) << r.size.toStdString();
    }
    progress::TickInput beyond;
    // A 1 followed by 400 zeros lies beyond any double, and the expected size text is then "0".
    beyond.pipeOutput = QStringLiteral("size=1%1kB time=00:00:01.00\r").arg(QString(400, u'0'));
    EXPECT_EQ(progress::tick(beyond).size, QStringLiteral("0"));
}

TEST(ProgressTick, StatusTextOfTheSpecimenLine)
{
    progress::TickInput in;
    in.pipeOutput = QStringLiteral(
        "frame= 2088 fps= 50 q=28.0 size=   12641kB time=00:01:23.45 bitrate=1240.9kbits/s\r");
    in.jobStatusText = QStringLiteral("画中画生成中...");
    // 12641kB / 1024 = 12.3447, shown as 12.345. 83.45 s of this 182.73 s cell is 45.668%, shown
    // as 45.67%.
    in.durationCell = QStringLiteral("182.73");
    in.itemElapsed = QStringLiteral("00:01:23");
    EXPECT_EQ(progress::tick(in).status, QStringLiteral("画中画生成中...45.67%，12.345Mb；00:01:23"));
}

TEST(ProgressTexts, StageAndCaption)
{
    // Only the two preprocessing stage texts count as working on the background; the
    // picture-in-picture and audio stages do not.
    EXPECT_TRUE(progress::worksOnBackground(QStringLiteral("背景预处理中...")));
    EXPECT_TRUE(progress::worksOnBackground(QStringLiteral("背景虚化预处理中...")));
    EXPECT_FALSE(progress::worksOnBackground(QStringLiteral("画中画生成中...")));
    EXPECT_FALSE(progress::worksOnBackground(QStringLiteral("背声音频归一化中")));

    EXPECT_EQ(progress::finishedStatus(QStringLiteral("画中画生成中"), QStringLiteral("12.5"),
                                       QStringLiteral("00:00:07")),
              QStringLiteral("画画生成OK！12.5Mb；00:00:07"));
    EXPECT_EQ(progress::finishedStatus(QStringLiteral("背景虚化预处理中"), QStringLiteral("0"),
                                       QStringLiteral("01:05:07")),
              QStringLiteral("背景虚化预处理OK！0Mb；01:05:07"));
    // A running status has no percent: the stage text, "...", the size with "Mb", a full-width
    // semicolon, then the elapsed time.
    EXPECT_EQ(progress::runningStatus(QStringLiteral("视频预处理中"), QStringLiteral("0.5"),
                                      QStringLiteral("00:00:02")),
              QStringLiteral("视频预处理中...0.5Mb；00:00:02"));
    // The caption puts the name, three spaces, the processed count, then the two pairs as 2/5 and
    // 1/4, then the total time, in the order the arguments are given.
    EXPECT_EQ(progress::batchCaption(QStringLiteral("TandemixV1.0"), 3, 2, 5, 1, 4,
                                     QStringLiteral("00:10:00")),
              QStringLiteral("TandemixV1.0   正在处理中...已处理：3；2/5；1/4；共耗时：00:10:00"));
}

TEST(ProgressTexts, PictureSequences)
{
    // Only lists with -f image2 and a %0Nd numbered name count. A single image2 picture, a
    // numbered input without -f image2, and an escaped percent inside a filter text all read
    // false.
    const std::pair<const char *, bool> cases[] = {
        {R"(-i "/w/a.mp4" -f image2 -r 18  -an -q:v 0 -y "/w/Src/%09d.bmp")", true},
        {R"(-f image2 -i "/w/JBImages/%04d.png" -t 1 -y "/w/JB1.mp4")", true},
        {R"(-i "/w/a.mp4" -f image2 -y "%05d.jpg")", true},
        {R"(-ss 1 -i "/w/a.mp4" -vframes 1 -f image2 -q:v 0 -y "/w/Cover.png")", false},
        {R"(-i "/w/%09d.bmp" -y "/w/out.mp4")", false},
        {R"(-i "/w/a.mp4" -vf "drawtext=text='50\%'" -y "/w/out.mp4")", false},
    };
    for (const auto &[args, expected] : cases)
        EXPECT_EQ(progress::isPictureSequence(QString::fromUtf8(args)), expected) << args;
}

TEST(ProgressTexts, ClockAndPercent)
{
    double s = 0;
    // 00:01:23.45 gives 1 * 60 + 23.45 = 83.45 seconds; a text that is no clock, such as N/A,
    // returns false.
    EXPECT_TRUE(progress::clockSeconds(QStringLiteral("00:01:23.45"), &s));
    EXPECT_DOUBLE_EQ(s, 83.45);
    EXPECT_FALSE(progress::clockSeconds(QStringLiteral("N/A"), &s));
    // 1 s of 8 s gives 12.5%, with the second decimal dropped when it is zero. 9 s of 8 s is
    // capped at 100%, and an unreadable time gives an empty text.
    EXPECT_EQ(progress::percentText(QStringLiteral("00:00:01.00"), QStringLiteral("8")),
              QStringLiteral("12.5%"));
    EXPECT_EQ(progress::percentText(QStringLiteral("N/A"), QStringLiteral("8")), QString());
    EXPECT_EQ(progress::percentText(QStringLiteral("00:00:09.00"), QStringLiteral("8")),
              QStringLiteral("100%"));
}

TEST(AbortText, FoundWhereverTheChunksAreCut)
{
    const QString text = QStringLiteral("[h264 @ 0x1] Failed to reallocate parser buffer\n");
    // Every split point from 0 to the full length cuts the phrase across two feeds. The scanner
    // must report it in one of them, so it has to carry enough of the earlier chunk into the next
    // feed.
    for (int cut = 0; cut <= text.size(); ++cut) {
        progress::AbortScanner scanner;
        const bool first = scanner.feed(text.left(cut));
        const bool second = scanner.feed(text.mid(cut));
        EXPECT_TRUE(first || second) << cut;
    }
    // Cut into three pieces, with the middle one shorter than the text.
    progress::AbortScanner three;
    // Three feeds join into "Failed to reallocate" only when the carried tail spans more than one
    // earlier feed.
    EXPECT_FALSE(three.feed(QStringLiteral("xx Failed")));
    EXPECT_FALSE(three.feed(QStringLiteral(" to re")));
    EXPECT_TRUE(three.feed(QStringLiteral("allocate")));

    progress::AbortScanner none;
    // Text in between breaks the phrase, so a later "allocate" must not join a prefix that no
    // longer leads up to it.
    EXPECT_FALSE(none.feed(QStringLiteral("Failed to re")));
    EXPECT_FALSE(none.feed(QStringLiteral("ad the input\n")));
    EXPECT_FALSE(none.feed(QStringLiteral("allocate")));
}
