#include "app/fpub.h"
#include "app/utf8_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLockFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include "app/font_table.h"
#include "app/media_lists_internal.h"
#include "app/resume_lists.h"
#include "app/single_instance.h"
#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "toolrun/system_utils.h"
#include "toolrun/tool_start.h"
#include "update/package_facts.h"

// Start-up: everything a job needs before the window first shows, in a
// fixed order, because each selection below runs its control's handler and
// later steps rely on what earlier ones left. A step that fails is passed
// over and the next one runs.

namespace {

// Adds items without a handler running; the selection is left as it was
// (none, for the combos start-up fills).
void addNumbers(std::initializer_list<QComboBox *> combos, int from, int to)
{
    for (QComboBox *c : combos) {
        const QSignalBlocker block(c);
        const int keep = c->currentIndex();
        for (int i = from; i <= to; ++i)
            c->addItem(QString::number(i));
        c->setCurrentIndex(keep);
    }
}

void addItems(QComboBox *c, const QStringList &items)
{
    const QSignalBlocker block(c);
    const int keep = c->currentIndex();
    c->addItems(items);
    c->setCurrentIndex(keep);
}

// Selecting runs the combo's handler when the index changes.
void select(QComboBox *c, int index)
{
    if (index >= 0 && index < c->count())
        c->setCurrentIndex(index);
}

// Repeats `attempt` on a short timer, with the window's events running in
// between, until it reports done or `limitMs` passed.
void retryFor(int limitMs, const std::function<bool()> &attempt)
{
    if (attempt())
        return;
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (attempt() || clock.elapsed() > limitMs)
            loop.quit();
    });
    tick.start(100);
    loop.exec();
}

// The files an update leaves behind: the program file moved aside.
QStringList oldProgramFiles()
{
    const QString dir = folders::programDir();
    QStringList files = {dir + u'/' + update::backupFileName(folders::programFileName()),
                         dir + u'/' + update::backupFileName(QStringLiteral("Tandemix"))};
    files.removeDuplicates();
    return files;
}

bool removeOldProgramFiles()
{
    bool allGone = true;
    for (const QString &f : oldProgramFiles()) {
        QFile::remove(f);
        allGone = allGone && !QFileInfo::exists(f);
    }
    return allGone;
}

// Deletes the ordinary files of the work folder (hidden files and folders
// stay), giving up after 6 s on files that will not go.
void emptyWorkFolder(const QString &workDir)
{
    if (workDir.isEmpty())
        return;
    const QDir dir(workDir);
    QElapsedTimer clock;
    clock.start();
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        QFile::remove(dir.filePath(name));
        FPub::pumpEvents();
        if (clock.elapsed() > 6000)
            break;
    }
}

} // namespace

