// The subtitle and text-watermark settings of the main window.
#include <QCryptographicHash>
#include <QFile>
#include <QInputMethodEvent>
#include <QStringEncoder>

#include "app/back_color.h"
#include "overlay_window.h"
#include "support/media_fixtures.h"
#include "textoverlay/font_match.h"

namespace {

// The two-part text that style 17 puts in the text box when the box holds no usable pair.
const QString kDefaultPair = QString::fromUtf8("上部文字|下部文字");
// Shown when the text-file source is picked while the foreground list is empty.
const QString kNoList = QString::fromUtf8("请先加载视频文件列表！");
// The Retry/Cancel warning raised when the box keeps one of the program's own prompt texts.
const QString kDefaultWarning = QString::fromUtf8("请修改字幕/账号昵称内容，请勿使用默认提示语！");
// The OK-only warning, with no icon and the title "Tandemix", raised when style 17 gets a text
// without two parts.
const QString kPairWarning =
    QString::fromUtf8("请指定上部文字水印和下部文字水印的内容，用一个|进行分隔");
// The information tip shown once, on the user's first pick in the subtitle font list.
const QString kFontTip = QString::fromUtf8(
    "友情提示：选择字幕字体名时，有的字体名会使中文出现乱码，请自行先预览测试以避免使用使中文乱码的字体名。");

// Returns the path when the file opens and an empty string when it does not, so callers assert on
// emptiness.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// Typing: Latin keys as key presses, Chinese as an input method commits it.
void typeText(QWidget *target, const QString &text)
{
    // Characters below 128 are sent as key clicks, and every other character is sent as an
    // input-method commit, since QTest::keyClick takes only a Latin-1 char.
    for (QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(target, ch.toLatin1());
        } else {
            QInputMethodEvent e;
            e.setCommitString(QString(ch));
            QCoreApplication::sendEvent(target, &e);
        }
    }
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An empty array when the file won't open, so a byte comparison fails instead of stopping the
    // test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A fixture that replays start-up's selections and then clears the scripted UI, so each test
// counts only its own messages, beeps and dialogs.
class Subtitles : public OverlayWindow
{
protected:
    void SetUp() override
    {
        OverlayWindow::SetUp();
        startUpSelections();
        ui.clear();
    }

    // The combo is editable, so the focus may sit in its line edit instead of the combo itself.
    bool zimuTextHasFocus() const
    {
        QWidget *f = w->focusWidget();
        return f == w->CmbZimuText || f == w->CmbZimuText->lineEdit();
    }

