/*
 * Runs one update download in a small window that stays on top, and reports whether it completed.
 * DownloadWithProgress fills the shared DownloadState, builds frmDnLoad and presses its hidden
 * download button. That goes through frmDemo, which packs the address, save path and flag into a
 * list for ShowDownLoad, which then starts a new VicsDL. The downloader's events update the label
 * and progress bar, and in the shown code only its done event sets Percent to 100. Cancelling, by
 * button or by closing the window, asks first, stops the downloader, removes an unfinished file
 * and ends the program.
 */
#include "update/fpub_download_window.h"

#include <QCloseEvent>
#include <QFile>

#include "app/back_color.h"
#include "app/fpub.h"
#include "app/widgets.h"
#include "platform/ui_services.h"
#include "toolrun/system_utils.h"

namespace {

// The window was laid out in twips; 15 of them make a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division truncates: 9135 twips give 609 pixels, and 10230 gives the window's
    // 682-pixel width.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

const QColor kButtonColor(255, 255, 192);

} // namespace

DownloadState &downloadState()
{
    // Shared by this window, frmDemo and DownloadWithProgress; each call to DownloadWithProgress
    // sets all four of its fields again.
    static DownloadState state;
    return state;
}

bool DownloadWithProgress(FPub &main, const QString &url, const QString &savePath,
                          qint64 sizeLimit)
{
    DownloadState &state = downloadState();
    // Resetting Percent keeps a success from an earlier download out of this result.
    state.Percent = 0;
    state.SourceUrl = url;
    state.SavePath = savePath;
    state.SizeLimit = sizeLimit;
    auto *window = new frmDnLoad(&main);
    window->show();
    // The result is read from state.Percent right after the window has been unloaded and deleted.
    window->CmdDL_Click();
    window->unload();
    delete window;
    // Only mydl_VicDLDone sets 100, so a crash, a cancellation or a partial transfer returns
    // false.
    return state.Percent > 99;
}

FractionBar::FractionBar(QWidget *parent) : QProgressBar(parent)
{
    // The bar counts in ten-thousandths of the whole.
    setRange(0, 10000);
    setValue(0);
    setTextVisible(false);
}

void FractionBar::setFraction(float value)
{
    m_value = value;
    // The value is clamped to [0, Max] and rounded to the nearest step of the 0-10000 range: 0.25,
    // when within Max, becomes 2500.
    setValue(int(std::clamp(value, 0.0f, Max) * 10000.0f + 0.5f));
}

