// Whole batches of the pairing job modes run through the window with the
// real tool: outputs, rows, summary, stop, resume and restart.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

#include "app/fpub.h"
#include "app/resume_lists.h"
#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/process_checks.h"
#include "support/store_lock_holder.h"
#include "support/window_setup.h"
#include "toolrun/partial_output.h"
#include "toolrun/tool_start.h"

namespace {

using fixtures::Clip;

// The colour is given twice: as a lavfi colour name for the generator, and as a QColor for pixel
// checks. tone is the audio frequency of the clip; fgSilent passes 0, and its test expects an
// output without sound.
Clip makeClip(const QString &name, int w, int h, double s, const QString &lavfiColour, QColor colour, int tone)
{
    return fixtures::sharedClip(name, w, h, s, lavfiColour, colour, tone);
}

// Each clip is a function-local static, built on first use and then shared by every later test in
// the run. Foregrounds are 320x240 and backgrounds 640x360, all 2 seconds long, and each has its
// own tone so an output's sound tells which foreground it came from.
const Clip &fgRed() { static Clip c = makeClip("fa", 320, 240, 2, "red", QColor(255, 0, 0), 500); return c; }
const Clip &fgGreen() { static Clip c = makeClip("fb", 320, 240, 2, "0x00C000", QColor(0, 192, 0), 700); return c; }
const Clip &fgYellow() { static Clip c = makeClip("fc", 320, 240, 2, "yellow", QColor(255, 255, 0), 900); return c; }
const Clip &bgBlue() { static Clip c = makeClip("ba", 640, 360, 2, "blue", QColor(0, 0, 255), 200); return c; }
const Clip &bgWhite() { static Clip c = makeClip("bb", 640, 360, 2, "white", QColor(255, 255, 255), 300); return c; }
const Clip &bgBlack() { static Clip c = makeClip("bc", 640, 360, 2, "black", QColor(0, 0, 0), 350); return c; }
const Clip &fgSilent() { static Clip c = makeClip("fs", 320, 240, 2, "red", QColor(255, 0, 0), 0); return c; }

const Clip &fgKeyed()
{
    // The keyed clip comes from makeKeyedClip rather than sharedClip. ChromaKeyNamedAndAutomatic
    // relies on its red box inside a green field, and checks its 800 Hz tone.
    static Clip c = [] {
        Clip k{QStringLiteral("fk"), fixtures::clipFolder() + QStringLiteral("/fk.mp4"), 320, 240, 2, QColor(255, 0, 0), 800};
        fixtures::makeKeyedClip(k.path, 800);
        return k;
    }();
    return c;
}

// A tolerance of 45 per channel leaves room for the lossy encode of every output.
bool near(const QColor &c, const QColor &want, int tol = 45)
{
    return fixtures::nearColor(c, want, tol);
}

void select(QComboBox *c, const QString &text)
{
    // With signals blocked, the selection changes without the combo's handler running. A text not
    // in the combo gives index -1, which leaves no item selected.
    const QSignalBlocker block(c);
    c->setCurrentIndex(c->findText(text));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives empty bytes, which no expected content equals.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed too, so a leftover such as a .part file shows up. Names come sorted,
    // which is why the expected lists are written in sorted order.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The fixture builds on PairBatchTest, which supplies w, out, work and sui used throughout.
class BatchPairs : public PairBatchTest
{
protected:
    // Rows are listed with the clip's own width, height and seconds, without a probe.
    void addFore(const Clip &c) { winsetup::addMediaRow(w->MSFF, c.path, c.w, c.h, QString::number(c.seconds)); }
    void addBack(const Clip &c) { winsetup::addMediaRow(w->MSFB, c.path, c.w, c.h, QString::number(c.seconds)); }

    // Runs the batch and calls `act` once, as soon as the tool is writing
    // `file` as the window's current output; false when the batch ended
    // before that.
    bool runBatchActingWhileWriting(const QString &file, const std::function<void()> &act)
    {
        // The act runs at most once, only while the tool is producing file as CurOutFile and the
        // file already holds bytes. That way a stop or close lands mid-encode. The function
        // returns false when the batch ended first.
        return winsetup::actOnceDuring(
            [&] { w->CmdDo_Click(); },
            [&] {
                return w->CurOutFile == file && QFileInfo(file).size() > 0 &&
                       procs::isRunning(QStringLiteral("RorIredi.exe"));
            },
            act, 10);
    }

    // An output is named foreground base name, underscore, background base name, .mp4, inside the
    // output folder.
    QString output(const Clip &f, const Clip &b) const { return out + u'/' + f.name + u'_' + b.name + QStringLiteral(".mp4"); }

    // Checks one output against its pair: size, length, sound, colours.
    void expectPair(const Clip &f, const Clip &b)
    {
        const QString o = output(f, b);
        SCOPED_TRACE(o.toStdString());
        ASSERT_TRUE(QFileInfo::exists(o));
        // An output takes the background's size but the foreground's length and sound.
        EXPECT_EQ(fixtures::probeWidth(o), b.w);
        EXPECT_EQ(fixtures::probeHeight(o), b.h);
        EXPECT_NEAR(fixtures::probeDuration(o), f.seconds, 0.3);
        ASSERT_TRUE(fixtures::hasAudio(o));
        EXPECT_NEAR(fixtures::toneHz(o), f.tone, 40);
        // Position 5 puts the half-width overlay (320x240) at (320, 120).
        const QColor inside = fixtures::framePixel(o, 1.0, 480, 240);
        // Point (100,100) lies left of and above the overlay, so the background's colour must show
        // there.
        const QColor outside = fixtures::framePixel(o, 1.0, 100, 100);
        EXPECT_TRUE(near(inside, f.colour)) << fixtures::colorText(inside);
        EXPECT_TRUE(near(outside, b.colour)) << fixtures::colorText(outside);
    }

    static bool isOk(const QString &cell)
    {
        // A good row reads like "Ok！0.1Mb；00:00:01": the Ok mark first, then a size in Mb followed
        // by its separator.
        return cell.startsWith(QStringLiteral("Ok！")) && cell.contains(QStringLiteral("Mb；"));
    }

};

} // namespace

TEST_F(BatchPairs, JobMode0MakesEveryPair)
{
    // Three foregrounds and two backgrounds: mode 0 must make all 3 × 2 = 6 pairs.
    for (const Clip *c : {&fgRed(), &fgGreen(), &fgYellow()})
        addFore(*c);
    for (const Clip *c : {&bgBlue(), &bgWhite()})
        addBack(*c);
    // A file is left in the work folder before the start; the clean-up after the batch must remove
    // it.
    QFile::copy(fgRed().path, work + QStringLiteral("/List.txt")); // a leftover the sweep removes
    w->CmdDo_Click();

    QStringList want;
    for (const Clip *b : {&bgBlue(), &bgWhite()})
        for (const Clip *f : {&fgRed(), &fgGreen(), &fgYellow()})
            want << f->name + u'_' + b->name + QStringLiteral(".mp4");
    want.sort();
    EXPECT_EQ(filesIn(out), want);
    for (const Clip *b : {&bgBlue(), &bgWhite()})
        for (const Clip *f : {&fgRed(), &fgGreen(), &fgYellow()})
            expectPair(*f, *b);
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(r, 6))) << w->MSFF->textMatrix(r, 6).toStdString();
    // BatchDoneCount counts pairs, not rows: 6 here, from three foreground rows.
    EXPECT_EQ(w->BatchDoneCount, 6);
    EXPECT_TRUE(w->Stb->panelText(5).startsWith(QStringLiteral("状态：处理完毕！共处理：6个；共耗时：00:")))
        << w->Stb->panelText(5).toStdString();
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_EQ(sui.ui.messages.last().buttons, MsgButtons::OkCancel);
    // With no scripted answers, the finish question is accepted and the output folder is opened
    // exactly once.
    EXPECT_EQ(sui.ui.opened, QStringList{out});
    EXPECT_FALSE(ownVisible(w->CmdStop));
    EXPECT_TRUE(ownEnabled(w->CmdDo));
    EXPECT_TRUE(ownEnabled(w->Frame1));
    EXPECT_TRUE(ownEnabled(w->Frame2));
    EXPECT_TRUE(ownEnabled(w->SSTab1));
    // Once the busy caption is gone, the title is back to the plain program name.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("TandemixV1.0"));
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("0"));
    // The sweep removed the leftover and kept the tool copies.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/List.txt")));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/RorIredi.exe")));
    // No tool process started by the batch may still be running.
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST_F(BatchPairs, JobMode1WrapsForegroundsAndDeletesUsedBackgrounds)
{
    // The backgrounds are copies the batch may delete.
    const QString mine = fixtures::freshDir(QStringLiteral("mine"));
    // Each background is copied into its own folder, because with ChDelBack the batch deletes the
    // backgrounds it used.
    auto copyOf = [&](const Clip &c) {
        Clip k = c;
        k.path = mine + u'/' + c.name + QStringLiteral(".mp4");
        QFile::copy(c.path, k.path);
        return k;
    };
    const Clip b1 = copyOf(bgBlue()), b2 = copyOf(bgWhite()), b3 = copyOf(bgBlack());
    // b4 is not a video at all: its pair fails and it must stay on disk.
    Clip b4Clip = bgBlack();
    Clip &b4 = b4Clip;
    b4.name = QStringLiteral("bd");
    b4.path = mine + QStringLiteral("/bd.mp4");
    {
        QFile f(b4.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a video");
    }
    // Selects job mode 1, in which the foregrounds wrap around as the backgrounds advance.
    winsetup::fillIfEmpty(w->CmbMatch, {}, 1);
    // With ChDelBack on, the background of each successful pair is deleted from disk.
    w->ChDelBack->setChecked(true);
    addFore(fgRed());
    addFore(fgGreen());
    // The list type is spelled out because b1 to b3 are const while b4 is not, so the braced list
    // alone would not deduce one element type.
    for (const Clip *b : std::initializer_list<const Clip *>{&b1, &b2, &b3, &b4})
        addBack(*b);
    w->CmdDo_Click();

    // (1,1), (2,2), (1,3), (2,4)
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("fa_ba.mp4"), QStringLiteral("fa_bc.mp4"),
                                         QStringLiteral("fb_bb.mp4")}));
    expectPair(fgRed(), bgBlue());
    expectPair(fgGreen(), bgWhite());
    expectPair(fgRed(), bgBlack());
    // Row 2's status is the failure of its last pair, the one with bd, even though its earlier
    // pair with bb succeeded.
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("失败；")))
        << w->MSFF->textMatrix(2, 6).toStdString();
    EXPECT_FALSE(QFile::exists(b1.path));
    EXPECT_FALSE(QFile::exists(b2.path));
    EXPECT_FALSE(QFile::exists(b3.path));
    // The failed pair's background stays on disk, yet every background row, bd's included, has
    // left the list.
    EXPECT_TRUE(QFile::exists(b4.path));
    EXPECT_TRUE(w->MSFB->isEmptyList());
}