void FPub::Form_Load()
{
    // 1. The argument: only "reboot" and "1", exactly, mean anything.
    const QString arg = StartArgument;

    // 2. The picture component needs no registration here.

    // 3. Only the general page, colour page and player page to begin with.
    for (int t = 1; t <= 7; ++t)
        SSTab1->setTabOn(t, false);
    SSTab1->setTabOn(5, true);

    // 4.
    addNumbers({CmbKoutu}, 1, 100);
    select(CmbKoutu, 19);
    // 5.
    ChBat->setEnabled(true);
    ChBat->setChecked(true);
    // 6.
    select(CmbColorKT, 0);
    // 7.
    addNumbers({CmbBlurs}, 1, 50);
    select(CmbBlurs, 19);
    // 8.
    SSTab1->setTabOn(8, true);
    // 9.
    MainCaption = windowTitle();
    // 10. The picture library.
    ImageWizardStartUp();
    // 11.
    addNumbers({CmbFontsizeTop, CmbFontsizeBtm}, 12, 200);
    // 12.
    addNumbers({CmbMixComp}, 16, 51);
    select(CmbMixComp, 6);
    // 13.
    for (QComboBox *c : {CmbColor, CmbZimu, CmbEff, CmbLen, CmbAudio})
        select(c, 0);
    // 14.
    addNumbers({CmbRows, CmbCols}, 1, 16);
    addNumbers({CmbMove}, 1, 30);
    // 15.
    select(CmbThreaads, 0);
    select(CmbMixEffect, 3);
    select(CmbMove, 19);
    select(CmbRows, 1);
    select(CmbCols, 1);
    select(CmbSize, 0);
    select(CmbEffect, 0);
    select(CmbFontsizeTop, 20);
    select(CmbFontsizeBtm, 10);
    select(CmbSize, 0);

    // 16. Caption fonts: the screen's families. "黑体" is the designed
    // choice; where it is not installed, the first family with Chinese
    // glyphs takes its place, since the captions are Chinese text.
    const QStringList families = fonts::screenFamilies();
    addItems(CmbFontTop, families);
    addItems(CmbFontBtm, families);
    int captionFont = CmbFontTop->findText(u8("黑体"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (captionFont < 0) {
        for (int i = 0; i < families.size(); ++i) {
            if (QFontDatabase::writingSystems(families[i])
                    .contains(QFontDatabase::SimplifiedChinese)) {
                captionFont = i;
                break;
            }
        }
    }
    if (captionFont >= 0) {
        select(CmbFontTop, captionFont);
        select(CmbFontBtm, captionFont);
    }

    // 17. A video tool of ours still running (none can be at this point in
    // a fresh process, but the call is cheap).
    KillProcessByName(QStringLiteral("RorIredi.exe"));
    // 18. The progress monitor keeps its own pattern.

    // 19. The argument.
    if (arg == QStringLiteral("reboot")) {
        // First start after an update: the old program file goes.
        retryFor(6000, removeOldProgramFiles);
        InstanceLock = instance::tryTake(instance::lockPath());
    } else {
        removeOldProgramFiles();
        // Taking ownership of the program file and granting rights is not
        // needed here: the program file belongs to the user who installed it.
        if (arg == QStringLiteral("1")) {
            RebootMe = true;
            InstanceLock = instance::tryTake(instance::lockPath());
        } else {
            const QString path = instance::lockPath();
            InstanceLock = instance::tryTake(path);
            if (!InstanceLock) {
                const qint64 other = instance::holderPid(path);
                if (instance::isOtherCopy(other)) {
                    MsgAnswer = int(msgBox(u8("是——放弃重复运行\r\n否——上次未正常成功关闭，强制关闭"),
                                           MsgButtons::YesNo, MsgIcon::Critical));
                    if (MsgAnswer == int(MsgResult::Yes)) {
                        // Not a second copy: end at once, without any shutdown step.
                        ExitRequested = true;
                        return;
                    }
                    // The earlier copy is stuck: end it (only it, never this
                    // one), and every copy that holds the lock after it.
                    for (int tries = 0; tries < 5 && !InstanceLock; ++tries) {
                        const qint64 holder = instance::holderPid(path);
                        if (instance::isOtherCopy(holder))
                            instance::endOtherCopy(holder);
                        InstanceLock = instance::tryTake(path);
                    }
                }
            }
        }
    }

    // After an update or for a resume the copy that started this one is
    // still ending and may hold the lock a moment longer; take it over as
    // soon as it is free, without holding up start-up.
    if (!InstanceLock && !ExitRequested) {
        auto *retry = new QTimer(this);
        retry->setInterval(500);
        connect(retry, &QTimer::timeout, this, [this, retry] {
            InstanceLock = instance::tryTake(instance::lockPath());
            if (InstanceLock)
                retry->deleteLater();
        });
        retry->start();
    }

    // 20. Always a 64-bit system here.
    Is64BitOS = QSysInfo::WordSize == 64;
    // 21. The add dialogs set their own file filters.
    select(CmbTouM, 0);
    // 22. The preview area inside the preview frame.
    PreviewAreaW = Frame3->width() - 10;
    PreviewAreaH = Frame3->height() - 30;
    // 23.
    select(CmbPos, 0);
    select(CmbMatch, 0);
    select(CmbSpeed, 0);
    // 24.
    if (PFor->parentWidget() != PBack)
        PFor->setParent(PBack);
    // 25.
    addNumbers({CmbComp}, 0, 50);
    select(CmbComp, 0);

    // 26.
    IsWin7OrLater = !folders::envAnyCase(QStringLiteral("programdata")).isEmpty();
    {
        bool ok = false;
        const int index = settings::get(QStringLiteral("AccIndex"), QStringLiteral("0")).trimmed().toInt(&ok);
        HwAccelIndex = ok ? index : 0;
    }
    HwAccelProbed = settings::get(QStringLiteral("CanAcc"), QStringLiteral("0")) == QStringLiteral("1");

    // 27. The work folder.
    ProgramFilesDir = folders::envAnyCase(QStringLiteral("programfiles"));
    WinDir = folders::envAnyCase(QStringLiteral("windir"));
    WorkDir = folders::workDir();
    folders::makePath(WorkDir);

    // 28.
    // The work folder itself would lose its outputs to the next sweep;
    // setOutDir turns it into the work folder's output subfolder.
    setOutDir(WorkDir);
    select(CmbSpeed, 0);

    // 29. Empty the work folder of files; folders in it stay.
    emptyWorkFolder(WorkDir);

    // 30. Stage the video tool under the names the jobs start it by.
    bool staged = stageVideoTool(WorkDir, QStringLiteral("RorIredi.exe"));
    if (Is64BitOS)
        staged = stageVideoTool(WorkDir, QStringLiteral("RorIredi64.exe")) && staged;
    // Without the tool every job would only end in "失败"; say why at once.
    if (!staged)
        msgBox(QStringLiteral("未找到视频处理程序ffmpeg，请先安装ffmpeg（或用环境变量TANDEMIX_FFMPEG指定其路径）！"),
               MsgButtons::Ok, MsgIcon::Critical);

    // 31.
    select(CmbZimu, 0);
    addNumbers({CmbZimuSize}, 14, 80);
    select(CmbZimuSize, 26);

    // 32. The font table: names offered to the user beside the files the
    // subtitle filter takes. The default is "黑体"; when its file holds no
    // Chinese glyphs, the first named font that does is chosen instead.
    const QList<fonts::Entry> fixed = fonts::fixedTable();
    {
        const QSignalBlocker b1(CmbFontFile), b2(CmbZimuFont);
        for (const fonts::Entry &e : fixed) {
            CmbFontFile->addItem(e.file);
            CmbZimuFont->addItem(e.shown);
        }
        CmbFontFile->setCurrentIndex(-1);
        CmbZimuFont->setCurrentIndex(-1);
    }
    int subtitleFont = -1;
    if (fonts::hasChineseGlyphs(fixed.value(fonts::kDefaultSubtitleFont).file)) {
        subtitleFont = fonts::kDefaultSubtitleFont;
    } else {
        for (int i = 0; i < fixed.size(); ++i) {
            if (fonts::hasChineseGlyphs(fixed[i].file)) {
                subtitleFont = i;
                break;
            }
        }
    }
    select(CmbZimuFont, subtitleFont);
    {
        QStringList files, names;
        for (const QString &family : families) {
            const QString file = fonts::fileOfFamily(family);
            if (!file.isEmpty()) {
                files << file;
                names << family;
            }
        }
        addItems(CmbFontFile, files);
        addItems(CmbZimuFont, names);
    }

    // 33. List headers and column widths (pixels = twips / 15).
    const QStringList headers = {u8("视频/图片文件名"), u8("类型"), u8("路径"), u8("宽/像素"),
                                 u8("高/像素"), u8("时长/秒"), u8("状态")};
    const int widths[] = {133, 40, 67, 53, 53, 53, 280};
    for (FlexGrid *g : {MSFF, MSFB}) {
        for (int c = 0; c < headers.size(); ++c) {
            g->setTextMatrix(0, c, headers[c]);
            g->setColWidthPx(c, widths[c]);
        }
    }

    // 34. One item per usable processor count.
    CpuCount = qMax(1, QThread::idealThreadCount());
    {
        QStringList counts;
        for (int n = 2; n <= CpuCount; ++n)
            counts << u8("CPU线程数") + QString::number(n);
        addItems(CmbThreads, counts);
    }
    if (CmbThreads->count() > 0)
        CmbThreads->setEnabled(true);

    // 35. Is a newer version offered?
    UpdateCheck();

    // 36. The saved options.
    select(CmbThreads, 0);
    LoadSaveParam(true);

    // 37. Continue a batch after the hourly restart.
    if (RebootMe) {
        LoadResumeLists();
        show();
        // The start button is pressed: the batch continues from the saved
        // rows and runs to its end before start-up goes on.
        CmdDo_Click();
    }

    // 38. The opacity preview starts from the foreground picture.
    const QPixmap fore = PFor->pixmap();
    if (!fore.isNull())
        pictureio::savePicture(fore.toImage(), WorkDir + QStringLiteral("/PreToum.bmp"), pictureio::Bmp, 0);

    // 39.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        ScreenWidthPx = screen->size().width();
        ScreenHeightPx = screen->size().height();
    }

    // 40.
    addItems(CmbFrms, {QStringLiteral("0")});
    addNumbers({CmbFrms}, 12, 60);
    select(CmbFrms, 0);

    // 41.
    if (num::leadingNumber(TFSize->text()) < 1)
        TFSize->setText(QStringLiteral("85"));
}

void FPub::LoadResumeLists()
{
    const QString temp = folders::tempDir();
    // A list that is a link to a device, a pipe or a huge file is not read
    // (it would never end, or never start, the start-up): it is named and
    // its list stays empty.
    const auto load = [&](FlexGrid *grid, const QString &name) {
        const QString path = temp + u'/' + name;
        if (resume::load(grid, path) == resume::Read::Refused)
            msgBox(resume::refusedMessage(path), MsgButtons::Ok, MsgIcon::Critical);
    };
    load(MSFF, resume::kForeFile);
    LFor->setText(tagOf(LFor) + QString::number(MSFF->rows() - 1));
    load(MSFB, resume::kBackFile);
    LBack->setText(tagOf(LBack) + QString::number(MSFB->rows() - 1));
    // The buttons stand as the lists now allow, as after any load: the
    // resumed start may be refused, and the window must then be ready for
    // the user's own start.
    ApplyReadinessRule();
    listsui::applyTilingStep(*this);
}
