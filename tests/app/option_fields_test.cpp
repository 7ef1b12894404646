// The option boxes driven through real events: typed keys, pasted and
// composed text, leaving a box; the linked boxes, the derived sizes and the
// small window handlers.
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QRegularExpression>

#include "app/back_color.h"
#include "options_window.h"

using namespace optiontest;

namespace {

// Sends FocusOut straight to the box instead of moving focus, so its leave check runs even while
// the window is hidden; the reason lets a test choose which kinds of leave the box should act on.
void leave(QWidget *box, Qt::FocusReason why = Qt::TabFocusReason)
{
    QFocusEvent out(QEvent::FocusOut, why);
    QApplication::sendEvent(box, &out);
}

// Makes a box take keys as it does when its page and frame are in use.
void usable(QWidget *box)
{
    // A disabled ancestor makes the box itself disabled, and key clicks on it would then be
    // ignored, so every parent up to the top is enabled.
    for (QWidget *p = box; p; p = p->parentWidget())
        p->setEnabled(true);
}

// Clears through the editing path and then types key by key, so key filters and text-edited links
// run for each character, which setText would bypass.
void retype(QLineEdit *box, const QString &text)
{
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
}

} // namespace

// An empty subclass that gives these tests their own suite name over the shared fixture.
class OptionFields : public OptionsWindow
{
};

TEST_F(OptionFields, LeavingABoxClampsOrResets)
{
    struct Case
    {
        // A pointer to member lets one table drive many different boxes; it is applied at each
        // iteration of the loop.
        QLineEdit *FPub::*box;
        const char *text;
        const char *after;
        int beeps;
    };
    // Examples from the table: for TFSize, "5", "007" and the empty text all end as "10", the
    // lower end; TContrast cuts "2.5" to "2" but keeps "-1.5"; TBits gives "2" for both "1.5" and
    // "2.5", so halves go to the even neighbour, and only the values it moves to 200 or 80000
    // beep.
    const Case cases[] = {
        // the second share is checked against the first one ("85")
        {&FPub::TSize2, "50", "85", 0},       {&FPub::TSize2, "120", "100", 0},
        {&FPub::TFSize, "120", "100", 0},     {&FPub::TFSize, "5", "10", 0},
        {&FPub::TFSize, "007", "10", 0},      {&FPub::TFSize, "", "10", 0},
        {&FPub::TContrast, "2.5", "2", 0},    {&FPub::TContrast, "-2.5", "-2", 0},
        {&FPub::TContrast, "-1.5", "-1.5", 0}, {&FPub::TSaturation, "3.5", "3", 0},
        {&FPub::TSaturation, "-1", "0", 0},   {&FPub::TTouM, "999", "255", 0},
        {&FPub::TMixTouM, "150", "50", 0},    {&FPub::TMixTouM, "2", "5", 0},
        {&FPub::TStart, "2000", "3", 0},      {&FPub::TEnd, "2000", "3", 0},
        {&FPub::TEnd, "15.5", "15.5", 0},     {&FPub::TNum, "0", "1", 0},
        {&FPub::TCouple, "0", "1", 0},        {&FPub::TCouple, "12.5", "12.5", 0},
        {&FPub::TLeng, "3", "5", 0},          {&FPub::TLeng, "20000", "20", 0},
        {&FPub::TTimeOut, "5", "10", 0},      {&FPub::TTimeOut, "9000", "600", 0},
        {&FPub::TPlay, "-5", "0", 0},         {&FPub::TBits, "150", "200", 1},
        {&FPub::TBits, "100", "100", 0},      {&FPub::TBits, "200", "200", 0},
        {&FPub::TBits, "99999", "80000", 1},  {&FPub::TBits, "1.5", "2", 0},
        {&FPub::TBits, "2.5", "2", 0},
    };
    for (const Case &c : cases) {
        QLineEdit *box = (*w).*c.box;
        // setText skips the key filter, so out-of-range text reaches the leave check as it stands.
        box->setText(QString::fromUtf8(c.text));
        ui().clear();
        leave(box);
        EXPECT_EQ(box->text().toStdString(), c.after) << box->objectName().toStdString()
                                                      << " " << c.text;
        EXPECT_EQ(ui().beeps, c.beeps) << box->objectName().toStdString() << " " << c.text;
    }
    // The last TTimeOut case left "9000", which became "600", and the job timeout follows that
    // clamped text.
    EXPECT_EQ(w->JobTimeout, 600);
}

