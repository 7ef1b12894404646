// What each media list takes in each job mode, how its rows read, and the
// button and group-count rules that follow its file counts.
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "platform/numbers.h"
#include "toolrun/media_list_rules.h"

using namespace medialist;

// Each case pairs a list and a Mode with the title and filter of its add dialog, and also checks
// that dropFilter gives that same filter, so dropped files and picked files are held to one
// extension list.
TEST(MediaListRules, AddDialogTitleAndFilterOfEveryJobMode)
{
    struct Case
    {
        List list;
        Mode mode;
        const char *title;
        QString filter;
    };
    // The Fore rows cover job modes -1 to 9. The Back rows show the Mode's two flags deciding over
    // jobMode: with the second flag set the filter is pictures only, whatever the third is. With
    // only the third set it is video plus pictures. With neither it is video, even in mode 4.
    const Case cases[] = {
        {List::Fore, {-1}, "添加前景视频文件", kVideoFilter},
        {List::Fore, {0}, "添加前景视频文件", kVideoFilter},
        {List::Fore, {1}, "添加前景视频文件", kVideoFilter},
        {List::Fore, {2}, "添加前景视频文件", kVideoFilter},
        {List::Fore, {3}, "添加前景视频文件", kVideoFilter},
        {List::Fore, {4}, "添加前景图片文件", kPictureFilter},
        {List::Fore, {5}, "添加前景图片文件", kPictureFilter},
        {List::Fore, {6}, "添加待多路拼合的视频文件(至少2个)", kVideoFilter},
        {List::Fore, {7}, "添加待排版的图片文件(至少2个)", kPictureFilter},
        {List::Fore, {8}, "添加前景融合图片文件", kPictureFilter},
        {List::Fore, {9}, "添加前景视频文件", kVideoFilter},
        {List::Back, {0}, "添加背景视频文件", kVideoFilter},
        {List::Back, {4, false, false}, "添加背景视频文件", kVideoFilter},
        {List::Back, {0, false, true}, "添加背景视频、图片文件", kVideoPictureFilter},
        {List::Back, {2, true, false}, "添加背景图片文件", kPictureFilter},
        {List::Back, {0, true, true}, "添加背景图片文件", kPictureFilter},
    };
    for (const Case &c : cases) {
        // Only jobMode is traced, so a failing Back row shows the same trace value as a Fore row
        // of that mode.
        SCOPED_TRACE(c.mode.jobMode);
        const DialogSetup d = addDialog(c.list, c.mode);
        EXPECT_EQ(d.title, u8(c.title));
        EXPECT_EQ(d.filter, c.filter);
        // Drops take what the dialog offers.
        EXPECT_EQ(dropFilter(c.list, c.mode), c.filter);
    }
    // The combined filter is the video extension list with jpg, jpeg, bmp, png and gif appended,
    // all under the one video label.
    EXPECT_EQ(kVideoPictureFilter,
              u8("视频文件|*.mp4;*.avi;*.mpg;*.mpeg;*.flv;*.wmv;*.mov;*.mkv;*.3gp;*.rm;*.rmvb;"
                 "*.dvd;*.ts;*.dat;*.ogg;*.qt;*.jpg;*.jpeg;*.bmp;*.png;*.gif"));
    // audioDialog takes no list or mode, so the audio choice is the same in every job mode.
    EXPECT_EQ(audioDialog().title, u8("指定音频文件"));
    EXPECT_EQ(audioDialog().filter, u8("音频|*.mp3;*.mp2;*.wav;*.wma;*.mid;*.midi"));
}