TEST_F(BatchPairs, OutputNamedLikeAListedFileIsNotWritten)
{
    // The output folder is the folder of the inputs, and the second
    // foreground is named like the first pair's output.
    const QString mine = fixtures::freshDir(QStringLiteral("same"));
    const QString second = mine + QStringLiteral("/fa_ba.mp4");
    ASSERT_TRUE(QFile::copy(fgRed().path, mine + QStringLiteral("/fa.mp4")));
    // The second foreground's own file is named fa_ba.mp4, exactly the first pair's output name.
    ASSERT_TRUE(QFile::copy(fgGreen().path, second));
    ASSERT_TRUE(QFile::copy(bgBlue().path, mine + QStringLiteral("/ba.mp4")));
    const QByteArray secondBytes = fileBytes(second);
    w->LOutDir->setText(mine);
    winsetup::addMediaRow(w->MSFF, mine + QStringLiteral("/fa.mp4"), 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFF, second, 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFB, mine + QStringLiteral("/ba.mp4"), 640, 360, QStringLiteral("2"));
    w->CmdDo_Click();
    // The first pair fails rather than write over a listed input, and that input's bytes are
    // checked unchanged.
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")))
        << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_EQ(fileBytes(second), secondBytes);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(2, 6))) << w->MSFF->textMatrix(2, 6).toStdString();
    // The second pair's output name appends its background to fa_ba, giving fa_ba_ba.mp4.
    EXPECT_TRUE(QFileInfo::exists(mine + QStringLiteral("/fa_ba_ba.mp4")));
}

