/*
 * A gtest fixture that gives each test a new FPub main window whose font-size, font,
 * subtitle-size, subtitle-font and font-file lists are filled as start-up fills them, with nothing
 * selected. Derived fixtures call startUpSelections after SetUp to replay start-up's picks with
 * their handlers running. The other helpers show and activate the window, set the job mode without
 * its switch handler, append a foreground row and point PreviewRow at it, and move the keyboard
 * focus with pending events delivered. scripted is declared first, so it is built before ui binds
 * to it and w is created.
 */
#pragma once
// A main window for the caption and subtitle tests, with the lists that
// start-up fills and the selections it makes.
#include <QSignalBlocker>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/fpub.h"
#include "platform/ui_services.h"

class OverlayWindow : public ::testing::Test
{
protected:
    ScopedScriptedUi scripted;
    // Binds to scripted.ui, so it relies on scripted being declared, and therefore constructed,
    // before it.
    ScriptedUi &ui = scripted.ui;
    std::unique_ptr<FPub> w;

    static QString u8(const char *s) { return QString::fromUtf8(s); }

    void SetUp() override
    {
        w = std::make_unique<FPub>();
        fillStartLists();
    }

    // Destroys the window first, while scripted and the other members still exist.
    void TearDown() override { w.reset(); }

    // The lists start-up fills (without selecting anything).
    void fillStartLists()
    {
        // Signals are blocked so clearing and filling run no handler, and index -1 leaves no row
        // selected, as start-up does.
        const auto fill = [](QComboBox *c, const QStringList &items) {
            const QSignalBlocker block(c);
            c->clear();
            c->addItems(items);
            c->setCurrentIndex(-1);
        };
        QStringList sizes;
        // Sizes run from 12 to 200, so row i holds 12 + i: startUpSelections' row 20 is "32" and
        // row 10 is "22".
        for (int i = 12; i <= 200; ++i)
            sizes << QString::number(i);
        fill(w->CmbFontsizeTop, sizes);
        fill(w->CmbFontsizeBtm, sizes);
        const QStringList systemFonts = {QStringLiteral("DejaVu Sans"), u8("黑体"),
                                         QStringLiteral("DejaVu Serif")};
        fill(w->CmbFontTop, systemFonts);
        fill(w->CmbFontBtm, systemFonts);
        QStringList zimuSizes;
        // Row i holds 14 + i: row 26 is "40", the label size the start-up test expects, and row 10
        // is "24".
        for (int i = 14; i <= 80; ++i)
            zimuSizes << QString::number(i);
        fill(w->CmbZimuSize, zimuSizes);
        // There are 21 names, and row 12 is "黑体", the font startUpSelections picks.
        const char *shown[] = {"arial", "SIMYOU", "verdana", "Times New Roman", "华文新魏",
                               "华文行楷", "华文细黑", "华文隶书", "华文楷体", "华文琥珀",
                               "华文仿宋", "宋体", "黑体", "华文彩云", "微软雅黑",
                               "楷体_GB2312", "楷体", "方正姚体", "方正兰亭超细黑简体",
                               "仿宋_GB2312", "仿宋"};
        // The name and file lists are built in step, so row i of CmbFontFile is the file for row i
        // of CmbZimuFont; the tests check that the file list follows the name list row for row.
        QStringList names, files;
        for (const char *s : shown) {
            names << u8(s);
            files << QStringLiteral("/usr/share/fonts/") + u8(s) + QStringLiteral(".ttf");
        }
        fill(w->CmbZimuFont, names);
        fill(w->CmbFontFile, files);
    }

    // The selections start-up makes, in its order (their handlers run).
    void startUpSelections()
    {
        w->CmbColor->setCurrentIndex(0);
        w->CmbZimu->setCurrentIndex(0);
        w->CmbFontsizeTop->setCurrentIndex(20);
        w->CmbFontsizeBtm->setCurrentIndex(10);
        // findText gives row 1 of systemFonts for both lists.
        w->CmbFontTop->setCurrentIndex(w->CmbFontTop->findText(u8("黑体")));
        w->CmbFontBtm->setCurrentIndex(w->CmbFontBtm->findText(u8("黑体")));
        w->CmbZimu->setCurrentIndex(0);
        w->CmbZimuSize->setCurrentIndex(26);
        w->CmbZimuFont->setCurrentIndex(12);
    }

    void showActive()
    {
        w->show();
        w->activateWindow();
        // A failed ASSERT here leaves only this helper, so the calling test goes on unless it
        // checks HasFatalFailure.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // Job mode set without running the job-mode switch.
    void setJobMode(int mode)
    {
        // The blocker restores the signals when it goes out of scope, so later changes of CmbMatch
        // run their handler again.
        const QSignalBlocker block(w->CmbMatch);
        w->CmbMatch->setCurrentIndex(mode);
    }

    void addForeground(const QString &width, const QString &height)
    {
        // The row is tab-separated: name, extension, folder, then the given width and height, then
        // "3" and an empty last field.
        w->MSFF->addItem(QStringLiteral("clip\tmp4\t/videos/\t") + width + u'\t' + height +
                         QStringLiteral("\t3\t"));
        // PreviewRow is set to rows() - 1, read after the add.
        w->PreviewRow = w->MSFF->rows() - 1;
    }

    // Moves the keyboard focus, as a click or Tab into another control does.
    static void focusTo(QWidget *target)
    {
        target->setFocus(Qt::TabFocusReason);
        // Delivers the focus-out and focus-in events, so a handler that checks the box being left
        // runs before the caller asserts.
        QCoreApplication::processEvents();
    }
};
