// The plain pieces of the picture video: frame fits, clip lengths, the
// wipe's list, the music's repetitions and the commands.
#include <gtest/gtest.h>

#include "composition/picture_video.h"
#include "toolrun/concat_list.h"

using namespace picturevideo;

// Pictures shrink to fit and are centred but never grow: 1920 x 1080 in 540 x 960 gives 540 x
// 303.75, so 304, placed at y = (960 - 304) / 2 = 328.
TEST(PictureVideo, FrameFits)
{
    EXPECT_EQ(frameFit(1920, 1080, 540, 960), QRect(0, 328, 540, 304));
    EXPECT_EQ(frameFit(300, 400, 540, 960), QRect(120, 280, 300, 400));
    EXPECT_EQ(frameFit(1080, 1920, 540, 960), QRect(0, 0, 540, 960));
    EXPECT_EQ(frameFit(1000, 4000, 540, 960), QRect(150, 0, 240, 960));
}

// With the wipe the seconds round up to a multiple of four. The wipe list holds one group of three
// b and one a per four seconds, with at least one group: 10 gives 12 entries, 1 gives 4.
TEST(PictureVideo, ClipLengthsAndTheWipeList)
{
    EXPECT_EQ(clipSeconds(10, false), 10);
    EXPECT_EQ(clipSeconds(10, true), 12);
    EXPECT_EQ(clipSeconds(5, true), 8);
    EXPECT_EQ(clipSeconds(8, true), 8);
    const QString a = QStringLiteral("JB1.mp4"), b = QStringLiteral("JB2.mp4");
    EXPECT_EQ(wipeList(a, b, 10), (QStringList{b, b, b, a, b, b, b, a, b, b, b, a}));
    EXPECT_EQ(wipeList(a, b, 4), (QStringList{b, b, b, a}));
    EXPECT_EQ(concatlist::text(wipeList(a, b, 1)),
              QStringLiteral("file 'JB2.mp4'\r\nfile 'JB2.mp4'\r\nfile 'JB2.mp4'\r\nfile 'JB1.mp4'\r\n"));
}

// The count is the wanted length over the item's length plus one half, rounded with halves going
// to even: 40 / 30 + 0.5 = 1.83 gives 2, and 40 / 3 + 0.5 = 13.83 gives 14.
TEST(PictureVideo, MusicRepetitionsAndRandomItem)
{
    // 4 pictures of 10 s: 40 s of music wanted.
    EXPECT_EQ(musicRepetitions(40, 30), 2); // 1.83
    EXPECT_EQ(musicRepetitions(40, 20), 2); // 2.5 to even
    EXPECT_EQ(musicRepetitions(40, 40), 2); // 1.5 to even
    EXPECT_EQ(musicRepetitions(40, 3), 14);
    // A music item without a duration is left out.
    EXPECT_EQ(musicRepetitions(40, 0), 0);
    // The item is the whole part of the fraction times the count, so 0.999 x 3 = 2.997 gives 2;
    // with nothing to pick the result is -1.
    EXPECT_EQ(randomItem(0.0, 2), 0);
    EXPECT_EQ(randomItem(0.49, 2), 0);
    EXPECT_EQ(randomItem(0.5, 2), 1);
    EXPECT_EQ(randomItem(0.999, 3), 2);
    EXPECT_EQ(randomItem(0.5, 0), -1);
}

