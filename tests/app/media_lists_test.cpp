// The media lists of the main window: the add dialogs, drops of files and
// folders, deleting and clearing, the audio list, and the buttons and
// counts that follow the lists. Media are real files made with ffmpeg.
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "app/fpub.h"
#include "app/media_probe_adapter.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"

namespace {

// Media shared by every test of this file, made once.
struct Media
{
    // Folder from fixtures::freshDir that holds every sample; copyOf and copyOfClip write their
    // copies into it as well.
    QString dir;
    QString clip;   // 160x120, 2.5 s, 20 frames a second
    QString wide;   // 320x240, 1 s
    QString upper;  // the clip as "UPPER.MP4"
    QString still;  // 64x48 JPEG
    QString png;    // 32x16 PNG
    QString fake;   // text in a file named .mp4
    QString notes;  // notes.txt
    QString tone;   // 1.5 s of sound (WAV)
    QString quoted; // the clip under a name with a double quote
    QString tabbed; // the clip under a name with a tab

    // Copies source to dir/name only when nothing of that name exists yet, and returns the path
    // either way. Later calls with the same name, such as the t0.jpg to t9.jpg pictures, reuse the
    // first copy.
    QString copyOf(const QString &source, const QString &name) const
    {
        const QString p = dir + u'/' + name;
        if (!QFile::exists(p))
            QFile::copy(source, p);
        return p;
    }
    // Shorthand for the copies of the clip: upper, quoted and tabbed. It reads clip, so clip must
    // already be set when it is called.
    QString copyOfClip(const QString &name) const { return copyOf(clip, name); }
};

// A function-local static, so the ffmpeg work runs once per process on the first call, and C++
// makes that initialisation thread-safe. Every test then shares the same paths.
const Media &media()
{
    static const Media m = [] {
        Media x;
        x.dir = fixtures::freshDir(QStringLiteral("lists-media"));
        // clip and still are passed in and used as paths further down. The copies of the clip
        // below depend on this call having made the clip first.
        fixtures::makeListSamples(x.dir, x.clip, x.still);
        x.wide = x.dir + QStringLiteral("/wide.mp4");
        fixtures::makeClip(x.wide, 320, 240, 1.0, QStringLiteral("green"), 0, 25);
        x.upper = x.copyOfClip(QStringLiteral("UPPER.MP4"));
        x.png = x.dir + QStringLiteral("/mark.png");
        fixtures::makePicture(x.png, 32, 16, Qt::yellow);
        // fake and notes get the same line of text. fake keeps an .mp4 name, so it passes a check
        // on the extension but has no picture or duration to probe. notes is refused by its
        // extension alone.
        x.fake = x.dir + QStringLiteral("/fake.mp4");
        x.notes = x.dir + QStringLiteral("/notes.txt");
        for (const QString &p : {x.fake, x.notes}) {
            QFile f(p);
            // If the file cannot be opened, nothing is written and the path stays unmade.
            if (f.open(QIODevice::WriteOnly))
                f.write("not a moving picture\n");
        }
        x.tone = x.dir + QStringLiteral("/tone.wav");
        // The lavfi sine source makes 1.5 s at 440 Hz with 8000 samples a second, and ffmpeg picks
        // WAV from the output extension. The audio test expects this 1.5 back as the duration part
        // of the item.
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=1.5"),
                             x.tone});
        // A name with a double quote and one with a tab. The window refuses both by name, and the
        // names test checks that.
        x.quoted = x.copyOfClip(QStringLiteral("say \"hi\".mp4"));
        x.tabbed = x.copyOfClip(QStringLiteral("tab\there.mp4"));
        return x;
    }();
    return m;
}

// Changes the job mode with CmbMatch's signals blocked. The blocker restores them when it goes out
// of scope at the end of the function.
void setJobMode(FPub &w, int mode)
{
    const QSignalBlocker block(w.CmbMatch);
    w.CmbMatch->setCurrentIndex(mode);
}

// Fills each combo with "1" to "16" only when it is empty, with its signals blocked. The blockers
// end with the loop, so the two setCurrentIndex calls do emit. findText gives -1 for text that is
// not listed, and that leaves no current item. For example, "2" selects index 1.
void setTiling(FPub &w, const QString &rows, const QString &cols)
{
    for (QComboBox *c : {w.CmbRows, w.CmbCols}) {
        const QSignalBlocker block(c);
        if (c->count() == 0)
            for (int i = 1; i <= 16; ++i)
                c->addItem(QString::number(i));
    }
    w.CmbRows->setCurrentIndex(w.CmbRows->findText(rows));
    w.CmbCols->setCurrentIndex(w.CmbCols->findText(cols));
}

// Reads cells 0 to 6 of row r. The tests expect them to be name, extension, folder with a trailing
// slash, width, height, duration, and a seventh cell that stays empty.
QStringList row(const FlexGrid *g, int r)
{
    QStringList cells;
    for (int c = 0; c < 7; ++c)
        cells << g->textMatrix(r, c);
    return cells;
}

// Starts at 1 because row 0 is the header. An empty list therefore has rows() == 1 and gives an
// empty name list.
QStringList names(const FlexGrid *g)
{
    QStringList n;
    for (int r = 1; r < g->rows(); ++r)
        n << g->textMatrix(r, 0);
    return n;
}

// Each added item has five tab-separated cells after the name: mp4, /v/, 160, 120 and a duration
// of 1. Such rows come without a file identity.
void fillRows(FlexGrid *g, const QStringList &rowNames)
{
    for (const QString &n : rowNames)
        g->addItem(n + QStringLiteral("\tmp4\t/v/\t160\t120\t1"));
}