TEST_F(BatchPairs, OutputFolderWithADoubleQuoteWritesNowhereElse)
{
    // Read as a command text, the quoted name would lose its quotes and name
    // the neighbouring folder "say hi", where a user's file of the output's
    // name lies.
    const QString base = fixtures::freshDir(QStringLiteral("quoted"));
    const QString neighbour = base + QStringLiteral("/say hi");
    QDir().mkpath(neighbour);
    {
        QFile f(neighbour + QStringLiteral("/fa_ba.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The output folder's name holds double quotes. The pair must fail, and the neighbour folder's
    // file must keep its four bytes.
    w->LOutDir->setText(base + QStringLiteral("/say \"hi\""));
    addFore(fgRed());
    addBack(bgBlue());
    w->CmdDo_Click();
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")))
        << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_EQ(fileBytes(neighbour + QStringLiteral("/fa_ba.mp4")), QByteArray("mine"));
}

TEST_F(BatchPairs, AwkwardNamesGoThroughEveryStep)
{
    // Blanks, Chinese, "'", "," and "%" in folders and names; each option
    // set sends the paths through other tool steps (cover grab and attach,
    // colour pre-pass, key-colour grab, background trim).
    const QString mine = fixtures::freshDir(QStringLiteral("awkward")) + QStringLiteral("/素材 it's, 50%");
    QDir().mkpath(mine);
    const QString fore = mine + QStringLiteral("/前景 a'b,c% d.mp4");
    const QString back = mine + QStringLiteral("/背景 x, y%'.mp4");
    ASSERT_TRUE(QFile::copy(fgRed().path, fore));
    ASSERT_TRUE(QFile::copy(bgBlue().path, back));
    const QString outDir = fixtures::freshDir(QStringLiteral("awkward-out")) + QStringLiteral("/输出 o'k, 100%");
    w->LOutDir->setText(outDir);
    winsetup::addMediaRow(w->MSFF, fore, 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFB, back, 640, 360, QStringLiteral("2"));
    // The output name keeps every blank, quote, comma and percent sign of both inputs.
    const QString o = outDir + QStringLiteral("/前景 a'b,c% d_背景 x, y%'.mp4");
    // Set 0 sends the paths through the cover grab and attach. Set 1 sends them through the colour
    // pre-pass and the automatic key-colour grab.
    for (int set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        w->ChRndCover->setChecked(set == 0);
        w->ChAdjust->setChecked(set == 1);
        w->ChKouTu->setChecked(set == 1);
        winsetup::fillIfEmpty(w->CmbPos, {}, 5);
        select(w->CmbColorKT, QStringLiteral("自动"));
        // The previous set's output is removed, so each set's checks see only its own file.
        QFile::remove(o);
        w->CmdDo_Click();
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
        EXPECT_TRUE(fixtures::hasAudio(o));
        // Exactly one file may remain: no work file of either step may land in the output folder.
        EXPECT_EQ(filesIn(outDir), QStringList{QFileInfo(o).fileName()});
        if (set == 0) {
            EXPECT_TRUE(fixtures::hasAttachedPicture(o));
        }
    }
    // Neither input file is moved or deleted by either set.
    EXPECT_TRUE(QFileInfo::exists(fore));
    EXPECT_TRUE(QFileInfo::exists(back));
}

TEST_F(BatchPairs, CaptionCountsThePairBeingMade)
{
    // Every caption shown while a pair is made, by the composer or the
    // progress monitor, says the same: the pairs done before it and the
    // pair's own rows, from 1 to the totals.
    struct Case
    {
        int mode;
        QList<const Clip *> fores, backs;
        QStringList captions; // between the tag and the elapsed time, in order
    };
    // A caption reads: pairs done before, then foreground row over foreground total, then
    // background row over background total. For two foregrounds over one background, the first
    // pair shows 0;1/2;1/1 and the second 1;2/2;1/1.
    const QString two = QStringLiteral("已处理：0；1/2；1/1；|已处理：1；2/2；1/1；");
    const Case cases[] = {
        {1, {&fgRed()}, {&bgBlue()}, {QStringLiteral("已处理：0；1/1；1/1；")}},
        {0, {&fgRed(), &fgGreen()}, {&bgBlue()}, two.split(u'|')},
        {3, {&fgRed(), &fgGreen()}, {&bgBlue()}, two.split(u'|')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        // The previous case's outputs are removed, so the count below counts only this case's
        // files.
        for (const QString &f : filesIn(out))
            QFile::remove(out + u'/' + f);
        {
            const QSignalBlocker block(w->CmbMatch);
            w->CmbMatch->setCurrentIndex(c.mode);
        }
        for (const Clip *f : c.fores)
            addFore(*f);
        for (const Clip *b : c.backs)
            addBack(*b);
        QStringList seen;
        // Only titles beginning with the tag and the busy text are captions of a pair in progress.
        const QString lead = w->tagText() + QStringLiteral("   正在处理中...");
        const auto conn = QObject::connect(w.get(), &QWidget::windowTitleChanged, [&](const QString &t) {
            if (!t.startsWith(lead))
                return;
            // Keeps the text between the lead and the elapsed-time label. A caption equal to the
            // last one seen is skipped, since the title is rewritten as the time ticks.
            const QString middle = t.mid(lead.size()).section(QStringLiteral("共耗时："), 0, 0);
            if (seen.isEmpty() || seen.last() != middle)
                seen << middle;
        });
        // Cancel answers the finish question, so no folder is opened.
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        QObject::disconnect(conn);
        EXPECT_EQ(seen, c.captions) << seen.join(u'|').toStdString();
        // There must be one output per distinct caption: every pair shown was also made.
        EXPECT_EQ(filesIn(out).size(), c.captions.size());
    }
}

TEST_F(BatchPairs, JobMode3ChoosesBackgroundsWithinTheList)
{
    // In mode 3, each foreground gets one of the listed backgrounds. Which one is not fixed, so
    // the test accepts either but never both.
    winsetup::fillIfEmpty(w->CmbMatch, {}, 3);
    for (const Clip *c : {&fgRed(), &fgGreen(), &fgYellow()})
        addFore(*c);
    addBack(bgBlue());
    addBack(bgWhite());
    w->CmdDo_Click();
    const QStringList files = filesIn(out);
    ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
    const Clip *fores[] = {&fgRed(), &fgGreen(), &fgYellow()};
    for (int i = 0; i < 3; ++i) {
        const Clip &f = *fores[i];
        const bool blue = QFileInfo::exists(output(f, bgBlue()));
        const bool white = QFileInfo::exists(output(f, bgWhite()));
        // Exactly one of the two possible outputs must exist for each foreground.
        EXPECT_TRUE(blue != white) << f.name.toStdString();
        expectPair(f, blue ? bgBlue() : bgWhite());
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(i + 1, 6)));
    }
}

TEST_F(BatchPairs, ChromaKeyNamedAndAutomatic)
{
    w->ChKouTu->setChecked(true); // its rule centres the overlay ...
    winsetup::fillIfEmpty(w->CmbPos, {}, 5);       // ... which is put back in the corner
    addFore(fgKeyed());
    addBack(bgBlue());
    // The same pair is made once with the named green key and once with the automatic key.
    for (const QString &key : {QStringLiteral("绿色"), QStringLiteral("自动")}) {
        SCOPED_TRACE(key.toStdString());
        select(w->CmbColorKT, key);
        ASSERT_EQ(w->CmbColorKT->currentText(), key);
        QFile::remove(output(fgKeyed(), bgBlue()));
        w->CmdDo_Click();
        const QString o = output(fgKeyed(), bgBlue());
        ASSERT_TRUE(QFileInfo::exists(o));
        // The red box (100..220, 80..160 of the foreground) stays; the green
        // around it shows the background.
        EXPECT_TRUE(near(fixtures::framePixel(o, 1.0, 320 + 160, 120 + 120), QColor(255, 0, 0)));
        // Point (350,150) is (30,30) inside the foreground, in its green field. After keying, it
        // must show the blue background.
        const QColor keyed = fixtures::framePixel(o, 1.0, 320 + 30, 120 + 30);
        EXPECT_TRUE(near(keyed, QColor(0, 0, 255))) << fixtures::colorText(keyed);
        // The keyed clip's 800 Hz tone proves the sound came through the keying path.
        EXPECT_NEAR(fixtures::toneHz(o), 800, 40);
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
    }
}

TEST_F(BatchPairs, OpacityFiveBlendsBothColours)
{
    // Opacity index 5 blends the red foreground over the blue background to about (128,0,128),
    // checked at the overlay's centre.
    winsetup::fillIfEmpty(w->CmbTouM, {}, 5);
    addFore(fgRed());
    addBack(bgBlue());
    w->CmdDo_Click();
    const QColor mixed = fixtures::framePixel(output(fgRed(), bgBlue()), 1.0, 480, 240);
    EXPECT_TRUE(near(mixed, QColor(128, 0, 128))) << fixtures::colorText(mixed);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
}

TEST_F(BatchPairs, StillBackgroundIsBlurredInProcess)
{
    // Left half black, right half white: blurred, the edge turns grey.
    const QString pic = fixtures::freshDir(QStringLiteral("still")) + QStringLiteral("/edge.png");
    // The still is built in memory: black on the left and white from x = 320 on.
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 0; y < 360; ++y)
        for (int x = 320; x < 640; ++x)
            img.setPixelColor(x, y, Qt::white);
    ASSERT_TRUE(img.save(pic));
    w->ChBlur->setChecked(true);
    winsetup::fillIfEmpty(w->CmbPos, {}, 0); // top-left, away from the edge row checked below
    addFore(fgRed());
    // A still is listed with 0 seconds; its output must still run the foreground's 2 seconds.
    winsetup::addMediaRow(w->MSFB, pic, 640, 360, QStringLiteral("0"));
    w->CmdDo_Click();
    const QString o = out + QStringLiteral("/fa_edge.mp4");
    ASSERT_TRUE(QFileInfo::exists(o));
    EXPECT_EQ(fixtures::probeWidth(o), 640);
    EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
    // With position 0, the 320x240 foreground covers x 0..320 and y 0..240, so (160,120) must be
    // red.
    EXPECT_TRUE(near(fixtures::framePixel(o, 1.0, 160, 120), QColor(255, 0, 0)));
    // Point (320,300) sits on the black/white edge below the overlay. After the blur, its red
    // channel must lie strictly between 40 and 215, neither black nor white.
    const QColor edge = fixtures::framePixel(o, 1.0, 320, 300);
    EXPECT_GT(edge.red(), 40) << fixtures::colorText(edge);
    EXPECT_LT(edge.red(), 215) << fixtures::colorText(edge);
    EXPECT_TRUE(near(fixtures::framePixel(o, 1.0, 600, 300), QColor(255, 255, 255)));
    // The blurred picture is kept in the work folder as Blur.jpg after the batch.
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Blur.jpg")));
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
}

TEST_F(BatchPairs, StillBackgroundNamedLikeAFramePattern)
{
    // ffmpeg reads "%d" in a picture's name as a numbered series; the
    // user's own picture must still be the one laid under the foreground.
    const QString dir = fixtures::freshDir(QStringLiteral("pattern"));
    const QString pic = dir + QStringLiteral("/pic%d.png");
    ASSERT_TRUE(fixtures::makePicture(pic, 640, 360, Qt::blue));
    // A decoy the pattern would pick instead.
    ASSERT_TRUE(fixtures::makePicture(dir + QStringLiteral("/pic1.png"), 640, 360, Qt::green));
    winsetup::fillIfEmpty(w->CmbPos, {}, 0);
    addFore(fgRed());
    winsetup::addMediaRow(w->MSFB, pic, 640, 360, QStringLiteral("0"));
    w->CmdDo_Click();
    // The output name keeps the %d literally, joined to the foreground's name.
    const QString o = out + QStringLiteral("/fa_pic%d.mp4");
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 640);
    EXPECT_TRUE(near(fixtures::framePixel(o, 1.0, 600, 300), QColor(0, 0, 255)));
    // The user's picture is still in place after the batch.
    EXPECT_TRUE(QFileInfo::exists(pic));
}

