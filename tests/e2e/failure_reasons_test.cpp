// Every failed row says why: whole batches of job modes 0, 5, 7 and 8
// (one slot and three) with the real tool, each meeting one fault a user
// meets - an output or work folder that fills up, an output folder
// renamed or made read-only during the batch or read-only before it, an
// input deleted, emptied, cut or overwritten after it was listed, a
// background deleted, a listed foreground that became a named pipe - and
// job modes 0 to 3 meeting a foreground replaced by another whole clip
// after it was listed; the picture modes 2 (its background), 5, 7 and 8
// meeting a listed picture whose header claims more pixels than the
// reader takes or than its bytes hold; job modes 0, 1 and 2 meeting a
// tool killed from outside at every run of a row (the out-of-memory
// killer), which prints no error line of its own; job mode 8 also meeting
// a work or output disk that fills while its slots write frames and
// outputs, also where the space comes back before the row's end is read.
// The failed row shows its failure text and the reason, no output of its
// name is left, and the good rows are made. Job mode 8 in 1, 3 and 30
// slots then meets the faults of a running series: no row of it ends
// without a reason.
//
// The full disks and the read-only folder are small tmpfs file systems
// mounted on the output or work folder (the superuser is not stopped by a
// folder's permissions, but a read-only file system stops everyone);
// where mounting is not allowed those rows skip.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/fpub.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/partial_checks.h"
#include "support/small_disk.h"
#include "support/window_setup.h"
#include "toolrun/failure_reason.h"
#include "toolrun/output_verdict.h"

namespace {

enum class Fault {
    OutputFull,
    WorkFull,
    OutputRenamedDuring,
    OutputReadOnlyDuring,
    OutputReadOnlyBefore,
    InputDeleted,
    InputEmptied,
    InputCut,
    InputRandom,
    // Replaced by another whole clip of another shape and length.
    InputReplaced,
    // Overwritten with random bytes, on a row restored from a saved list
    // (no identity): the tool's own last error line says why.
    InputRandomRestoredRow,
    BackgroundDeleted,
    ForegroundPipe,
    // Job mode 8: the work folder fills while the slots write the blended
    // frames and the series; what the failed job wrote goes again, so the
    // disk has room by the time its row's end is read.
    WorkFillsWhileWriting,
    // Job mode 8: an output alone overflows the output folder; once its
    // hidden file is gone the folder has room again.
    OutputSpaceComesBack,
    // Overwritten (and listed so) with a picture whose header claims
    // 20000 x 20000 in a few hundred bytes, as a fuzzer found them: a JPEG
    // without its scan data, a PNG, a BMP of 2^31 bytes of pixels.
    JpegOverCeiling,
    PngOverCeiling,
    BmpOverCeiling,
    // A PNG header of 12000 x 12000 (below the ceiling) in 69 bytes.
    PngBeyondItsBytes,
    // Every run of the tool for the failing row dies of SIGKILL (the
    // system's out-of-memory killer, a crash), its retries too.
    ToolKilled,
};

bool hostilePicture(Fault f)
{
    return f == Fault::JpegOverCeiling || f == Fault::PngOverCeiling || f == Fault::BmpOverCeiling ||
           f == Fault::PngBeyondItsBytes;
}

QByteArray hostileBytes(Fault f)
{
    switch (f) {
    case Fault::JpegOverCeiling: return hostile::jpegClaiming(20000, 20000);
    case Fault::PngOverCeiling: return hostile::pngClaiming(20000, 20000);
    case Fault::BmpOverCeiling: return hostile::bmpClaiming(21845, 32768);
    default: return hostile::pngClaiming(12000, 12000);
    }
}

struct Case
{
    const char *name;
    int mode;
    int slotCount;
    Fault fault;
};

std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

// ---------------------------------------------------------------------------
// Media
// ---------------------------------------------------------------------------
QString sharedDir()
{
    static const QString d = fixtures::freshDir(QStringLiteral("reason-media"));
    return d;
}

// A clip of noise, which no encoder can make small: an output made of it
// overflows a small disk.
QString noiseClip(const QString &name, int w, int h, double seconds)
{
    const QString p = sharedDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=gray:s=%1x%2:r=25:d=%3,noise=alls=100:allf=t+u")
                                 .arg(w)
                                 .arg(h)
                                 .arg(seconds),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("30"),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                             QStringLiteral("aac"), QStringLiteral("-shortest"), p});
    return p;
}

QString solidClip(const QString &name, int w, int h, double seconds, const QString &colour)
{
    const QString p = sharedDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::makeClip(p, w, h, seconds, colour, 440);
    return p;
}

QString solidPicture(const QString &name, int w, int h, const QColor &colour)
{
    const QString p = sharedDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::makePicture(p, w, h, colour);
    return p;
}

QString noisePicture(const QString &name, int w, int h)
{
    const QString p = sharedDir() + u'/' + name;
    if (!QFileInfo::exists(p)) {
        QImage img(w, h, QImage::Format_RGB32);
        QRandomGenerator gen(7);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<quint32 *>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = 0xff000000u | (gen.generate() & 0xffffffu);
        }
        img.save(p);
    }
    return p;
}

// A copy of a shared file in the test's own folder: the faults change it.
QString ownCopy(const QString &shared, const QString &dir, const QString &name)
{
    const QString p = dir + u'/' + name;
    QFile::remove(p);
    QFile::copy(shared, p);
    return p;
}