// Tests queue answers in ui (fileAnswers, answers) and read what the window did through it
// (fileDialogs, messages, beeps).
class MediaLists : public ::testing::Test
{
protected:
    // Makes the shared media before any window is built, so the first test that needs them does
    // not have to make them itself.
    void SetUp() override { media(); }
    // Members are built in declaration order, so scripted must be declared before the ui reference
    // that binds to its member.
    ScopedScriptedUi scripted;
    ScriptedUi &ui = scripted.ui;
};

} // namespace

// A single file: the dialog appears once, one row is added with its cells checked one by one, the
// count label reads 1, and no message is shown.
TEST_F(MediaLists, OneVideoGivesTheExactRowAndNoMessage)
{
    FPub w;
    setJobMode(w, 0);
    ui.fileAnswers.push_back({media().clip});
    w.CmdAddFor_Click();

    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].title, u8("添加前景视频文件"));
    ASSERT_EQ(w.MSFF->rows(), 2);
    // Duration "2.5" comes from the 2.5 s clip. Its folder cell is dir with a trailing slash.
    EXPECT_EQ(row(w.MSFF, 1), (QStringList{"clip", "mp4", media().dir + u'/', "160", "120", "2.5",
                                           ""}));
    EXPECT_EQ(w.LFor->text(), u8("前景视频列表：1"));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_TRUE(w.NoUp);
    EXPECT_TRUE(ownEnabled(w.CmdPre));
    EXPECT_FALSE(ownEnabled(w.CmdDo)); // no background yet
    EXPECT_TRUE(ownEnabled(w.MSFF));
    // The current row is set to the new row 1.
    EXPECT_EQ(w.MSFF->row(), 1);

    // The background then makes the pair ready.
    ui.fileAnswers.push_back({media().wide});
    // A second dialog call records a second title at index 1. The 1 s clip reads "1", not "1.0".
    w.CmdAddBack_Click();
    EXPECT_EQ(ui.fileDialogs[1].title, u8("添加背景视频文件"));
    EXPECT_EQ(row(w.MSFB, 1), (QStringList{"wide", "mp4", media().dir + u'/', "320", "240", "1",
                                           ""}));
    EXPECT_EQ(w.LBack->text(), u8("背景视频列表：1"));
    EXPECT_TRUE(ownEnabled(w.CmdDo));
}

// A row from fillRows sits at 1 with no identity, and the dialog adds the clip below it at row 2.
TEST_F(MediaLists, AListedFileKeepsItsIdentityAndARestoredRowHasNone)
{
    FPub w;
    setJobMode(w, 0);
    // A row put back from a saved list was not listed here: no identity.
    fillRows(w.MSFF, {QStringLiteral("restored")});
    EXPECT_FALSE(w.MSFF->rowIdentity(1).known());
    ui.fileAnswers.push_back({media().clip});
    w.CmdAddFor_Click();
    ASSERT_EQ(w.MSFF->rows(), 3);
    // The size and modification time it had when it was listed, so that a
    // failure can tell it was changed since.
    const failreason::FileIdentity id = w.MSFF->rowIdentity(2);
    ASSERT_TRUE(id.known());
    EXPECT_EQ(id, failreason::identityOf(media().clip));
    EXPECT_EQ(id.size, QFileInfo(media().clip).size());
    // The identity goes with its row when a row above it goes.
    w.MSFF->removeItem(1);
    // After removeItem(1), row 2's identity has moved up to row 1 with its row.
    EXPECT_EQ(w.MSFF->rowIdentity(1), id);
    // Row 2 no longer exists after the removal, and it reads as not known.
    EXPECT_FALSE(w.MSFF->rowIdentity(2).known());
}