TEST_F(BatchPairs, StillBackgroundThatCannotBeBlurredFailsThePair)
{
    // An earlier pair's picture must not stand in for this one.
    fixtures::makePicture(work + QStringLiteral("/Blur.jpg"), 640, 360, Qt::green);
    const QString bad = fixtures::freshDir(QStringLiteral("bad")) + QStringLiteral("/broken.png");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    w->ChBlur->setChecked(true);
    addFore(fgRed());
    winsetup::addMediaRow(w->MSFB, bad, 640, 360, QStringLiteral("0"));
    w->CmdDo_Click();
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")));
    // A green Blur.jpg was planted in the work folder beforehand. The broken picture's pair must
    // fail, and the planted file must be gone rather than used.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/Blur.jpg")));
}

TEST_F(BatchPairs, RandomCoverIsAttached)
{
    // A user's own file of the cover's old name stays as it is.
    {
        QFile f(out + QStringLiteral("/Cover.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    w->ChRndCover->setChecked(true);
    addFore(fgRed());
    addBack(bgBlue());
    w->CmdDo_Click();
    const QString o = output(fgRed(), bgBlue());
    ASSERT_TRUE(QFileInfo::exists(o));
    // The output carries an attached picture and keeps the foreground's length and sound.
    EXPECT_TRUE(fixtures::hasAttachedPicture(o));
    EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
    EXPECT_NEAR(fixtures::toneHz(o), fgRed().tone, 40);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
    QFile mineFile(out + QStringLiteral("/Cover.mp4"));
    ASSERT_TRUE(mineFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(mineFile.readAll(), QByteArray("mine"));
    // Only the user's file and the output are left in the output folder.
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("Cover.mp4"), QStringLiteral("fa_ba.mp4")}));
}

TEST_F(BatchPairs, CoverAttachedAcrossFileSystems)
{
    // The work folder on another file system than the output folder: the
    // attached file is copied over, under a name that takes no user's file.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tandemix-work-XXXXXX"));
    if (!shm.isValid())
        GTEST_SKIP() << "no /dev/shm";
    // stageWindow points the window's work folder into /dev/shm and the output folder at out. The
    // test is skipped where that temporary folder cannot be made.
    ASSERT_TRUE(winsetup::stageWindow(*w, shm.path(), out));
    const QString o = output(fgRed(), bgBlue());
    {
        // A user's file named like the output plus .part must survive the copy from the other file
        // system.
        QFile f(o + QStringLiteral(".part"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    w->ChRndCover->setChecked(true);
    addFore(fgRed());
    addBack(bgBlue());
    w->CmdDo_Click();
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(fixtures::hasAttachedPicture(o));
    EXPECT_EQ(fileBytes(o + QStringLiteral(".part")), QByteArray("mine"));
    // The output and the user's .part file are the only files left.
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("fa_ba.mp4"), QStringLiteral("fa_ba.mp4.part")}));
}

TEST_F(BatchPairs, SilentForegroundGivesSilentOutput)
{
    addFore(fgSilent());
    addBack(bgBlue());
    w->CmdDo_Click();
    const QString o = output(fgSilent(), bgBlue());
    ASSERT_TRUE(QFileInfo::exists(o));
    // A foreground without sound gives an output without an audio stream, still 2 seconds long and
    // marked Ok.
    EXPECT_FALSE(fixtures::hasAudio(o));
    EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
}

TEST_F(BatchPairs, StopDuringAnEncode)
{
    // 12-second clips and a single encoder thread keep the encode running long enough for the stop
    // to land while it writes.
    const Clip fg = makeClip(QStringLiteral("flong"), 320, 240, 12, QStringLiteral("red"), Qt::red, 500);
    const Clip bg = makeClip(QStringLiteral("blong"), 640, 360, 12, QStringLiteral("blue"), Qt::blue, 200);
    addFore(fg);
    addBack(bg);
    w->ThreadsArg = QStringLiteral(" -threads 1 ");
    const QString o = output(fg, bg);
    qint64 toolPid = 0;
    QString panelWhileRunning;
    sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel}; // stop: OK; finish: do not open
    // The stop comes while partPath(o) is the current output. The tool's pid is taken first, so
    // the test can check afterwards that the process really ended.
    const bool stopped = runBatchActingWhileWriting(partialout::partPath(o), [&] {
        toolPid = procs::running(QStringLiteral("RorIredi.exe")).first()->processId();
        panelWhileRunning = w->Stb->panelText(5);
        w->CmdStop_Click();
    });
    ASSERT_TRUE(stopped) << "the encode ended before the stop";
    // While the tool runs, panel 5 names the pair being made: the foreground and background names
    // around the arrow.
    EXPECT_EQ(panelWhileRunning, QStringLiteral("正在画中画中...flong←→blong"));
    // The final name never appears, because the stopped pair leaves no output.
    EXPECT_FALSE(QFileInfo::exists(o));
    EXPECT_FALSE(w->MSFF->textMatrix(1, 6).contains(QStringLiteral("Ok！")));
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")));
    // A stopped pair says so, as every failed row says why.
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).endsWith(QStringLiteral("；用户终止")))
        << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
    // Gone from the machine, not only from the program's books.
    EXPECT_TRUE(proccheck::gone(toolPid));
    ASSERT_GE(sui.ui.messages.size(), 2);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("终止当前操作？"));
    EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_TRUE(sui.ui.opened.isEmpty());
    // The stop flag is cleared again once the batch has ended, while Abrt stays 1.
    EXPECT_FALSE(w->StopRequested);
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("1"));
    // The partial file is gone too, so the output folder is empty.
    EXPECT_TRUE(filesIn(out).isEmpty());
}