TEST(PictureVideo, Commands)
{
    EXPECT_EQ(stillClipCommand(QStringLiteral("/w/For.png"), QString(), QStringLiteral("/w/Tmp.mp4")),
              QStringLiteral("-loop 1 -i \"/w/For.png\" -t 1  -r 25 -b:v 2000k -q:v 0 -vcodec mpeg4 -y  \"/w/Tmp.mp4\""));
    // The frames are read as a numbered image sequence, and the crf argument is inserted after -y
    // as given.
    EXPECT_EQ(wipeClipCommand(QStringLiteral("/w/JBImages/%04d.png"), QStringLiteral(" -crf 20 "),
                              QStringLiteral("/w/JB1.mp4")),
              QStringLiteral("-f image2 -i \"/w/JBImages/%04d.png\" -t 1  -r 25 -b:v 2000k -q:v 0 -vcodec mpeg4 -y  "
                             "-crf 20  \"/w/JB1.mp4\""));
    EXPECT_EQ(listCopyCommand(QStringLiteral("/w/List.txt"), true, QStringLiteral("/w/M0.mp4")),
              QStringLiteral("-safe 0 -f concat -i \"/w/List.txt\" -y -c copy \"/w/M0.mp4\""));
    EXPECT_EQ(musicCutCommand(10, QStringLiteral("/w/List.txt"), true, QStringLiteral("/w/M.mp3")),
              QStringLiteral("-ss 0 -t 10 -safe 0 -f concat -i \"/w/List.txt\" -y -vn -c copy \"/w/M.mp3\""));

    // Given filters follow the input's label and are followed by yuv420p, a scale to even sides
    // and square pixels, ending in [v]; no filters give an empty graph.
    EXPECT_EQ(overlayGraph(1, QString(), QString()), QString());
    EXPECT_EQ(overlayGraph(1, QStringLiteral("vflip"), QStringLiteral("drawtext=text='a'")),
              QStringLiteral("[1:v]vflip,drawtext=text='a',format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1[v]"));
    EXPECT_EQ(overlayGraph(0, QString(), QStringLiteral("drawtext=text='a'")),
              QStringLiteral("[0:v]drawtext=text='a',format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1[v]"));

    // Without a graph the clips are copied; WAV or WMA music becomes AAC.
    EXPECT_EQ(finalCommand(QStringLiteral("/w/M.wav"), QStringLiteral("/w/MList.txt"), true, QString(), 10, QString(),
                           QStringLiteral("/o/p(00001).mp4")),
              QStringLiteral("-i \"/w/M.wav\" -safe 0 -f concat -i \"/w/MList.txt\" -map 1:v -c:v copy -map 0:a "
                             "-af asetpts=N/SR/TB,apad -t 10 -c:a aac -y  \"/o/p(00001).mp4\""));
    // Without music the list is input 0, so its video maps as 0:v; with music the list is input 1.
    EXPECT_EQ(finalCommand(QString(), QStringLiteral("/w/MList.txt"), true, QString(), 10, QString(),
                           QStringLiteral("/o/p.mp4")),
              QStringLiteral("-safe 0 -f concat -i \"/w/MList.txt\" -map 0:v -c:v copy -y  \"/o/p.mp4\""));
    // A graph maps [v] and adds quality flags instead of copying the video. A false safe flag
    // drops -safe 0, and the music is padded and cut to the 16 seconds.
    EXPECT_EQ(finalCommand(QStringLiteral("/w/M.mp3"), QStringLiteral("/w/MList.txt"), false,
                           QStringLiteral("-filter_complex \"[1:v]vflip[v]\""), 16, QString(), QStringLiteral("/o/p.mp4")),
              QStringLiteral("-i \"/w/M.mp3\" -f concat -i \"/w/MList.txt\" -filter_complex \"[1:v]vflip[v]\" -map [v] "
                             "-map 0:a -af asetpts=N/SR/TB,apad -t 16 -c:a aac -y -q:v 0 -q:a 0  \"/o/p.mp4\""));
}

TEST(ConcatList, LinesQuoteAndLineEnds)
{
    EXPECT_EQ(concatlist::line(QStringLiteral("/w/a b.mp4")), QStringLiteral("file '/w/a b.mp4'"));
    // A single quote closes the quoting, adds an escaped quote and reopens it.
    EXPECT_EQ(concatlist::line(QStringLiteral("/w/it's.mp4")), QStringLiteral("file '/w/it'\\''s.mp4'"));
    EXPECT_EQ(concatlist::text({QStringLiteral("/a"), QStringLiteral("/b")}),
              QStringLiteral("file '/a'\r\nfile '/b'\r\n"));
    EXPECT_EQ(concatlist::input(QStringLiteral("/w/List.txt"), true),
              QStringLiteral("-safe 0 -f concat -i \"/w/List.txt\""));
}