// The same 64x48 still is added as a foreground in several modes and as a background in mode 2
// with ChPicBack checked. Its duration cell reads "0", except in mode 8 where it is empty.
TEST_F(MediaLists, PictureRowsReadZeroOrNoDurationInTheBlendMode)
{
    struct Case
    {
        int mode;
        bool fore;
        bool picBack;
        QString duration;
        int pieces; // cells written
    };
    const Case cases[] = {
        {4, true, false, "0", 6},
        {5, true, false, "0", 6},
        {7, true, false, "0", 6},
        {8, true, false, "", 5},
        {2, false, true, "0", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        FPub w;
        setJobMode(w, c.mode);
        w.ChPicBack->setChecked(c.picBack);
        ui.fileAnswers.push_back({media().still});
        // fore picks both the button pressed and the grid read back below.
        c.fore ? w.CmdAddFor_Click() : w.CmdAddBack_Click();
        const FlexGrid *g = c.fore ? w.MSFF : w.MSFB;
        ASSERT_EQ(g->rows(), 2);
        EXPECT_EQ(row(g, 1), (QStringList{"still", "jpg", media().dir + u'/', "64", "48",
                                          c.duration, ""}));
        // Clears the answers and records of this case, so the next one starts with only its own
        // queued file.
        ui.clear();
    }
}

// The file that is not a video is refused in three settings: alone, among backgrounds that allow
// pictures, and among backgrounds that do not.
TEST_F(MediaLists, FilesWithoutADurationAreLeftOutOfVideoListsWithoutStaleValues)
{
    FPub w;
    setJobMode(w, 0);
    // A single file that is not a video: nothing added, and its name said.
    ui.fileAnswers.push_back({media().fake});
    w.CmdAddFor_Click();
    EXPECT_EQ(w.MSFF->rows(), 1);
    ASSERT_EQ(ui.messages.size(), 1);
    // One Critical message that carries the refused file's full path.
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.messages[0].text.contains(media().fake));

    // Pictures allowed among the backgrounds: a file without a picture is
    // no picture either, and the clip probed before it leaves no size
    // behind.
    ui.clear();
    w.ChBackPic->setChecked(true);
    // Clip, fake, still: the clip and the still are kept. The fake sits between them, so the
    // still's row can be checked for values left over from the clip.
    ui.fileAnswers.push_back({media().clip, media().fake, media().still});
    w.CmdAddBack_Click();
    EXPECT_EQ(ui.fileDialogs.back().title, u8("添加背景视频、图片文件"));
    EXPECT_EQ(names(w.MSFB), (QStringList{"clip", "still"}));
    // The still's row has its own 64x48 and duration "0", not the clip's 160x120.
    EXPECT_EQ(row(w.MSFB, 2), (QStringList{"still", "jpg", media().dir + u'/', "64", "48", "0", ""}));
    // Two messages: the first names the fake, and a second follows it.
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.messages[0].text.contains(media().fake));
    ui.clear();
    ui.fileAnswers.push_back({media().fake});
    w.CmdAddBack_Click();
    // After a lone refused file, CurFileWidth and CurFileHeight read 0 rather than the size of the
    // last probed file.
    EXPECT_EQ(w.CurFileWidth, 0);
    EXPECT_EQ(w.CurFileHeight, 0);

    // Without that option the list takes videos only.
    ui.clear();
    w.ChBackPic->setChecked(false);
    w.MSFB->clearRows();
    ui.fileAnswers.push_back({media().fake, media().still, media().wide});
    w.CmdAddBack_Click();
    // Without ChBackPic, both the fake and the still are refused and only wide is kept.
    EXPECT_EQ(names(w.MSFB), QStringList{"wide"});
}

TEST_F(MediaLists, UnreadableFilesAreNamedInTheOneMessageWithRefusedNames)
{
    // What cameras and downloads leave behind: an empty file, a damaged one,
    // a recording cut off before its index was written, and sound only.
    const QString dir = fixtures::freshDir(QStringLiteral("unreadable"));
    const QString empty = dir + QStringLiteral("/empty.mp4");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString noIndex = dir + QStringLiteral("/cut off.mp4");
    {
        QFile whole(media().wide);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(noIndex);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2)); // the index lies at the end
    }
    // A sound-only AAC file in an .mp4 container, with a name that is not ASCII.
    const QString sound = dir + QStringLiteral("/声音.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"),
                                     QStringLiteral("aac"), sound}));
    const QStringList bad = {empty, media().fake, noIndex, sound};

    // The same list goes once through the dialog and once through a drop. Both must keep only the
    // clip and name every refused file in one Critical message, followed by a second message.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        FPub w;
        setJobMode(w, 0);
        ui.clear();
        // The clip, then the four unreadable files, then the quoted name, which is refused by name
        // rather than by probing.
        const QStringList files = QStringList{media().clip} + bad + QStringList{media().quoted};
        if (drop) {
            w.MSFF_OLEDragDrop(files);
        } else {
            ui.fileAnswers.push_back(files);
            w.CmdAddFor_Click();
        }
        EXPECT_EQ(names(w.MSFF), QStringList{"clip"});
        ASSERT_EQ(ui.messages.size(), 2);
        const QString text = ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(text.contains(media().quoted));
        for (const QString &b : bad)
            EXPECT_TRUE(text.contains(b)) << b.toStdString();
    }
}

// A zero-interval timer fires whenever the event loop runs while the files load. It records the
// caption and whether each control was enabled at that moment, so states that exist only during
// the load can be checked afterwards.
TEST_F(MediaLists, SeveralFilesLoadInDialogOrderWithOneMessage)
{
    FPub w;
    setJobMode(w, 0);
    // SSTab1 starts enabled, so the checks at the end show the load gave it back.
    w.SSTab1->setEnabled(true);
    QStringList captions;
    bool tabsEverOn = false, modeEverOn = false, frameEverOn = false;
    QTimer spy;
    spy.setInterval(0);
    QObject::connect(&spy, &QTimer::timeout, [&] {
        captions << w.windowTitle();
        tabsEverOn |= ownEnabled(w.SSTab1);
        modeEverOn |= ownEnabled(w.CmbMatch);
        frameEverOn |= ownEnabled(w.Frame1);
    });
    spy.start();
    const long long opens = mediaprobe::openCount();
    ui.fileAnswers.push_back({media().wide, media().clip, media().upper});
    w.CmdAddFor_Click();
    spy.stop();

    // Rows follow the order of the dialog, not the alphabet. UPPER keeps its extension in upper
    // case, as the next check shows.
    EXPECT_EQ(names(w.MSFF), (QStringList{"wide", "clip", "UPPER"}));
    EXPECT_EQ(w.MSFF->textMatrix(3, 1), QStringLiteral("MP4"));
    EXPECT_EQ(mediaprobe::openCount() - opens, 3); // one open per file
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u8("前景视频文件添加完毕！"));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].title, u8("消息"));
    // The caption counts progress as file number out of the total.
    EXPECT_TRUE(captions.contains(u8("TandemixV1.0  文件加载中...1/3")));
    // None of these controls was found enabled at any moment while the files loaded.
    EXPECT_FALSE(tabsEverOn);
    EXPECT_FALSE(modeEverOn);
    EXPECT_FALSE(frameEverOn);
    EXPECT_EQ(w.windowTitle(), u8("TandemixV1.0"));
    EXPECT_TRUE(ownEnabled(w.SSTab1));
    EXPECT_TRUE(ownEnabled(w.CmbMatch));
    EXPECT_TRUE(ownEnabled(w.Frame1));
    EXPECT_TRUE(ownEnabled(w.CmdAddFor));
    EXPECT_EQ(w.MSFF->row(), 1);
    EXPECT_EQ(w.LFor->text(), u8("前景视频列表：3"));
    // StopRequested is false once the add has finished.
    EXPECT_FALSE(w.StopRequested);
}