TEST_F(BatchPairs, AFailedLastForegroundDoesNotEndTheLaterRoundsEarly)
{
    // The last foreground fails over the first background and its row
    // keeps that failure into the next round: the next round still makes
    // every pair, whichever row fails.
    const QString junk = fixtures::freshDir(QStringLiteral("failed-last")) + QStringLiteral("/junk.mp4");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of one repeated value: a file no decoder can read as a video.
        f.write(QByteArray(4096, '\x5a'));
    }
    struct Case
    {
        const char *what;
        bool junkLast;
    };
    // The unreadable foreground is placed last in one case and in the middle in the other.
    for (const Case c : {Case{"the last row fails", true}, Case{"a middle row fails", false}}) {
        SCOPED_TRACE(c.what);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        // Each case starts from an empty output folder.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        addFore(fgRed());
        if (c.junkLast) {
            addFore(fgGreen());
            winsetup::addMediaRow(w->MSFF, junk, 320, 240, QStringLiteral("2"));
        } else {
            winsetup::addMediaRow(w->MSFF, junk, 320, 240, QStringLiteral("2"));
            addFore(fgGreen());
        }
        addBack(bgBlue());
        addBack(bgWhite());
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        for (const Clip *f : {&fgRed(), &fgGreen()})
            for (const Clip *b : {&bgBlue(), &bgWhite()})
                EXPECT_TRUE(QFileInfo::exists(output(*f, *b))) << output(*f, *b).toStdString();
        const int junkRow = c.junkLast ? 3 : 2;
        EXPECT_TRUE(w->MSFF->textMatrix(junkRow, 6).startsWith(QStringLiteral("失败；")));
        // The failing row's status holds more than one '；' separator.
        EXPECT_GT(w->MSFF->textMatrix(junkRow, 6).count(u'；'), 1) << w->MSFF->textMatrix(junkRow, 6).toStdString();
        // BatchOutputCount is 4: two good foregrounds over two backgrounds.
        EXPECT_EQ(w->BatchOutputCount, 4);
    }
}

TEST_F(BatchPairs, ClosingTheWindowDuringAnEncodeLeavesNothingBehind)
{
    const Clip fg = makeClip(QStringLiteral("flong"), 320, 240, 12, QStringLiteral("red"), Qt::red, 500);
    const Clip bg = makeClip(QStringLiteral("blong"), 640, 360, 12, QStringLiteral("blue"), Qt::blue, 200);
    addFore(fg);
    // A second pair is queued after the long one; the close must keep it from being made.
    addFore(fgRed());
    addBack(bg);
    w->ThreadsArg = QStringLiteral(" -threads 1 ");
    w->show();
    const QString o = output(fg, bg);
    qint64 toolPid = 0;
    sui.ui.answers = {MsgResult::Ok}; // "关闭程序？"
    const bool closed = runBatchActingWhileWriting(partialout::partPath(o), [&] {
        toolPid = procs::running(QStringLiteral("RorIredi.exe")).first()->processId();
        w->close();
    });
    ASSERT_TRUE(closed) << "the encode ended before the close";
    // The Ok answer lets the close go through: the window is hidden, the tool has ended, and its
    // pid is gone.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
    EXPECT_TRUE(proccheck::gone(toolPid));
    // The cut-short output is gone and the pair after it was never made.
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_FALSE(w->MSFF->textMatrix(1, 6).contains(QStringLiteral("Ok！")));
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("关闭程序？"));
}

TEST_F(BatchPairs, StopBeforeTheOverlayLeavesAnEarlierResultAlone)
{
    const Clip fg = makeClip(QStringLiteral("flong"), 320, 240, 12, QStringLiteral("red"), Qt::red, 500);
    const Clip bg = makeClip(QStringLiteral("blong"), 640, 360, 12, QStringLiteral("blue"), Qt::blue, 200);
    addFore(fg);
    addBack(bg);
    w->ThreadsArg = QStringLiteral(" -threads 1 ");
    // An earlier run's result of this pair's name: the stop comes while the
    // background is trimmed, before this pair writes anything there.
    const QString o = output(fg, bg);
    {
        QFile f(o);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier result");
    }
    // SizeB.mp4 in the work folder is the trimmed background, written before the overlay. The stop
    // is made while it is the current output.
    const QString sizeB = work + QStringLiteral("/SizeB.mp4");
    sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel};
    const bool stopped = runBatchActingWhileWriting(sizeB, [&] {
        w->CmdStop_Click();
    });
    ASSERT_TRUE(stopped) << "the trim ended before the stop";
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")))
        << w->MSFF->textMatrix(1, 6).toStdString();
    QFile f(o);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier result keeps its exact bytes.
    EXPECT_EQ(f.readAll(), QByteArray("earlier result"));
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST_F(BatchPairs, ResumeContinuesFromTheSavedRows)
{
    addFore(fgRed());
    addFore(fgGreen());
    addBack(bgBlue());
    addBack(bgWhite());
    // Row 1 already holds an Ok status from before the resume.
    w->MSFF->setTextMatrix(1, 6, QStringLiteral("Ok！0.1Mb；00:00:01"));
    // DoFi and DoBi are the saved foreground and background rows, so the batch resumes at
    // foreground 2 over background 1.
    settings::set(QStringLiteral("DoFi"), QStringLiteral("2"));
    settings::set(QStringLiteral("DoBi"), QStringLiteral("1"));
    w->CmdUpdate->setEnabled(true); // a resumed run passes the update gate
    w->RebootMe = true;
    w->CmdDo_Click();
    EXPECT_FALSE(w->RebootMe);
    // Three pairs follow, in the order (2,1), (1,2), (2,2), with the foregrounds running inside
    // each background. Pair (1,1), fa_ba, is not remade.
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("fa_bb.mp4"), QStringLiteral("fb_ba.mp4"),
                                         QStringLiteral("fb_bb.mp4")}));
    expectPair(fgGreen(), bgBlue());
    expectPair(fgRed(), bgWhite());
    // Only the three resumed pairs are counted.
    EXPECT_EQ(w->BatchDoneCount, 3);
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
}

