#pragma once
// The download window of the update: a status line, a progress bar and a
// cancel button over one download of the downloader VicsDL, and its hidden
// companion frmDemo, which carries the cancel and keeps the downloader's
// trace. DownloadWithProgress runs one download through both.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "update/vics_dl.h"

class FPub;
class frmDemo;

// What DownloadWithProgress and the two forms share.
struct DownloadState
{
    // 0 at the start, 100 once the download completed.
    double Percent = 0;
    QString SourceUrl;
    QString SavePath;
    // The most bytes the download may bring (-1: no limit).
    qint64 SizeLimit = -1;
};
DownloadState &downloadState();

// Downloads `url` into `savePath` while the download window shows the
// progress; true when the file arrived completely. A cancel by the user
// ends the program (main.EndNow) from inside the download.
bool DownloadWithProgress(FPub &main, const QString &url, const QString &savePath,
                          qint64 sizeLimit = -1);

// A progress bar over the fraction 0 to 1.
class FractionBar : public QProgressBar
{
public:
    explicit FractionBar(QWidget *parent = nullptr);
    void setFraction(float value);
    float fraction() const { return m_value; }
    // The top of the scale.
    static constexpr float Max = 1;

private:
    float m_value = 0;
};

class frmDnLoad : public QWidget, public update::DownloadView
{
    Q_OBJECT
public:
    explicit frmDnLoad(FPub *main);
    // Below 98 % (and unless the download completed) the file at the save
    // path goes with the window.
    ~frmDnLoad() override;

    QLabel *Label1 = nullptr;
    FractionBar *ProgressBar1 = nullptr;
    QPushButton *CmdCancel = nullptr;
    QPushButton *CmdDL = nullptr;
    QCheckBox *ChHide = nullptr;
    QTimer *Timer1 = nullptr;

    QPointer<VicsDL> mydl;
    QString DLUrl;
    qint16 SamePrgCount = 0;

    // The hidden companion, loaded on first use.
    frmDemo &demo();

    // Downloads the first triple of `FileList` ("url|file|flag|");
    // `CallingForm` and `Owner` are not used.
    void ShowDownLoad(const QString &FileList, QObject *CallingForm, QObject *Owner);
    void EchoCancelRequest() override;
    void CmdDL_Click();
    void CmdCancel_Click();
    void Timer1_Timer();

    void mydl_VicDLStart();
    void mydl_VicDLDone();
    void mydl_VicDLCrash(qint32 VicErrNum, const QString &VicErrDescr, bool Cancelled);
    void mydl_VicDLCancelled();
    void mydl_VicDLProg(qint64 VicBytesIn, qint64 VicTotalBytes);

    // What the downloader writes into the window.
    void setLabel1(const QString &text) override;
    void setProgressTag(const QString &text) override;
    void setProgressValue(float value) override;
    void traceText3(const QString &entry) override;

    // Closes the window from code (no question asked).
    void unload();

protected:
    // Closing the window is a cancel.
    void closeEvent(QCloseEvent *event) override;

private:
    void wireEvents();     // src/app/wiring.cpp
    void wireDownloader(); // src/app/wiring.cpp
    float percentDone() const;

    FPub *m_main = nullptr;
    QPointer<frmDemo> m_demo;
    bool m_unloading = false;
};

// Never shown: builds the download list, carries the cancel and keeps the
// trace.
class frmDemo : public QObject
{
    Q_OBJECT
public:
    frmDemo(frmDnLoad *window, FPub *main);

    // The trace, one entry and CR LF each.
    QString Text3;
    // The list of the running download.
    QString FileList;

    void cmdDoSingleDownLoad_Click();
    // Aborts the download, drops a partial file and ends the program.
    void CmdCancel_Click();

private:
    QPointer<frmDnLoad> m_window;
    FPub *m_main = nullptr;
};
