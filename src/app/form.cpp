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