namespace {
// The restart hooks below are lambdas without captures, so they report through these namespace
// globals.
QString g_restartProgram;
QStringList g_restartArgs;
int g_restarts = 0;
} // namespace

TEST_F(BatchPairs, HourlyRestartStartsANewInstance)
{
    addFore(fgRed());
    addFore(fgGreen());
    addBack(bgBlue());
    w->ChReboot->setChecked(true);
    w->RebootAfterSeconds = -1; // the hour is over at once
    g_restarts = 0;
    // The hook records the restart instead of launching a program.
    w->RestartInstance = [](const QString &program, const QStringList &args, const QString &) {
        g_restartProgram = program;
        g_restartArgs = args;
        ++g_restarts;
    };
    w->CmdDo_Click();
    EXPECT_EQ(g_restarts, 1);
    // The new instance gets the single argument "1", the value RestartedProgramContinuesTheBatch
    // passes as StartArgument.
    EXPECT_EQ(g_restartArgs, QStringList{QStringLiteral("1")});
    // Only file names are compared, so the test binary's own folder does not matter.
    EXPECT_EQ(QFileInfo(g_restartProgram).fileName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // RebootMe stays true, the state in which closing saves the resume lists instead of asking.
    EXPECT_TRUE(w->RebootMe);
    // The pair made before the restart is there; the finish never ran.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("fa_ba.mp4")});
    EXPECT_TRUE(sui.ui.messages.isEmpty());
    EXPECT_EQ(w->MSFF->row(), 1); // the resume remakes this pair
}

TEST_F(BatchPairs, AnHourlyRestartIsMadeOnlyWithAllItsResumeValuesStored)
{
    // The settings store turns away the restart's first write and takes
    // the next (another process held it too long just then): the new copy
    // must not start with the lists' rows but an older restart option, or
    // it would never restart again. The restart is made once everything
    // it resumes from is stored.
    addFore(fgRed());
    addFore(fgGreen());
    addBack(bgBlue());
    w->ChReboot->setChecked(true);
    // DoReboot starts as 0, so a restart made before the option was stored would be visible below.
    ASSERT_TRUE(settings::set(QStringLiteral("DoReboot"), QStringLiteral("0")).ok());
    w->RebootAfterSeconds = -1; // the hour is over at once
    g_restarts = 0;
    // static because the lambda has no captures and so cannot capture a local.
    static QStringList storedAtRestart;
    storedAtRestart.clear();
    w->RestartInstance = [](const QString &, const QStringList &, const QString &) {
        ++g_restarts;
        for (const char *k : {"DoReboot", "DoFi", "DoBi"})
            storedAtRestart << settings::get(QString::fromLatin1(k));
    };
    std::unique_ptr<StoreLockHolder> holder;
    // Once the first Ok status is written, the holder takes the settings store's lock and keeps it
    // until a writer gives up, so the next settings write is turned away. The + 1 matches
    // textMatrix's row numbers, in which row 1 is the first listed file.
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int c) {
        if (!holder && c == 6 && isOk(w->MSFF->textMatrix(r + 1, 6)))
            holder = std::make_unique<StoreLockHolder>(settings::kApp, StoreLockHolder::Until::AWriterGivesUp);
    });
    w->CmdDo_Click();
    // The lock must have been taken and still be held when the batch returned.
    ASSERT_TRUE(holder && holder->holding());
    EXPECT_TRUE(holder->letGo());
    ASSERT_EQ(g_restarts, 1);
    // When the restart is made, DoReboot must already read 1.
    EXPECT_EQ(storedAtRestart.value(0), QStringLiteral("1")) << storedAtRestart.join(u' ').toStdString();
}

TEST_F(BatchPairs, StoppedBatchIsNotRestarted)
{
    const Clip fg = makeClip(QStringLiteral("flong"), 320, 240, 12, QStringLiteral("red"), Qt::red, 500);
    const Clip bg = makeClip(QStringLiteral("blong"), 640, 360, 12, QStringLiteral("blue"), Qt::blue, 200);
    addFore(fg);
    addFore(fgRed());
    addBack(bg);
    w->ThreadsArg = QStringLiteral(" -threads 1 ");
    w->ChReboot->setChecked(true);
    w->RebootAfterSeconds = -1; // the hour is over at once
    g_restarts = 0;
    w->RestartInstance = [](const QString &, const QStringList &, const QString &) { ++g_restarts; };
    const QString o = output(fg, bg);
    sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel};
    // The restart is due at once, but the stop comes mid-encode: a stopped batch must not restart.
    const bool stopped = runBatchActingWhileWriting(partialout::partPath(o), [&] {
        w->CmdStop_Click();
    });
    ASSERT_TRUE(stopped) << "the encode ended before the stop";
    EXPECT_EQ(g_restarts, 0);
    // After the stop, RebootMe is false and the finish question is asked as usual.
    EXPECT_FALSE(w->RebootMe);
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_TRUE(filesIn(out).isEmpty());
}

TEST_F(BatchPairs, ColourAdjustedForeground)
{
    // Saturation 2 is applied to the green foreground through the colour pre-pass.
    w->ChAdjust->setChecked(true);
    w->ChSaturation->setChecked(true);
    w->TSaturation->setText(QStringLiteral("2"));
    addFore(fgGreen());
    addBack(bgBlue());
    w->CmdDo_Click();
    const QString o = output(fgGreen(), bgBlue());
    ASSERT_TRUE(QFileInfo::exists(o));
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_NEAR(fixtures::toneHz(o), fgGreen().tone, 40);
    // More saturated than the source green, and still green.
    const QColor c = fixtures::framePixel(o, 1.0, 480, 240);
    // The result must be more green than 150 and less red than 60.
    EXPECT_GT(c.green(), 150) << fixtures::colorText(c);
    EXPECT_LT(c.red(), 60) << fixtures::colorText(c);
    // The pre-pass's file went with the sweep.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/Color.mp4")));
}