TEST_F(OptionFields, OnlyRealLeavesAreChecked)
{
    w->TFSize->setText(QStringLiteral("500"));
    // Losing focus to a popup or to another window is not treated as leaving, so "500" survives
    // both; the mouse leave that follows clamps it to 100.
    for (auto why : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason})
        leave(w->TFSize, why);
    EXPECT_EQ(w->TFSize->text(), "500");
    leave(w->TFSize, Qt::MouseFocusReason);
    EXPECT_EQ(w->TFSize->text(), "100");
}

TEST_F(OptionFields, KeysOutsideABoxSetAreDroppedWithABeep)
{
    struct Case
    {
        QLineEdit *FPub::*box;
        const char *typed;
        const char *shows;
        int beeps;
    };
    // Reading the cases: TFSize takes digits only, so "a", "." and "-" give three beeps; TStart
    // refuses the minus but keeps the dot; TTimeOut takes the minus while typing, and only leaving
    // sets its range; TTouM stops at three characters and TCouple at five.
    const Case cases[] = {
        {&FPub::TFSize, "9a.-5", "95", 3},      {&FPub::TContrast, "-1.5x", "-1.5", 1},
        {&FPub::TStart, "1-2.5", "12.5", 1},    {&FPub::TNum, "12", "12", 0},
        {&FPub::TTimeOut, "-3e", "-3", 1},      {&FPub::TBits, "1,5", "15", 1},
        {&FPub::TPX, "a-1", "a-1", 0},          // any key, four at most
        {&FPub::TTouM, "2555", "255", 1},       // the fourth digit is too long
        {&FPub::TCouple, "123456", "12345", 1},
    };
    // A listed file: the preview that the size and place boxes press on
    // every accepted key then has something to show and does not beep.
    optiontest::addRows(w->MSFF, 1);
    // Each box starts empty and is made to hold real focus before typing; the ASSERT stops the
    // loop if focus did not land, since the keys would otherwise go to another widget.
    for (const Case &c : cases) {
        QLineEdit *box = (*w).*c.box;
        box->clear();
        w->show();
        // Focus is only given to a widget in the active window, so the shown window is made active
        // first.
        QApplication::setActiveWindow(w.get());
        usable(box);
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        ui().clear();
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(box->text().toStdString(), c.shows) << box->objectName().toStdString();
        EXPECT_EQ(ui().beeps, c.beeps) << box->objectName().toStdString();
    }
    // Editing keys pass.
    w->TFSize->setText(QStringLiteral("85"));
    w->TFSize->setFocus();
    w->TFSize->end(false);
    // From "85" with the cursor at the end: Backspace leaves "8", Left puts the cursor before it,
    // and Delete removes it, which shows these keys are not filtered.
    QTest::keyClick(w->TFSize, Qt::Key_Backspace);
    QTest::keyClick(w->TFSize, Qt::Key_Left);
    QTest::keyClick(w->TFSize, Qt::Key_Delete);
    EXPECT_EQ(w->TFSize->text(), "");
}