// The add must not enable controls a run has disabled. It only gives back what it took.
TEST_F(MediaLists, AnAddDuringARunLeavesTheRunsControlsDisabled)
{
    FPub w;
    setJobMode(w, 0);
    // As a run leaves them.
    w.SSTab1->setEnabled(false);
    w.CmbMatch->setEnabled(false);
    ui.fileAnswers.push_back({media().wide, media().clip});
    w.CmdAddFor_Click();
    EXPECT_EQ(w.MSFF->rows(), 3);
    EXPECT_FALSE(ownEnabled(w.SSTab1));
    EXPECT_FALSE(ownEnabled(w.CmbMatch));
}

TEST_F(MediaLists, NamesWithQuotesTabsOrLineBreaksAreRefusedByName)
{
    FPub w;
    setJobMode(w, 0);
    ui.fileAnswers.push_back({media().clip, media().quoted, media().tabbed, media().wide});
    w.CmdAddFor_Click();
    EXPECT_EQ(names(w.MSFF), (QStringList{"clip", "wide"}));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.messages[0].text.contains(media().quoted));
    // In the message, the tab in the name is written as a backslash followed by t.
    EXPECT_TRUE(ui.messages[0].text.contains(media().dir + QStringLiteral("/tab\\there.mp4")));
    // The second message follows the one that names the refused files.
    EXPECT_EQ(ui.messages[1].text, u8("前景视频文件添加完毕！"));

    // One such file on its own.
    ui.clear();
    // A lone refused file gives only the refusal message, with no closing message.
    ui.fileAnswers.push_back({media().quoted});
    w.CmdAddBack_Click();
    EXPECT_EQ(w.MSFB->rows(), 1);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(media().quoted));

    // Dropped with a good file.
    ui.clear();
    w.MSFB_OLEDragDrop({media().quoted, media().wide});
    EXPECT_EQ(names(w.MSFB), QStringList{"wide"});
    // A drop also ends with a closing message of its own, after the refusal.
    EXPECT_EQ(ui.texts().size(), 2);
    EXPECT_TRUE(ui.messages[0].text.contains(media().quoted));
    EXPECT_EQ(ui.messages[1].text, u8("文件加载完毕！"));

    // The audio list cannot take them either (its items split at CR LF).
    ui.clear();
    // The same tabbed name is refused by the audio list, which stays empty.
    ui.fileAnswers.push_back({media().tabbed});
    w.CmdAudio_Click();
    EXPECT_EQ(w.CmbAudioList->count(), 0);
    EXPECT_EQ(ui.messages.size(), 1);
}

// NoUp is cleared first so that the check at the end shows the foreground drop sets it.
TEST_F(MediaLists, DroppedFilesAreTestedProbedAndListed)
{
    FPub w;
    setJobMode(w, 0);
    w.NoUp = false;
    const long long opens = mediaprobe::openCount();
    w.MSFF_OLEDragDrop({media().clip, media().notes, media().upper, media().fake, media().clip});
    // notes.txt fails the extension test (never opened); fake.mp4 has no
    // duration and is named; the clip dropped twice is listed twice.
    EXPECT_EQ(names(w.MSFF), (QStringList{"clip", "UPPER", "clip"}));
    // Four opens: clip, UPPER, fake and the second clip. notes.txt is never opened.
    EXPECT_EQ(mediaprobe::openCount() - opens, 4);
    EXPECT_EQ(row(w.MSFF, 1), (QStringList{"clip", "mp4", media().dir + u'/', "160", "120", "2.5",
                                           ""}));
    ASSERT_EQ(ui.texts().size(), 2);
    EXPECT_TRUE(ui.messages[0].text.contains(media().fake));
    EXPECT_FALSE(ui.messages[0].text.contains(media().notes));
    EXPECT_EQ(ui.messages[1].text, u8("文件加载完毕！"));
    EXPECT_EQ(ui.messages[1].icon, MsgIcon::Information);
    EXPECT_TRUE(w.NoUp);
    EXPECT_EQ(w.windowTitle(), u8("TandemixV1.0"));
    EXPECT_EQ(w.LFor->text(), u8("前景视频列表：3"));
    // After a drop the current row is the last row added, 3. After a dialog add it is row 1.
    EXPECT_EQ(w.MSFF->row(), 3);
    EXPECT_TRUE(ownEnabled(w.MSFF));
    EXPECT_TRUE(ownEnabled(w.Frame1));
    EXPECT_TRUE(ownEnabled(w.SSTab1));

    // A background drop leaves NoUp alone; an empty drop still ends with
    // the message.
    w.NoUp = false;
    ui.clear();
    w.MSFB_OLEDragDrop({});
    EXPECT_FALSE(w.NoUp);
    EXPECT_EQ(ui.texts(), QStringList{u8("文件加载完毕！")});
}