TEST_F(BatchPairs, ClipsWithNonSquarePixelsKeepTheirShapeAsForegroundAndBackground)
{
    // Clips stored 480x360 whose pixels are 4:3 (shown 640x360), each with
    // a box drawn 90x120 in stored pixels, which shows as a 120x120 square.
    // Listed the way the lists list them, by the probe.
    const QString dir = fixtures::clipFolder();
    const QString wideFore = dir + QStringLiteral("/wide_fore.mp4");
    const QString wideBack = dir + QStringLiteral("/wide_back.mp4");
    const QString squareFore = dir + QStringLiteral("/square_fore.mp4");
    // The clips are made only when missing and are kept in the shared clip folder for later runs.
    if (!QFileInfo::exists(wideFore))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wideFore, 480, 360, QStringLiteral("4/3"), 2,
                                                QStringLiteral("0x00FF00"), QRect(195, 120, 90, 120),
                                                QStringLiteral("red"), 600));
    if (!QFileInfo::exists(wideBack))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wideBack, 480, 360, QStringLiteral("4/3"), 2,
                                                QStringLiteral("blue"), QRect(30, 30, 90, 120),
                                                QStringLiteral("yellow"), 300));
    // A square-pixel foreground with an 80x80 square, laid at its own size
    // (half of 640) over the wide background.
    if (!QFileInfo::exists(squareFore))
        ASSERT_TRUE(fixtures::makeNonSquareClip(squareFore, 320, 240, QStringLiteral("1"), 2,
                                                QStringLiteral("white"), QRect(120, 80, 80, 80),
                                                QStringLiteral("red"), 600));

    enum Form { Plain, Keyed, Coloured, Blurred };
    struct Case
    {
        const char *name;
        bool wideIsFore;
        Form form;
        int foreBox;    // the foreground's square as it must come out
        bool backBox;   // the background's own square shows (not blurred)
    };
    // A square-pixel foreground is laid at its own size, so its 80-pixel square stays 80. The
    // blurred background's square is not measured.
    const Case cases[] = {
        {"foreground", true, Plain, 60, false}, // 120 of 640, laid at half the width
        {"keyed foreground", true, Keyed, 60, false},
        {"colour-adjusted foreground", true, Coloured, 60, false},
        {"background", false, Plain, 80, true},
        {"blurred background", false, Blurred, 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        // Each form switches on only its own option; key colour, position and saturation value are
        // set in every round.
        w->ChKouTu->setChecked(c.form == Keyed);
        winsetup::fillIfEmpty(w->CmbPos, {}, 5);
        select(w->CmbColorKT, QStringLiteral("绿色"));
        w->ChAdjust->setChecked(c.form == Coloured);
        w->ChSaturation->setChecked(c.form == Coloured);
        w->TSaturation->setText(QStringLiteral("1.5"));
        w->ChBlur->setChecked(c.form == Blurred);
        const QString fore = c.wideIsFore ? wideFore : squareFore;
        const QString back = c.wideIsFore ? bgBlue().path : wideBack;
        winsetup::addProbedRow(w->MSFF, fore, QStringLiteral("2"));
        winsetup::addProbedRow(w->MSFB, back, QStringLiteral("2"));
        // The probe lists the wide clip at its shown size, 640x360, not the stored 480x360.
        ASSERT_EQ(w->MSFB->textMatrix(1, 3), QStringLiteral("640"));
        ASSERT_EQ(w->MSFB->textMatrix(1, 4), QStringLiteral("360"));
        w->CmdDo_Click();

        // The output name is built from completeBaseName of both files.
        const QString o = out + u'/' + QFileInfo(fore).completeBaseName() + u'_' +
                          QFileInfo(back).completeBaseName() + QStringLiteral(".mp4");
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_EQ(fixtures::probeWidth(o), 640);
        EXPECT_EQ(fixtures::probeHeight(o), 360);
        // The output's pixels are square, with a sample aspect of 1:1.
        EXPECT_EQ(fixtures::probeSampleAspect(o), QStringLiteral("1:1"));
        const QImage frame = fixtures::frameImage(o, 1.0);
        ASSERT_EQ(frame.size(), QSize(640, 360));
        // colourBox finds the red area within 90 of pure red, and the square must measure within 3
        // pixels of the expected side.
        const QRect red = fixtures::colourBox(frame, QColor(255, 0, 0), 90);
        EXPECT_NEAR(red.width(), c.foreBox, 3) << red.width() << "x" << red.height();
        EXPECT_NEAR(red.height(), c.foreBox, 3) << red.width() << "x" << red.height();
        if (c.backBox) {
            // The background's yellow square must show 120 wide, its stored 90 times 4/3.
            const QRect yellow = fixtures::colourBox(frame, QColor(255, 255, 0), 90);
            EXPECT_NEAR(yellow.width(), 120, 3) << yellow.width() << "x" << yellow.height();
            EXPECT_NEAR(yellow.height(), 120, 3) << yellow.width() << "x" << yellow.height();
        }
    }
}

TEST_F(BatchPairs, RestartedProgramContinuesTheBatch)
{
    addFore(fgRed());
    addFore(fgGreen());
    addBack(bgBlue());
    addBack(bgWhite());
    w->ChReboot->setChecked(true);
    w->RebootAfterSeconds = -1;
    g_restarts = 0;
    w->RestartInstance = [](const QString &, const QStringList &args, const QString &) {
        g_restartArgs = args;
        ++g_restarts;
    };
    w->CmdDo_Click();
    ASSERT_EQ(g_restarts, 1);
    // At restart both saved rows are 1: the next copy resumes at pair (1,1).
    EXPECT_EQ(settings::get(QStringLiteral("DoFi")), QStringLiteral("1"));
    EXPECT_EQ(settings::get(QStringLiteral("DoBi")), QStringLiteral("1"));
    // The first window is destroyed before the new copy starts. fa_ba is removed so the test can
    // see that the new copy makes it again.
    w.reset();
    QFile::remove(output(fgRed(), bgBlue()));

    // The new copy, started with "1", reads the lists back and goes on from
    // the pair that was just made.
    sui.ui.clear();
    auto again = std::make_unique<FPub>();
    again->StartArgument = QStringLiteral("1");
    // Form_Load with StartArgument "1" reads the lists back and runs the rest of the batch.
    again->Form_Load();
    EXPECT_FALSE(again->RebootMe);
    // Both foreground rows are restored.
    EXPECT_EQ(again->MSFF->rows() - 1, 2);
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("fa_ba.mp4"), QStringLiteral("fa_bb.mp4"),
                                         QStringLiteral("fb_ba.mp4"), QStringLiteral("fb_bb.mp4")}));
    for (int r = 1; r <= 2; ++r)
        EXPECT_TRUE(isOk(again->MSFF->textMatrix(r, 6))) << again->MSFF->textMatrix(r, 6).toStdString();
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    // RebootMe is cleared and an Ok answer is scripted before destruction, so teardown goes
    // through the usual close question.
    again->RebootMe = false;
    sui.ui.answers = {MsgResult::Ok};
    again.reset();
}

TEST_F(BatchPairs, ResumedBatchRestartsAgainAfterItsOwnHour)
{
    // Two foregrounds of one base name: the resumed copy must not write
    // over the first one's output when it makes the second again.
    const QString dir = fixtures::freshDir(QStringLiteral("again"));
    const QString a = dir + QStringLiteral("/same.mp4"), b = dir + QStringLiteral("/same.mkv");
    ASSERT_TRUE(QFile::copy(fgRed().path, a));
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-i"), fgGreen().path, QStringLiteral("-c"),
                                     QStringLiteral("copy"), b}));
    winsetup::addMediaRow(w->MSFF, a, 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFF, b, 320, 240, QStringLiteral("2"));
    addBack(bgBlue());
    addBack(bgWhite());
    w->ChReboot->setChecked(true);
    // A real hour; the timer below ends it early.
    w->RebootAfterSeconds = 3600;
    g_restarts = 0;
    w->RestartInstance = [](const QString &, const QStringList &, const QString &) { ++g_restarts; };
    // The hour ends while the second pair is made.
    QTimer hour;
    // Every 5 ms the timer checks the current row. Once foreground row 2 is being made, the hour
    // is over.
    QObject::connect(&hour, &QTimer::timeout, [&] {
        if (w->BatchForeRow == 2)
            w->RebootAfterSeconds = -1;
    });
    hour.start(5);
    w->CmdDo_Click();
    hour.stop();
    ASSERT_EQ(g_restarts, 1);
    // The second pair is named same_ba(2) because same_ba.mp4 already exists.
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("same_ba(2).mp4"), QStringLiteral("same_ba.mp4")}));
    // DoFi is 2, so the pair being made at the restart is made again.
    EXPECT_EQ(settings::get(QStringLiteral("DoFi")), QStringLiteral("2"));
    // The new copy learns the outputs by their own names.
    EXPECT_EQ(resume::loadLines(folders::tempDir() + u'/' + resume::kOutputsFile),
              QStringList{QDir::cleanPath(out + QStringLiteral("/same_ba.mp4"))});
    w.reset();

    // The new copy: it takes the option over and, after its own (short)
    // hour, restarts again.
    sui.ui.clear();
    auto again = std::make_unique<FPub>();
    again->StartArgument = QStringLiteral("1");
    // The new copy's own hour is over at once, so it restarts again after its work.
    again->RebootAfterSeconds = -1;
    again->RestartInstance = [](const QString &, const QStringList &, const QString &) { ++g_restarts; };
    again->Form_Load();
    EXPECT_TRUE(again->ChReboot->isChecked());
    // Restarts are counted across both windows: one each.
    EXPECT_EQ(g_restarts, 2);
    EXPECT_TRUE(again->RebootMe);
    // It made the second pair again under its own name, the first one's
    // output untouched.
    EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("same_ba(2).mp4"), QStringLiteral("same_ba.mp4")}));
    EXPECT_NEAR(fixtures::toneHz(out + QStringLiteral("/same_ba.mp4")), fgRed().tone, 40);
    EXPECT_NEAR(fixtures::toneHz(out + QStringLiteral("/same_ba(2).mp4")), fgGreen().tone, 40);
    again->RebootMe = false;
    sui.ui.answers = {MsgResult::Ok};
    again.reset();
}