    // Both lists are blocked, so source and style change without the beeps, dialogs or style reset
    // their handlers would cause.
    void setSourceAndStyle(int source, int style)
    {
        const QSignalBlocker a(w->CmbZimuText), b(w->CmbZimu);
        w->CmbZimuText->setCurrentIndex(source);
        w->CmbZimu->setCurrentIndex(style);
    }
};

// Start-up state: colour row 0 gives TTI 0 and a white swatch, and the text box shows "Tandemix"
// with no list row selected (index -1). The font file follows the subtitle font row 12, size row
// 26 gives 40 points, and the style list stays disabled while the subtitle is off.
TEST_F(Subtitles, StartUpLeavesTheDesignedStates)
{
    // The start-up selections ran their handlers without a tip or a beep.
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(w->TTI, 0);
    EXPECT_EQ(backColor(w->PicZimu), QColor(Qt::white));
    EXPECT_EQ(w->CmbZimuText->currentText(), QStringLiteral("Tandemix"));
    EXPECT_EQ(w->CmbZimuText->currentIndex(), -1);
    EXPECT_EQ(w->CmbFontFile->currentIndex(), 12);
    EXPECT_TRUE(tagOf(w->CmbZimuFont).isEmpty());
    EXPECT_NEAR(w->LZimu->font().pointSizeF(), 40, 0.01);
    EXPECT_FALSE(ownEnabled(w->CmbZimu));
    EXPECT_TRUE(ownEnabled(w->CmbZimuText));
    EXPECT_DOUBLE_EQ(w->TxtTouM, 0);
}

TEST_F(Subtitles, SwitchingTheSubtitleOnAndOff)
{
    // The 11 controls that ChZimu enables and disables together.
    const QList<QWidget *> group = {w->CmbZimuText, w->CmbZimu,  w->CmbZimuFont, w->CmbZimuSize,
                                    w->PicZimu,     w->ChZimuB,  w->ChZimuI,     w->ChZimuU,
                                    w->ChZimuDel,   w->CmbColor, w->ChRndSize};
    // The window must be active before the focus assertion below can hold.
    showActive();
    w->TTime->setText(QStringLiteral("3,9"));
    w->ChRnd2->setChecked(true);
    w->TSubTouM->setText(QStringLiteral("7.5"));
    // Zeroed so that 7.5 afterwards proves switching on read the opacity from TSubTouM.
    w->TxtTouM = 0;

    // Switching on enables the group, shows the label, focuses the text box, resets TTime to "0,0"
    // and unticks ChRnd2 while leaving it enabled.
    w->ChZimu->setChecked(true);
    for (QWidget *c : group)
        EXPECT_TRUE(ownEnabled(c)) << c->objectName().toStdString();
    EXPECT_TRUE(ownVisible(w->LZimu));
    EXPECT_TRUE(zimuTextHasFocus());
    EXPECT_EQ(w->TTime->text(), QStringLiteral("0,0"));
    EXPECT_TRUE(ownEnabled(w->TTime));
    EXPECT_FALSE(w->ChRnd2->isChecked());
    EXPECT_TRUE(ownEnabled(w->ChRnd2));
    EXPECT_DOUBLE_EQ(w->TxtTouM, 7.5);

    w->ChZimu->setChecked(false);
    for (QWidget *c : group)
        EXPECT_FALSE(ownEnabled(c)) << c->objectName().toStdString();
    EXPECT_FALSE(ownVisible(w->LZimu));
    EXPECT_FALSE(ownEnabled(w->ChRnd2));
    // The timing box ends enabled whatever the state.
    EXPECT_TRUE(ownEnabled(w->TTime));
}

TEST_F(Subtitles, SwitchingOnResetsTheTextFileSource)
{
    // Text-file source 2 and style 16 are set without their handlers; switching on puts both back
    // to 0 without opening a file dialog.
    setSourceAndStyle(2, 16);
    w->ChZimu->setChecked(true);
    EXPECT_EQ(w->CmbZimuText->currentIndex(), 0);
    EXPECT_EQ(w->CmbZimu->currentIndex(), 0);
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
}

TEST_F(Subtitles, StylesEnableTheTimingAndAskForTheTwoParts)
{
    w->ChZimu->setChecked(true);
    // Only styles above 11 enable TTime: 3, 5, 11 and 0 leave it off, while 12 and 15 turn it on.
    // None of these styles touches the "Tandemix" text.
    for (int style : {3, 5, 11, 12, 15, 0}) {
        w->CmbZimu->setCurrentIndex(style);
        EXPECT_EQ(ownEnabled(w->TTime), style > 11) << style;
        EXPECT_EQ(w->CmbZimuText->currentText(), QStringLiteral("Tandemix")) << style;
    }
    w->ChZimu->setChecked(false);
    w->CmbZimu->setEnabled(true);
    // With the subtitle off, style 13 (above 11) still leaves TTime disabled; the list was enabled
    // by hand so it could be picked at all.
    w->CmbZimu->setCurrentIndex(13);
    EXPECT_FALSE(ownEnabled(w->TTime));

    showActive();
    w->ChZimu->setChecked(true);
    w->CmbZimu->setCurrentIndex(0);
    focusTo(w->CmbMatch);
    w->CmbZimu->setCurrentIndex(17);
    EXPECT_EQ(w->CmbZimuText->currentText(), kDefaultPair);
    EXPECT_TRUE(zimuTextHasFocus());

    // A text that already has its two parts stays.
    FPub::SetComboText(w->CmbZimuText, u8("甲|乙"));
    w->CmbZimu->setCurrentIndex(3);
    w->CmbZimu->setCurrentIndex(17);
    EXPECT_EQ(w->CmbZimuText->currentText(), u8("甲|乙"));

    // While a batch runs the style does nothing.
    w->CmdStop->show();
    w->TTime->setEnabled(true);
    w->CmbZimu->setCurrentIndex(2);
    EXPECT_TRUE(ownEnabled(w->TTime));
}

TEST_F(Subtitles, RefusedTextSourcesBeepAndPutTheDefaultTextBack)
{
    w->ChZimu->setChecked(true);
    w->CmbZimu->setCurrentIndex(5);
    // Source 1 under style 5 is refused with one beep: the index drops to -1, "Tandemix" comes
    // back, and the style resets to 0 with its list enabled.
    w->CmbZimuText->setCurrentIndex(1);
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(w->CmbZimuText->currentIndex(), -1);
    EXPECT_EQ(w->CmbZimuText->currentText(), QStringLiteral("Tandemix"));
    EXPECT_EQ(w->CmbZimu->currentIndex(), 0);
    EXPECT_TRUE(ownEnabled(w->CmbZimu));

    // Sources 0 and 3 are accepted and bring the style back to 0.
    for (int source : {0, 3}) {
        // Style 4 is set first, so the reset to 0 after each accepted source is visible; no
        // further beep is heard.
        w->CmbZimu->setCurrentIndex(4);
        w->CmbZimuText->setCurrentIndex(source);
        EXPECT_EQ(w->CmbZimuText->currentIndex(), source);
        EXPECT_EQ(w->CmbZimu->currentIndex(), 0);
    }
    EXPECT_EQ(ui.beeps, 1);

    // Pictures turned into a video have no file name and no time: sources
    // 0 and 1 are refused there, source 3 is fine.
    setJobMode(7);
    w->ChPicsToV->setEnabled(true);
    w->ChPicsToV->setChecked(true);
    ui.beeps = 0;
    for (int source : {1, 0}) {
        // Source 3 is accepted without a beep, so each round starts from an accepted source and
        // the count reaches exactly 2.
        w->CmbZimuText->setCurrentIndex(3);
        w->CmbZimuText->setCurrentIndex(source);
        EXPECT_EQ(w->CmbZimuText->currentIndex(), -1) << source;
        EXPECT_EQ(w->CmbZimuText->currentText(), QStringLiteral("Tandemix")) << source;
    }
    EXPECT_EQ(ui.beeps, 2);
    w->CmbZimuText->setCurrentIndex(3);
    EXPECT_EQ(w->CmbZimuText->currentIndex(), 3);
    EXPECT_EQ(ui.beeps, 2);

    // With the subtitle off, the style list is left disabled.
    w->ChZimu->setChecked(false);
    // ChPicsToV is still ticked, so source 0 is refused again, yet the refusal does not re-enable
    // the style list.
    w->CmbZimuText->setCurrentIndex(0);
    EXPECT_EQ(w->CmbZimuText->currentIndex(), -1);
    EXPECT_FALSE(ownEnabled(w->CmbZimu));
}

TEST_F(Subtitles, TextFileSourceNeedsAForegroundListAndAFile)
{
    w->ChZimu->setChecked(true);
    // With no foreground rows, source 2 gives one critical message titled "消息" and falls back to
    // source 0 with no dialog.
    w->CmbZimuText->setCurrentIndex(2);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, kNoList);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("消息"));
    EXPECT_EQ(w->CmbZimuText->currentIndex(), 0);
    EXPECT_TRUE(ui.fileDialogs.isEmpty());

    // A cancelled dialog or a file that is not there: back to source 0.
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    const QString dir = fixtures::freshDir(QStringLiteral("subs"));
    // Each dialog takes one scripted answer in turn: first a cancel (empty), then a path to a file
    // that does not exist.
    ui.fileAnswers.push_back({});
    ui.fileAnswers.push_back({dir + QStringLiteral("/gone.txt")});
    for (int i = 0; i < 2; ++i) {
        // Style 3 is set each round, so the fall-back to style 0 is visible; neither a cancel nor
        // a missing file adds a message.
        w->CmbZimu->setCurrentIndex(3);
        w->CmbZimuText->setCurrentIndex(2);
        EXPECT_EQ(w->CmbZimuText->currentIndex(), 0);
        EXPECT_EQ(w->CmbZimu->currentIndex(), 0);
    }
    ASSERT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(ui.fileDialogs[0].title,
              u8("请指定每行字幕来自哪个文本文档(文本文件必须是ANSI编码，不能Utf8等其他编码，否则出现乱码)"));
    EXPECT_EQ(ui.fileDialogs[0].filter, u8("文本文件|*.txt"));
    EXPECT_EQ(ui.messages.size(), 1);

    // While a batch runs no file is asked for.
    w->CmdStop->show();
    // During a batch, source 2 stays selected and no dialog is opened.
    w->CmbZimuText->setCurrentIndex(2);
    EXPECT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(w->CmbZimuText->currentIndex(), 2);
}