// One window runs every case. Each case sets the mode and both picture options, and clears the
// target list, so nothing carries over from the case before.
TEST_F(MediaLists, ExtensionRulesOfEachJobModeForDrops)
{
    struct Case
    {
        int mode;
        bool fore;
        bool picBack, backPic;
        QString file;
        QString duration; // expected duration cell; null: not added
    };
    const QString clip = media().clip, still = media().still, png = media().png;
    // A null string marks "not added". It is checked with isNull, so it stays distinct from the
    // empty duration expected in mode 8.
    const QString none;
    const Case cases[] = {
        {0, true, false, false, clip, "2.5"},   {0, true, false, false, still, none},
        {6, true, false, false, clip, "2.5"},   {6, true, false, false, still, none},
        {7, true, false, false, still, "0"},    {7, true, false, false, clip, none},
        {4, true, false, false, png, "0"},      {5, true, false, false, clip, none},
        {8, true, false, false, still, ""},     {8, true, false, false, clip, none},
        {9, true, false, false, clip, "2.5"},   {0, false, false, false, clip, "2.5"},
        {0, false, false, false, still, none},  {0, false, false, true, still, "0"},
        {0, false, false, true, clip, "2.5"},   {2, false, true, false, still, "0"},
        {2, false, true, false, clip, none},    {1, false, true, true, png, "0"},
    };
    FPub w;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 %2 %3").arg(c.mode).arg(c.fore).arg(c.file)
                         .toStdString());
        setJobMode(w, c.mode);
        w.ChPicBack->setChecked(c.picBack);
        w.ChBackPic->setChecked(c.backPic);
        FlexGrid *g = c.fore ? w.MSFF : w.MSFB;
        g->clearRows();
        c.fore ? w.MSFF_OLEDragDrop({c.file}) : w.MSFB_OLEDragDrop({c.file});
        if (c.duration.isNull()) {
            EXPECT_EQ(g->rows(), 1);
        } else {
            ASSERT_EQ(g->rows(), 2);
            EXPECT_EQ(g->textMatrix(1, 5), c.duration);
        }
    }
}

namespace {

// root/b10.mp4, root/b2.mp4, root/notes.txt, root/sub1/x.mp4,
// root/sub2/y.mp4, root/sub2/deeper/z.mp4, and a link from sub2 back to root.
QString makeTree(const QString &name)
{
    // Folder built by freshDir under the given name, holding the tree described above.
    const QString root = fixtures::freshDir(name);
    for (const char *rel : {"sub1", "sub2/deeper"})
        QDir().mkpath(root + u'/' + QString::fromUtf8(rel));
    // Five copies of the clip. b2 and b10 show whether numbers in names are ordered by value: the
    // drop test expects b2 before b10.
    for (const char *rel : {"b10.mp4", "b2.mp4", "sub1/x.mp4", "sub2/y.mp4", "sub2/deeper/z.mp4"})
        QFile::copy(media().clip, root + u'/' + QString::fromUtf8(rel));
    QFile::copy(media().notes, root + QStringLiteral("/notes.txt"));
    // A symbolic link inside sub2 that leads back to the root, which makes a loop when subfolders
    // are scanned.
    QFile::link(root, root + QStringLiteral("/sub2/back"));
    return root;
}

} // namespace

// Without ChSub only root's own .mp4 files are listed, and notes.txt and the subfolders are left
// out.
TEST_F(MediaLists, DroppedFoldersWithAndWithoutSubfolders)
{
    const QString root = makeTree(QStringLiteral("drop-tree"));
    FPub w;
    setJobMode(w, 0);

    w.ChSub->setChecked(false);
    w.MSFF_OLEDragDrop({root});
    EXPECT_EQ(names(w.MSFF), (QStringList{"b2", "b10"}));
    // The folder cell of a file from a dropped folder is that folder with a trailing slash.
    EXPECT_EQ(w.MSFF->textMatrix(1, 2), root + u'/');

    // With subfolders: depth first, each folder's own files first; the link
    // back to the top is not followed again.
    w.MSFF->clearRows();
    w.ChSub->setChecked(true);
    QStringList captions;
    QTimer spy;
    spy.setInterval(0);
    // The same zero-interval timer as above records each caption seen while the drop loads.
    QObject::connect(&spy, &QTimer::timeout, [&] { captions << w.windowTitle(); });
    spy.start();
    w.MSFF_OLEDragDrop({media().clip, media().wide, root});
    spy.stop();
    // The files dropped one by one come first, in drop order, then the tree. Within the tree,
    // root's files come before sub1's and sub2's, and sub2's before those in sub2/deeper.
    EXPECT_EQ(names(w.MSFF), (QStringList{"clip", "wide", "b2", "b10", "x", "y", "z"}));
    EXPECT_EQ(row(w.MSFF, 7), (QStringList{"z", "mp4", root + QStringLiteral("/sub2/deeper/"),
                                           "160", "120", "2.5", ""}));
    EXPECT_EQ(ui.texts().last(), u8("文件加载完毕！"));
    EXPECT_EQ(w.windowTitle(), u8("TandemixV1.0"));
    // Two files then a folder of three: 1/3, 2/3, then the folder's files
    // counted into the total.
    EXPECT_TRUE(captions.contains(u8("TandemixV1.0  文件加载中...1/3")));
    EXPECT_TRUE(captions.contains(u8("TandemixV1.0  文件加载中...2/3")));
    EXPECT_TRUE(captions.contains(u8("TandemixV1.0  文件加载中...4/6")));

    // The same drop again gives the same order.
    const QStringList first = names(w.MSFF);
    w.MSFF->clearRows();
    w.MSFF_OLEDragDrop({media().clip, media().wide, root});
    EXPECT_EQ(names(w.MSFF), first);
}