TEST_F(OptionFields, PastedAndComposedTextIsHeldToTheBoxRules)
{
    struct Case
    {
        QLineEdit *FPub::*box;
        const char *pasted;
        bool taken;
    };
    // A pasted text is judged as a whole: "1000" is out of range for TFSize, "1e3" is no plain
    // number, and full-width digits are refused, while TMixTouM takes eight digits at once and the
    // name box takes any character.
    const Case cases[] = {
        {&FPub::TFSize, "95", true},       {&FPub::TFSize, "9a", false},
        {&FPub::TFSize, "1000", false},    {&FPub::TFSize, "-5", false},
        {&FPub::TContrast, "-1.5", true},  {&FPub::TContrast, "1e3", false},
        {&FPub::TTimeOut, "３０", false},   {&FPub::TMixTouM, "12345678", true},
        {&FPub::TCoupleName, "名", true},
    };
    for (const Case &c : cases) {
        QLineEdit *box = (*w).*c.box;
        const QString before = box->text();
        box->selectAll();
        // insert replaces the selection, so a refused text must leave the earlier one in place.
        box->insert(QString::fromUtf8(c.pasted)); // what a paste or a drop does
        EXPECT_EQ(box->text(), c.taken ? QString::fromUtf8(c.pasted) : before)
            << box->objectName().toStdString() << " " << c.pasted;
        // Puts the original text back through setText, which skips the filter, so every case
        // starts from the same text.
        box->setText(before);
    }

    // An input method's commit goes through the same rule.
    w->TNum->setText(QStringLiteral("5"));
    w->TNum->end(false);
    // An input-method event with only a commit string inserts that text at the cursor; "x" is
    // refused, and "0" is added after the "5", giving "50".
    QInputMethodEvent bad;
    bad.setCommitString(QStringLiteral("x"));
    QApplication::sendEvent(w->TNum, &bad);
    EXPECT_EQ(w->TNum->text(), "5");
    QInputMethodEvent good;
    good.setCommitString(QStringLiteral("0"));
    QApplication::sendEvent(w->TNum, &good);
    EXPECT_EQ(w->TNum->text(), "50");

    // A text set by the program is taken as it stands, and its leaving check
    // still puts a number back.
    w->TFSize->setText(QStringLiteral("abc"));
    EXPECT_EQ(w->TFSize->text(), "abc");
    w->TFSize->end(false);
    w->TFSize->backspace();
    EXPECT_EQ(w->TFSize->text(), "ab");
    leave(w->TFSize);
    EXPECT_EQ(w->TFSize->text(), "10");
}

TEST_F(OptionFields, ForegroundSharesFollowEachOther)
{
    w->TSize2->setText(QStringLiteral("90"));
    // Typing "95" lifts the second share from 90 to 95; typing "50" then leaves it, so the second
    // share only moves up with the first.
    retype(w->TFSize, QStringLiteral("95"));
    EXPECT_EQ(w->TSize2->text(), "95");
    retype(w->TFSize, QStringLiteral("50"));
    EXPECT_EQ(w->TSize2->text(), "95");
    w->TFSize->setText(QStringLiteral("abc")); // not a number: the share is 0
    EXPECT_EQ(w->TSize2->text(), "95");
    // A first share of 120 reaches the second as 100, so the value carried over is capped at 100.
    w->TFSize->setText(QStringLiteral("120"));
    EXPECT_EQ(w->TSize2->text(), "100");

    // The spinner of the second share may go to 110.
    w->TFSize->setText(QStringLiteral("85"));
    // With the first at 85, the spinner may set 105, but 40 is raised to the first share; with the
    // first at 200 the floor is capped at 110, so 50 ends as "110".
    w->UpDown14->setValue(105);
    EXPECT_EQ(w->TSize2->text(), "105");
    w->UpDown14->setValue(40);
    EXPECT_EQ(w->TSize2->text(), "85");
    w->TFSize->setText(QStringLiteral("200"));
    w->UpDown14->setValue(50);
    EXPECT_EQ(w->TSize2->text(), "110");
}

