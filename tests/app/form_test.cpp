// The window as designed, before start-up runs: names, pages, item lists,
// start texts and what is hidden.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryFile>
#include <QPlainTextEdit>
#include <QVideoWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/utf8_text.h"
#include "app/back_color.h"
#include "app/fpub.h"
#include "platform/ui_services.h"

TEST(Form, EveryControlCarriesItsNameAndComboStartsWithoutSelection)
{
    ScopedScriptedUi ui;
    FPub w;
    // The player is made on its first use; until then there is none.
    EXPECT_EQ(w.wmp, nullptr);
    // Two calls must return the same player, so only the first call makes it. After these calls
    // the name check below also expects a child named wmp.
    EXPECT_EQ(w.Player(), w.Player());
    const QStringList names = {
        "SSTab1", "Stb", "MSFF", "MSFB", "wmp", "Frame1", "Frame2", "Frame3", "Frame4", "Frame5",
        "Frame6", "Frame7", "ChVedio", "CmdAbout", "CmdAddBack", "CmdAddFor", "CmdAudio", "CmdBackColor",
        "CmdColorBtm", "CmdColorTop", "CmdDel", "CmdDo", "CmdKoutuPre", "CmdOutDir", "CmdPre",
        "CmdStop", "CmdTest", "CmdUpdate", "CmdPlay", "ChAcurrate", "ChZimuU", "CmbThreaads",
        "CmbZimuText", "TSubs", "TTopTxt", "TBtmTxt", "LZimu", "PBack", "PFor", "PicZimu",
        "UpDown15", "UpTop", "UpBtm", "TV", "Timer1", "CmbSizeCut", "TTime", "TSubTouM"};
    // findChild searches all descendants, so a control may sit at any depth under the window as
    // long as its objectName matches.
    for (const QString &n : names)
        EXPECT_NE(w.findChild<QObject *>(n), nullptr) << n.toStdString();
    // Index -1 means a non-editable combo shows no item until something picks one.
    for (QComboBox *c : w.findChildren<QComboBox *>())
        if (!c->isEditable())
            EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    // TSpeedV is an indexed set: element 0 carries the shared object name, and element 1 starts
    // with the text 10.
    EXPECT_EQ(w.TSpeedV[0]->objectName(), QStringLiteral("TSpeedV"));
    EXPECT_EQ(w.TSpeedV[1]->text(), QStringLiteral("10"));
}