// "up" leads from a/b back to a, and "self" leads from a/b to itself. Following either one would
// scan the same folder again.
TEST_F(MediaLists, ASymbolicLinkLoopEndsAndListsEachFileOnce)
{
    const QString root = fixtures::freshDir(QStringLiteral("drop-loop"));
    QDir().mkpath(root + QStringLiteral("/a/b"));
    QFile::copy(media().clip, root + QStringLiteral("/a/one.mp4"));
    QFile::copy(media().clip, root + QStringLiteral("/a/b/two.mp4"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/b/up")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a/b"), root + QStringLiteral("/a/b/self")));
    FPub w;
    setJobMode(w, 0);
    w.ChSub->setChecked(true);
    w.MSFB_OLEDragDrop({root + QStringLiteral("/a")});
    // Each real file appears once, even though both links lead back into folders already scanned.
    EXPECT_EQ(names(w.MSFB), (QStringList{"one", "two"}));
    // A dropped link into the loop is scanned as the folder it leads to.
    w.MSFB->clearRows();
    w.MSFB_OLEDragDrop({root + QStringLiteral("/a/b/up")});
    EXPECT_EQ(names(w.MSFB), (QStringList{"one", "two"}));
}

// A visible and enabled CmdStop, with Frame1 and SSTab1 disabled, makes batchRunning() true.
TEST_F(MediaLists, DropsAreRefusedWhileARunOrAnotherLoadIsInProgress)
{
    FPub w;
    setJobMode(w, 0);
    w.Frame1->setEnabled(false);
    w.SSTab1->setEnabled(false);
    w.CmdStop->show();
    w.CmdStop->setEnabled(true);
    ASSERT_TRUE(w.batchRunning());
    w.MSFF_OLEDragDrop({media().clip});
    EXPECT_EQ(w.MSFF->rows(), 1);
    // The refused drop gives one beep, no message, and leaves the disabled controls as they were.
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(ownEnabled(w.Frame1));
    EXPECT_FALSE(ownEnabled(w.SSTab1));

    // A drop on the other list while several files are being added.
    w.CmdStop->hide();
    w.Frame1->setEnabled(true);
    w.SSTab1->setEnabled(true);
    ui.clear();
    bool dropped = false;
    // The single-shot timer can only fire while CmdAddFor_Click runs the event loop during its
    // load. dropped being true afterwards proves the background drop arrived mid-load.
    QTimer::singleShot(0, &w, [&] {
        w.MSFB_OLEDragDrop({media().wide});
        dropped = true;
    });
    ui.fileAnswers.push_back({media().clip, media().upper});
    w.CmdAddFor_Click();
    EXPECT_TRUE(dropped);
    // The background drop made during the load added nothing.
    EXPECT_EQ(w.MSFB->rows(), 1);
    EXPECT_EQ(w.MSFF->rows(), 3);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(ownEnabled(w.Frame1));
    // ListLoads is back to 0 once the add is over.
    EXPECT_EQ(w.ListLoads, 0);
}

// The current row is 4 and the selection end is 2, so the block is rows 2 to 4 whichever end is
// higher. Deleting it leaves r1 and r5, with the current row set to 2.
TEST_F(MediaLists, DeletingTheSelectedBlockOfRows)
{
    FPub w;
    setJobMode(w, 0);
    fillRows(w.MSFF, {"r1", "r2", "r3", "r4", "r5"});
    fillRows(w.MSFB, {"b1", "b2"});
    w.MSFF->setRow(4);
    w.MSFF->setRowSel(2);
    w.ActiveList = 1;
    w.CmdDel_Click();
    EXPECT_EQ(names(w.MSFF), (QStringList{"r1", "r5"}));
    EXPECT_EQ(w.MSFF->row(), 2);
    EXPECT_EQ(w.LFor->text(), u8("前景视频列表：2"));
    // Both lists still have rows, so CmdDo stays enabled.
    EXPECT_TRUE(ownEnabled(w.CmdDo));
    EXPECT_TRUE(ui.messages.isEmpty());

    // ActiveList 0 names the background list; a block of every row empties it.
    w.ActiveList = 0;
    w.MSFB->setRow(1);
    w.MSFB->setRowSel(2);
    w.CmdDel_Click();
    EXPECT_EQ(w.MSFB->rows(), 1);
    EXPECT_EQ(w.LBack->text(), u8("背景视频列表：0"));
    // With the background list empty, CmdDo turns off while CmdPre stays on for the remaining
    // foreground rows.
    EXPECT_FALSE(ownEnabled(w.CmdDo));
    EXPECT_TRUE(ownEnabled(w.CmdPre));

    // Nothing to delete in an empty list.
    w.CmdDel_Click();
    EXPECT_EQ(w.MSFB->rows(), 1);
}