TEST(MediaListRules, ExtensionTestIsCaseBlindSubstringOfTheFilter)
{
    struct Case
    {
        const char *path;
        QString filter;
        bool accepted;
    };
    // The extension is searched for as text inside the filter, not matched as a whole entry. So
    // "mp" and "m" pass because "*.mp4" contains them, "g" passes on the picture filter through
    // "*.jpg", and "MP4" passes because case is ignored.
    const Case cases[] = {
        {"/v/clip.mp4", kVideoFilter, true},
        {"/v/CLIP.MP4", kVideoFilter, true},
        {"/v/notes.txt", kVideoFilter, false},
        {"/v/x.mp", kVideoFilter, true},
        {"/v/x.m", kVideoFilter, true},
        {"/v/photo.jpg", kVideoFilter, false},
        {"/v/photo.jpg", kPictureFilter, true},
        {"/v/photo.jpg", kVideoPictureFilter, true},
        {"/v/x.g", kPictureFilter, true},
        {"/v/clip.mkv", kPictureFilter, false},
        // Without a dot in the name the "extension" runs over a folder name.
        {"/v.d/README", kVideoFilter, false},
        {"/v/song.mp3", kAudioFilter, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passesExtensionTest(u8(c.path), c.filter), c.accepted) << c.path;
}

// In the Fore list, modes 4, 5, 7 and 8 are not probed for duration. In the Back list, mode 8 is
// probed unless a flag says otherwise.
TEST(MediaListRules, DurationRuleOfEachListAndMode)
{
    using R = DurationRule;
    for (int mode = -1; mode <= 9; ++mode) {
        const bool pictures = mode == 4 || mode == 5 || mode == 7 || mode == 8;
        EXPECT_EQ(durationRule(List::Fore, {mode}), pictures ? R::NotProbed : R::SkipWithout)
            << mode;
        const bool backPictures = mode == 4 || mode == 5 || mode == 7;
        EXPECT_EQ(durationRule(List::Back, {mode}), backPictures ? R::NotProbed : R::SkipWithout)
            << mode;
        // The Back list's second flag stops probing in every mode. The third flag alone turns
        // SkipWithout into PictureWithout, but only outside modes 4, 5 and 7.
        EXPECT_EQ(durationRule(List::Back, {mode, true, false}), R::NotProbed) << mode;
        EXPECT_EQ(durationRule(List::Back, {mode, false, true}),
                  backPictures ? R::NotProbed : R::PictureWithout)
            << mode;
        // Only Fore mode 8 writes rows without a duration, which matches the five-cell row built
        // from std::nullopt below.
        EXPECT_EQ(rowWithoutDuration(List::Fore, {mode}), mode == 8);
        EXPECT_FALSE(rowWithoutDuration(List::Back, {mode}));
    }
}

TEST(MediaListRules, RowTexts)
{
    // doubleText drops trailing zeros and a bare ".0". 1/3 keeps fifteen digits after the point,
    // and 0.0000001 stays in plain notation rather than an exponent.
    EXPECT_EQ(num::doubleText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(num::doubleText(0), QStringLiteral("0"));
    EXPECT_EQ(num::doubleText(2), QStringLiteral("2"));
    EXPECT_EQ(num::doubleText(1.0 / 3), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(num::doubleText(3723.04), QStringLiteral("3723.04"));
    EXPECT_EQ(num::doubleText(0.0000001), QStringLiteral("0.0000001"));

    // The six cells are joined by tabs in the order name, extension, folder, width, height,
    // duration. The folder keeps its trailing slash.
    EXPECT_EQ(rowText("a.b", "mp4", "/clips/", 1920, 1080, 12.5),
              QStringLiteral("a.b\tmp4\t/clips/\t1920\t1080\t12.5"));
    EXPECT_EQ(rowText("p", "jpg", "/p/", 64, 48, 0.0), QStringLiteral("p\tjpg\t/p/\t64\t48\t0"));
    // The blend pictures: five pieces, no duration.
    EXPECT_EQ(rowText("p", "jpg", "/p/", 64, 48, std::nullopt),
              QStringLiteral("p\tjpg\t/p/\t64\t48"));
    // A size the probe did not find is an empty cell.
    EXPECT_EQ(rowText("n", "mp4", "/n/", 0, 0, 0.0), QStringLiteral("n\tmp4\t/n/\t\t\t0"));
}

TEST(MediaListRules, PathsTheToolCannotTakeAreNamed)
{
    // Spaces, apostrophes, commas and Chinese characters are accepted. A double quote, tab, CR or
    // LF is refused anywhere in the path, including in a folder name.
    EXPECT_TRUE(isUsablePath(u8("/媒体/a b'c,d.mp4")));
    for (const char *bad : {"/v/a\"b.mp4", "/v/a\tb.mp4", "/v/a\rb.mp4", "/v/a\nb.mp4",
                            "/v\"x/clip.mp4"})
        EXPECT_FALSE(isUsablePath(u8(bad))) << bad;

    // The message lists each refused path with a tab written as a backslash and t, so no raw tab
    // reaches the text.
    const QString msg = refusedNamesMessage({u8("/v/a\"b.mp4"), u8("/v/tab\there.mp4")});
    EXPECT_TRUE(msg.contains(u8("/v/a\"b.mp4")));
    EXPECT_TRUE(msg.contains(u8("/v/tab\\there.mp4")));
    EXPECT_FALSE(msg.contains(u8("\t")));

    // With 30 paths and a limit of 20, paths 0 to 19 are listed and 20 onward are left out. The
    // figure 30 still appears in the text, and no listed path contains it.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("/v/q\"%1.mp4").arg(i);
    const QString shortMsg = refusedNamesMessage(many, 20);
    EXPECT_TRUE(shortMsg.contains(QStringLiteral("/v/q\"19.mp4")));
    EXPECT_FALSE(shortMsg.contains(QStringLiteral("/v/q\"20.mp4")));
    EXPECT_TRUE(shortMsg.contains(QStringLiteral("30")));
}

TEST(MediaListRules, AddDoneMessages)
{
    // addDoneMessage takes a plain int, not a Mode. Fore modes 5 and 7 get the video text even
    // though their dialogs take pictures. Back mode 4 gets the picture text, while the Back dialog
    // without flags takes video.
    const std::pair<int, const char *> fore[] = {{0, "前景视频文件添加完毕！"},
                                                  {4, "前景图片文件添加完毕！"},
                                                  {5, "前景视频文件添加完毕！"},
                                                  {7, "前景视频文件添加完毕！"},
                                                  {8, "前景融合相册图片文件添加完毕！"}};
    for (const auto &[mode, text] : fore)
        EXPECT_EQ(addDoneMessage(List::Fore, mode), u8(text)) << mode;
    const std::pair<int, const char *> back[] = {{0, "背景视频文件添加完毕！"},
                                                  {2, "背景图片文件添加完毕！"},
                                                  {4, "背景图片文件添加完毕！"},
                                                  {5, "背景视频文件添加完毕！"}};
    for (const auto &[mode, text] : back)
        EXPECT_EQ(addDoneMessage(List::Back, mode), u8(text)) << mode;
}

TEST(MediaListRules, ReadinessOfPreviewAndRun)
{
    struct Case
    {
        int fore, back;
        Mode mode;
        bool pre, run;
    };
    // Each case gives the fore count, back count and Mode. In mode 0, one nonempty list allows
    // preview and both are needed to run. In mode 2, fore alone can run unless the second flag is
    // set, which then requires back. Back alone never readies mode 2.
    const Case cases[] = {
        {0, 0, {0}, false, false}, {1, 0, {0}, true, false},  {0, 1, {0}, true, false},
        {1, 1, {0}, true, true},   {3, 0, {6}, true, false},  {1, 0, {2}, true, true},
        {1, 0, {2, true}, false, false}, {1, 1, {2, true}, true, true},
        {0, 1, {2}, false, false},
    };
    for (const Case &c : cases) {
        const Readiness r = readiness(c.fore, c.back, c.mode);
        EXPECT_EQ(r.pre, c.pre) << c.fore << c.back << c.mode.jobMode;
        EXPECT_EQ(r.run, c.run) << c.fore << c.back << c.mode.jobMode;
    }
    // tilingReady is false at 2 and true at 3. Modes 6 and 7 count as tiling; mode 8 does not.
    EXPECT_FALSE(tilingReady(2));
    EXPECT_TRUE(tilingReady(3));
    EXPECT_TRUE(isTilingMode(6));
    EXPECT_TRUE(isTilingMode(7));
    EXPECT_FALSE(isTilingMode(8));
}

TEST(MediaListRules, GroupCount)
{
    // The results fit the file count divided by the product of the two numbers, rounded down. For
    // example, 10 / (2*2) gives 2, 25 / (2*3) gives 4, and 3 / (2*2) gives 0. Empty, non-numeric
    // or zero text yields std::nullopt instead of a count.
    EXPECT_EQ(groupCount(10, "2", "2"), 2);
    EXPECT_EQ(groupCount(3, "2", "2"), 0);
    EXPECT_EQ(groupCount(25, "2", "3"), 4);
    EXPECT_EQ(groupCount(25, "", "3"), std::nullopt);
    EXPECT_EQ(groupCount(25, "x", "3"), std::nullopt);
    EXPECT_EQ(groupCount(25, "0", "3"), std::nullopt);
}

TEST(MediaListRules, LoadCaptionAndNaturalOrder)
{
    // The caption is the given title, two spaces, the loading text, then done/total.
    EXPECT_EQ(loadCaption(u8("TandemixV1.0"), 4, 13), u8("TandemixV1.0  文件加载中...4/13"));
    QStringList names = {"clip10.mp4", "Clip2.mp4", "clip1.mp4", "b.mp4", "clip02.mp4", "A.mp4"};
    // naturalLess ignores letter case ("A" before "b") and compares digit runs by value ("clip2"
    // before "clip10"). When the values are equal, "clip02" sorts after "Clip2".
    std::sort(names.begin(), names.end(), naturalLess);
    EXPECT_EQ(names, (QStringList{"A.mp4", "b.mp4", "clip1.mp4", "Clip2.mp4", "clip02.mp4",
                                  "clip10.mp4"}));
}

TEST(MediaListRules, RowsThatCannotBeTriedSayWhy)
{
    // A resume list is a file like any other: its rows are checked like
    // typed input before a batch tries them.
    const QStringList good = {"clip", "mp4", "/v/", "320", "240", "2.5", ""};
    // Extra cells after the duration are accepted. A lone "/" is a valid folder, a false second
    // argument lets an empty duration pass, and "1e3" passes as a size.
    EXPECT_EQ(rowProblem(good, true), QString());
    EXPECT_EQ(rowProblem({"p", "jpg", "/", "320", "240", "0"}, true), QString());
    EXPECT_EQ(rowProblem({"p", "jpg", "/v/", "320", "240", ""}, false), QString());
    EXPECT_EQ(rowProblem({"clip", "mp4", "/v/", "1e3", "240", "2"}, true), QString());
    const QString name = u8("列表行无效：文件名含有路径或控制字符");
    const QString ext = u8("列表行无效：扩展名含有路径或控制字符");
    const QString folder = u8("列表行无效：文件夹不是完整路径");
    const QString size = u8("列表行无效：宽高不是数字");
    const QString duration = u8("列表行无效：时长不是数字");
    struct Case
    {
        int cell;
        QString text;
        QString problem;
    };
    // Names refuse slashes, "." and "..", and control characters including U+0085. Extensions
    // refuse slashes and DEL. A folder must start and end with a slash and contain no double
    // quote. Sizes must be positive whole numbers, and "1e7" is refused. A duration must be
    // present and non-negative.
    const Case cases[] = {
        {0, "../victim/x", name}, {0, "a/b", name},          {0, ".", name},
        {0, "..", name},          {0, QString("a\x01" "b"), name}, {0, QString(u8("a\u0085b")), name},
        {1, "mp4/..", ext},       {1, QString("mp\x7f"), ext},
        {2, "v/", folder},        {2, "/v", folder},         {2, "", folder},
        {2, "/v\"/", folder},
        {3, "abc", size},         {3, "", size},             {3, "0", size},
        {3, "-320", size},        {3, "320.5", size},        {4, "1e7", size},
        {4, "240x", size},
        {5, "abc", duration},     {5, "", duration},         {5, "-1", duration},
    };
    for (const Case &c : cases) {
        // Each case copies the good row and spoils one cell, so the reported problem comes from
        // that cell alone.
        QStringList cells = good;
        cells[c.cell] = c.text;
        EXPECT_EQ(rowProblem(cells, true), c.problem) << c.cell << " " << c.text.toStdString();
    }
    // The problem is appended to the earlier status text after a full-width semicolon.
    EXPECT_EQ(rowProblemText(u8("失败；00:00:01"), size), u8("失败；00:00:01；列表行无效：宽高不是数字"));
}
