/*
 * Runs one HTTP download at a time through QNetworkAccessManager and reports it to a DownloadView
 * and through signals. StartTheStinkinDownLoad creates a fresh part file, sends the request and
 * runs a local event loop. readyRead chunks go to OnDataAvailable and progress reports go to
 * OnProgress. The queued finished signal reaches replyFinished, which turns the reply's error into
 * an hr code, renames the part over the target on success, emits VicDLDone or VicDLCrash and quits
 * the loop. KillVic aborts from outside. Emitted signals and processEvents may delete the object,
 * so many steps check a QPointer to it first.
 */
#include "update/vics_dl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

#include "platform/numbers.h"
#include "platform/own_files.h"

namespace update {

qint32 bindingResult(QNetworkReply::NetworkError error, bool aborted)
{
    // An abort of ours takes precedence over any error the reply carries. Errors not listed fall
    // back to the generic download failure.
    if (aborted)
        return hr::E_Abort;
    switch (error) {
    case QNetworkReply::NoError:
        return hr::S_Ok;
    // Without an abort of ours, a cancelled reply is one that stood still
    // longer than the transfer limit.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return hr::ConnectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return hr::CannotConnect;
    case QNetworkReply::HostNotFoundError:
        return hr::ResourceNotFound;
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return hr::ObjectNotFound;
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
        return hr::AuthenticationRequired;
    case QNetworkReply::SslHandshakeFailedError:
        return hr::SecurityProblem;
    case QNetworkReply::ProtocolUnknownError:
        return hr::UnknownProtocol;
    case QNetworkReply::ProtocolInvalidOperationError:
        return hr::InvalidRequest;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return hr::RedirectFailed;
    default:
        return hr::DownloadFailure;
    }
}

QString progressLabelText(qint64 received, qint64 total)
{
    // Both counts are divided by 1024 and rounded to two places by num::roundEven before
    // num::shortest formats them; for example, 1536 bytes gives 1.5 before formatting.
    return QString::fromUtf8("文件正在下载中...") + num::shortest(num::roundEven(received / 1024.0, 2))
           + QStringLiteral("kb/") + num::shortest(num::roundEven(total / 1024.0, 2))
           + QStringLiteral("kb");
}

QString progressTagText(qint64 received, qint64 total)
{
    // The fraction received/total is rounded to four places, so 512 of 2048 gives 0.25. OnProgress
    // calls this only when total is at least 1, so the division never sees zero.
    return num::shortest(num::roundEven(double(received) / double(total), 4));
}

QString connectingLabelText(qint64 total)
{
    return QString::fromUtf8("正在检查文件下载相关信息中...") + QString::fromUtf8("连接中")
           + num::shortest(num::roundEven(total / 1024.0, 2)) + QStringLiteral("kb");
}

int progressPercent(qint64 bytesIn, qint64 total)
{
    // The percentage is first rounded to two places and then to a whole number: 1 of 3 gives 33.33
    // and then 33.
    return int(num::roundEven(num::roundEven(double(bytesIn) * 100.0 / double(total), 2)));
}

DownloadListEntry parseDownloadList(const QString &fileList)
{
    // The list "url|file|flag|" is split at each bar, and value() gives an empty string for a
    // missing field. Everything from the last "?" in the file name onward is cut, so
    // "u|a.rar?x=1|1|" gives the file "a.rar".
    const QStringList fields = fileList.split(u'|');
    DownloadListEntry e;
    e.url = fields.value(0);
    e.file = fields.value(1);
    const qsizetype q = e.file.lastIndexOf(u'?');
    if (q >= 0)
        e.file = e.file.left(q);
    e.flag = fields.value(2);
    return e;
}

} // namespace update

using namespace update;

VicsDL::VicsDL(DownloadView *view, QObject *parent)
    : QObject(parent), m_view(view), m_net(new QNetworkAccessManager(this))
{
    // Nothing is kept between downloads: no cache is set on the manager,
    // and every request asks the network itself.
}

