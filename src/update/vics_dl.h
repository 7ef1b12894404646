#pragma once
// One download of one address into one file, with its progress written into
// the window that shows it. The object is driven by the network reply the
// way a bind-status callback is driven by the system's URL service: the
// start, each progress report, each arrival of data and the end become the
// callbacks below, and those raise the five events the download window
// handles.
#include <QDateTime>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <optional>

#include "update/download.h"

class QEventLoop;
class QNetworkAccessManager;

namespace update {

// What the downloader writes into the window that shows it and what it
// asks of that window.
class DownloadView
{
public:
    virtual ~DownloadView() = default;
    // The status text (Label1).
    virtual void setLabel1(const QString &text) = 0;
    // The progress bar's fraction as text (its tag) and as value, 0 to 1.
    virtual void setProgressTag(const QString &text) = 0;
    virtual void setProgressValue(float value) = 0;
    // Asks for the running download to be aborted.
    virtual void EchoCancelRequest() = 0;
    // One entry of the trace.
    virtual void traceText3(const QString &entry) = 0;
};

// Result codes of a download's end, numbered as the Windows URL service
// numbers them (the messages are keyed by them); 0 is success.
namespace hr {
constexpr qint32 code(quint32 v) { return static_cast<qint32>(v); }
inline constexpr qint32 S_Ok = 0;
inline constexpr qint32 E_Abort = code(0x80004004u);
inline constexpr qint32 InvalidUrl = code(0x800C0002u);
inline constexpr qint32 CannotConnect = code(0x800C0004u);
inline constexpr qint32 ResourceNotFound = code(0x800C0005u);
inline constexpr qint32 ObjectNotFound = code(0x800C0006u);
inline constexpr qint32 DownloadFailure = code(0x800C0008u);
inline constexpr qint32 AuthenticationRequired = code(0x800C0009u);
inline constexpr qint32 ConnectionTimeout = code(0x800C000Bu);
inline constexpr qint32 InvalidRequest = code(0x800C000Cu);
inline constexpr qint32 UnknownProtocol = code(0x800C000Du);
inline constexpr qint32 SecurityProblem = code(0x800C000Eu);
inline constexpr qint32 RedirectFailed = code(0x800C0014u);
} // namespace hr

// The result code of a reply that ended with `error`; `aborted` when the
// program itself ended it (the user's cancel or the time-out).
qint32 bindingResult(QNetworkReply::NetworkError error, bool aborted);

// "文件正在下载中..." + received and total in kilobytes to two decimals.
QString progressLabelText(qint64 received, qint64 total);
// The fraction received to four decimals (the progress bar's tag).
QString progressTagText(qint64 received, qint64 total);
// The status while no total size is known yet.
QString connectingLabelText(qint64 total);
// The whole percent of a progress event: to two decimals, then whole, both
// halves to even.
int progressPercent(qint64 bytesIn, qint64 total);

// The first triple of a download list ("url|file|flag|..."), the file cut
// before its last "?".
struct DownloadListEntry
{
    QString url, file, flag;
};
DownloadListEntry parseDownloadList(const QString &fileList);

} // namespace update

class VicsDL : public QObject
{
    Q_OBJECT
public:
    // `view` (not owned) shows the progress; without one nothing is shown
    // and the time-out aborts directly.
    explicit VicsDL(update::DownloadView *view = nullptr, QObject *parent = nullptr);
    ~VicsDL() override;

    // Percent of the latest report with a total size.
    double DownLoadPrg = 0;
    // Start of the 300-second rule; null until the first report without a
    // total size.
    QDateTime TimeOutCur;
    // Public slots for the address and the file; the download itself takes
    // them as arguments and leaves these alone.
    QString File2DownLoad;
    QString File2Save;
    // The most bytes the download may bring (-1: no limit); more ends it
    // as failed.
    qint64 SizeLimit = -1;
    // How long the transfer may stand still before it is given up.
    int StallMs = update::stallTimeoutMs();

    // Downloads `File2DownLoad` into `File2Save` and returns when the
    // download has ended: true on success, false on any failure or abort,
    // empty (doing nothing) while a download of this object runs. The
    // bytes go into partialName(File2Save), which becomes File2Save only
    // when the transfer is complete; after a failure or an abort neither
    // file is left.
    std::optional<bool> StartTheStinkinDownLoad(const QString &File2DownLoad,
                                                 const QString &File2Save);
    // Aborts the running download and raises VicDLCancelled; without one
    // only the trace notes it (the event is raised all the same).
    void KillVic();
    // Nothing is ever cached, so there is no entry to delete: shows the
    // status text and returns 0.
    qint32 DeleteVicCache(const QString &filename);
    // The message for a result code.
    static QString DownloadErrorText(qint32 code);
    // Where the bytes of `file` are gathered while they arrive.
    static QString partialName(const QString &file);

    // The callbacks. Public so that tests can give reports of their own.
    void OnStartBinding(QNetworkReply *pib);
    int GetPriority();
    // ulProgressMax 0: no total size known.
    void OnProgress(qint64 ulProgress, qint64 ulProgressMax);
    void OnDataAvailable();
    void OnStopBinding(qint32 hresult);

Q_SIGNALS:
    void VicDLStart();
    void VicDLDone();
    void VicDLCrash(qint32 VicErrNum, const QString &VicErrDescr, bool Cancelled);
    void VicDLCancelled();
    void VicDLProg(qint64 VicBytesIn, qint64 VicTotalBytes);

private:
    // The reply's end, always handled from the event loop: abort() reports
    // the end before it returns, and nothing may be deleted under it.
    void replyFinished();
    void finishFile(qint32 &code);
    void dropPartial();
    void trace(const QString &entry);

    update::DownloadView *m_view = nullptr;
    QNetworkAccessManager *m_net = nullptr;
    // The binding: the reply while the download runs, empty once it ended
    // or was aborted.
    QPointer<QNetworkReply> VicBinding;
    // The reply whose end is still to be handled.
    QPointer<QNetworkReply> m_reply;
    // The part, opened on the descriptor of the file made for it (the
    // file object then holds no name).
    QFile m_part;
    QString m_partName;
    QString m_saveAs;
    qint64 m_written = 0;
    qint64 m_lastReported = -1;
    QEventLoop *m_loop = nullptr;
    bool m_running = false;
    bool m_inProgress = false;
    bool m_stopPending = false;
    bool m_aborted = false;
    bool m_failedHere = false;
    bool m_result = false;
};