TEST_F(OptionFields, BlendOpacitiesAreLinked)
{
    // "60" is the starting first opacity, which the steps below depend on.
    EXPECT_EQ(w->TMixTouM->text(), "60");
    w->show();
    usable(w->TMixTouM2);
    w->TMixTouM2->setFocus();
    w->TMixTouM2->selectAll();
    QTest::keyClick(w->TMixTouM2, '3');
    // The second opacity "3" is below the first's 60, so the first is pulled down to 3; the next
    // key makes the second 30, which is not below 3, so the first stays.
    EXPECT_EQ(w->TMixTouM->text(), "3");
    QTest::keyClick(w->TMixTouM2, '0');
    EXPECT_EQ(w->TMixTouM->text(), "3");
    leave(w->TMixTouM2);
    EXPECT_EQ(w->TMixTouM2->text(), "30");

    // Below the first opacity, the first one's text is taken over: at once
    // when the first one changes, and when the second one is left.
    w->TMixTouM->setText(QStringLiteral("040"));
    // Now the second, at 30, is below the first's 40, and it takes the first's text with its
    // leading zero.
    EXPECT_EQ(w->TMixTouM2->text(), "040");
    w->TMixTouM2->setText(QStringLiteral("20"));
    EXPECT_EQ(w->TMixTouM->text(), "20");
    w->TMixTouM->setText(QStringLiteral("040"));
    EXPECT_EQ(w->TMixTouM2->text(), "040");
    {
        // Blocking the second box's signals stops the link at once, so only the leave check can
        // put the first's "040" back.
        const QSignalBlocker quiet(w->TMixTouM2);
        w->TMixTouM2->setText(QStringLiteral("20"));
    }
    leave(w->TMixTouM2);
    EXPECT_EQ(w->TMixTouM2->text(), "040");
}

TEST_F(OptionFields, TimeoutFollowsEveryText)
{
    struct Case
    {
        const char *text;
        int timeout;
    };
    // "" and "-" read as 0, "12.5" is cut to 12, and a value too large for an int is held at
    // INT_MAX.
    for (const Case &c : {Case{"5", 5}, {"", 0}, {"-", 0}, {"12.5", 12},
                          {"99999999999999", INT_MAX}, {"1800", 1800}}) {
        w->TTimeOut->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(w->JobTimeout, c.timeout) << c.text;
    }
    w->TTimeOut->setText(QStringLiteral("5"));
    // Leaving raises "5" to "10", and the timeout follows the new text.
    leave(w->TTimeOut);
    EXPECT_EQ(w->TTimeOut->text(), "10");
    EXPECT_EQ(w->JobTimeout, 10);
}

TEST_F(OptionFields, SpeedPairStaysInOrder)
{
    struct Case
    {
        const char *first, *second;
        int left;
        const char *firstAfter, *secondAfter;
        int beeps;
    };
    // Each case gives both texts, the box that is left and the result: a reversed pair is swapped,
    // a value above 360 is lowered to 360, and an empty first box becomes "0".
    const Case cases[] = {
        {"30", "20", 0, "20", "30", 2}, {"30", "20", 1, "20", "30", 2},
        {"10", "20", 0, "10", "20", 1}, {"400", "500", 0, "360", "500", 1},
        {"400", "500", 1, "360", "400", 2}, // box 1 goes to 360, then below box 0
        {"", "7", 0, "0", "7", 1},
    };
    for (const Case &c : cases) {
        w->TSpeedV[0]->setText(QString::fromUtf8(c.first));
        w->TSpeedV[1]->setText(QString::fromUtf8(c.second));
        ui().clear();
        leave(w->TSpeedV[c.left]);
        EXPECT_EQ(w->TSpeedV[0]->text().toStdString(), c.firstAfter) << c.first << c.second;
        EXPECT_EQ(w->TSpeedV[1]->text().toStdString(), c.secondAfter) << c.first << c.second;
        EXPECT_EQ(ui().beeps, c.beeps) << c.first << c.second << c.left;
    }
}

TEST_F(OptionFields, OutputBaseNameIsCleaned)
{
    // Leading and trailing spaces and the "?" and ":" characters are removed, with no beep.
    w->TCoupleName->setText(QStringLiteral("  x?y:z  "));
    leave(w->TCoupleName);
    EXPECT_EQ(w->TCoupleName->text(), "xyz");
    EXPECT_EQ(ui().beeps, 0);

    // With nothing left after cleaning, a 14-digit number beginning with 20 is put in its place,
    // with one beep.
    w->TCoupleName->setText(QStringLiteral("???"));
    leave(w->TCoupleName);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20\\d{12}$"))
                    .match(w->TCoupleName->text())
                    .hasMatch())
        << w->TCoupleName->text().toStdString();
    EXPECT_EQ(ui().beeps, 1);
}

