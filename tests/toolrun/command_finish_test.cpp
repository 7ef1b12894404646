/*
 * Checks cmdfinish::finishCommand against a table of tool command lines, then checks that
 * finishing again changes nothing and that tidyFilterGraph handles bare graph text. finishCommand
 * tidies filter graphs given to -vf, -af and -filter_complex by folding runs of commas and blanks
 * into one comma and trimming commas at the graph's ends. It leaves paths, quoted or escaped text
 * and other options' values alone. It can also put decoder options in front and add "-c:v mpeg4"
 * after each -y outside quotes.
 */
#include <gtest/gtest.h>

#include "toolrun/command_finish.h"

using cmdfinish::finishCommand;

namespace {

// One row of the table: what is the label printed when the row fails; kind and reencode are passed
// straight to finishCommand; expected is the exact text wanted.
struct FinishCase
{
    const char *what;
    int kind;
    bool reencode;
    const char *command;
    const char *expected;
};

// Expected texts keep the blanks around a removed option. For example, dropping -vf "" from `-i
// "/a.mp4" -vf "" -y` leaves two blanks before -y, so comparisons are exact to the character.
const FinishCase kCases[] = {
    // Tidying alone (no acceleration).
    {"four commas become one", 0, false,
     R"( -i "/v/a.mp4" -filter_complex "[0:v]scale=1:2,,,,pad=3:4" -y "/o/b.mp4")",
     R"( -i "/v/a.mp4" -filter_complex "[0:v]scale=1:2,pad=3:4" -y "/o/b.mp4")"},
    {"comma blank comma", 0, false, R"(-i "/a.mp4" -vf "scale=1:2, ,pad=3:4" -y "/b.mp4")",
     R"(-i "/a.mp4" -vf "scale=1:2,pad=3:4" -y "/b.mp4")"},
    {"runs of blanks and commas", 0, false, R"(-vf "a=1, , ,,b=2" -y "/b.mp4")",
     R"(-vf "a=1,b=2" -y "/b.mp4")"},
    {"blanks beside a single comma stay", 0, false, R"(-vf "a=1 , b=2" -y "/b.mp4")",
     R"(-vf "a=1 , b=2" -y "/b.mp4")"},
    {"comma after the opening quote", 0, false, R"(-i "/a.mp4" -filter_complex ",[0:v]scale=1:2" -y "/b.mp4")",
     R"(-i "/a.mp4" -filter_complex "[0:v]scale=1:2" -y "/b.mp4")"},
    {"comma before the closing quote", 0, false, R"(-i "/a.mp4" -vf "scale=1:2," -y "/b.mp4")",
     R"(-i "/a.mp4" -vf "scale=1:2" -y "/b.mp4")"},
    {"empty filter after a chain end", 0, false,
     R"(-filter_complex "[0]scale=1:2[a];,[a][1]overlay=0:0" -y "/b.mp4")",
     R"(-filter_complex "[0]scale=1:2[a];[a][1]overlay=0:0" -y "/b.mp4")"},
    {"audio graph", 0, false, R"(-af "volume=2,,atempo=1.5," -y "/b.mp4")",
     R"(-af "volume=2,atempo=1.5" -y "/b.mp4")"},
    {"unquoted graph", 0, false, R"(-vf scale=1:2,,pad=3:4 -y "/b.mp4")",
     R"(-vf scale=1:2,pad=3:4 -y "/b.mp4")"},
    {"empty graph goes with its option", 0, false, R"( -i "/a.mp4" -filter_complex "" -y "/b.mp4")",
     R"( -i "/a.mp4"  -y "/b.mp4")"},
    {"graph of commas only goes too", 0, false, R"( -i "/a.mp4" -vf ",, ," -y "/b.mp4")",
     R"( -i "/a.mp4"  -y "/b.mp4")"},
    {"empty video graph does not swallow the next option", 0, false,
     R"(-i "/a.mp4" -vf "" -y "/b.mp4")", R"(-i "/a.mp4"  -y "/b.mp4")"},
    {"paths with commas are left alone", 0, false,
     R"(-i "/v/a,,b.mp4" -i "/v/c, ,d," -vf "scale=1:2" -y "/o/x,,y,.mp4")",
     R"(-i "/v/a,,b.mp4" -i "/v/c, ,d," -vf "scale=1:2" -y "/o/x,,y,.mp4")"},
    {"drawtext text keeps its commas", 0, false,
     R"(-vf "drawtext=text='你好,,世界,':fontfile=/f.ttf,,scale=2:2" -y "/b.mp4")",
     R"(-vf "drawtext=text='你好,,世界,':fontfile=/f.ttf,scale=2:2" -y "/b.mp4")"},
    {"escaped commas are text", 0, false, R"(-vf "drawtext=text=a\,\,b,," -y "/b.mp4")",
     R"(-vf "drawtext=text=a\,\,b" -y "/b.mp4")"},
    {"metadata text is no graph", 0, false, R"(-metadata title="a,,b," -y "/b.mp4")",
     R"(-metadata title="a,,b," -y "/b.mp4")"},
    {"no acceleration, re-encode asked", 0, true, R"( -i "/a.mp4" -y "/b.mp4")",
     R"( -i "/a.mp4" -y "/b.mp4")"},

    // Hardware decoder options in front, forced re-encode.
    {"Intel, re-encode", 1, true, R"( -i "/a.mp4" -vf "scale=1:2,," -y "/b.mp4")",
     R"(-c:v h264_qsv   -i "/a.mp4" -vf "scale=1:2" -y -c:v mpeg4 "/b.mp4")"},
    {"Intel, no re-encode", 1, false, R"( -i "/a.mp4" -y "/b.mp4")",
     R"(-c:v h264_qsv   -i "/a.mp4" -y "/b.mp4")"},
    {"NVIDIA, no re-encode", 2, false, R"( -i "/a.mp4" -y "/b.mp4")",
     R"( -c:v h264_cuvid    -i "/a.mp4" -y "/b.mp4")"},
    {"NVIDIA, re-encode at every -y", 2, true, R"(-i "/a.mp4" -y "/b.mp4" -i "/c.mp4" -y "/d.mp4")",
     R"( -c:v h264_cuvid   -i "/a.mp4" -y -c:v mpeg4 "/b.mp4" -i "/c.mp4" -y -c:v mpeg4 "/d.mp4")"},
    {"re-encode never enters a path", 2, true, R"(-i "/v/a -y b.mp4" -y "/o -y .mp4")",
     R"( -c:v h264_cuvid   -i "/v/a -y b.mp4" -y -c:v mpeg4 "/o -y .mp4")"},
    {"unknown kind adds nothing", 3, true, R"( -i "/a.mp4" -y "/b.mp4")",
     R"( -i "/a.mp4" -y "/b.mp4")"},
};

} // namespace

