// The top and bottom caption options and the caption preview label.
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QImage>
#include <QToolButton>

#include "app/back_color.h"
#include "overlay_window.h"
#include "platform/numbers.h"
#include "support/media_fixtures.h"

namespace {

// Expected coordinates go through num::roundEven before the int cast, so checks compare whole
// pixels after that rounding rather than after truncation.
int roundEven(double v)
{
    return int(num::roundEven(v));
}

} // namespace

class Captions : public OverlayWindow
{
protected:
    int innerW() const { return w->PBack->contentsRect().width(); }
    int innerH() const { return w->PBack->contentsRect().height(); }
    // The position is taken relative to PBack's contents, so the frame width never enters the
    // expected values.
    QPoint labelPos() const { return w->LZimu->pos() - w->PBack->contentsRect().topLeft(); }
};

TEST_F(Captions, OnAndOffEnablesTheCaptionControlsAndTheLabel)
{
    // After startUpSelections and before any tick, each bottom caption control is disabled.
    startUpSelections();
    const QList<QWidget *> bottom = {w->TBtmTxt,  w->CmbFontBtm,  w->CmbFontsizeBtm,
                                     w->ChBoldBtm, w->CmdColorBtm, w->UpBtm};
    for (QWidget *c : bottom)
        EXPECT_FALSE(ownEnabled(c)) << c->objectName().toStdString();

    w->ChBtmTxt->setChecked(true);
    for (QWidget *c : bottom)
        EXPECT_TRUE(ownEnabled(c)) << c->objectName().toStdString();
    // Ticking the bottom caption also shows the preview label; unticking hides it again, and
    // neither step beeps.
    EXPECT_TRUE(ownVisible(w->LZimu));

    w->ChBtmTxt->setChecked(false);
    for (QWidget *c : bottom)
        EXPECT_FALSE(ownEnabled(c)) << c->objectName().toStdString();
    EXPECT_FALSE(ownVisible(w->LZimu));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(Captions, CodeMayLeaveBothCaptionsOffButTheUserMayNot)
{
    startUpSelections();
    showActive();
    setJobMode(2);
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->TTopTxt->setPlainText(QStringLiteral("Top line"));

    // Set from code while the overlay position list has the focus (as the
    // position rule does): the rest of the handler does not run.
    focusTo(w->CmbPos);
    // The text is kept to prove that the untick set from code leaves the preview as it was.
    const QString before = w->LZimu->text();
    w->ChTopTxt->setChecked(false);
    EXPECT_FALSE(w->ChTopTxt->isChecked());
    // Both boxes are now off, a state the user cannot reach by clicking.
    EXPECT_FALSE(w->ChBtmTxt->isChecked());
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_EQ(w->LZimu->text(), before);

    // The user's own clicks: ticking previews, unticking the only caption
    // outside job mode 5 is refused with a beep.
    QTest::mouseClick(w->ChTopTxt, Qt::LeftButton);
    ASSERT_TRUE(w->ChTopTxt->isChecked());
    EXPECT_EQ(ui.beeps, 0);
    // This click would leave no caption in mode 2, so the box stays ticked and exactly one beep is
    // counted.
    QTest::mouseClick(w->ChTopTxt, Qt::LeftButton);
    EXPECT_TRUE(w->ChTopTxt->isChecked());
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(ownVisible(w->LZimu));

    // With the other caption on, unticking is fine.
    w->ChBtmTxt->setChecked(true);
    QTest::mouseClick(w->ChTopTxt, Qt::LeftButton);
    EXPECT_FALSE(w->ChTopTxt->isChecked());
    EXPECT_EQ(ui.beeps, 1);

    // Job mode 5 may do without captions.
    setJobMode(5);
    // Mode 5 with only the top caption ticked: the click that unticks it is accepted and the beep
    // count stays at 1.
    w->ChTopTxt->setChecked(true);
    w->ChBtmTxt->setChecked(false);
    focusTo(w->ChTopTxt);
    QTest::mouseClick(w->ChTopTxt, Qt::LeftButton);
    EXPECT_FALSE(w->ChTopTxt->isChecked());
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(Captions, SizeScalesToThePreviewAndPlacesTheLabelInItsBand)
{
    startUpSelections();
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->TTopTxt->setPlainText(QStringLiteral("Top line"));
    w->TBtmTxt->setPlainText(QStringLiteral("Bottom line"));
    // Scale is the preview's inner width over the 640-pixel foreground width; a 320-wide preview
    // gives 0.5, so size 28 shows at 14 points.
    const double scale = double(innerW()) / 640.0;

    struct Case
    {
        int mode;
        bool top;
        int sizeIndex;
    };
    // The index picks a size text, and the expected points are computed from that text, so the
    // check holds whatever the list contains.
    for (const Case &c : {Case{0, true, 25}, Case{2, true, 30}, Case{0, false, 12},
                          Case{2, false, 15}}) {
        setJobMode(c.mode);
        QComboBox *sizes = c.top ? w->CmbFontsizeTop : w->CmbFontsizeBtm;
        sizes->setCurrentIndex(c.sizeIndex);
        const double points = scale * sizes->currentText().toDouble();
        EXPECT_NEAR(w->LZimu->font().pointSizeF(), points, 0.01);
        EXPECT_EQ(w->LZimu->text(), c.top ? QStringLiteral("Top line") : QStringLiteral("Bottom line"));
        EXPECT_TRUE(ownVisible(w->LZimu));

        // The band is the caption's share of the scaled 360-pixel picture height, 60 % on top and
        // 20 % below; at scale 0.5 the top band is 108.
        const int band = roundEven(scale * 360 / 100.0 * (c.top ? 60 : 20));
        const int lw = w->LZimu->width(), lh = w->LZimu->height();
        const QPoint p = labelPos();
        EXPECT_EQ(p.x(), roundEven((innerW() - lw) / 2.0)) << c.mode << c.top;
        int y = 0;
        // Mode 2 centres the top label in its band and places the bottom one at the inner height
        // minus half the band's spare room; mode 0 sets the top label at 0 and ends the bottom one
        // at the band's lower edge.
        if (c.top)
            y = c.mode == 2 ? roundEven((band - lh) / 2.0) : 0;
        else
            y = c.mode == 2 ? roundEven(innerH() - (band - lh) / 2.0) : band - lh;
        EXPECT_EQ(p.y(), y) << c.mode << c.top;
    }
}

// With both bands 0 in mode 4, the top label sits at y 0 and the bottom one ends at 0, so its y is
// minus its height.
TEST_F(Captions, BandsOfZeroPutTheBottomLabelAboveThePicture)
{
    startUpSelections();
    setJobMode(4);
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->TTopSize->setText(QStringLiteral("0"));
    w->TBtmSize->setText(QStringLiteral("0"));
    w->CmbFontsizeTop->setCurrentIndex(25);
    EXPECT_EQ(labelPos().y(), 0);
    w->CmbFontsizeBtm->setCurrentIndex(25);
    EXPECT_EQ(labelPos().y(), -w->LZimu->height());
}

TEST_F(Captions, WithoutAUsableForegroundRowOnlyTextAndStyleChange)
{
    startUpSelections();
    w->TTopTxt->setPlainText(QStringLiteral("Alone"));
    // A known position and a hidden label show whether any later step moves or shows it.
    w->LZimu->move(7, 9);
    w->LZimu->hide();
    const QString text = w->LZimu->text();
    const double points = w->LZimu->font().pointSizeF();

    // Empty list: a size choice does nothing at all.
    w->CmbFontsizeTop->setCurrentIndex(40);
    EXPECT_EQ(w->LZimu->text(), text);
    EXPECT_FALSE(ownVisible(w->LZimu));

    // Bold, font and leaving the text box change text and style only.
    w->ChBoldTop->setChecked(true);
    EXPECT_EQ(w->LZimu->text(), QStringLiteral("Alone"));
    EXPECT_TRUE(w->LZimu->font().bold());
    EXPECT_TRUE(ownVisible(w->LZimu));
    w->CmbFontTop->setCurrentIndex(0);
    EXPECT_EQ(w->LZimu->font().family(), QStringLiteral("DejaVu Sans"));
    // Position and point size stay as before, since no foreground row supplies a scale.
    EXPECT_EQ(w->LZimu->pos(), QPoint(7, 9));
    EXPECT_DOUBLE_EQ(w->LZimu->font().pointSizeF(), points);

    // A row whose width is 0 gives no scale (no division by zero): the
    // label keeps its size and place; so does a row without numbers.
    for (const char *width : {"0", ""}) {
        // Each pass starts from a single row, and the size index steps by one so the change
        // handler runs every time.
        w->MSFF->clearRows();
        addForeground(QString::fromLatin1(width), QStringLiteral("360"));
        w->TTopTxt->setPlainText(QString::fromLatin1("Row %1").arg(width));
        w->CmbFontsizeTop->setCurrentIndex(w->CmbFontsizeTop->currentIndex() + 1);
        EXPECT_EQ(w->LZimu->text(), QString::fromLatin1("Row %1").arg(width));
        EXPECT_EQ(w->LZimu->pos(), QPoint(7, 9));
        EXPECT_DOUBLE_EQ(w->LZimu->font().pointSizeF(), points);
    }
}

TEST_F(Captions, TheChineseFontNameShowsChineseGlyphs)
{
    startUpSelections();
    w->TTopTxt->setPlainText(u8("上部文字"));
    w->CmbFontTop->setCurrentIndex(w->CmbFontTop->findText(u8("黑体")));
    w->ChBoldTop->setChecked(true); // runs the preview again with the same font
    const QFontInfo info(w->LZimu->font());
    const QFontMetrics fm(w->LZimu->font());
    // The code point is the first character of the text set above; inFont reports whether the
    // resolved font has a glyph for it.
    EXPECT_TRUE(fm.inFont(QChar(0x4E0A))) << info.family().toStdString();
}

TEST_F(Captions, PreviewLinesFromTheDefaultTexts)
{
    startUpSelections();
    const QStringList top = w->TTopTxt->toPlainText().split(u'\n');
    // Five lines and a closing break split into six parts; every preview must be one of the first
    // four.
    ASSERT_EQ(top.size(), 6);
    for (int i = 0; i < 60; ++i) {
        bool cancel = true;
        // Cancel starts true so the check proves the handler clears it.
        w->TTopTxt_Validate(cancel);
        EXPECT_FALSE(cancel);
        // The label shows a written "\r" as a real line break, so it is turned back before
        // comparing with the raw lines.
        const QString shown = w->LZimu->text().replace(u'\n', QStringLiteral("\\r"));
        EXPECT_TRUE(top.mid(0, 4).contains(shown)) << shown.toStdString();
    }
    const QStringList bottom = w->TBtmTxt->toPlainText().split(u'\n');
    // Six lines and a closing break give seven parts; bottom[5], the last line, must never be
    // previewed.
    ASSERT_EQ(bottom.size(), 7);
    for (int i = 0; i < 60; ++i) {
        bool cancel = true;
        w->TBtmTxt_Validate(cancel);
        EXPECT_NE(w->LZimu->text(), bottom[5]);
    }

    // Three lines without a closing break always preview the first; a
    // "\r" in a line is a line break of the caption.
    w->TTopTxt->setPlainText(QStringLiteral("first\nsecond\nthird"));
    for (int i = 0; i < 20; ++i) {
        bool cancel = false;
        w->TTopTxt_Validate(cancel);
        EXPECT_EQ(w->LZimu->text(), QStringLiteral("first"));
    }
    // Height of a one-line label, to compare with the two-line label below.
    const int oneLine = w->LZimu->height();
    w->TTopTxt->setPlainText(QStringLiteral("upper\\rlower"));
    bool cancel = false;
    w->TTopTxt_Validate(cancel);
    EXPECT_EQ(w->LZimu->text(), QStringLiteral("upper\nlower"));
    EXPECT_GT(w->LZimu->height(), oneLine);
}

TEST_F(Captions, LeavingTheTopTextPlacesTheLabelAtTheOverlayPosition)
{
    startUpSelections();
    showActive();
    setJobMode(2);
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->TTopTxt->setPlainText(QStringLiteral("Placed"));
    const double scale = double(innerW()) / 640.0;
    const int band = roundEven(scale * 360 / 100.0 * 60);

    {
        // The blocker sets the position without running its handler, so only the text check places
        // the label.
        const QSignalBlocker block(w->CmbPos);
        w->CmbPos->setCurrentIndex(0);
    }
    focusTo(w->TTopTxt);
    // Here the check runs because the focus leaves the top text, not through a direct call.
    focusTo(w->TTopSize); // leaving the top text runs its check
    EXPECT_EQ(w->LZimu->text(), QStringLiteral("Placed"));
    // Position 0 puts the label at the top-left corner of the contents.
    EXPECT_EQ(labelPos(), QPoint(0, 0));
    EXPECT_EQ(w->focusWidget(), w->TTopSize); // the check never keeps the focus

    {
        const QSignalBlocker block(w->CmbPos);
        // With position 6 in mode 2 the label is expected centred across the preview and within
        // the top band.
        w->CmbPos->setCurrentIndex(6);
    }
    bool cancel = false;
    w->TTopTxt_Validate(cancel);
    EXPECT_EQ(labelPos(), QPoint(roundEven((innerW() - w->LZimu->width()) / 2.0),
                                 roundEven((band - w->LZimu->height()) / 2.0)));
}

TEST_F(Captions, ColourButtonsTakeTheChosenColour)
{
    startUpSelections();
    w->TTopTxt->setPlainText(QStringLiteral("Coloured"));
    // Start-up colours are red for the top caption and magenta for the bottom.
    EXPECT_EQ(backColor(w->CmdColorTop), QColor(255, 0, 0));
    EXPECT_EQ(backColor(w->CmdColorBtm), QColor(255, 0, 255));

    // The pushed value stands for the colour dialog's answer to the next click.
    ui.colorAnswers.push_back(QColor(0, 128, 255));
    w->CmdColorTop->click();
    EXPECT_EQ(backColor(w->CmdColorTop), QColor(0, 128, 255));
    EXPECT_EQ(w->LZimu->palette().color(QPalette::WindowText), QColor(0, 128, 255));
    EXPECT_EQ(w->LZimu->text(), QStringLiteral("Coloured"));

    // Cancelling keeps the colour; the preview runs all the same.
    ui.colorAnswers.push_back(std::nullopt);
    w->TTopTxt->setPlainText(QStringLiteral("Again"));
    w->CmdColorTop->click();
    EXPECT_EQ(backColor(w->CmdColorTop), QColor(0, 128, 255));
    EXPECT_EQ(w->LZimu->text(), QStringLiteral("Again"));
}

TEST_F(Captions, BandBoxesFilterKeysAndCorrectTheirValueOnLeaving)
{
    startUpSelections();
    showActive();
    struct Case
    {
        const char *typed;
        const char *shown; // after typing
        int beeps;
        const char *left; // after leaving the box
    };
    // For example, "4a5" beeps once at the letter and keeps 45, and "-7." beeps for the minus and
    // the point and keeps 7; on leaving, 3 rises to 5, 250 falls to 100 and empty becomes 5.
    const Case cases[] = {
        {"3", "3", 0, "5"},      {"250", "250", 0, "100"}, {"", "", 0, "5"},
        {"4a5", "45", 1, "45"},  {"-7.", "7", 2, "7"},      {"80", "80", 0, "80"},
    };
    for (QLineEdit *box : {w->TTopSize, w->TBtmSize}) {
        for (const Case &c : cases) {
            // Beeps are reset per case so each row counts only its own refused keys.
            ui.beeps = 0;
            focusTo(box);
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            EXPECT_EQ(box->text(), QString::fromLatin1(c.shown)) << c.typed;
            EXPECT_EQ(ui.beeps, c.beeps) << c.typed;
            // Moving the focus to the other band box runs the leaving check of this one.
            focusTo(box == w->TTopSize ? w->TBtmSize : w->TTopSize);
            EXPECT_EQ(box->text(), QString::fromLatin1(c.left)) << c.typed;
        }
    }
    // Pasted or composed text is held to the same keys, with a beep.
    for (QLineEdit *box : {w->TTopSize, w->TBtmSize}) {
        focusTo(box);
        box->setText(QStringLiteral("40"));
        ui.beeps = 0;
        // The whole inserted string is refused with one beep, not one per character, and the text
        // stays 40.
        box->insert(QStringLiteral("x-1"));
        EXPECT_EQ(box->text(), QStringLiteral("40"));
        EXPECT_EQ(ui.beeps, 1);
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf8("五"));
        QApplication::sendEvent(box, &composed);
        EXPECT_EQ(box->text(), QStringLiteral("40"));
        // Digits are still taken afterwards, so a refusal does not lock the box.
        box->insert(QStringLiteral("5"));
        EXPECT_EQ(box->text(), QStringLiteral("405"));
    }
    // Backspace and the arrow keys are editing, not typing.
    ui.beeps = 0;
    focusTo(w->TTopSize);
    w->TTopSize->setText(QStringLiteral("123"));
    // Backspace removes the 3 and Left only moves the cursor, so neither counts as a refused key.
    QTest::keyClick(w->TTopSize, Qt::Key_Backspace);
    QTest::keyClick(w->TTopSize, Qt::Key_Left);
    EXPECT_EQ(w->TTopSize->text(), QStringLiteral("12"));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(Captions, SpinnersStepTheBandWithinItsRange)
{
    startUpSelections();
    // Button 0 raises the value and button 1 lowers it, as the checks below show.
    const auto press = [](UpDown *spin, int which) {
        const auto buttons = spin->findChildren<QToolButton *>();
        ASSERT_EQ(buttons.size(), 2);
        buttons[which]->click();
    };
    press(w->UpTop, 0);
    // The top band starts at 60, so one step up gives 61.
    EXPECT_EQ(w->TTopSize->text(), QStringLiteral("61"));
    w->TTopSize->setText(QStringLiteral("100"));
    press(w->UpTop, 0);
    // At 100 a step up is held at the top of the range; at 5 further down, a step down is held at
    // the bottom.
    EXPECT_EQ(w->TTopSize->text(), QStringLiteral("100"));
    press(w->UpTop, 1);
    EXPECT_EQ(w->TTopSize->text(), QStringLiteral("99"));
    // The bottom caption is ticked first, since its controls, the spinner among them, are disabled
    // while it is off.
    w->ChBtmTxt->setChecked(true);
    w->TBtmSize->setText(QStringLiteral("5"));
    press(w->UpBtm, 1);
    EXPECT_EQ(w->TBtmSize->text(), QStringLiteral("5"));
}

TEST_F(Captions, ThePreviewPictureComesFromTheWorkFolder)
{
    startUpSelections();
    w->WorkDir = fixtures::freshDir(QStringLiteral("captions-work"));
    QImage pic(200, 150, QImage::Format_RGB32);
    pic.fill(Qt::darkGreen);
    // Pre2.jpg in the work folder is the picture the preview loads; choosing a font refreshes it,
    // and the preview area takes the picture's 200 x 150 size.
    ASSERT_TRUE(pic.save(w->WorkDir + QStringLiteral("/Pre2.jpg"), "JPG"));
    w->CmbFontTop->setCurrentIndex(0);
    EXPECT_EQ(w->PBack->pixmap().size(), QSize(200, 150));
    EXPECT_EQ(w->PBack->contentsRect().size(), QSize(200, 150));
}