VicsDL::~VicsDL()
{
    if (m_reply) {
        // The reply is disconnected before abort so that its last signals no longer reach an
        // object being destroyed. The part file is then removed. A running loop is told to quit;
        // StartTheStinkinDownLoad then finds its QPointer empty and returns false.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    dropPartial();
    if (m_loop)
        m_loop->quit();
}

QString VicsDL::partialName(const QString &file)
{
    return file + QStringLiteral(".part");
}

void VicsDL::trace(const QString &entry)
{
    if (m_view)
        m_view->traceText3(entry);
}

std::optional<bool> VicsDL::StartTheStinkinDownLoad(const QString &File2DownLoad,
                                                    const QString &File2Save)
{
    // nullopt means a download is already under way and nothing was touched. false means the
    // address or the save path was refused, or the part file could not be created.
    if (VicBinding || m_running)
        return std::nullopt;
    const QUrl address(File2DownLoad);
    if (!addressAllowed(address) || File2Save.isEmpty())
        return false;
    // A part file left open by an earlier download is closed and deleted before the new name is
    // set.
    dropPartial();
    m_partName = partialName(File2Save);
    // The part's name is known in advance: whatever lies there goes as
    // itself (a link, never what it leads to), and the part is made new,
    // so that nothing put under its name in between is written through.
    QFile::remove(m_partName);
    const int fd = ownfiles::createNew(m_partName);
    if (fd < 0)
        return false;
    if (!m_part.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(m_partName);
        return false;
    }
    m_written = 0;
    m_lastReported = -1;
    m_aborted = m_failedHere = m_stopPending = false;
    m_result = false;
    m_running = true;
    m_saveAs = File2Save;

    QNetworkReply *reply = m_net->get(freshRequest(address, StallMs));
    watchRedirects(reply);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &VicsDL::OnDataAvailable);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // abort() reports progress once more before it returns; an ended
        // download reports nothing.
        if (m_aborted || m_failedHere || !VicBinding)
            return;
        OnProgress(received, total < 0 ? 0 : total);
    });
    // finished is queued, so replyFinished runs from the event loop only after the readyRead and
    // progress handlers of the same pass have returned.
    connect(reply, &QNetworkReply::finished, this, &VicsDL::replyFinished, Qt::QueuedConnection);
    OnStartBinding(reply);
    GetPriority();

    // A handler of a signal emitted while the loop runs may delete this object. The QPointer
    // notices that before any member is touched again.
    const QPointer<VicsDL> self(this);
    QEventLoop loop;
    m_loop = &loop;
    // Without a reply there is nothing to wait for, and m_result stays false.
    if (m_reply)
        loop.exec();
    if (!self)
        return false;
    m_loop = nullptr;
    m_running = false;
    return m_result;
}

void VicsDL::OnStartBinding(QNetworkReply *pib)
{
    VicBinding = pib;
    Q_EMIT VicDLStart();
}

int VicsDL::GetPriority()
{
    trace(QStringLiteral("GetPriority."));
    return 0;
}