// MouseUp with button 2 is the right button, the one that asks before clearing. Ok empties the
// list, and Cancel keeps both rows.
TEST_F(MediaLists, RightClickAsksBeforeClearingEachList)
{
    struct Case
    {
        bool fore;
        MsgResult answer;
        const char *question;
        int rowsAfter;
    };
    const Case cases[] = {
        {true, MsgResult::Ok, "清空前景视频列表？", 1},
        {true, MsgResult::Cancel, "清空前景视频列表？", 3},
        {false, MsgResult::Ok, "清空背景视频列表？", 1},
        {false, MsgResult::Cancel, "清空背景视频列表？", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        FPub w;
        setJobMode(w, 0);
        FlexGrid *g = c.fore ? w.MSFF : w.MSFB;
        QLabel *label = c.fore ? w.LFor : w.LBack;
        fillRows(g, {"a", "b"});
        ui.clear();
        ui.answers.push_back(c.answer);
        c.fore ? w.MSFF_MouseUp(2, 0, 5, 5) : w.MSFB_MouseUp(2, 0, 5, 5);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, u8(c.question));
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
        // Enter must not empty a list.
        EXPECT_EQ(ui.messages[0].defaultButton, MsgDefault::Second);
        // The answer given is stored in MsgAnswer as its int value.
        EXPECT_EQ(w.MsgAnswer, int(c.answer));
        EXPECT_EQ(g->rows(), c.rowsAfter);
        // The label is its tag followed by the row count without the header: 1 row gives 0, 3 rows
        // give 2.
        EXPECT_EQ(label->text(), tagOf(label) + QString::number(c.rowsAfter - 1));

        // The left button asks nothing; during a run the right one neither.
        ui.clear();
        fillRows(g, {"c"});
        // Button 1 is the left button.
        c.fore ? w.MSFF_MouseUp(1, 0, 5, 5) : w.MSFB_MouseUp(1, 0, 5, 5);
        // Showing CmdStop is enough here for the right button to ask nothing.
        w.CmdStop->show();
        c.fore ? w.MSFF_MouseUp(2, 0, 5, 5) : w.MSFB_MouseUp(2, 0, 5, 5);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(label->text(), tagOf(label) + QString::number(g->rows() - 1));
    }
}

// Audio items are stored as the path, CR LF, and the duration. A right click on CmdAudio asks
// before clearing, but only when there is something to clear.
TEST_F(MediaLists, TheAudioListAddsItemsAndAsksBeforeClearing)
{
    FPub w;
    // Nothing to clear: no question.
    w.CmdAudio_MouseUp(2, 0, 1, 1);
    EXPECT_TRUE(ui.messages.isEmpty());

    int changes = 0;
    // Counts changes of the current index, to show that one is chosen only after every file has
    // been added.
    QObject::connect(w.CmbAudioList, &QComboBox::currentIndexChanged, [&] { ++changes; });
    ui.fileAnswers.push_back({media().tone, media().clip});
    w.CmdAudio_Click();
    EXPECT_EQ(ui.fileDialogs[0].title, u8("指定音频文件"));
    ASSERT_EQ(w.CmbAudioList->count(), 2);
    EXPECT_EQ(w.CmbAudioList->itemText(0), media().tone + QStringLiteral("\r\n1.5"));
    EXPECT_EQ(w.CmbAudioList->itemText(1), media().clip + QStringLiteral("\r\n2.5"));
    EXPECT_EQ(w.CmbAudioList->currentIndex(), 0);
    EXPECT_EQ(changes, 1); // chosen once, at the end
    EXPECT_EQ(ui.texts(), QStringList{u8("背景音频文件添加完毕！")});

    // One file: no message; a file without sound is listed all the same.
    ui.clear();
    ui.fileAnswers.push_back({media().notes});
    w.CmdAudio_Click();
    EXPECT_EQ(w.CmbAudioList->count(), 3);
    // notes.txt has no sound and is listed with duration "0".
    EXPECT_EQ(w.CmbAudioList->itemText(2), media().notes + QStringLiteral("\r\n0"));
    EXPECT_TRUE(ui.messages.isEmpty());

    // Cancel beeps.
    w.CmdAudio_Click();
    EXPECT_EQ(ui.beeps, 1);

    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        ui.clear();
        ui.answers.push_back(answer);
        w.CmdAudio_MouseUp(2, 0, 1, 1);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, u8("清空背景音频文件列表？"));
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
        // No keeps the three items, Yes removes them all.
        EXPECT_EQ(w.CmbAudioList->count(), answer == MsgResult::Yes ? 0 : 3);
    }
}

// For both modes, two files (rows 3) leave CmdDo and CmdPre off and a third turns them on.
// CmdAddBack stays off the whole time.
TEST_F(MediaLists, TilingModesNeedThreeFilesToRun)
{
    for (int mode : {6, 7}) {
        SCOPED_TRACE(mode);
        FPub w;
        setJobMode(w, mode);
        const QString file = mode == 6 ? media().clip : media().still;
        ui.fileAnswers.push_back({file, file});
        w.CmdAddFor_Click();
        EXPECT_EQ(w.MSFF->rows(), 3);
        EXPECT_FALSE(ownEnabled(w.CmdDo));
        EXPECT_FALSE(ownEnabled(w.CmdPre));
        EXPECT_FALSE(ownEnabled(w.CmdAddBack));
        ui.fileAnswers.push_back({file});
        w.CmdAddFor_Click();
        EXPECT_TRUE(ownEnabled(w.CmdDo));
        EXPECT_TRUE(ownEnabled(w.CmdPre));
        EXPECT_FALSE(ownEnabled(w.CmdAddBack));

        // A drop applies only the general rule (the background list stays
        // empty); the next mouse release over the list applies the tiling one.
        w.MSFF->clearRows();
        w.MSFF_OLEDragDrop({file, file, file});
        EXPECT_FALSE(ownEnabled(w.CmdDo));
        w.MSFF_MouseUp(1, 0, 1, 1);
        EXPECT_TRUE(ownEnabled(w.CmdDo));
        w.ActiveList = 1;
        // Deleting row 3 leaves two files, which again turns CmdDo off.
        w.MSFF->setRow(3);
        w.CmdDel_Click();
        EXPECT_FALSE(ownEnabled(w.CmdDo));
        ui.clear();
    }
}

