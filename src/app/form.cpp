#include "app/fpub.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

template <typename T>
T *make(T *&slot, const char *name, QWidget *parent)
{
    slot = new T(parent);
    slot->setObjectName(QString::fromLatin1(name));
    return slot;
}

} // namespace

#define MAKE(ptr, parent) make(ptr, #ptr, parent)

void FPub::createForm()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *root = new QHBoxLayout(central);

    auto *left = new QVBoxLayout;
    root->addLayout(left, 3);
    MAKE(LFor, central)->setText(QStringLiteral("前景视频列表："));
    left->addWidget(LFor);
    MSFF = new FlexGrid(7, central);
    MSFF->setObjectName(QStringLiteral("MSFF"));
    left->addWidget(MSFF);
    MAKE(LBack, central)->setText(QStringLiteral("背景视频列表："));
    left->addWidget(LBack);
    MSFB = new FlexGrid(7, central);
    MSFB->setObjectName(QStringLiteral("MSFB"));
    left->addWidget(MSFB);

    MAKE(Frame1, central)->setTitle(QStringLiteral("操作："));
    auto *f1 = new QHBoxLayout(Frame1);
    for (auto [ptr, name, text] : {
             std::tuple{&CmdAddFor, "CmdAddFor", "添加前景视频(&F)"},
             std::tuple{&CmdAddBack, "CmdAddBack", "添加背景视频(&B)"},
             std::tuple{&CmdDel, "CmdDel", "删除(&E)"},
             std::tuple{&CmdPre, "CmdPre", "预览(&P)"},
             std::tuple{&CmdDo, "CmdDo", "画中画制作(&D)"},
             std::tuple{&CmdUpdate, "CmdUpdate", "更新(&U)"},
             std::tuple{&CmdAbout, "CmdAbout", "关于"},
         }) {
        *ptr = new QPushButton(QString::fromUtf8(text), Frame1);
        (*ptr)->setObjectName(QString::fromLatin1(name));
        f1->addWidget(*ptr);
    }
    left->addWidget(Frame1);
    MAKE(CmdStop, central)->setText(QStringLiteral("终止(&S)"));
    CmdStop->hide();
    left->addWidget(CmdStop);

    auto *right = new QVBoxLayout;
    root->addLayout(right, 2);
    MAKE(Frame2, central)->setTitle(QStringLiteral("参数设置："));
    auto *f2 = new QVBoxLayout(Frame2);
    MAKE(CmbMatch, Frame2);
    f2->addWidget(CmbMatch);
    SSTab1 = new TabControl(Frame2);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    f2->addWidget(SSTab1);
    right->addWidget(Frame2);
    const char *tabs[] = {"通用设置", "固定画中画", "阵列画中画", "字幕设置", "图视融合",
                          "颜色调整", "高级设置", "...", "视频播放"};
    QList<QWidget *> pages;
    for (const char *t : tabs) {
        auto *page = new QWidget(SSTab1);
        new QGridLayout(page);
        SSTab1->addTab(page, QString::fromUtf8(t));
        pages << page;
    }
    auto *general = static_cast<QGridLayout *>(pages[0]->layout());
    MAKE(ChBack, pages[0])->setText(QStringLiteral("备用处理方式"));
    general->addWidget(ChBack, 0, 0);

    wmp = new QMediaPlayer(this);
    wmp->setObjectName(QStringLiteral("wmp"));
    wmpVideo = new QVideoWidget(pages[8]);
    wmpVideo->setObjectName(QStringLiteral("wmpVideo"));
    wmp->setVideoOutput(wmpVideo);
    pages[8]->layout()->addWidget(wmpVideo);

    // Every control the window code names exists from here on, even before
    // it has found its place on a page.
    auto *pending = pages[7];
    auto *pendingLayout = new QVBoxLayout;
    static_cast<QGridLayout *>(pending->layout())->addLayout(pendingLayout, 0, 0);
    for (auto [slot, name] : std::initializer_list<std::pair<QGroupBox **, const char *>>{
             {&Frame1, "Frame1"},
             {&Frame2, "Frame2"},
             {&Frame3, "Frame3"},
             {&Frame4, "Frame4"},
             {&Frame5, "Frame5"},
             {&Frame6, "Frame6"},
             {&Frame7, "Frame7"},
         }) {
        if (!*slot) {
            *slot = new QGroupBox(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QPushButton **, const char *>>{
             {&CmdAbout, "CmdAbout"},
             {&CmdAddBack, "CmdAddBack"},
             {&CmdAddFor, "CmdAddFor"},
             {&CmdAudio, "CmdAudio"},
             {&CmdBackColor, "CmdBackColor"},
             {&CmdColorBtm, "CmdColorBtm"},
             {&CmdColorTop, "CmdColorTop"},
             {&CmdDel, "CmdDel"},
             {&CmdDo, "CmdDo"},
             {&CmdKoutuPre, "CmdKoutuPre"},
             {&CmdOutDir, "CmdOutDir"},
             {&CmdPre, "CmdPre"},
             {&CmdStop, "CmdStop"},
             {&CmdTest, "CmdTest"},
             {&CmdUpdate, "CmdUpdate"},
             {&CmdPlay, "CmdPlay"},
         }) {
        if (!*slot) {
            *slot = new QPushButton(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QCheckBox **, const char *>>{
             {&ChAcurrate, "ChAcurrate"},
             {&ChAddText, "ChAddText"},
             {&ChAdjust, "ChAdjust"},
             {&ChAutoSize, "ChAutoSize"},
             {&ChBack, "ChBack"},
             {&ChBackPic, "ChBackPic"},
             {&ChBat, "ChBat"},
             {&ChBlur, "ChBlur"},
             {&ChBoldBtm, "ChBoldBtm"},
             {&ChBoldTop, "ChBoldTop"},
             {&ChBrigh, "ChBrigh"},
             {&ChBtmTxt, "ChBtmTxt"},
             {&ChCenter, "ChCenter"},
             {&ChColorBalance, "ChColorBalance"},
             {&ChConcat, "ChConcat"},
             {&ChContrast, "ChContrast"},
             {&ChDark, "ChDark"},
             {&ChDelBack, "ChDelBack"},
             {&ChForBase, "ChForBase"},
             {&ChKeep, "ChKeep"},
             {&ChKouTu, "ChKouTu"},
             {&ChMean, "ChMean"},
             {&ChOrder, "ChOrder"},
             {&ChOverFull, "ChOverFull"},
             {&ChPicBack, "ChPicBack"},
             {&ChPicsToV, "ChPicsToV"},
             {&ChReboot, "ChReboot"},
             {&ChRnd, "ChRnd"},
             {&ChRnd2, "ChRnd2"},
             {&ChRndCover, "ChRndCover"},
             {&ChRndSize, "ChRndSize"},
             {&ChRndToum, "ChRndToum"},
             {&ChSame, "ChSame"},
             {&ChSaturation, "ChSaturation"},
             {&ChSaveParam, "ChSaveParam"},
             {&ChSharpen, "ChSharpen"},
             {&ChSpeed, "ChSpeed"},
             {&ChSub, "ChSub"},
             {&ChTopTxt, "ChTopTxt"},
             {&ChZimu, "ChZimu"},
             {&ChZimuB, "ChZimuB"},
             {&ChZimuDel, "ChZimuDel"},
             {&ChZimuI, "ChZimuI"},
             {&ChZimuU, "ChZimuU"},
         }) {
        if (!*slot) {
            *slot = new QCheckBox(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QComboBox **, const char *>>{
             {&CmbAudio, "CmbAudio"},
             {&CmbAudioList, "CmbAudioList"},
             {&CmbBlurs, "CmbBlurs"},
             {&CmbColor, "CmbColor"},
             {&CmbColorKT, "CmbColorKT"},
             {&CmbColorName, "CmbColorName"},
             {&CmbColorValue, "CmbColorValue"},
             {&CmbCols, "CmbCols"},
             {&CmbComp, "CmbComp"},
             {&CmbEff, "CmbEff"},
             {&CmbEffect, "CmbEffect"},
             {&CmbFontBtm, "CmbFontBtm"},
             {&CmbFontFile, "CmbFontFile"},
             {&CmbFontTop, "CmbFontTop"},
             {&CmbFontsizeBtm, "CmbFontsizeBtm"},
             {&CmbFontsizeTop, "CmbFontsizeTop"},
             {&CmbFrms, "CmbFrms"},
             {&CmbKoutu, "CmbKoutu"},
             {&CmbLen, "CmbLen"},
             {&CmbMatch, "CmbMatch"},
             {&CmbMix, "CmbMix"},
             {&CmbMixComp, "CmbMixComp"},
             {&CmbMixEffect, "CmbMixEffect"},
             {&CmbMove, "CmbMove"},
             {&CmbOutSize, "CmbOutSize"},
             {&CmbPos, "CmbPos"},
             {&CmbRows, "CmbRows"},
             {&CmbSize, "CmbSize"},
             {&CmbSizeCut, "CmbSizeCut"},
             {&CmbSpeed, "CmbSpeed"},
             {&CmbThreaads, "CmbThreaads"},
             {&CmbThreads, "CmbThreads"},
             {&CmbTouM, "CmbTouM"},
             {&CmbZimu, "CmbZimu"},
             {&CmbZimuFont, "CmbZimuFont"},
             {&CmbZimuSize, "CmbZimuSize"},
             {&CmbZimuText, "CmbZimuText"},
         }) {
        if (!*slot) {
            *slot = new QComboBox(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QLineEdit **, const char *>>{
             {&TBits, "TBits"},
             {&TBright, "TBright"},
             {&TBtmSize, "TBtmSize"},
             {&TContrast, "TContrast"},
             {&TCouple, "TCouple"},
             {&TCoupleName, "TCoupleName"},
             {&TDark, "TDark"},
             {&TEnd, "TEnd"},
             {&TFSize, "TFSize"},
             {&TLeng, "TLeng"},
             {&TMean, "TMean"},
             {&TMixTouM, "TMixTouM"},
             {&TMixTouM2, "TMixTouM2"},
             {&TNum, "TNum"},
             {&TPX, "TPX"},
             {&TPlay, "TPlay"},
             {&TPy, "TPy"},
             {&TSaturation, "TSaturation"},
             {&TSize2, "TSize2"},
             {&TSpeedV, "TSpeedV"},
             {&TStart, "TStart"},
             {&TSubTouM, "TSubTouM"},
             {&TTI, "TTI"},
             {&TTime, "TTime"},
             {&TTimeOut, "TTimeOut"},
             {&TTopSize, "TTopSize"},
             {&TTouM, "TTouM"},
             {&TV, "TV"},
         }) {
        if (!*slot) {
            *slot = new QLineEdit(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QPlainTextEdit **, const char *>>{
             {&TTopTxt, "TTopTxt"},
             {&TBtmTxt, "TBtmTxt"},
             {&TSubs, "TSubs"},
         }) {
        if (!*slot) {
            *slot = new QPlainTextEdit(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<QLabel **, const char *>>{
             {&LBack, "LBack"},
             {&LFor, "LFor"},
             {&LOutDir, "LOutDir"},
             {&LS, "LS"},
             {&LZimu, "LZimu"},
             {&Label30, "Label30"},
             {&Label4, "Label4"},
             {&PBack, "PBack"},
             {&PFor, "PFor"},
             {&PBackup, "PBackup"},
             {&PCanvas, "PCanvas"},
             {&PColor, "PColor"},
             {&PBackColor, "PBackColor"},
             {&PicZimu, "PicZimu"},
         }) {
        if (!*slot) {
            *slot = new QLabel(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }
    for (auto [slot, name] : std::initializer_list<std::pair<UpDown **, const char *>>{
             {&UpBtm, "UpBtm"},
             {&UpTop, "UpTop"},
             {&UpDown1, "UpDown1"},
             {&UpDown2, "UpDown2"},
             {&UpDown3, "UpDown3"},
             {&UpDown4, "UpDown4"},
             {&UpDown5, "UpDown5"},
             {&UpDown6, "UpDown6"},
             {&UpDown7, "UpDown7"},
             {&UpDown8, "UpDown8"},
             {&UpDown9, "UpDown9"},
             {&UpDown14, "UpDown14"},
             {&UpDown15, "UpDown15"},
         }) {
        if (!*slot) {
            *slot = new UpDown(pending);
            (*slot)->setObjectName(QString::fromLatin1(name));
            pendingLayout->addWidget(*slot);
        }
    }

    Stb = new PanelStatusBar(6, this);
    Stb->setObjectName(QStringLiteral("Stb"));
    setStatusBar(Stb);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    const QStringList headers = {QStringLiteral("视频/图片文件名"), QStringLiteral("类型"),
                                 QStringLiteral("路径"),           QStringLiteral("宽/像素"),
                                 QStringLiteral("高/像素"),        QStringLiteral("时长/秒"),
                                 QStringLiteral("状态")};
    for (FlexGrid *g : {MSFF, MSFB})
        for (int c = 0; c < headers.size(); ++c)
            g->setTextMatrix(0, c, headers[c]);

    resize(1280, 720);
}