TEST_F(Subtitles, TextFileSourceReadsTheFileWithoutChangingIt)
{
    const QString lines = u8("第一行字幕\r\n第二行 subtitle\r\n第三行\r\n");
    const auto enc = [](const char *name, const QString &t) {
        QStringEncoder e(name);
        return QByteArray(e.encode(t));
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // UTF-8 with and without a byte order mark, UTF-16 in both byte orders with their marks, and
    // GB18030 without a mark must all decode to the same lines.
    const Case cases[] = {
        {"utf8-bom", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
        {"utf8", lines.toUtf8()},
        {"utf16le", QByteArray("\xFF\xFE") + enc("UTF-16LE", lines)},
        {"utf16be", QByteArray("\xFE\xFF") + enc("UTF-16BE", lines)},
        {"gbk", enc("GB18030", lines)},
    };
    const QString dir = fixtures::freshDir(QStringLiteral("subs"));
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->ChZimu->setChecked(true);
    for (const Case &c : cases) {
        // Each case starts from source 0, style 0, an enabled style list, ChRnd2 unticked and
        // "old" in TSubs, so every change the pick makes shows.
        setSourceAndStyle(0, 0);
        w->CmbZimu->setEnabled(true);
        w->ChRnd2->setChecked(false);
        w->TSubs->setPlainText(QStringLiteral("old"));
        const QString path = writeFile(dir + u'/' + QLatin1String(c.name) + QStringLiteral(".txt"),
                                       c.bytes);
        ASSERT_FALSE(path.isEmpty());
        ui.fileAnswers.push_back({path});
        // The pick takes the scripted path, fills TSubs, forces style 16 and locks the style list,
        // resets TTime to "0,0" and ticks ChRnd2, and leaves the file's bytes untouched.
        w->CmbZimuText->setCurrentIndex(2);

        EXPECT_EQ(w->TSubs->toPlainText(), u8("第一行字幕\n第二行 subtitle\n第三行\n")) << c.name;
        EXPECT_EQ(readBytes(path), c.bytes) << c.name;
        EXPECT_EQ(w->CmbZimuText->currentIndex(), 2) << c.name;
        EXPECT_EQ(w->CmbZimu->currentIndex(), 16) << c.name;
        EXPECT_FALSE(ownEnabled(w->CmbZimu)) << c.name;
        EXPECT_EQ(w->TTime->text(), QStringLiteral("0,0")) << c.name;
        EXPECT_TRUE(w->ChRnd2->isChecked()) << c.name;
        EXPECT_TRUE(ownEnabled(w->TTime)) << c.name; // the random option enabled it again
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(Subtitles, TextFileThatDoesNotDecodeIsRefused)
{
    const QString dir = fixtures::freshDir(QStringLiteral("subs"));
    addForeground(QStringLiteral("640"), QStringLiteral("360"));
    w->ChZimu->setChecked(true);
    // Eight bytes that must fail to decode.
    const QByteArray bad("\xD6\xD0\x81\x20\xFF\xFF\x00\x01", 8);
    const QString path = writeFile(dir + QStringLiteral("/bad.txt"), bad);
    w->TSubs->setPlainText(QStringLiteral("kept"));
    ui.fileAnswers.push_back({path});
    // Style 4 is set first, so the fall-back to style 0 shows.
    w->CmbZimu->setCurrentIndex(4);
    w->CmbZimuText->setCurrentIndex(2);
    // The refusal raises one critical message mentioning the encoding ("编码"), keeps TSubs as it
    // was, and resets source and style to 0.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.messages[0].text.contains(u8("编码"))) << ui.messages[0].text.toStdString();
    EXPECT_EQ(w->TSubs->toPlainText(), QStringLiteral("kept"));
    EXPECT_EQ(w->CmbZimuText->currentIndex(), 0);
    EXPECT_EQ(w->CmbZimu->currentIndex(), 0);
    EXPECT_EQ(readBytes(path), bad);
}

// Each case empties the box, types into it, and moves the focus away, so the box's check runs when
// the focus leaves.
TEST_F(Subtitles, LeavingTheTextBoxChecksTheText)
{
    struct Case
    {
        const char *typed;
        bool subtitleOn;
        int style;
        const char *after;
        bool subtitleOnAfter;
        const char *message; // nullptr: none
    };
    const QString seventy(70, u'x');
    // A blank text brings back "Tandemix" and switches the subtitle off. Under style 17, spaces
    // around the parts are trimmed and only the first two parts are kept ("a|b|c" gives "a|b"). A
    // missing part brings back the default pair, and a text with no "|" does too, together with a
    // warning.
    const Case cases[] = {
        {"  ", true, 0, "Tandemix", false, nullptr},
        {"Tandemix", true, 0, "Tandemix", true, nullptr},
        {"hello", true, 0, "hello", true, nullptr},
        {" 上面 | 下面 ", true, 17, "上面|下面", true, nullptr},
        {"abc|", true, 17, "上部文字|下部文字", true, nullptr},
        {"a|b|c", true, 17, "a|b", true, nullptr},
        {"abc", true, 17, "上部文字|下部文字", true, "pair"},
        // The default text replaced, and then split for the two-part style.
        {"", true, 17, "上部文字|下部文字", false, "pair"},
    };
    showActive();
    for (const Case &c : cases) {
        ui.clear();
        w->ChZimu->setChecked(c.subtitleOn);
        w->CmbZimu->setEnabled(true);
        {
            // The style is set without its handler, so style 17 cannot replace the text before the
            // typing starts.
            const QSignalBlocker block(w->CmbZimu);
            w->CmbZimu->setCurrentIndex(c.style);
        }
        focusTo(w->CmbZimuText);
        w->CmbZimuText->lineEdit()->selectAll();
        // Select-all then Delete empties the box, so the typed text stands alone.
        QTest::keyClick(w->CmbZimuText->lineEdit(), Qt::Key_Delete);
        typeText(w->CmbZimuText->lineEdit(), u8(c.typed));
        focusTo(w->TSubTouM);
        EXPECT_EQ(w->CmbZimuText->currentText(), u8(c.after)) << c.typed;
        EXPECT_EQ(w->ChZimu->isChecked(), c.subtitleOnAfter) << c.typed;
        if (c.message) {
            ASSERT_EQ(ui.messages.size(), 1) << c.typed;
            EXPECT_EQ(ui.messages[0].text, kPairWarning);
            EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
            // The program's own title, not the window's caption.
            EXPECT_EQ(ui.messages[0].title, QStringLiteral("Tandemix"));
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
        } else {
            EXPECT_TRUE(ui.messages.isEmpty()) << c.typed;
        }
    }

    // Long texts are cut to 60 characters.
    w->ChZimu->setChecked(true);
    {
        const QSignalBlocker block(w->CmbZimu);
        w->CmbZimu->setCurrentIndex(0);
    }
    // 70 characters set directly; calling CmbZimuText_Validate with cancel true returns cancel
    // false and cuts the text to its first 60 characters.
    FPub::SetComboText(w->CmbZimuText, seventy);
    bool cancel = true;
    w->CmbZimuText_Validate(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(w->CmbZimuText->currentText(), seventy.left(60));
}

TEST_F(Subtitles, TheProgramsOwnPromptTextsAreRefused)
{
    showActive();
    w->ChZimu->setChecked(true);
    // Each prompt text is tried twice: Retry keeps the subtitle on and the focus in the box, while
    // Cancel switches the subtitle off.
    for (const QString &prompt : {QStringLiteral("TandemixV1.0"), u8("在此输入你的账号昵称")}) {
        // Retry keeps the focus in the box.
        ui.clear();
        w->ChZimu->setChecked(true);
        // The next message box takes this scripted reply.
        ui.answers.push_back(MsgResult::Retry);
        focusTo(w->CmbZimuText);
        // The prompt is set while the box has the focus, so moving the focus away runs the check.
        FPub::SetComboText(w->CmbZimuText, prompt);
        focusTo(w->TSubTouM);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, kDefaultWarning);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(zimuTextHasFocus());
        EXPECT_TRUE(w->ChZimu->isChecked());

        // Cancel switches the subtitle off.
        ui.answers.push_back(MsgResult::Cancel);
        // After Retry the focus is back in the box, so leaving it again asks a second time.
        focusTo(w->TSubTouM);
        EXPECT_EQ(ui.messages.size(), 2);
        EXPECT_FALSE(w->ChZimu->isChecked());
        EXPECT_FALSE(zimuTextHasFocus());
    }
    // With the subtitle off the prompt text is not checked.
    ui.clear();
    focusTo(w->CmbZimuText);
    focusTo(w->TSubTouM);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(Subtitles, TypingLeavesNoSourceSelected)
{
    showActive();
    w->ChZimu->setChecked(true);
    // Source 3 shows its text "实时播放时间", and style 5 is picked after it, so the reset a source pick
    // causes has already happened.
    w->CmbZimuText->setCurrentIndex(3);
    w->CmbZimu->setCurrentIndex(5);
    focusTo(w->CmbZimuText);
    QTest::keyClicks(w->CmbZimuText->lineEdit(), QStringLiteral("!"));
    EXPECT_EQ(w->CmbZimuText->currentIndex(), -1);
    EXPECT_EQ(w->CmbZimuText->currentText(), u8("实时播放时间!"));
    // Typing is no selection: the style stays.
    EXPECT_EQ(w->CmbZimu->currentIndex(), 5);
}

// Checks when the font tip appears and when it does not.
TEST_F(Subtitles, FontTipOnlyForTheUsersFirstPick)
{
    // Picked from code while the window is hidden: no tip.
    w->CmbZimuFont->setCurrentIndex(3);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(w->CmbFontFile->currentIndex(), 3);

    showActive();
    // Another control has the focus: still no tip.
    focusTo(w->CmbZimuSize);
    w->CmbZimuFont->setCurrentIndex(4);
    EXPECT_TRUE(ui.messages.isEmpty());

    // The user's first pick in the list shows it once.
    w->ChZimu->setChecked(true);
    focusTo(w->CmbZimuFont);
    // Down from row 4 selects row 5.
    QTest::keyClick(w->CmbZimuFont, Qt::Key_Down);
    EXPECT_EQ(w->CmbZimuFont->currentIndex(), 5);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, kFontTip);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("消息"));
    // After the tip the list's tag is "1", and the next pick with that tag shows no tip.
    EXPECT_EQ(tagOf(w->CmbZimuFont), QStringLiteral("1"));
    EXPECT_EQ(w->CmbFontFile->currentIndex(), 5);

    QTest::keyClick(w->CmbZimuFont, Qt::Key_Down);
    EXPECT_EQ(w->CmbFontFile->currentIndex(), 6);
    EXPECT_EQ(ui.messages.size(), 1);
}

TEST_F(Subtitles, ColourRowsColourTheSwatchAndTheLabel)
{
    // Row 25 moves the name and value lists to the same row. It gives darkviolet, (148, 0, 211),
    // to the swatch and to the label's text, and stores 25 in TTI.
    w->CmbColor->setCurrentIndex(25);
    EXPECT_EQ(w->CmbColorName->currentText(), QStringLiteral("darkviolet"));
    EXPECT_EQ(w->CmbColorValue->currentIndex(), 25);
    EXPECT_EQ(backColor(w->PicZimu), QColor(148, 0, 211));
    EXPECT_EQ(w->LZimu->palette().color(QPalette::WindowText), QColor(148, 0, 211));
    EXPECT_EQ(w->TTI, 25);

    w->CmbColor->setCurrentIndex(1);
    EXPECT_EQ(w->CmbColorName->currentText(), QStringLiteral("green"));
    EXPECT_EQ(backColor(w->PicZimu), QColor(0, 128, 0));

    // A colour row that is no colour leaves the swatch as it was.
    w->CmbColorValue->setItemText(2, QStringLiteral("bad"));
    w->CmbColor->setCurrentIndex(2);
    EXPECT_EQ(w->TTI, 2);
    EXPECT_EQ(backColor(w->PicZimu), QColor(0, 128, 0));

    w->CmbColor->setCurrentIndex(0);
    EXPECT_EQ(backColor(w->PicZimu), QColor(Qt::white));
    EXPECT_EQ(w->TTI, 0);
}

TEST_F(Subtitles, LabelFollowsTheFontSettings)
{
    w->CmbZimuSize->setCurrentIndex(10); // "24"
    EXPECT_NEAR(w->LZimu->font().pointSizeF(), 24, 0.01);
    // An edited size that is in no list row applies as well.
    w->CmbZimuSize->setEditText(QStringLiteral("33"));
    EXPECT_NEAR(w->LZimu->font().pointSizeF(), 33, 0.01);
    // A size that is no number leaves the size alone, the rest still applies.
    w->CmbZimuSize->setEditText(QStringLiteral("big"));
    EXPECT_NEAR(w->LZimu->font().pointSizeF(), 33, 0.01);

    // Each check box pairs with the QFont getter for the attribute it should toggle on the label's
    // font.
    const std::pair<QCheckBox *, bool (QFont::*)() const> styles[] = {
        {w->ChZimuB, &QFont::bold},
        {w->ChZimuI, &QFont::italic},
        {w->ChZimuU, &QFont::underline},
        {w->ChZimuDel, &QFont::strikeOut},
    };
    for (const auto &[box, get] : styles) {
        box->setChecked(true);
        EXPECT_TRUE((w->LZimu->font().*get)()) << box->objectName().toStdString();
        box->setChecked(false);
        EXPECT_FALSE((w->LZimu->font().*get)()) << box->objectName().toStdString();
    }

    // "黑体" is drawn with an installed font that has Chinese glyphs.
    w->CmbZimuFont->setCurrentIndex(w->CmbZimuFont->findText(u8("黑体")));
    EXPECT_EQ(w->LZimu->font().family(), fonts::matchFont(u8("黑体")).family);
    EXPECT_TRUE(QFontMetrics(w->LZimu->font()).inFont(QChar(0x4E2D)));
}

TEST_F(Subtitles, OpacityAndRandomOptions)
{
    // TxtTouM changes only for text that parses as a number: "5a" and an empty box keep 5, while
    // "0.5" is taken.
    w->TSubTouM->setText(QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(w->TxtTouM, 5);
    w->TSubTouM->setText(QStringLiteral("5a"));
    EXPECT_DOUBLE_EQ(w->TxtTouM, 5);
    w->TSubTouM->setText(QString());
    EXPECT_DOUBLE_EQ(w->TxtTouM, 5);
    w->TSubTouM->setText(QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(w->TxtTouM, 0.5);

    // TTime is disabled before every tick and untick, and each change of either box enables it
    // again.
    for (QCheckBox *box : {w->ChRnd2, w->ChRndSize}) {
        for (bool tick : {true, false}) {
            w->TTime->setEnabled(false);
            box->setEnabled(true);
            box->setChecked(tick);
            EXPECT_TRUE(ownEnabled(w->TTime)) << box->objectName().toStdString() << tick;
        }
    }
}