TEST_F(OptionFields, DerivedArgumentsAndSizes)
{
    // The index is the crf value itself, and index 0 gives no argument; for threads the count is
    // the index plus one, so index 1 gives 2 and index 0 gives none.
    w->CmbComp->setCurrentIndex(23);
    EXPECT_EQ(w->CrfArg, " -crf 23 ");
    w->CmbComp->setCurrentIndex(0);
    EXPECT_EQ(w->CrfArg, "");
    w->CmbComp->setCurrentIndex(50);
    EXPECT_EQ(w->CrfArg, " -crf 50 ");
    w->CmbThreads->setCurrentIndex(1);
    EXPECT_EQ(w->ThreadsArg, " -threads 2 ");
    w->CmbThreads->setCurrentIndex(3);
    EXPECT_EQ(w->ThreadsArg, " -threads 4 ");
    w->CmbThreads->setCurrentIndex(0);
    EXPECT_EQ(w->ThreadsArg, "");

    // Output size: chosen and typed in job mode 6, only tidied elsewhere.
    setMode(6);
    w->CmbOutSize->setCurrentIndex(3); // "640x480 "
    EXPECT_EQ(w->VWid, 640);
    EXPECT_EQ(w->VHeight, 480);
    EXPECT_EQ(w->CmbOutSize->currentText(), "640x480 ");
    EXPECT_EQ(ui().beeps, 0);
    // Odd sizes are raised to the next even number, so 1279x721 becomes 1280x722; next, a width of
    // 100 is raised to 128 and a height of 3000 is lowered to 1920.
    w->CmbOutSize->setEditText(QStringLiteral("1279x721"));
    leave(w->CmbOutSize);
    EXPECT_EQ(w->CmbOutSize->currentText(), "1280x722");
    EXPECT_EQ(w->VWid, 1280);
    EXPECT_EQ(w->VHeight, 722);
    w->CmbOutSize->setEditText(QStringLiteral("100x3000"));
    leave(w->CmbOutSize);
    EXPECT_EQ(w->CmbOutSize->currentText(), "128x1920");

    setMode(0);
    // Outside mode 6 the text only loses its leading zero; the sizes keep 128x1920 from the step
    // before.
    w->CmbOutSize->setEditText(QStringLiteral("0720x1280"));
    leave(w->CmbOutSize);
    EXPECT_EQ(w->CmbOutSize->currentText(), "720x1280");
    EXPECT_EQ(w->VWid, 128);
    EXPECT_EQ(w->VHeight, 1920);
    ui().clear();
    // A text without an "x" is replaced by "540x960" with one beep, and the sizes follow it even
    // outside mode 6.
    w->CmbOutSize->setEditText(QStringLiteral("1280"));
    leave(w->CmbOutSize);
    EXPECT_EQ(w->CmbOutSize->currentText(), "540x960");
    EXPECT_EQ(w->VWid, 540);
    EXPECT_EQ(w->VHeight, 960);
    EXPECT_EQ(ui().beeps, 1);

    // Typing: digits and a lower-case x only, also when pasted.
    w->CmbOutSize->setEditText(QString());
    w->show();
    usable(w->CmbOutSize);
    w->CmbOutSize->setFocus();
    ui().clear();
    // The capital "X" and the "*" are refused, one beep each, leaving "720x5".
    QTest::keyClicks(w->CmbOutSize, QStringLiteral("72X0*x5"));
    EXPECT_EQ(w->CmbOutSize->currentText(), "720x5");
    EXPECT_EQ(ui().beeps, 2);
    w->CmbOutSize->lineEdit()->insert(QStringLiteral("abc"));
    EXPECT_EQ(w->CmbOutSize->currentText(), "720x5");

    // Resize size.
    const QString times(QChar(0x00D7));
    w->CmbSizeCut->setCurrentIndex(w->CmbSizeCut->findText(u8("自定义")));
    EXPECT_EQ(w->CmbSizeCut->currentText(), "1920" + times + "1080");
    w->CmbSizeCut->setCurrentIndex(w->CmbSizeCut->findText(u8("当前屏幕分辨率")));
    EXPECT_TRUE(w->CmbSizeCut->currentText().contains(times));
    // 50×2000 is out of range and is reset to 640×480; 721×481 is made even; a zero width makes
    // both sides zero.
    w->CmbSizeCut->setEditText("50" + times + "2000");
    leave(w->CmbSizeCut);
    EXPECT_EQ(w->CmbSizeCut->currentText(), "640" + times + "480");
    w->CmbSizeCut->setEditText("721" + times + "481");
    leave(w->CmbSizeCut);
    EXPECT_EQ(w->CmbSizeCut->currentText(), "722" + times + "482");
    w->CmbSizeCut->setEditText("0" + times + "480");
    leave(w->CmbSizeCut);
    EXPECT_EQ(w->CmbSizeCut->currentText(), "0" + times + "0");
}