// Each row runs with its own flags, so this covers tidying and the kind 1, kind 2 and kind 3
// prefixes together.
TEST(CommandFinish, Table)
{
    for (const FinishCase &c : kCases) {
        EXPECT_EQ(finishCommand(QString::fromUtf8(c.command), c.reencode, c.kind).toStdString(),
                  c.expected)
            << c.what;
    }
}

// Every row is refinished with re-encoding off and kind 0, so only the tidying step has to be
// idempotent. Any leftover empty filter or doubled comma from the first pass would show up here.
TEST(CommandFinish, FinishingTwiceChangesNothingMore)
{
    for (const FinishCase &c : kCases) {
        const QString once = finishCommand(QString::fromUtf8(c.command), false, 0);
        EXPECT_EQ(finishCommand(once, false, 0), once) << c.what;
    }
}

// Pairs of bare graph text and the tidied result, with no option or quotes around them.
TEST(CommandFinish, GraphPieces)
{
    // Only commas are folded, so ";;" stays. Commas inside single quotes or after a backslash are
    // text. An unclosed quote turns the rest of the graph into text, so its commas survive.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {",", ""},
        {",,,", ""},
        {"a", "a"},
        {",a,", "a"},
        {"a,;b", "a;b"},
        {"a;;b", "a;;b"}, // no comma: not ours to change
        {"a='x,,y',,b", "a='x,,y',b"},
        {"a=x\\,,,b", "a=x\\,,b"},
        {"a='unclosed,,", "a='unclosed,,"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(cmdfinish::tidyFilterGraph(QString::fromUtf8(in)).toStdString(), out) << in;
}