void VicsDL::OnProgress(qint64 ulProgress, qint64 ulProgressMax)
{
    // A report that arrives while one is still being handled (its window
    // events run nested) is dropped; the next one brings newer numbers.
    if (m_inProgress)
        return;
    m_inProgress = true;
    const QPointer<VicsDL> self(this);
    // A known total of at least one byte updates the bar and the label. An unknown total arrives
    // as 0 (mapped from -1); it shows the connecting text and times how long the total stays
    // unknown.
    if (ulProgressMax >= 1) {
        Q_EMIT VicDLProg(ulProgress, ulProgressMax);
        if (!self)
            return;
        const QString tag = progressTagText(ulProgress, ulProgressMax);
        if (m_view) {
            m_view->setProgressTag(tag);
            m_view->setProgressValue(tag.toFloat());
            m_view->setLabel1(progressLabelText(ulProgress, ulProgressMax));
        }
        // DownLoadPrg keeps the unrounded percentage, so 512 of 2048 gives 25.
        DownLoadPrg = double(ulProgress) * 100.0 / double(ulProgressMax);
        m_lastReported = ulProgress;
    } else {
        if (m_view)
            m_view->setLabel1(connectingLabelText(ulProgressMax));
        const QDateTime now = QDateTime::currentDateTime();
        // The first report without a total starts the clock. Any such report more than 300 seconds
        // later cancels through the view, or directly through KillVic when there is no view.
        if (TimeOutCur.isNull()) {
            TimeOutCur = now;
        } else if (TimeOutCur.secsTo(now) > 300) {
            if (m_view)
                m_view->EchoCancelRequest();
            else
                KillVic();
            if (!self)
                return;
        }
    }
    // Window events run here, so a cancel click or another report can arrive; m_inProgress stays
    // true until they return.
    QCoreApplication::processEvents();
    if (!self)
        return;
    m_inProgress = false;
    // A finish that arrived during this pass was deferred by replyFinished and is queued again now
    // that the report is done.
    if (m_stopPending) {
        m_stopPending = false;
        QMetaObject::invokeMethod(this, &VicsDL::replyFinished, Qt::QueuedConnection);
    }
}

void VicsDL::OnDataAvailable()
{
    QNetworkReply *reply = m_reply;
    // Once we have aborted or a local failure has occurred, further data is ignored.
    if (!reply || m_aborted || m_failedHere)
        return;
    trace(QStringLiteral("OnDataAvailable."));
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    // With SizeLimit 1000 and 900 bytes written, a 200-byte chunk would make 1100 and fails the
    // download. A SizeLimit of -1 never limits.
    const bool tooMuch = SizeLimit >= 0 && m_written + chunk.size() > SizeLimit;
    if (tooMuch || !m_part.isOpen() || m_part.write(chunk) != chunk.size()) {
        // More than was published, or the disk refused: not this package.
        m_failedHere = true;
        reply->abort();
        return;
    }
    m_written += chunk.size();
}

void VicsDL::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (m_inProgress) {
        // The report being handled finishes first, then the end.
        m_stopPending = true;
        return;
    }
    // A refused redirect always overrides the mapped code. A local failure (too much data or a
    // failed write) overrides it unless we aborted.
    qint32 code = bindingResult(reply->error(), m_aborted);
    if (reply->property("refusedRedirect").toBool())
        code = hr::RedirectFailed;
    else if (m_failedHere && !m_aborted)
        code = hr::DownloadFailure;
    if (code == hr::S_Ok) {
        // Data still buffered in the reply is read before the status is checked. Any status
        // outside 200 to 299 counts as a failure, including 0 when the reply carries no HTTP
        // status.
        OnDataAvailable();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_failedHere || status < 200 || status > 299)
            code = hr::DownloadFailure;
    }
    // An empty but successful download gets no closing report.
    if (code == hr::S_Ok && m_lastReported != m_written && m_written > 0) {
        // The closing report may have come while an earlier one was still
        // being handled; the window must not be left short of 100 %.
        const QPointer<VicsDL> self(this);
        OnProgress(m_written, m_written);
        if (!self)
            return;
        // A cancel pressed during that report still counts.
        if (m_aborted)
            code = hr::E_Abort;
    }
    // m_reply is cleared before finishFile and the signals, so a second queued finish (from
    // m_stopPending) returns at once.
    m_reply = nullptr;
    reply->deleteLater();
    finishFile(code);

    const QPointer<VicsDL> self(this);
    OnStopBinding(code);
    if (!self)
        return;
    // m_result follows the sign of the code, the same test OnStopBinding uses to choose between
    // done and crash.
    m_result = code >= 0;
    if (m_loop)
        m_loop->quit();
}