// The group count in TCouple is only rewritten while ChOrder is checked. Ten files in a 2 by 2
// grid read 2, and three files read 0 below. Both fit the count of whole groups of four.
TEST_F(MediaLists, GroupCountFollowsTheListInOrderedTiling)
{
    FPub w;
    // The picture array is the one tiling mode that keeps as many rows as
    // columns; elsewhere the tiling rule moves one of them.
    setJobMode(w, 7);
    setTiling(w, QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_EQ(w.CmbRows->currentText(), QStringLiteral("2"));
    ASSERT_EQ(w.CmbCols->currentText(), QStringLiteral("2"));
    w.TCouple->setText(QStringLiteral("7"));
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << media().copyOf(media().still, QStringLiteral("t%1.jpg").arg(i));

    // Not in order: the count is the user's.
    ui.fileAnswers.push_back(ten.mid(0, 2));
    w.CmdAddFor_Click();
    EXPECT_EQ(w.TCouple->text(), QStringLiteral("7"));

    w.ChOrder->setChecked(true);
    // ten.mid(2) adds the other eight files, making ten in all, so rows() becomes 11.
    ui.fileAnswers.push_back(ten.mid(2));
    w.CmdAddFor_Click();
    EXPECT_EQ(w.MSFF->rows(), 11);
    EXPECT_EQ(w.TCouple->text(), QStringLiteral("2"));

    w.ActiveList = 1;
    w.MSFF->setRow(4);
    // Rows 4 to 10 go, which leaves three files.
    w.MSFF->setRowSel(10);
    w.CmdDel_Click();
    EXPECT_EQ(w.MSFF->rows(), 4);
    EXPECT_EQ(w.TCouple->text(), QStringLiteral("0"));
}

// No file answer is queued, so the dialog is cancelled. It still moves the current row back to 1,
// enables CmdDo and sets NoUp, all without a message.
TEST_F(MediaLists, CancelledDialogBeepsAndStillRunsTheClosingSteps)
{
    FPub w;
    setJobMode(w, 7);
    w.ChPicsToV->setChecked(true);
    fillRows(w.MSFF, {"a", "b", "c"});
    w.MSFF->setRow(3);
    w.CmdDo->setEnabled(false);
    w.NoUp = false;
    w.CmdAddFor_Click();
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(ui.fileDialogs[0].title, u8("添加待排版的图片文件(至少2个)"));
    EXPECT_EQ(w.MSFF->row(), 1);
    EXPECT_TRUE(ownEnabled(w.CmdDo));
    EXPECT_TRUE(w.NoUp);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(MediaLists, MouseAndFocusEventsReachTheHandlers)
{
    FPub w;
    setJobMode(w, 0);
    // The window is shown and exposed so that clicks on the grid's viewport land on real row
    // positions.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    fillRows(w.MSFF, {"a", "b", "c"});
    fillRows(w.MSFB, {"x"});

    // One focus event serves both grids. It sets ActiveList to 1 for the foreground list and to 0
    // for the background list.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(w.MSFF, &in);
    EXPECT_EQ(w.ActiveList, 1);
    QApplication::sendEvent(w.MSFB, &in);
    EXPECT_EQ(w.ActiveList, 0);

    // A click picks a row, a shift-click extends the block.
    QWidget *vp = w.MSFF->viewport();
    const QPoint second(10, w.MSFF->rowViewportPosition(1) + 3);
    const QPoint third(10, w.MSFF->rowViewportPosition(2) + 3);
    QTest::mouseClick(vp, Qt::LeftButton, {}, second);
    EXPECT_EQ(w.MSFF->row(), 2);
    // Shift keeps the current row where it was and moves only rowSel to the clicked row, making
    // the block 2 to 3.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, third);
    EXPECT_EQ(w.MSFF->row(), 2);
    EXPECT_EQ(w.MSFF->rowSel(), 3);
    EXPECT_TRUE(ui.messages.isEmpty());

    ui.answers.push_back(MsgResult::Ok);
    // A real right click reaches the same question as MSFF_MouseUp(2, ...). Ok empties the list.
    QTest::mouseClick(vp, Qt::RightButton, {}, second);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u8("清空前景视频列表？"));
    EXPECT_EQ(w.MSFF->rows(), 1);

    // A drop from the desktop arrives after the drag has been answered.
    ui.clear();
    // The emit returns before the row is listed, so MSFB still has only "x". qWaitFor runs the
    // event loop for up to 5000 ms until the dropped file appears.
    Q_EMIT w.MSFB->filesDropped({media().wide});
    EXPECT_EQ(w.MSFB->rows(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.MSFB->rows() == 3; }, 5000));
    EXPECT_EQ(ui.texts(), QStringList{u8("文件加载完毕！")});

    ui.clear();
    // An item in the path, CR LF, duration form, with CmdAudio enabled, so the real right click
    // has something to ask about.
    w.CmbAudioList->addItem(QStringLiteral("/a.mp3\r\n1"));
    w.CmdAudio->setEnabled(true);
    ui.answers.push_back(MsgResult::No);
    QTest::mouseClick(w.CmdAudio, Qt::RightButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u8("清空背景音频文件列表？"));
}