frmDnLoad::frmDnLoad(FPub *main) : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_main(main)
{
    setObjectName(QStringLiteral("frmDnLoad"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(10230 / 15, 1215 / 15);
    setWindowTitle((main ? main->MainCaption : QString()) + QStringLiteral("  升级文件下载中..."));

    Label1 = new QLabel(QStringLiteral("正在检查文件下载相关信息中..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(120, 120, 9135, 495));
    ProgressBar1 = new FractionBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twips(120, 720, 9135, 375));
    CmdCancel = new QPushButton(QStringLiteral("取消"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setGeometry(twips(9480, 240, 735, 735));
    CmdCancel->setEnabled(false);
    setBackColor(CmdCancel, kButtonColor);
    // Outside the window's client area: pressed from code only.
    CmdDL = new QPushButton(QStringLiteral("下载"), this);
    CmdDL->setObjectName(QStringLiteral("CmdDL"));
    // At 10560/15 = 704 pixels from the left, the button lies past the fixed 682-pixel width.
    CmdDL->setGeometry(twips(10560, 120, 735, 375));
    CmdDL->setEnabled(false);
    setBackColor(CmdDL, kButtonColor);
    ChHide = new QCheckBox(QStringLiteral("隐藏"), this);
    ChHide->setObjectName(QStringLiteral("ChHide"));
    ChHide->setToolTip(QStringLiteral("隐藏本窗体"));
    ChHide->setGeometry(twips(10560, 600, 735, 375));
    ChHide->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // The tag counts timer ticks, one per second; Timer1_Timer reads it and advances it.
    setTag(Timer1, QStringLiteral("0"));
    wireEvents();
    Timer1->start();
}

frmDnLoad::~frmDnLoad()
{
    // The buttons, the watchdog and the downloader go after this body; what
    // they still send then must not reach this window's handlers.
    disconnectControls(this);
    // A download that completed is never taken back here.
    const DownloadState &state = downloadState();
    // Example: a file at 97 % with no done event is removed; one shown at 98 % or more, or
    // reported done, stays.
    if (percentDone() < 98 && state.Percent <= 99 && !state.SavePath.isEmpty())
        QFile::remove(state.SavePath);
    if (m_demo)
        delete m_demo;
}

float frmDnLoad::percentDone() const
{
    return ProgressBar1->fraction() * 100.0f / FractionBar::Max;
}

frmDemo &frmDnLoad::demo()
{
    // frmDemo is made on first use and kept until unload or this window's destruction.
    if (!m_demo)
        m_demo = new frmDemo(this, m_main);
    return *m_demo;
}

void frmDnLoad::unload()
{
    // This is set before close() so that closeEvent accepts the close instead of asking whether to
    // cancel.
    m_unloading = true;
    Timer1->stop();
    if (mydl)
        mydl->deleteLater();
    close();
    if (m_demo)
        m_demo->deleteLater();
}

void frmDnLoad::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // A close by the user keeps the window open and goes through the cancel button's confirmation.
    event->ignore();
    CmdCancel_Click();
}

void frmDnLoad::CmdDL_Click()
{
    SamePrgCount = 0;
    demo().cmdDoSingleDownLoad_Click();
}

void frmDnLoad::ShowDownLoad(const QString &FileList, QObject *, QObject *)
{
    // A downloader of its own for every download; an earlier one goes once
    // its own end has been handled.
    if (mydl)
        mydl->deleteLater();
    mydl = new VicsDL(this, this);
    wireDownloader();
    FPub::pumpEvents();
    CmdDL->setEnabled(false);
    CmdCancel->setEnabled(true);
    // The list comes from cmdDoSingleDownLoad_Click as url|path|1|. Flag "1" clears the
    // downloader's cache for that address before the transfer starts.
    const update::DownloadListEntry entry = update::parseDownloadList(FileList);
    DLUrl = entry.url;
    ProgressBar1->setFraction(0);
    if (!mydl)
        return;
    if (entry.flag == u"1")
        mydl->DeleteVicCache(DLUrl);
    mydl->SizeLimit = downloadState().SizeLimit;
    mydl->StartTheStinkinDownLoad(DLUrl, entry.file);
}

void frmDnLoad::EchoCancelRequest()
{
    if (mydl)
        mydl->KillVic();
}

void frmDnLoad::CmdCancel_Click()
{
    const MsgResult answer = msgBox(QStringLiteral("取消下载？"), MsgButtons::OkCancel,
                                    MsgIcon::Exclamation, kMsgTitle, MsgDefault::Second);
    if (m_main)
        m_main->MsgAnswer = int(answer);
    if (answer == MsgResult::Ok)
        demo().CmdCancel_Click();
}

void frmDnLoad::Timer1_Timer()
{
    const int ticks = tagOf(Timer1).toInt() + 1;
    setTag(Timer1, QString::number(ticks));
    // After sixty ticks, about a minute, the timer stops; if the bar's fraction is still below 10,
    // cancelling is enabled.
    if (ticks > 60) {
        Timer1->stop();
        if (ProgressBar1->fraction() < 10)
            CmdCancel->setEnabled(true);
    }
}

void frmDnLoad::mydl_VicDLStart()
{
    Label1->setText(QStringLiteral("下载动作开始启动中..."));
    setTag(Label1, Label1->text());
}

void frmDnLoad::mydl_VicDLDone()
{
    traceText3(QStringLiteral("VicDLDone Event Occurred"));
    Label1->setText(QStringLiteral("下载完毕！"));
    downloadState().Percent = 100;
}

// Percent is left untouched, so DownloadWithProgress reports failure.
void frmDnLoad::mydl_VicDLCrash(qint32, const QString &, bool Cancelled)
{
    // Neither the code nor its message is shown: the update says it failed.
    if (Cancelled)
        Label1->setText(QStringLiteral("成功取消下载！"));
}

void frmDnLoad::mydl_VicDLCancelled()
{
    Label1->setText(QStringLiteral("取消下载中.."));
}

void frmDnLoad::mydl_VicDLProg(qint64 VicBytesIn, qint64 VicTotalBytes)
{
    // A byte count that is negative or beyond the announced total is ignored, and events are not
    // pumped.
    if (VicBytesIn < 0 || VicBytesIn > VicTotalBytes)
        return;
    const int percent = update::progressPercent(VicBytesIn, VicTotalBytes);
    // While progress stays at 0 %, every 50th report sleeps 0.2 s. At the 1000th report the count
    // restarts and that report returns without pumping. Any nonzero percent resets the count.
    if (percent == 0) {
        // A download stuck at 0 % gives the window a little air now and
        // then.
        if (SamePrgCount < 1000) {
            ++SamePrgCount;
            if (SamePrgCount % 50 == 0)
                DelaySeconds(0.2);
        } else {
            SamePrgCount = 0;
            return;
        }
    } else {
        SamePrgCount = 0;
    }
    FPub::pumpEvents();
}

void frmDnLoad::setLabel1(const QString &text)
{
    Label1->setText(text);
}

void frmDnLoad::setProgressTag(const QString &text)
{
    setTag(ProgressBar1, text);
}

void frmDnLoad::setProgressValue(float value)
{
    ProgressBar1->setFraction(value);
}

void frmDnLoad::traceText3(const QString &entry)
{
    // Lines are appended to frmDemo's trace text with CR LF, and frmDemo is created if it does not
    // exist yet.
    demo().Text3 += entry + QStringLiteral("\r\n");
}

frmDemo::frmDemo(frmDnLoad *window, FPub *main) : QObject(nullptr), m_window(window), m_main(main)
{
    setObjectName(QStringLiteral("frmDemo"));
}

void frmDemo::cmdDoSingleDownLoad_Click()
{
    const DownloadState &state = downloadState();
    FileList = state.SourceUrl + u'|' + state.SavePath + QStringLiteral("|1|");
    if (m_window)
        m_window->ShowDownLoad(FileList, this, this);
}

void frmDemo::CmdCancel_Click()
{
    // The pumpEvents below may delete this object, so the guarded pointer tells whether
    // deleteLater is still needed.
    const QPointer<frmDemo> self(this);
    if (m_window)
        m_window->EchoCancelRequest();
    FPub::pumpEvents();
    // The download itself leaves no partial file behind; a file already
    // complete at the save path stays.
    const float percent = m_window ? m_window->ProgressBar1->fraction() * 100.0f / FractionBar::Max : 0;
    // This is the destructor's 98 % rule: an almost or fully complete file is kept.
    if (percent < 98 && !downloadState().SavePath.isEmpty())
        QFile::remove(downloadState().SavePath);
    FPub *main = m_main;
    if (self)
        deleteLater();
    // Every confirmed cancel ends the program.
    if (main)
        main->EndNow();
}