void VicsDL::finishFile(qint32 &code)
{
    // code is passed by reference. A failed flush, a size over the limit or a failed rename turns
    // success into DownloadFailure, which OnStopBinding then reports.
    if (code != hr::S_Ok) {
        dropPartial();
        return;
    }
    const bool flushed = m_part.flush();
    m_part.close();
    const QString part = m_partName;
    // The limit is checked once more against the final count.
    const bool complete = flushed && (SizeLimit < 0 || m_written <= SizeLimit);
    // A rename over the old file: the finished file appears whole or not at all.
    if (!complete
        || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_saveAs).constData())
               != 0) {
        QFile::remove(part);
        code = hr::DownloadFailure;
    }
}

void VicsDL::dropPartial()
{
    // Only an open part file is removed. After finishFile has closed and renamed it, nothing is
    // deleted and the saved file stays.
    if (!m_part.isOpen())
        return;
    m_part.close();
    QFile::remove(m_partName);
}

void VicsDL::OnStopBinding(qint32 hresult)
{
    if (hresult >= 0) {
        Q_EMIT VicDLDone();
    } else {
        // KillVic clears VicBinding, so a null binding here marks a failure that follows a cancel.
        const bool Cancelled = VicBinding.isNull();
        Q_EMIT VicDLCrash(hresult, DownloadErrorText(hresult), Cancelled);
    }
    VicBinding = nullptr;
}

void VicsDL::KillVic()
{
    // Without a running binding the cancel is only traced, but VicDLCancelled is still emitted.
    if (!VicBinding) {
        trace(QStringLiteral("Binding Error Ignored"));
    } else {
        QNetworkReply *reply = VicBinding;
        // m_aborted is set before abort() because abort reports progress again, and the progress
        // handler and the later replyFinished must both see it.
        m_aborted = true;
        // The partial file goes now: a cancel may end the program before
        // the end of the reply is handled.
        dropPartial();
        reply->abort();
    }
    const QPointer<VicsDL> self(this);
    Q_EMIT VicDLCancelled();
    // A receiver of VicDLCancelled may delete this object, so the binding is cleared only if the
    // object survives.
    if (self)
        VicBinding = nullptr;
}

qint32 VicsDL::DeleteVicCache(const QString &)
{
    // The argument is ignored; only the label changes, and 0 is returned.
    if (m_view)
        m_view->setLabel1(QString::fromUtf8("正在检查文件下载相关信息中...删除缓存文件"));
    return 0;
}

QString VicsDL::DownloadErrorText(qint32 code)
{
    static const struct
    {
        quint32 code;
        const char *text;
    } table[] = {
        {0x800C0002u, "非法Url地址！"},
        {0x800C0003u, "无会话！"},
        {0x800C0004u, "无法连接！"},
        {0x800C0005u, "资源不存在！"},
        {0x800C0006u, "文件未找到！"},
        {0x800C0007u, "文件不存在！"},
        {0x800C0008u, "下载失败！"},
        {0x800C0009u, "认证失败！"},
        {0x800C000Au, "无合法媒介！"},
        {0x800C000Bu, "连接超时"},
        {0x800C000Cu, "非法请求！"},
        {0x800C000Du, "未知的数据传输协议！"},
        {0x800C000Eu, "密码有误！"},
        {0x800C000Fu, "无法加载数据！"},
        {0x800C0010u, "无法初始化对象！"},
        {0x800C0011u, "默认动作！"},
        {0x800C0013u, "未知操作动作和请求！"},
        {0x800C0014u, "重新定向失败！"},
        {0x800C0015u, "切换到指定目录！"},
        {0x800C0016u, "无法锁定请求！"},
        {0x800C0100u, "拒绝下载！"},
        {0x800C0200u, "结果换取中！"},
        {0x800C0300u, "无法替换SFP文件！"},
    };
    // Each table code is compared as a signed value against the argument. Any code not in the
    // table gets the final text.
    for (const auto &row : table)
        if (static_cast<qint32>(row.code) == code)
            return QString::fromUtf8(row.text);
    return QString::fromUtf8("未知错误，或用户取消，或者超时！");
}