// Ends the wait of whatever opened `pipe` for reading and still waits for
// a writer, should the program ever do that: a rescue, so that such a
// fault fails its test instead of holding it for ever.
class PipeRescue
{
public:
    explicit PipeRescue(const QString &pipe) : m_pipe(QFile::encodeName(pipe))
    {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; }))
                return;
            while (!m_cv.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_done; })) {
                m_rescued = true;
                const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~PipeRescue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    bool rescued() const { return m_rescued; }

private:
    QByteArray m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

// ---------------------------------------------------------------------------
// The batches
// ---------------------------------------------------------------------------
// Whole batches with their inputs made and listed, the small disks they
// need, and the scenes of each job mode.
class ReasonBatch : public PairBatchTest
{
protected:
    // What one case's batch is made of and what it must show.
    struct Scene
    {
        // The file the input faults change.
        QString target;
        // The row that must fail and its list; the failure text it starts
        // with.
        FlexGrid *failedList = nullptr;
        int failedRow = 0;
        QString failurePrefix = QStringLiteral("失败");
        // The outputs that must be made (names in the output folder) and
        // the one that must not.
        QStringList good;
        QString failed;
        // When a fault during the batch strikes: the first time this holds.
        std::function<bool()> due;
    };

    void SetUp() override
    {
        PairBatchTest::SetUp();
        media = fixtures::freshDir(QStringLiteral("reason-inputs"));
    }
    void TearDown() override
    {
        disks.clear();
        PairBatchTest::TearDown();
    }

    // A row as the add dialogs list it: with the file's identity (none
    // when it stands for a row restored from a saved list).
    void list(FlexGrid *g, const QString &path, int width, int height, const QString &duration)
    {
        winsetup::addMediaRow(g, path, width, height, duration);
        if (!restoredRows)
            g->setRowIdentity(g->rows() - 1, failreason::identityOf(path));
    }
    bool restoredRows = false;
    SmallDisk *mountOn(const QString &dir, qint64 bytes)
    {
        disks.push_back(std::make_unique<SmallDisk>(dir, bytes));
        return disks.back()->mounted() ? disks.back().get() : nullptr;
    }

    // Job mode 0: foregrounds f1 and f2 over one background, or, where the
    // background makes the fault (a full disk, a deleted background), f1
    // over b1 and then over b2.
    Scene modeZero(Fault fault)
    {
        winsetup::fillIfEmpty(w->CmbMatch, {}, 0);
        Scene s;
        s.failedList = w->MSFF;
        s.failedRow = fault == Fault::OutputFull || fault == Fault::WorkFull || fault == Fault::BackgroundDeleted ? 1 : 2;
        const QString b1 = ownCopy(solidClip(QStringLiteral("b1.mp4"), 640, 360, 2, QStringLiteral("blue")), media,
                                   QStringLiteral("b1.mp4"));
        const QString f1 = ownCopy(solidClip(QStringLiteral("f1.mp4"), 320, 240, 2, QStringLiteral("red")), media,
                                   QStringLiteral("f1.mp4"));
        list(w->MSFF, f1, 320, 240, QStringLiteral("2"));
        list(w->MSFB, b1, 640, 360, QStringLiteral("2"));
        s.good << QStringLiteral("f1_b1.mp4");
        if (s.failedRow == 1) {
            const QString b2 = fault == Fault::BackgroundDeleted
                                   ? ownCopy(b1, media, QStringLiteral("b2.mp4"))
                                   : ownCopy(noiseClip(QStringLiteral("noise640.mp4"), 640, 360, 2), media,
                                             QStringLiteral("b2.mp4"));
            list(w->MSFB, b2, 640, 360, QStringLiteral("2"));
            s.target = b2;
            s.failed = QStringLiteral("f1_b2.mp4");
        } else {
            const QString f2 = ownCopy(f1, media, QStringLiteral("f2.mp4"));
            list(w->MSFF, f2, 320, 240, QStringLiteral("2"));
            s.target = f2;
            s.failed = QStringLiteral("f2_b1.mp4");
        }
        s.due = [this] { return w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！")); };
        return s;
    }

    // Job modes 1 and 3: f1 and f2 over b1 and b2 in order, or over
    // backgrounds drawn from the list (b1 alone).
    Scene modeOneOrThree(int mode)
    {
        w->CmbMatch->setCurrentIndex(mode);
        w->CmbMatch_Click();
        w->TFSize->setText(QStringLiteral("50"));
        w->TSize2->setText(QStringLiteral("50"));
        winsetup::fillIfEmpty(w->CmbPos, {}, 0);
        Scene s;
        s.failedList = w->MSFF;
        s.failedRow = 2;
        const QString b1 = ownCopy(solidClip(QStringLiteral("b1.mp4"), 640, 360, 2, QStringLiteral("blue")), media,
                                   QStringLiteral("b1.mp4"));
        const QString f1 = ownCopy(solidClip(QStringLiteral("f1.mp4"), 320, 240, 2, QStringLiteral("red")), media,
                                   QStringLiteral("f1.mp4"));
        s.target = ownCopy(f1, media, QStringLiteral("f2.mp4"));
        list(w->MSFF, f1, 320, 240, QStringLiteral("2"));
        list(w->MSFF, s.target, 320, 240, QStringLiteral("2"));
        list(w->MSFB, b1, 640, 360, QStringLiteral("2"));
        if (mode == 1)
            list(w->MSFB, ownCopy(b1, media, QStringLiteral("b2.mp4")), 640, 360, QStringLiteral("2"));
        s.good << QStringLiteral("f1_b1.mp4");
        s.failed = mode == 1 ? QStringLiteral("f2_b2.mp4") : QStringLiteral("f2_b1.mp4");
        s.due = [this] { return w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！")); };
        return s;
    }

    // Job mode 2: videos f1 and f2, each over a picture background between
    // caption bands; or, where the background makes the fault, f1 alone
    // over it.
    Scene modeTwo(Fault fault)
    {
        w->CmbMatch->setCurrentIndex(2);
        w->CmbMatch_Click();
        winsetup::fillCaptionFonts(*w);
        w->ChPicBack->setChecked(true);
        w->TNum->setText(QStringLiteral("1"));
        Scene s;
        s.failedList = w->MSFF;
        s.failedRow = 2;
        const QString f1 = ownCopy(solidClip(QStringLiteral("f1.mp4"), 320, 240, 2, QStringLiteral("red")), media,
                                   QStringLiteral("f1.mp4"));
        s.target = ownCopy(f1, media, QStringLiteral("f2.mp4"));
        const QString b1 = ownCopy(solidPicture(QStringLiteral("b1.jpg"), 160, 120, Qt::blue), media, QStringLiteral("b1.jpg"));
        list(w->MSFF, f1, 320, 240, QStringLiteral("2"));
        if (hostilePicture(fault)) {
            list(w->MSFB, b1, 160, 120, QStringLiteral("0"));
            s.target = b1;
            s.failedRow = 1;
            s.failed = QStringLiteral("f1.mp4");
            return s;
        }
        list(w->MSFF, s.target, 320, 240, QStringLiteral("2"));
        list(w->MSFB, b1, 160, 120, QStringLiteral("0"));
        s.good << QStringLiteral("f1.mp4");
        s.failed = QStringLiteral("f2.mp4");
        s.due = [this] { return QFileInfo::exists(out + QStringLiteral("/f1.mp4")); };
        return s;
    }

    // Job mode 5: pictures f1 and f2 into backgrounds b1 and b2 in order.
    Scene modeFive(Fault fault)
    {
        w->CmbMatch->setCurrentIndex(5);
        w->CmbMatch_Click();
        winsetup::fillCaptionFonts(*w);
        Scene s;
        s.failedList = w->MSFF;
        s.failedRow = 2;
        const QString f1 = ownCopy(solidPicture(QStringLiteral("f1.png"), 80, 60, Qt::red), media, QStringLiteral("f1.png"));
        const QString f2 = ownCopy(f1, media, QStringLiteral("f2.png"));
        const QString b1 =
            ownCopy(solidPicture(QStringLiteral("b1.jpg"), 160, 120, Qt::blue), media, QStringLiteral("b1.jpg"));
        // A background whose picture a full disk cannot take: noise (no
        // small output) at a size whose work pictures do not fit either.
        const QString b2 = fault == Fault::OutputFull || fault == Fault::WorkFull
                               ? ownCopy(noisePicture(QStringLiteral("noise.png"), 1200, 900), media, QStringLiteral("b2.png"))
                               : ownCopy(b1, media, QStringLiteral("b2.jpg"));
        const QSize b2Size = QImage(b2).size();
        list(w->MSFF, f1, 80, 60, QStringLiteral("0"));
        list(w->MSFF, f2, 80, 60, QStringLiteral("0"));
        list(w->MSFB, b1, 160, 120, QStringLiteral("0"));
        list(w->MSFB, b2, b2Size.width(), b2Size.height(), QStringLiteral("0"));
        s.target = fault == Fault::BackgroundDeleted ? b2 : f2;
        // The outputs are JPEGs named after the foregrounds.
        s.good << QStringLiteral("f1.jpg");
        s.failed = QStringLiteral("f2.jpg");
        s.due = [this] { return w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！")); };
        return s;
    }

    // Job mode 7: a picture array of each listed picture (1 x 1, in list
    // order, 1920 x 1080): a plain picture, then the one the fault meets.
    Scene modeSeven(Fault fault)
    {
        winsetup::fillIfEmpty(w->CmbRows, winsetup::numbers(1, 16), 0);
        winsetup::fillIfEmpty(w->CmbCols, winsetup::numbers(1, 16), 0);
        {
            const QSignalBlocker block(w->CmbMatch);
            w->CmbMatch->setCurrentIndex(7);
        }
        w->TCoupleName->setText(QStringLiteral("mix"));
        w->TCouple->setText(QStringLiteral("1"));
        w->ChOrder->setChecked(true);
        w->ChPicsToV->setChecked(false);
        w->ChAutoSize->setChecked(false);
        FPub::SetComboText(w->CmbOutSize, QStringLiteral("1920x1080"));
        w->show();
        Scene s;
        const QString p1 = ownCopy(solidPicture(QStringLiteral("p1.png"), 160, 120, Qt::red), media, QStringLiteral("p1.png"));
        const QString p2 = fault == Fault::OutputFull
                               ? ownCopy(noisePicture(QStringLiteral("noise1080.png"), 1920, 1080), media,
                                         QStringLiteral("p2.png"))
                               : ownCopy(p1, media, QStringLiteral("p2.png"));
        const QSize p2Size = QImage(p2).size();
        list(w->MSFF, p1, 160, 120, QStringLiteral("0"));
        list(w->MSFF, p2, p2Size.width(), p2Size.height(), QStringLiteral("0"));
        s.target = p2;
        s.failedList = w->MSFF;
        // A picture that cannot be read says so on its own row; an output
        // that fails, on the first row, where every output of the array
        // reports.
        const bool inputFault = fault == Fault::InputDeleted || fault == Fault::InputEmptied ||
                                fault == Fault::InputCut || fault == Fault::InputRandom ||
                                fault == Fault::ForegroundPipe || hostilePicture(fault);
        s.failedRow = inputFault ? 2 : 1;
        s.good << QStringLiteral("mix(00001).jpg");
        s.failed = QStringLiteral("mix(00002).jpg");
        s.due = [this] { return w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！")); };
        return s;
    }

    // The options of a plain blend series in `slotCount` slots.
    void seriesOptions(int slotCount)
    {
        winsetup::fillIfEmpty(w->CmbMatch, {}, 8);
        {
            const QSignalBlocker block(w->CmbMixEffect);
            w->CmbMixEffect->setCurrentIndex(1);
        }
        winsetup::fillIfEmpty(w->CmbMixComp, winsetup::numbers(16, 51), 6);
        winsetup::fillIfEmpty(w->CmbThreaads, {}, slotCount - 1);
        w->TMixTouM2->setText(QStringLiteral("100"));
        w->TMixTouM->setText(QStringLiteral("100"));
        // The blend window must be longer than 3 s.
        w->TStart->setText(QStringLiteral("0.4"));
        w->TEnd->setText(QStringLiteral("3.6"));
        w->ChKeep->setChecked(false);
        w->ChOverFull->setChecked(false);
        w->ChRndToum->setChecked(false);
    }

    // Job mode 8: pictures p1 and p2 blended into main video m1, or, where
    // the main video makes the fault (a full disk, a deleted main video, a
    // fault during the batch), into m1 and then m2.
    Scene modeEight(Fault fault, int slotCount)
    {
        seriesOptions(slotCount);
        Scene s;
        // Small frames: the work folder of a full-disk case holds them.
        const QString m1 = ownCopy(solidClip(QStringLiteral("m1.mp4"), 80, 60, 4, QStringLiteral("blue")), media,
                                   QStringLiteral("m1.mp4"));
        const QString p1 = ownCopy(solidPicture(QStringLiteral("p1.png"), 80, 60, Qt::red), media, QStringLiteral("p1.png"));
        const QString p2 = ownCopy(p1, media, QStringLiteral("p2.png"));
        list(w->MSFB, m1, 80, 60, QStringLiteral("4"));
        list(w->MSFF, p1, 80, 60, QString());
        list(w->MSFF, p2, 80, 60, QString());
        const bool fills = fault == Fault::OutputFull || fault == Fault::WorkFull ||
                           fault == Fault::WorkFillsWhileWriting || fault == Fault::OutputSpaceComesBack;
        const bool secondMain = fills || fault == Fault::BackgroundDeleted || fault == Fault::OutputRenamedDuring ||
                                fault == Fault::OutputReadOnlyDuring || fault == Fault::OutputReadOnlyBefore;
        if (secondMain) {
            const bool big = fills;
            const QString m2 = big ? ownCopy(noiseClip(QStringLiteral("noise320.mp4"), 320, 240, 4), media,
                                             QStringLiteral("m2.mp4"))
                                   : ownCopy(m1, media, QStringLiteral("m2.mp4"));
            list(w->MSFB, m2, big ? 320 : 80, big ? 240 : 60, QStringLiteral("4"));
            s.target = m2;
            s.good << QStringLiteral("1-1.mp4") << QStringLiteral("1-2.mp4");
            s.failed = QStringLiteral("2-1.mp4");
            // A main video that cannot be read, or whose frames fill the
            // work folder, fails on its own row; its pictures' outputs on
            // the pictures' rows.
            const bool mainFails = fault == Fault::WorkFull || fault == Fault::BackgroundDeleted;
            s.failedList = mainFails ? w->MSFB : w->MSFF;
            s.failedRow = mainFails ? 2 : 1;
            s.due = [this] { return w->MSFB->textMatrix(2, 6) == QStringLiteral("初始化中..."); };
        } else {
            s.target = p2;
            s.good << QStringLiteral("1-1.mp4");
            s.failed = QStringLiteral("1-2.mp4");
            s.failedList = w->MSFF;
            s.failedRow = 2;
        }
        return s;
    }

    std::vector<std::unique_ptr<SmallDisk>> disks;
    QString media;
};

class FailureReasons : public ReasonBatch, public ::testing::WithParamInterface<Case>
{
};

QByteArray randomBytes(qint64 n)
{
    QByteArray b(n, '\0');
    QRandomGenerator gen(11);
    for (char &c : b)
        c = char(gen.generate() & 0xff);
    return b;
}

// The reason a case expects, and whether the row's text is exactly the
// picture array's own text of an unreadable picture.
QString expectedReason(const Case &c, const QString &target, bool *exact)
{
    const QString name = QFileInfo(target).fileName();
    *exact = false;
    if (c.mode == 7) {
        *exact = true;
        switch (c.fault) {
        case Fault::InputDeleted: return QStringLiteral("失败；文件不存在");
        case Fault::InputEmptied: return QStringLiteral("失败；空文件");
        // A PNG cut short ends inside a chunk that claims more than the
        // bytes left: damaged, as the reader judges it before decoding.
        case Fault::InputCut: return QStringLiteral("失败；图片文件已损坏");
        case Fault::InputRandom: return QStringLiteral("失败；无法读取图片");
        case Fault::ForegroundPipe: return QStringLiteral("失败；不是普通文件");
        case Fault::JpegOverCeiling:
        case Fault::PngOverCeiling:
        case Fault::BmpOverCeiling: return QStringLiteral("失败；图片尺寸超出上限");
        case Fault::PngBeyondItsBytes: return QStringLiteral("失败；图片文件已损坏");
        default: *exact = false; break;
        }
    }
    switch (c.fault) {
    case Fault::OutputFull: return QStringLiteral("输出目录空间已满");
    case Fault::WorkFull: return QStringLiteral("工作目录空间已满");
    case Fault::OutputRenamedDuring: return QStringLiteral("输出目录不存在");
    case Fault::OutputReadOnlyDuring: return QStringLiteral("输出目录只读");
    case Fault::OutputReadOnlyBefore: return {};
    case Fault::InputDeleted:
    case Fault::BackgroundDeleted: return QStringLiteral("输入文件不存在：") + name;
    case Fault::InputEmptied: return QStringLiteral("输入文件为空：") + name;
    case Fault::InputCut:
    case Fault::InputRandom:
    case Fault::InputReplaced: return QStringLiteral("输入文件已改变：") + name;
    case Fault::InputRandomRestoredRow: return name + QStringLiteral(": Invalid data found when processing input");
    case Fault::ForegroundPipe: return QStringLiteral("不是普通文件：") + name;
    case Fault::WorkFillsWhileWriting: return QStringLiteral("工作目录空间已满");
    case Fault::OutputSpaceComesBack: return QStringLiteral("输出目录空间已满");
    case Fault::JpegOverCeiling:
    case Fault::PngOverCeiling:
    case Fault::BmpOverCeiling: return QStringLiteral("图片尺寸超出上限：") + name;
    case Fault::PngBeyondItsBytes: return QStringLiteral("图片文件已损坏：") + name;
    case Fault::ToolKilled: return QStringLiteral("进程被意外终止");
    }
    return {};
}

} // namespace

TEST_P(FailureReasons, TheFailedRowSaysWhyAndTheGoodRowsAreMade)
{
    const Case c = GetParam();
    // The disks a case needs are mounted before its lists are made.
    if (c.fault == Fault::OutputFull || c.fault == Fault::OutputReadOnlyDuring ||
        c.fault == Fault::OutputReadOnlyBefore || c.fault == Fault::OutputSpaceComesBack) {
        // The output that comes back leaves more than a full folder's
        // margin free once it is gone.
        const qint64 size = c.fault == Fault::OutputFull             ? 1024 * 1024
                            : c.fault == Fault::OutputSpaceComesBack ? 1536 * 1024
                                                                     : 64 * 1024 * 1024;
        if (!mountOn(out, size))
            GTEST_SKIP() << "no right to mount a file system here";
    }
    if (c.fault == Fault::WorkFull || c.fault == Fault::WorkFillsWhileWriting) {
        // Room for the good rows' work files, not for the failing one's:
        // with the disk that fills while writing, room for the second main
        // video's frames and one picture's blended frames (17 and 13 MB),
        // not for its series (17 MB) nor for two pictures' frames at once.
        const qint64 size = c.fault == Fault::WorkFillsWhileWriting ? 36 * 1024 * 1024
                            : c.mode == 8                            ? 12 * 1024 * 1024
                                                                     : 1024 * 1024;
        if (!mountOn(work, size))
            GTEST_SKIP() << "no right to mount a file system here";
        ASSERT_TRUE(winsetup::stageWindow(*w, work, out));
    }

    restoredRows = c.fault == Fault::InputRandomRestoredRow;
    Scene s;
    switch (c.mode) {
    case 0: s = modeZero(c.fault); break;
    case 1:
    case 3: s = modeOneOrThree(c.mode); break;
    case 2: s = modeTwo(c.fault); break;
    case 5: s = modeFive(c.fault); break;
    case 7: s = modeSeven(c.fault); break;
    default: s = modeEight(c.fault, c.slotCount); break;
    }
    ASSERT_TRUE(QFileInfo(s.target).isFile());

    // The faults that strike before the batch.
    std::unique_ptr<PipeRescue> rescue;
    switch (c.fault) {
    case Fault::InputDeleted:
    case Fault::BackgroundDeleted:
        ASSERT_TRUE(QFile::remove(s.target));
        break;
    case Fault::InputEmptied: {
        QFile f(s.target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        break;
    }
    case Fault::InputCut:
        ASSERT_TRUE(QFile::resize(s.target, QFileInfo(s.target).size() / 3));
        break;
    case Fault::InputRandom:
    case Fault::InputRandomRestoredRow: {
        const qint64 n = QFileInfo(s.target).size();
        QFile f(s.target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(randomBytes(n)), n);
        break;
    }
    case Fault::InputReplaced: {
        // Another whole clip, wider and longer, under the listed name: laid
        // by the row's old size it would come out squeezed.
        const QString other = media + QStringLiteral("/other.mp4");
        ASSERT_TRUE(fixtures::makeClip(other, 640, 180, 3, QStringLiteral("green"), 700));
        ASSERT_TRUE(QFile::remove(s.target));
        ASSERT_TRUE(QFile::rename(other, s.target));
        break;
    }
    case Fault::ForegroundPipe:
        ASSERT_TRUE(QFile::remove(s.target));
        ASSERT_EQ(::mkfifo(QFile::encodeName(s.target).constData(), 0644), 0);
        rescue = std::make_unique<PipeRescue>(s.target);
        break;
    case Fault::OutputReadOnlyBefore:
        ASSERT_TRUE(disks.back()->makeReadOnly());
        break;
    case Fault::JpegOverCeiling:
    case Fault::PngOverCeiling:
    case Fault::BmpOverCeiling:
    case Fault::PngBeyondItsBytes:
        // The file as it was listed: only its header can say why it fails.
        {
            QFile f(s.target);
            const QByteArray bytes = hostileBytes(c.fault);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        for (FlexGrid *g : {w->MSFF, w->MSFB})
            for (int r = 1; r < g->rows(); ++r)
                if (g->rowPath(r) == s.target)
                    g->setRowIdentity(r, failreason::identityOf(s.target));
        break;
    default:
        break;
    }

    // The faults that strike during it, once the good rows are made.
    QString outNow = out;
    bool struck = false;
    if (c.fault == Fault::OutputRenamedDuring || c.fault == Fault::OutputReadOnlyDuring) {
        const auto strike = [&] {
            if (struck || !s.due())
                return;
            struck = true;
            if (c.fault == Fault::OutputRenamedDuring) {
                outNow = out + QStringLiteral("-renamed");
                ASSERT_TRUE(QDir().rename(out, outNow));
            } else {
                ASSERT_TRUE(disks.back()->makeReadOnly());
            }
        };
        // Straight from the change of the status cell, before the batch
        // goes on to the next row.
        for (FlexGrid *g : {w->MSFF, w->MSFB})
            QObject::connect(g, &QTableWidget::cellChanged, w.get(), strike);
    }

    // Once the good rows are made, every tool the batch starts is killed.
    QTimer killer;
    if (c.fault == Fault::ToolKilled) {
        QObject::connect(&killer, &QTimer::timeout, w.get(), [&] {
            if (!s.due())
                return;
            const QList<QProcess *> tools =
                procs::running(QStringLiteral("RorIredi.exe")) + procs::running(QStringLiteral("RorIredi64.exe"));
            for (QProcess *p : tools) {
                struck = true;
                ::kill(pid_t(p->processId()), SIGKILL);
            }
        });
        killer.start(2);
    }

    sui.ui.clear();
    // A full disk's question: cancel; the finish: do not open the folder.
    sui.ui.answers = {MsgResult::Cancel, MsgResult::Cancel, MsgResult::Cancel};
    // Job mode 2 first asks whether the output disk has room.
    if (c.mode == 2)
        sui.ui.answers.push_front(MsgResult::Yes);
    w->CmdDo_Click();

    if (rescue)
        EXPECT_FALSE(rescue->rescued()) << "the batch waited for a writer of the named pipe";

    if (c.fault == Fault::OutputReadOnlyBefore) {
        // Refused before the first row, with the folder named.
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("输出目录无法创建：") + out);
        EXPECT_TRUE(partialcheck::filesBelow(out).isEmpty());
        for (int r = 1; r < w->MSFF->rows(); ++r)
            EXPECT_TRUE(w->MSFF->textMatrix(r, 6).isEmpty()) << r;
        return;
    }
    if (c.fault == Fault::OutputRenamedDuring || c.fault == Fault::OutputReadOnlyDuring ||
        c.fault == Fault::ToolKilled)
        EXPECT_TRUE(struck);
    // The question of a full output disk in the picture modes stays.
    if (c.fault == Fault::OutputFull && (c.mode == 5 || c.mode == 7)) {
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_TRUE(sui.ui.messages[0].text.contains(QStringLiteral("空间不足"))) << sui.ui.messages[0].text.toStdString();
        EXPECT_EQ(sui.ui.messages[0].buttons, MsgButtons::RetryCancel);
    }

    bool exact = false;
    const QString reason = expectedReason(c, s.target, &exact);
    const QString cell = s.failedList->textMatrix(s.failedRow, 6);
    SCOPED_TRACE(cell.toStdString() + " | " + sui.ui.texts().join(u'|').toStdString());
    if (exact) {
        EXPECT_EQ(cell, reason);
    } else {
        EXPECT_TRUE(cell.startsWith(s.failurePrefix) || cell.startsWith(QStringLiteral("异常！")));
        EXPECT_TRUE(cell.endsWith(QStringLiteral("；") + reason)) << reason.toStdString();
    }

    // No output of the failed row's name, nothing half-written, and the
    // good rows' outputs whole.
    EXPECT_FALSE(QFileInfo::exists(outNow + u'/' + s.failed));
    EXPECT_TRUE(partialcheck::oursBelow(outNow).isEmpty()) << partialcheck::oursBelow(outNow).join(u' ').toStdString();
    for (const QString &g : s.good) {
        const QString path = outNow + u'/' + g;
        if (g.endsWith(QStringLiteral(".mp4")))
            EXPECT_TRUE(verdict::videoFileGood(path)) << g.toStdString();
        else
            EXPECT_FALSE(pictureio::readPicture(path).isNull()) << g.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, FailureReasons,
    ::testing::Values(
        Case{"Mode0OutputFull", 0, 1, Fault::OutputFull}, Case{"Mode0WorkFull", 0, 1, Fault::WorkFull},
        Case{"Mode0OutputRenamed", 0, 1, Fault::OutputRenamedDuring},
        Case{"Mode0OutputReadOnly", 0, 1, Fault::OutputReadOnlyDuring},
        Case{"Mode0OutputReadOnlyBefore", 0, 1, Fault::OutputReadOnlyBefore},
        Case{"Mode0InputDeleted", 0, 1, Fault::InputDeleted}, Case{"Mode0InputEmptied", 0, 1, Fault::InputEmptied},
        Case{"Mode0InputCut", 0, 1, Fault::InputCut}, Case{"Mode0InputRandom", 0, 1, Fault::InputRandom},
        Case{"Mode0InputRandomRestoredRow", 0, 1, Fault::InputRandomRestoredRow},
        Case{"Mode0BackgroundDeleted", 0, 1, Fault::BackgroundDeleted},
        Case{"Mode0ForegroundPipe", 0, 1, Fault::ForegroundPipe},
        Case{"Mode0InputReplaced", 0, 1, Fault::InputReplaced},
        Case{"Mode0ToolKilled", 0, 1, Fault::ToolKilled}, Case{"Mode1ToolKilled", 1, 1, Fault::ToolKilled},
        Case{"Mode2ToolKilled", 2, 1, Fault::ToolKilled},
        Case{"Mode1InputReplaced", 1, 1, Fault::InputReplaced},
        Case{"Mode2InputReplaced", 2, 1, Fault::InputReplaced},
        Case{"Mode2BackgroundJpegOverCeiling", 2, 1, Fault::JpegOverCeiling},
        Case{"Mode3InputReplaced", 3, 1, Fault::InputReplaced},

        Case{"Mode5OutputFull", 5, 1, Fault::OutputFull}, Case{"Mode5WorkFull", 5, 1, Fault::WorkFull},
        Case{"Mode5OutputRenamed", 5, 1, Fault::OutputRenamedDuring},
        Case{"Mode5OutputReadOnly", 5, 1, Fault::OutputReadOnlyDuring},
        Case{"Mode5OutputReadOnlyBefore", 5, 1, Fault::OutputReadOnlyBefore},
        Case{"Mode5InputDeleted", 5, 1, Fault::InputDeleted}, Case{"Mode5InputEmptied", 5, 1, Fault::InputEmptied},
        Case{"Mode5InputCut", 5, 1, Fault::InputCut}, Case{"Mode5InputRandom", 5, 1, Fault::InputRandom},
        Case{"Mode5BackgroundDeleted", 5, 1, Fault::BackgroundDeleted},
        Case{"Mode5ForegroundPipe", 5, 1, Fault::ForegroundPipe},
        Case{"Mode5JpegOverCeiling", 5, 1, Fault::JpegOverCeiling},
        Case{"Mode5PngOverCeiling", 5, 1, Fault::PngOverCeiling},
        Case{"Mode5BmpOverCeiling", 5, 1, Fault::BmpOverCeiling},
        Case{"Mode5PngBeyondItsBytes", 5, 1, Fault::PngBeyondItsBytes},

        Case{"Mode7OutputFull", 7, 1, Fault::OutputFull},
        Case{"Mode7OutputRenamed", 7, 1, Fault::OutputRenamedDuring},
        Case{"Mode7OutputReadOnly", 7, 1, Fault::OutputReadOnlyDuring},
        Case{"Mode7OutputReadOnlyBefore", 7, 1, Fault::OutputReadOnlyBefore},
        Case{"Mode7InputDeleted", 7, 1, Fault::InputDeleted}, Case{"Mode7InputEmptied", 7, 1, Fault::InputEmptied},
        Case{"Mode7InputCut", 7, 1, Fault::InputCut}, Case{"Mode7InputRandom", 7, 1, Fault::InputRandom},
        Case{"Mode7ForegroundPipe", 7, 1, Fault::ForegroundPipe},
        Case{"Mode7JpegOverCeiling", 7, 1, Fault::JpegOverCeiling},
        Case{"Mode7PngBeyondItsBytes", 7, 1, Fault::PngBeyondItsBytes},

        Case{"Mode8OneSlotOutputFull", 8, 1, Fault::OutputFull}, Case{"Mode8OneSlotWorkFull", 8, 1, Fault::WorkFull},
        Case{"Mode8OneSlotOutputRenamed", 8, 1, Fault::OutputRenamedDuring},
        Case{"Mode8OneSlotOutputReadOnly", 8, 1, Fault::OutputReadOnlyDuring},
        Case{"Mode8OneSlotOutputReadOnlyBefore", 8, 1, Fault::OutputReadOnlyBefore},
        Case{"Mode8OneSlotInputDeleted", 8, 1, Fault::InputDeleted},
        Case{"Mode8OneSlotInputEmptied", 8, 1, Fault::InputEmptied}, Case{"Mode8OneSlotInputCut", 8, 1, Fault::InputCut},
        Case{"Mode8OneSlotInputRandom", 8, 1, Fault::InputRandom},
        Case{"Mode8OneSlotMainVideoDeleted", 8, 1, Fault::BackgroundDeleted},
        Case{"Mode8OneSlotPicturePipe", 8, 1, Fault::ForegroundPipe},
        Case{"Mode8OneSlotJpegOverCeiling", 8, 1, Fault::JpegOverCeiling},
        Case{"Mode8OneSlotPngOverCeiling", 8, 1, Fault::PngOverCeiling},
        Case{"Mode8OneSlotBmpOverCeiling", 8, 1, Fault::BmpOverCeiling},
        Case{"Mode8OneSlotPngBeyondItsBytes", 8, 1, Fault::PngBeyondItsBytes},

        Case{"Mode8ThreeSlotsOutputFull", 8, 3, Fault::OutputFull},
        Case{"Mode8ThreeSlotsWorkFull", 8, 3, Fault::WorkFull},
        Case{"Mode8ThreeSlotsOutputRenamed", 8, 3, Fault::OutputRenamedDuring},
        Case{"Mode8ThreeSlotsOutputReadOnly", 8, 3, Fault::OutputReadOnlyDuring},
        Case{"Mode8ThreeSlotsInputDeleted", 8, 3, Fault::InputDeleted},
        Case{"Mode8ThreeSlotsInputRandom", 8, 3, Fault::InputRandom},
        Case{"Mode8ThreeSlotsMainVideoDeleted", 8, 3, Fault::BackgroundDeleted},
        Case{"Mode8ThreeSlotsPicturePipe", 8, 3, Fault::ForegroundPipe},
        Case{"Mode8OneSlotWorkFillsWhileWriting", 8, 1, Fault::WorkFillsWhileWriting},
        Case{"Mode8ThreeSlotsWorkFillsWhileWriting", 8, 3, Fault::WorkFillsWhileWriting},
        Case{"Mode8OneSlotOutputSpaceComesBack", 8, 1, Fault::OutputSpaceComesBack},
        Case{"Mode8ThreeSlotsOutputSpaceComesBack", 8, 3, Fault::OutputSpaceComesBack}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

namespace {

class FailuresStay : public FailureReasons
{
};

} // namespace

// A row used again later in the batch keeps showing its failure: job mode
// 0 lays f1 over a background deleted after listing, then over a good one
// (the second round would clear the row and write its "Ok" over it); job
// mode 7 makes an array of a picture deleted after listing, then one of a
// good picture, whose result goes to the first row too.
TEST_F(FailuresStay, AFailureStaysOnItsRowToTheEndOfTheBatch)
{
    struct Stay { int mode; QString gone, good, expected; };
    const Stay cases[] = {
        {0, QStringLiteral("b1.mp4"), QStringLiteral("f1_b2.mp4"), QStringLiteral("；输入文件不存在：b1.mp4")},
        {7, QStringLiteral("p1.png"), QStringLiteral("mix(00002).jpg"), QStringLiteral("失败；文件不存在")},
    };
    for (const Stay &c : cases) {
        SCOPED_TRACE(c.mode);
        w = std::make_unique<FPub>();
        ASSERT_TRUE(winsetup::preparePairBatch(*w, work, out));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        if (c.mode == 0) {
            winsetup::fillIfEmpty(w->CmbMatch, {}, 0);
            const QString f1 = ownCopy(solidClip(QStringLiteral("f1.mp4"), 320, 240, 2, QStringLiteral("red")), media,
                                       QStringLiteral("f1.mp4"));
            const QString b = solidClip(QStringLiteral("b1.mp4"), 640, 360, 2, QStringLiteral("blue"));
            list(w->MSFF, f1, 320, 240, QStringLiteral("2"));
            list(w->MSFB, ownCopy(b, media, QStringLiteral("b1.mp4")), 640, 360, QStringLiteral("2"));
            list(w->MSFB, ownCopy(b, media, QStringLiteral("b2.mp4")), 640, 360, QStringLiteral("2"));
        } else {
            modeSeven(Fault::InputDeleted);
        }
        ASSERT_TRUE(QFile::remove(media + u'/' + c.gone));
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel, MsgResult::Cancel};
        w->CmdDo_Click();
        const QString cell = w->MSFF->textMatrix(1, 6);
        if (c.mode == 0)
            EXPECT_TRUE(cell.startsWith(QStringLiteral("失败；")) && cell.endsWith(c.expected)) << cell.toStdString();
        else
            EXPECT_EQ(cell, c.expected);
        EXPECT_TRUE(QFileInfo::exists(out + u'/' + c.good)) << c.good.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
    }
}

// A row whose width or height cell is no number (a damaged saved list)
// cannot be tried: it says so, and the other rows are made.
TEST_F(FailuresStay, ARowWhoseSizeIsNoNumberSaysSo)
{
    winsetup::fillIfEmpty(w->CmbMatch, {}, 0);
    const QString f1 = solidClip(QStringLiteral("f1.mp4"), 320, 240, 2, QStringLiteral("red"));
    const QString b1 = solidClip(QStringLiteral("b1.mp4"), 640, 360, 2, QStringLiteral("blue"));
    list(w->MSFF, ownCopy(f1, media, QStringLiteral("f1.mp4")), 320, 240, QStringLiteral("2"));
    list(w->MSFF, ownCopy(f1, media, QStringLiteral("f2.mp4")), 320, 240, QStringLiteral("2"));
    list(w->MSFB, b1, 640, 360, QStringLiteral("2"));
    w->MSFF->setTextMatrix(2, 3, QStringLiteral("abc"));
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！")));
    const QString cell = w->MSFF->textMatrix(2, 6);
    EXPECT_TRUE(cell.startsWith(QStringLiteral("失败；")) && cell.endsWith(QStringLiteral("；列表行无效：宽高不是数字")))
        << cell.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("f1_b1.mp4")});
}

namespace {

// Job mode 8 with 1, 3 and 30 slots, one main video and four pictures,
// meeting a fault while it runs: the work or output disk fills up once the
// first blend is under way, the last picture is replaced by another
// picture once the batch has begun, or the first slot's process dies (the
// worker with several slots, its tool with one). Every row ends made and
// whole, or failed with the reason that fault gives: none ends as a bare
// failure text.
enum class SeriesFault { WorkFills, OutputFills, PictureReplaced, ProcessKilled };

struct SeriesCase
{
    int slotCount;
    SeriesFault fault;
};

std::string seriesCaseName(const ::testing::TestParamInfo<SeriesCase> &info)
{
    static const char *const faults[] = {"WorkFills", "OutputFills", "PictureReplaced", "ProcessKilled"};
    return "Slots" + std::to_string(info.param.slotCount) + faults[int(info.param.fault)];
}

class SeriesFaults : public ReasonBatch, public ::testing::WithParamInterface<SeriesCase>
{
};

} // namespace

TEST_P(SeriesFaults, EveryRowIsMadeOrSaysWhy)
{
    const SeriesCase c = GetParam();
    const bool workFills = c.fault == SeriesFault::WorkFills;
    const bool outputFills = c.fault == SeriesFault::OutputFills;
    SmallDisk *disk = nullptr;
    if (workFills || outputFills) {
        disk = mountOn(workFills ? work : out, 256 * 1024 * 1024);
        if (!disk)
            GTEST_SKIP() << "no right to mount a file system here";
        ASSERT_TRUE(winsetup::stageWindow(*w, work, out));
    }
    seriesOptions(c.slotCount);
    const QString main = ownCopy(noiseClip(QStringLiteral("noise320.mp4"), 320, 240, 4), media, QStringLiteral("m.mp4"));
    list(w->MSFB, main, 320, 240, QStringLiteral("4"));
    const QColor colours[] = {Qt::red, Qt::yellow, Qt::white, Qt::cyan};
    for (int i = 1; i <= 4; ++i) {
        const QString p = media + QStringLiteral("/p%1.png").arg(i);
        fixtures::makePicture(p, 320, 240, colours[i - 1]);
        list(w->MSFF, p, 320, 240, QString());
    }

    bool struck = false;
    bool armed = false;
    std::unique_ptr<QTimer> refill;
    const auto strike = [&](int row, const QString &text) {
        if (struck || armed)
            return;
        switch (c.fault) {
        case SeriesFault::WorkFills:
        case SeriesFault::OutputFills:
            if (!text.startsWith(QStringLiteral("正片叠底中")))
                return;
            struck = true;
            disk->fillLeaving(workFills ? 512 * 1024 : 64 * 1024);
            if (workFills) {
                // A job that ends gives its work files' room back at once;
                // under load the jobs still writing could then all find
                // room again. The disk stays full as long as the batch runs.
                refill = std::make_unique<QTimer>();
                QObject::connect(refill.get(), &QTimer::timeout, w.get(), [disk] { disk->fillLeaving(512 * 1024); });
                refill->start(5);
            }
            break;
        case SeriesFault::PictureReplaced:
            if (row != 1 || text != QStringLiteral("临时文件清理中..."))
                return;
            struck = true;
            // Another whole picture, of another shape, under the listed
            // name.
            fixtures::makePicture(media + QStringLiteral("/p4.png"), 200, 300, Qt::green);
            break;
        case SeriesFault::ProcessKilled: {
            // One slot: the tool of every encode from the first on (a
            // single kill is met by the output's second attempt).
            const bool oneSlot = c.slotCount == 1;
            if (!text.startsWith(oneSlot ? QStringLiteral("临时视频压制Ok!") : QStringLiteral("正片叠底中")))
                return;
            armed = true;
            const QString name = oneSlot ? QStringLiteral("RorIredi.exe") : QStringLiteral("VUDAvazur1.exe");
            auto *killer = new QTimer(w.get());
            QObject::connect(killer, &QTimer::timeout, w.get(), [&struck, name, killer, oneSlot] {
                const QList<QProcess *> running = procs::running(name);
                if (running.isEmpty())
                    return;
                struck = true;
                ::kill(pid_t(running.first()->processId()), SIGKILL);
                if (!oneSlot)
                    killer->deleteLater();
            });
            killer->start(5);
            break;
        }
        }
    };
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int col) {
        if (col == 6)
            strike(r + 1, w->MSFF->textMatrix(r + 1, 6));
    });

    sui.ui.clear();
    // The one-slot blend asks to make room on a full disk: cancel, as
    // every other question.
    for (int k = 0; k < 40; ++k)
        sui.ui.answers.push_back(MsgResult::Cancel);
    w->CmdDo_Click();
    refill.reset();
    ASSERT_TRUE(struck);

    const QString reason = workFills                              ? QStringLiteral("工作目录空间已满")
                           : outputFills                          ? QStringLiteral("输出目录空间已满")
                           : c.fault == SeriesFault::PictureReplaced ? QStringLiteral("输入文件已改变：p4.png")
                                                                  : QStringLiteral("进程被意外终止");
    int failed = 0;
    for (int i = 1; i <= 4; ++i) {
        const QString cell = w->MSFF->textMatrix(i, 6);
        const QString output = out + QStringLiteral("/1-%1.mp4").arg(i);
        SCOPED_TRACE(std::to_string(i) + " " + cell.toStdString());
        if (cell.startsWith(QStringLiteral("Ok！"))) {
            EXPECT_TRUE(verdict::videoFileGood(output));
            continue;
        }
        ++failed;
        EXPECT_TRUE(cell.startsWith(QStringLiteral("失败")) || cell.startsWith(QStringLiteral("异常！")));
        EXPECT_TRUE(cell.endsWith(QStringLiteral("；") + reason)) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    EXPECT_GE(failed, 1);
    if (c.fault == SeriesFault::PictureReplaced)
        EXPECT_EQ(failed, 1);
    EXPECT_TRUE(w->Stb->panelText(5).contains(QStringLiteral("失败：%1个").arg(failed)))
        << w->Stb->panelText(5).toStdString();
    EXPECT_TRUE(partialcheck::oursBelow(out).isEmpty()) << partialcheck::oursBelow(out).join(u' ').toStdString();
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, SeriesFaults,
    ::testing::Values(SeriesCase{1, SeriesFault::WorkFills}, SeriesCase{3, SeriesFault::WorkFills},
                      SeriesCase{30, SeriesFault::WorkFills}, SeriesCase{1, SeriesFault::OutputFills},
                      SeriesCase{3, SeriesFault::OutputFills}, SeriesCase{30, SeriesFault::OutputFills},
                      SeriesCase{1, SeriesFault::PictureReplaced}, SeriesCase{3, SeriesFault::PictureReplaced},
                      SeriesCase{30, SeriesFault::PictureReplaced}, SeriesCase{1, SeriesFault::ProcessKilled},
                      SeriesCase{3, SeriesFault::ProcessKilled}, SeriesCase{30, SeriesFault::ProcessKilled}),
    seriesCaseName);