// A size typed or set from code is no choice of an item: choosing the item
// that was chosen before derives its size again, and the resize choices
// can be made again.
TEST_F(OptionFields, SizesTypedOrSetInCodeLeaveNoItemChosen)
{
    setMode(6);
    w->show();
    usable(w->CmbOutSize);
    w->CmbOutSize->setCurrentIndex(2); // "1280x720"
    EXPECT_EQ(w->VWid, 1280);
    w->CmbOutSize->setFocus();
    // Typing clears the chosen item, which is why the index reads -1 even though item 2 was chosen
    // before.
    retype(w->CmbOutSize->lineEdit(), QStringLiteral("640x360"));
    EXPECT_EQ(w->CmbOutSize->currentIndex(), -1);
    leave(w->CmbOutSize);
    EXPECT_EQ(w->VWid, 640);
    EXPECT_EQ(w->VHeight, 360);
    // Choosing item 2 again is a real change from -1, so its 1280x720 is derived again instead of
    // keeping 640x360.
    w->CmbOutSize->setCurrentIndex(2);
    EXPECT_EQ(w->CmbOutSize->currentText(), "1280x720");
    EXPECT_EQ(w->VWid, 1280);
    EXPECT_EQ(w->VHeight, 720);

    // The picture array writes its own size: no item stays chosen.
    setMode(7);
    // In mode 7 the size is written as text, so no item stays chosen.
    EXPECT_EQ(w->CmbOutSize->currentText(), "3000x2000");
    EXPECT_EQ(w->CmbOutSize->currentIndex(), -1);
    w->ChPicsToV->setChecked(true);
    EXPECT_EQ(w->CmbOutSize->currentText(), "540x960");
    setMode(6);
    w->CmbOutSize->setCurrentIndex(2);
    // Editing and leaving also clear the index, so choosing item 2 once more gives 1280 again.
    w->CmbOutSize->setEditText(QStringLiteral("810x600"));
    leave(w->CmbOutSize);
    EXPECT_EQ(w->CmbOutSize->currentIndex(), -1);
    w->CmbOutSize->setCurrentIndex(2);
    EXPECT_EQ(w->VWid, 1280);

    // "自定义" of the resize list gives its size each time it is chosen.
    const QString times(QChar(0x00D7));
    const int custom = w->CmbSizeCut->findText(u8("自定义"));
    w->CmbSizeCut->setCurrentIndex(custom);
    EXPECT_EQ(w->CmbSizeCut->currentText(), "1920" + times + "1080");
    w->CmbSizeCut->setEditText("721" + times + "481");
    leave(w->CmbSizeCut);
    // After an edit the custom item is no longer chosen, so choosing it again restores its
    // 1920×1080.
    w->CmbSizeCut->setCurrentIndex(custom);
    EXPECT_EQ(w->CmbSizeCut->currentText(), "1920" + times + "1080");
}