TEST(Form, PagesAndLists)
{
    ScopedScriptedUi ui;
    FPub w;
    const QStringList tabs = {u8("通用设置"), u8("固定画中画"), u8("阵列画中画"),
                              u8("字幕设置"), u8("图视融合"),   u8("颜色调整"),
                              u8("高级设置"), u8("..."),        u8("视频播放")};
    // The test stops here if the page count differs, so the loop below compares titles only when
    // both lists have the same length.
    ASSERT_EQ(w.SSTab1->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(w.SSTab1->tabText(i), tabs[i]);
    EXPECT_EQ(w.wmpVideo, nullptr); // made with the player, on its first use
    w.Player();
    // The video widget that Player() makes must lie somewhere under the last page, index 8, though
    // not necessarily directly on it.
    EXPECT_TRUE(w.SSTab1->widget(8)->isAncestorOf(w.wmpVideo));

    // Both media grids start with the header row alone and seven columns. Header cells 0 and 6 and
    // their widths are checked as samples.
    for (FlexGrid *g : {w.MSFF, w.MSFB}) {
        EXPECT_EQ(g->rows(), 1);
        EXPECT_EQ(g->cols(), 7);
        EXPECT_EQ(g->textMatrix(0, 0), u8("视频/图片文件名"));
        EXPECT_EQ(g->textMatrix(0, 6), u8("状态"));
        EXPECT_EQ(g->columnWidth(0), 133);
        EXPECT_EQ(g->columnWidth(6), 280);
    }
    // LFor's title is read from its tag, while LBack's visible text already carries the list
    // count, 0 at start.
    EXPECT_EQ(tagOf(w.LFor), u8("前景视频列表："));
    EXPECT_EQ(w.LBack->text(), u8("背景视频列表：0"));
    EXPECT_TRUE(w.Frame3->isAncestorOf(w.PBack));
    // PFor and LZimu are children of PBack, which lies inside Frame3, so hiding or moving PBack
    // takes both with it.
    EXPECT_EQ(w.PFor->parentWidget(), w.PBack);
    EXPECT_EQ(w.LZimu->parentWidget(), w.PBack);
}

TEST(Form, ItemLists)
{
    ScopedScriptedUi ui;
    FPub w;
    struct Case
    {
        QComboBox *combo;
        int count;
        int index;
        const char *item;
    };
    // Each case checks the list length and one item by index, with the UTF-8 literal made into a
    // QString by u8(). Spaces count, as in " 10" and "640x480 ", and CmbColorValue is sampled at
    // three indexes.
    const Case cases[] = {
        {w.CmbMatch, 10, 9, "10.前景幕布视频+背景视频+前景抠图+视频播放高级设置"},
        {w.CmbPos, 10, 9, "9-缓慢移动"},
        {w.CmbTouM, 11, 10, " 10"},
        {w.CmbMix, 24, 3, "2-正片叠底"},
        {w.CmbMixEffect, 24, 23, "22-深色"},
        {w.CmbEffect, 14, 13, "13渐变"},
        {w.CmbSpeed, 3, 2, "nVND显卡加速"},
        {w.CmbLen, 4, 3, "以最长视频时长为准(过短不补齐)"},
        {w.CmbSize, 4, 0, "所有视频固定尺寸"},
        {w.CmbAudio, 5, 4, "基于指定的音频"},
        {w.CmbEff, 13, 12, "渐变"},
        {w.CmbOutSize, 29, 3, "640x480 "},
        {w.CmbSizeCut, 30, 28, "当前屏幕分辨率"},
        {w.CmbColorKT, 7, 6, "自动"},
        {w.CmbThreads, 1, 0, "CPU线程数1"},
        {w.CmbThreaads, 30, 29, "30线程"},
        {w.CmbZimu, 18, 17, "18.上下居中文字水印"},
        {w.CmbZimuText, 4, 2, "来自多行字幕文本文件中的一行(按顺序配对)"},
        {w.CmbColor, 136, 65, "绿玉\\碧绿色"},
        {w.CmbColorName, 136, 25, "darkviolet"},
        {w.CmbColorValue, 136, 1, "0,128,0"},
        {w.CmbColorValue, 136, 25, "148,0,211"},
        {w.CmbColorValue, 136, 132, "211,211,211"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.combo->count(), c.count) << c.combo->objectName().toStdString();
        EXPECT_EQ(c.combo->itemText(c.index), u8(c.item)) << c.combo->objectName().toStdString();
    }
    // CmbOutSize starts on 540x960, and CmbZimuText's current text and its tag both start as
    // Tandemix.
    EXPECT_EQ(w.CmbOutSize->currentText(), QStringLiteral("540x960"));
    EXPECT_EQ(w.CmbZimuText->currentText(), QStringLiteral("Tandemix"));
    EXPECT_EQ(tagOf(w.CmbZimuText), QStringLiteral("Tandemix"));
}

TEST(Form, StartTextsAndStates)
{
    ScopedScriptedUi ui;
    FPub w;
    struct Text
    {
        QLineEdit *box;
        const char *text;
    };
    // Values are compared as text, so TV must read "081" with its leading zero and TTime "0,0"
    // with its comma.
    const Text texts[] = {
        {w.TFSize, "85"},     {w.TSize2, "100"},   {w.TContrast, "1.5"}, {w.TSaturation, "2"},
        {w.TTouM, "0"},       {w.TMixTouM, "60"},  {w.TMixTouM2, "60"},  {w.TStart, "3"},
        {w.TEnd, "12"},       {w.TNum, "5"},       {w.TCouple, "1"},     {w.TLeng, "20"},
        {w.TTimeOut, "1800"}, {w.TPlay, "0"},      {w.TBits, "0"},       {w.TPX, "0"},
        {w.TPy, "0"},         {w.TTopSize, "60"},  {w.TBtmSize, "20"},   {w.TDark, "6"},
        {w.TMean, "5"},       {w.TBright, "6"},    {w.TV, "081"},        {w.TSubTouM, "10"},
        {w.TTime, "0,0"},     {w.TCoupleName, "在此指定生成合并叠加文件的基准名"},
    };
    for (const Text &t : texts)
        EXPECT_EQ(t.box->text(), u8(t.text)) << t.box->objectName().toStdString();

    // Six parts from a split on newline mean five lines followed by an empty part, so the text
    // ends with a newline. The "\\r" in the fourth line is a literal backslash and r, not a line
    // break.
    const QStringList top = w.TTopTxt->toPlainText().split(u'\n');
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[3], u8("如果某行文字太长需要换行，请在换行处插入\\r"));
    EXPECT_TRUE(top[5].isEmpty());
    EXPECT_EQ(w.TBtmTxt->toPlainText().split(u'\n').size(), 7);

    EXPECT_TRUE(w.ChTopTxt->isChecked());
    EXPECT_FALSE(w.ChBtmTxt->isChecked());
    EXPECT_TRUE(w.ChAcurrate->isChecked());
    EXPECT_EQ(backColor(w.CmdColorTop), QColor(255, 0, 0));
    EXPECT_EQ(backColor(w.CmdColorBtm), QColor(255, 0, 255));
    EXPECT_FALSE(ownEnabled(w.CmdUpdate));
    // Option frames wait for the box that unlocks them.
    for (auto [box, frame] : std::initializer_list<std::pair<QCheckBox *, QGroupBox *>>{
             {w.ChAdjust, w.Frame4}, {w.ChColorBalance, w.Frame5}, {w.ChVedio, w.Frame7}}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_TRUE(ownEnabled(box)) << box->objectName().toStdString();
        EXPECT_FALSE(ownEnabled(frame)) << frame->objectName().toStdString();
    }
    EXPECT_FALSE(w.Timer1->isActive());
    // CmbMix starts hidden while CmbEffect is shown; the job-mode tests show modes 4 and 5
    // swapping the two.
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             w.CmdStop, w.TV, w.CmbFontFile, w.CmbColorName, w.CmbColorValue, w.PCanvas,
             w.PColor, w.PBackup, w.LZimu, w.CmbMix})
        EXPECT_FALSE(ownVisible(hidden)) << hidden->objectName().toStdString();
    EXPECT_TRUE(ownVisible(w.CmdDo));
    EXPECT_TRUE(ownVisible(w.CmbEffect));
}

TEST(FormDeathTest, ComesUpWithoutTheMediaLibrarysChatter)
{
    // The media library prints a line of its own when it is loaded; the
    // window loads it only when the player is first used, so a start keeps
    // the standard streams clean. A fresh process: the library loads once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the body in a freshly started process, so the media library's
    // first load happens there. Both streams are flushed and then pointed at a temporary file,
    // which catches whatever the window prints while it is made, run and destroyed. The exit code
    // is 2 when the file cannot be opened, 1 when the chatter appears and 0 otherwise, and only 0
    // passes.
    EXPECT_EXIT(
        {
            QTemporaryFile capture;
            if (!capture.open())
                std::_Exit(2);
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(capture.handle(), 1);
            ::dup2(capture.handle(), 2);
            {
                ScopedScriptedUi ui;
                FPub w;
                QApplication::processEvents();
            }
            std::fflush(stdout);
            std::fflush(stderr);
            QFile read(capture.fileName());
            read.open(QIODevice::ReadOnly);
            const bool chatter = read.readAll().contains("listing codecs");
            capture.remove(); // _Exit runs no destructor
            std::_Exit(chatter ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