TEST_F(BatchPairs, FailingCoverAttachIsTriedThreeTimesAndKeepsTheOutput)
{
    // The 64-bit tool, which attaches the cover, is a stand-in that fails.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("fake64")));
    QFile::remove(work + QStringLiteral("/RorIredi64.exe"));
    // The 64-bit tool file in the work folder is replaced by a link to the script, which logs each
    // start.
    ASSERT_TRUE(QFile::link(fake.scriptPath(), work + QStringLiteral("/RorIredi64.exe")));
    w->ChRndCover->setChecked(true);
    addFore(fgRed());
    addBack(bgBlue());
    w->CmdDo_Click();
    const QList<fakes::ToolStart> starts = fake.starts();
    // There must be exactly three starts, each one a cover attach writing CoverAttach.mp4 in the
    // work folder.
    ASSERT_EQ(starts.size(), 3);
    for (const fakes::ToolStart &s : starts) {
        EXPECT_EQ(s.name, QStringLiteral("RorIredi64.exe"));
        EXPECT_TRUE(s.args.contains(QStringLiteral("attached_pic")));
        EXPECT_EQ(s.args.last(), work + QStringLiteral("/CoverAttach.mp4"));
    }
    // The overlay itself is untouched and good.
    expectPair(fgRed(), bgBlue());
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
    // Only the overlay output remains in the output folder.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("fa_ba.mp4")});
}

TEST_F(BatchPairs, HardwarePathRunsTheEncodesWith64BitToolAndEncoderThenFallsBack)
{
    // The stand-in writes nothing, so every encode fails: the hardware
    // attempt of the first pair, its software remake, and then only
    // software for the rest of the batch.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("fakehw")));
    // Both tool files are linked to the script, so every start is logged and writes nothing.
    for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
        QFile::remove(work + u'/' + img);
        ASSERT_TRUE(QFile::link(fake.scriptPath(), work + u'/' + img));
    }
    // The hardware probe is marked done with index 1, and the speed option is set with signals
    // blocked so their handlers do not run.
    w->HwAccelProbed = true;
    w->HwAccelIndex = 1;
    {
        const QSignalBlocker a(w->ChSpeed), b(w->CmbSpeed);
        w->ChSpeed->setChecked(true);
        w->CmbSpeed->setCurrentIndex(1);
    }
    const QString still = fixtures::freshDir(QStringLiteral("hwstill")) + QStringLiteral("/st.png");
    ASSERT_TRUE(fixtures::makePicture(still, 640, 360, Qt::blue));
    addFore(fgRed());
    addFore(fgGreen());

    struct Run { bool stillBack; QString hardwareStart; QString hardwareEncoder; };
    // Two runs, one with a video background and one with a still. The expected texts are how the
    // first step's arguments begin and an encoder section they must contain.
    const Run runs[] = {
        {false, QStringLiteral("-c:v h264_qsv -i"), QStringLiteral("-q:v 0 -c:v h264_qsv -y")},
        {true, QStringLiteral("-ss 0 -t 2 -c:v h264_qsv -loop 1 -t 2 -i"), QStringLiteral("-y -c:v h264_qsv -q:v 0")},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.stillBack);
        w->MSFB->clearRows();
        if (run.stillBack)
            winsetup::addMediaRow(w->MSFB, still, 640, 360, QStringLiteral("0"));
        else
            addBack(bgBlue());
        fake.clearLog();
        w->CmdDo_Click();
        for (int r = 1; r <= 2; ++r)
            EXPECT_TRUE(w->MSFF->textMatrix(r, 6).startsWith(QStringLiteral("失败；")));
        EXPECT_TRUE(filesIn(out).isEmpty());
        const QList<fakes::ToolStart> starts = fake.starts();
        ASSERT_FALSE(starts.isEmpty());
        // The first pair's first step runs on the hardware path, with the
        // displayed picture (no "-noautorotate").
        const QString first = starts.first().args.join(u' ');
        EXPECT_EQ(starts.first().name, QStringLiteral("RorIredi64.exe"));
        EXPECT_TRUE(first.startsWith(run.hardwareStart)) << first.toStdString();
        EXPECT_TRUE(first.contains(run.hardwareEncoder)) << first.toStdString();
        EXPECT_FALSE(first.contains(QStringLiteral("noautorotate")));
        EXPECT_FALSE(first.contains(QStringLiteral("libx264")));
        // Once the hardware failed, everything after it is software.
        bool software = false;
        // After any start of RorIredi.exe, every later start must also be RorIredi.exe, and none
        // may mention h264_qsv.
        for (const fakes::ToolStart &s : starts) {
            const QString text = s.args.join(u' ');
            if (s.name == QStringLiteral("RorIredi.exe"))
                software = true;
            else if (software)
                ADD_FAILURE() << "hardware after the fall-back: " << text.toStdString();
            if (software)
                EXPECT_FALSE(text.contains(QStringLiteral("h264_qsv"))) << text.toStdString();
        }
        EXPECT_TRUE(software);
        // HwFellBack records that the batch switched to software.
        EXPECT_TRUE(w->HwFellBack);
    }
}

TEST_F(BatchPairs, WithoutBatchOptionOnlyTheFirstPairIsMade)
{
    // With ChBat off, only the first pair is made: row 2's status stays empty and the panel counts
    // 1.
    w->ChBat->setChecked(false);
    addFore(fgRed());
    addFore(fgGreen());
    addBack(bgBlue());
    w->CmdDo_Click();
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("fa_ba.mp4")});
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6)));
    EXPECT_EQ(w->MSFF->textMatrix(2, 6), QString());
    EXPECT_TRUE(w->Stb->panelText(5).startsWith(QStringLiteral("状态：处理完毕！共处理：1个；")));
}