TEST_F(OptionFields, PositionOfTheWindow)
{
    int x = 0, y = 0;
    setMode(0);
    // Examples: place 4 with a 1920x1080 area and a 640x360 window gives x 640, which is
    // (1920-640)/2, and y 720, which is 1080-360.
    EXPECT_TRUE(w->GetPosXY(x, y, 4, 1920, 1080, 640, 360, 0, 0));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 720);
    // Job mode 2 measures the bottom place from the preview's drawing area.
    setMode(2);
    w->PBack->resize(402, 301);
    // contentsRect leaves out the frame, so the height used is read back instead of taken as 301.
    const int h = w->PBack->contentsRect().height();
    EXPECT_TRUE(w->GetPosXY(x, y, 4, 1920, 1080, 640, 359, 0, 0));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, int(std::nearbyint(h - 721 / 2.0)));
    // Place 1 gives y 360, which is (1080-360)/2.
    EXPECT_TRUE(w->GetPosXY(x, y, 1, 1920, 1080, 640, 360, 0, 0));
    EXPECT_EQ(y, 360);
    x = 3;
    y = 4;
    // An unknown place leaves both outputs as they were, so 3 and 4 are kept.
    w->GetPosXY(x, y, 9, 1920, 1080, 640, 360, 0, 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST_F(OptionFields, WindowHandlers)
{
    w->SSTab1->setTabOn(3, true);
    w->SSTab1->setTab(3);
    // Tab 3 shows LZimu and hides ChReboot; tab 0 does the reverse.
    EXPECT_TRUE(ownVisible(w->LZimu));
    EXPECT_FALSE(ownVisible(w->ChReboot));
    w->SSTab1->setTab(0);
    EXPECT_FALSE(ownVisible(w->LZimu));
    EXPECT_TRUE(ownVisible(w->ChReboot));
    w->ChConcat->setChecked(true);
    w->SSTab1->setTab(5);
    EXPECT_EQ(w->Frame6->title(), u8("组合数量："));

    const QColor before = backColor(w->PBackColor);
    ui().colorAnswers = {std::nullopt, QColor(10, 20, 30)};
    // The first double-click gets no colour and keeps the old one; the second gets 10,20,30.
    QTest::mouseDClick(w->PBackColor, Qt::LeftButton);
    EXPECT_EQ(backColor(w->PBackColor), before);
    QTest::mouseDClick(w->PBackColor, Qt::LeftButton);
    EXPECT_EQ(backColor(w->PBackColor), QColor(10, 20, 30));

    // Of the six panels, two are expected to open something, and the first of those is an http
    // address.
    for (int panel = 1; panel <= 6; ++panel)
        w->Stb_PanelDblClick(panel);
    ASSERT_EQ(ui().opened.size(), 2);
    EXPECT_TRUE(ui().opened[0].startsWith("http"));
}

TEST_F(OptionFields, SpinnersStepTheirBox)
{
    w->TFSize->setText(QStringLiteral("99"));
    // The first child button steps up and the second steps down; a missing button stops the test.
    auto *up = w->UpDown1->findChildren<QToolButton *>().value(0);
    ASSERT_NE(up, nullptr);
    up->click();
    EXPECT_EQ(w->TFSize->text(), "100");
    // 100 is the spinner's upper end, so a second click leaves the text as it is.
    up->click(); // the spinner's upper end
    EXPECT_EQ(w->TFSize->text(), "100");
    w->TPX->setText(QStringLiteral("-100"));
    auto *down = w->UpDown3->findChildren<QToolButton *>().value(1);
    ASSERT_NE(down, nullptr);
    // click() does nothing on a disabled button, so the spinner is enabled first; -100 is then its
    // lower end.
    w->UpDown3->setEnabled(true);
    down->click();
    EXPECT_EQ(w->TPX->text(), "-100");
}
