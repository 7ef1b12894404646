#pragma once
// The main window. It holds a job's whole state in its controls and in the
// module-level values below; the batch, the composers and the progress
// monitor read them while they run. The class is declared here once; its
// member functions are defined in the folders of the subsystems they
// belong to (src/toolrun, src/app, src/batch, src/textoverlay, ...).
//
// Controls carry the names the window code uses everywhere (and the same
// objectName); handlers are named Control_Event and are connected in
// src/app/wiring.cpp only.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "app/widgets.h"
#include "platform/settings.h"
#include "toolrun/tool_run_end.h"

class QLockFile;
namespace tiling {
struct Output;
}
namespace batch {
struct ColourOptions;
}
class QMediaPlayer;
class QVideoWidget;

class FPub : public QMainWindow
{
    Q_OBJECT
public:
    explicit FPub(QWidget *parent = nullptr);
    ~FPub() override;

    // The command-line argument the program was started with ("1",
    // "reboot" or anything else); read by Form_Load.
    QString StartArgument;

    // ------------------------------------------------------------------
    // Module-level state
    // ------------------------------------------------------------------
    // Tool-run state
    QString PipeOutput;
    // The last part of the output of the latest piped tool run, where a
    // failure looks for the tool's last error line.
    QString ToolOutputTail;
    bool PipeDone = false;
    bool PipeFailed = false;
    int JobTimeout = 0; // seconds; 0 = no limit
    // Job progress state
    QString JobStatusText;
    QDateTime ItemStart;
    QString CurOutFile;
    int CurForeRow = 0;
    int CurBackRow = 0;
    // Batch position
    QDateTime BatchStart;
    int BatchForeRow = 0;
    int BatchBackRow = 0;
    int BatchDoneCount = 0;
    bool StopRequested = false;
    bool RebootMe = false;
    // Probe results of the file being added
    QString CurFilePath, CurFileName, CurFileFolder, CurFileExt;
    int CurFileWidth = 0;
    int CurFileHeight = 0;
    double CurFileDuration = 0;
    // Platform flags and folders
    bool Is64BitOS = true;
    bool IsWin7OrLater = true;
    bool HwAccelProbed = false;
    int HwAccelIndex = 0;
    QString WinDir, ProgramFilesDir, WorkDir;
    QString MainCaption;
    int CpuCount = 1;
    // Derived arguments and sizes
    QString ThreadsArg, CrfArg;
    int VWid = 540;
    int VHeight = 960;
    // Preview
    int PreviewAreaW = 0, PreviewAreaH = 0;
    bool AutoPreview = false;
    int PosX = 0, PosY = 0;
    int PreviewRow = 0;
    // Width / height of the picture the still preview last sized.
    double PreviewAspect = 0;
    // How long one tool step of a preview may run before it is ended.
    int PreviewStepLimitMs = 30000;
    // List state
    int ActiveList = 0; // 1 = MSFF had the focus last, 0 = MSFB, 3 = pipe failed
    bool NoUp = false;
    // Scratch
    int TmpWidth = 0, TmpHeight = 0, TmpPos = 0;
    int MsgAnswer = 0;
    // Captions and subtitles: the chosen subtitle colour's index (the row
    // of CmbColorName the drawtext filter takes) and the subtitle opacity,
    // 0 (almost transparent) to 10 (opaque), read from TSubTouM.
    int TTI = 0;
    double TxtTouM = 0;
    // Set when the user answered No to the help of the timing box TTime:
    // the help is not shown again until the program ends.
    bool TimeTips = false;
    // The caption lines drawn for the output being made: the printed lines
    // of the top and of the bottom caption (empty: nothing to print).
    QStringList TopCaptionLines, BtmCaptionLines;
    // Batch
    // Whether the pair composer still has to blur the background itself.
    bool BlurBack = false;
    // Seconds a batch with ChReboot runs before the program restarts itself.
    qint64 RebootAfterSeconds = 3600;
    // Starts the new instance of the hourly restart and ends this one; when
    // set (tests), it is called instead and the batch just returns.
    void (*RestartInstance)(const QString &program, const QStringList &args,
                            const QString &folder) = nullptr;

    // The program's own folder and file name; the update replaces files
    // there (tests point them at a folder of their own).
    QString ProgramDir, ProgramFile;
    // How long the update waits for the file manager to show the package
    // before its message comes.
    double UpdatePauseSeconds = 2;
    // Ends the program at once, no window's unload running; when set
    // (tests), it is called instead and the handler that ended the program
    // returns.
    void (*EndProgram)() = nullptr;
    // Set once the program has been ended (only seen with EndProgram set).
    bool ProgramEnding = false;
    void EndNow();

    // Settings store, output folder and acceleration probe
    int AccProbeLimitMs = 5000; // how long one probe encode may run
    bool AccProbeRunning = false;

    // Start-up: the screen size in pixels (for the resize choice "当前屏幕分辨率")
    int ScreenWidthPx = 0, ScreenHeightPx = 0;

    // Media lists: the loads in progress (a drop or a several-file add), the
    // folders a drop's scan has entered, and the names it had to refuse.
    int ListLoads = 0;
    QSet<QString> ScannedFolders;
    QStringList RefusedFiles;
    // Files a load left out because nothing could be read from them as a
    // picture or video (empty, damaged, no index, sound only).
    QStringList UnreadableFiles;

    // ------------------------------------------------------------------
    // Controls (created in src/app/form.cpp)
    // ------------------------------------------------------------------
    TabControl *SSTab1 = nullptr;
    PanelStatusBar *Stb = nullptr;
    QTimer *Timer1 = nullptr;
    FlexGrid *MSFF = nullptr;
    FlexGrid *MSFB = nullptr;
    // The preview player: null until Player() first makes it.
    QMediaPlayer *wmp = nullptr;
    QVideoWidget *wmpVideo = nullptr;
    QWidget *wmpPage = nullptr; // the page the player's picture goes on

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr,
              *Frame5 = nullptr, *Frame6 = nullptr, *Frame7 = nullptr;

    QPushButton *CmdAbout = nullptr, *CmdAddBack = nullptr, *CmdAddFor = nullptr,
                *CmdAudio = nullptr, *CmdBackColor = nullptr, *CmdColorBtm = nullptr,
                *CmdColorTop = nullptr, *CmdDel = nullptr, *CmdDo = nullptr,
                *CmdKoutuPre = nullptr, *CmdOutDir = nullptr, *CmdPre = nullptr,
                *CmdStop = nullptr, *CmdTest = nullptr, *CmdUpdate = nullptr,
                *CmdPlay = nullptr;

    QCheckBox *ChAcurrate = nullptr, *ChAddText = nullptr, *ChAdjust = nullptr,
              *ChAutoSize = nullptr, *ChBack = nullptr, *ChBackPic = nullptr, *ChBat = nullptr,
              *ChBlur = nullptr, *ChBoldBtm = nullptr, *ChBoldTop = nullptr, *ChBrigh = nullptr,
              *ChBtmTxt = nullptr, *ChCenter = nullptr, *ChColorBalance = nullptr,
              *ChConcat = nullptr, *ChContrast = nullptr, *ChDark = nullptr,
              *ChDelBack = nullptr, *ChForBase = nullptr, *ChKeep = nullptr, *ChKouTu = nullptr,
              *ChMean = nullptr, *ChOrder = nullptr, *ChOverFull = nullptr, *ChPicBack = nullptr,
              *ChPicsToV = nullptr, *ChReboot = nullptr, *ChRnd = nullptr, *ChRnd2 = nullptr,
              *ChRndCover = nullptr, *ChRndSize = nullptr, *ChRndToum = nullptr,
              *ChSame = nullptr, *ChSaturation = nullptr, *ChSaveParam = nullptr,
              *ChSharpen = nullptr, *ChSpeed = nullptr, *ChSub = nullptr, *ChTopTxt = nullptr,
              *ChVedio = nullptr,
              *ChZimu = nullptr, *ChZimuB = nullptr, *ChZimuDel = nullptr, *ChZimuI = nullptr,
              *ChZimuU = nullptr;

    QComboBox *CmbAudio = nullptr, *CmbAudioList = nullptr, *CmbBlurs = nullptr,
              *CmbColor = nullptr, *CmbColorKT = nullptr, *CmbColorName = nullptr,
              *CmbColorValue = nullptr, *CmbCols = nullptr, *CmbComp = nullptr, *CmbEff = nullptr,
              *CmbEffect = nullptr, *CmbFontBtm = nullptr, *CmbFontFile = nullptr,
              *CmbFontTop = nullptr, *CmbFontsizeBtm = nullptr, *CmbFontsizeTop = nullptr,
              *CmbFrms = nullptr, *CmbKoutu = nullptr, *CmbLen = nullptr, *CmbMatch = nullptr,
              *CmbMix = nullptr, *CmbMixComp = nullptr, *CmbMixEffect = nullptr,
              *CmbMove = nullptr, *CmbOutSize = nullptr, *CmbPos = nullptr, *CmbRows = nullptr,
              *CmbSize = nullptr, *CmbSizeCut = nullptr, *CmbSpeed = nullptr,
              *CmbThreaads = nullptr, *CmbThreads = nullptr, *CmbTouM = nullptr,
              *CmbZimu = nullptr, *CmbZimuFont = nullptr, *CmbZimuSize = nullptr,
              *CmbZimuText = nullptr;

    QLineEdit *TBits = nullptr, *TBright = nullptr, *TBtmSize = nullptr, *TContrast = nullptr,
              *TCouple = nullptr, *TCoupleName = nullptr, *TDark = nullptr, *TEnd = nullptr,
              *TFSize = nullptr, *TLeng = nullptr, *TMean = nullptr, *TMixTouM = nullptr,
              *TMixTouM2 = nullptr, *TNum = nullptr, *TPX = nullptr, *TPlay = nullptr,
              *TPy = nullptr, *TSaturation = nullptr, *TSize2 = nullptr,
              *TStart = nullptr, *TSubTouM = nullptr, *TTime = nullptr,
              *TTimeOut = nullptr, *TTopSize = nullptr, *TTouM = nullptr, *TV = nullptr;
    // The speed range is a pair of boxes (index 0 and 1) that keep their order.
    QLineEdit *TSpeedV[2] = {nullptr, nullptr};
    QPlainTextEdit *TTopTxt = nullptr, *TBtmTxt = nullptr, *TSubs = nullptr;

    QLabel *LBack = nullptr, *LFor = nullptr, *LOutDir = nullptr, *LS = nullptr,
           *LZimu = nullptr, *Label30 = nullptr, *Label4 = nullptr;
    // Picture boxes and colour swatches
    QLabel *PBack = nullptr, *PFor = nullptr, *PBackup = nullptr, *PCanvas = nullptr,
           *PColor = nullptr, *PBackColor = nullptr, *PicZimu = nullptr;

    UpDown *UpBtm = nullptr, *UpTop = nullptr, *UpDown1 = nullptr, *UpDown2 = nullptr,
           *UpDown3 = nullptr, *UpDown4 = nullptr, *UpDown5 = nullptr, *UpDown6 = nullptr,
           *UpDown7 = nullptr, *UpDown8 = nullptr, *UpDown9 = nullptr, *UpDown14 = nullptr,
           *UpDown15 = nullptr;

    // ------------------------------------------------------------------
    // Shared helpers (src/app/fpub.cpp)
    // ------------------------------------------------------------------
    // The window's base title ("TandemixV1.0").
    QString tagText() const { return tagOf(this); }
    // Time since `start` as "hh:mm:ss".
    QString ElapsedText(const QDateTime &start) const;
    // Splits a full path into folder (with trailing "/"), base name and
    // extension (without the dot).
    static void SplitPath(const QString &path, QString &folder, QString &name, QString &ext);
    // A batch is running while CmdStop is both visible and enabled.
    bool batchRunning() const;
    // Pumps pending window events (the nested stop button and timer run here).
    static void pumpEvents();
    // The preview player, made on its first use (src/app/form.cpp).
    QMediaPlayer *Player();

    // ------------------------------------------------------------------
    // Tool runner and progress (src/toolrun/)
    // ------------------------------------------------------------------
    // Runs one tool command of a job (piped, tried again once when it left
    // no output, then without a pipe) and returns how the run that wrote
    // the output ended: its output is judged together with that end
    // (verdict::videoOutputGood). Not started at all outside a batch unless
    // `force`.
    ToolRunEnd RunToolJob(const QString &workDir, const QString &args, const QString &outFile,
                          const QString &stage, const QString &toolName, const QDateTime &itemStart,
                          const QString &caption, FlexGrid *grid, int statusCol, int row,
                          double number, bool force);
    void Timer1_Timer();

    // ------------------------------------------------------------------
    // Start-up, shutdown, settings (src/app/)
    // ------------------------------------------------------------------
    void Form_Load();
    // Returns false when the user cancelled closing.
    bool Form_Unload();
    void CmdAbout_Click();
    // Start-up's version check (src/update/fpub_version_check.cpp).
    void UpdateCheck();
    // Fetches the version text from the update server through the work
    // folder's "Info.txt" (deleted again); false when it did not arrive.
    bool FetchVersionText(QByteArray &text);
    // Writes both lists into the resume files and the rows being worked on
    // into "DoFi"/"DoBi"; reads the files back into the lists.
    // False when a list or the rows could not be written.
    bool SaveResumeLists();
    void LoadResumeLists();
    // Set by start-up when the user chose not to run a second copy: the
    // program ends without showing the window and without any shutdown.
    bool ExitRequested = false;
    // This copy's single-instance lock, held for the life of the window.
    std::shared_ptr<QLockFile> InstanceLock;

    // ------------------------------------------------------------------
    // Section: settings and output folder (src/app/settings_store.cpp,
    // src/toolrun/fpub_command_finish.cpp, fpub_acceleration_probe.cpp)
    // ------------------------------------------------------------------
    // load true: restores the option snapshot from the settings store, key
    // by key in table order (each control's own handler runs as the value
    // changes; a stored value a control cannot take skips that key only);
    // load false: saves it, in one write of the store.
    void LoadSaveParam(bool load);
    // The option snapshot as the store keeps it, "LOutDir" first.
    settings::Values OptionValues() const;
    // Keys of the option snapshot in restore order.
    static QStringList OptionKeys();
    // Puts every numeric box of the snapshot through its own rule (a number
    // clamped to the box's limits, anything else its reset value), as the
    // restore does: run before a batch, a resumed one included, uses them.
    void CheckStoredBoxes();
    // The one way to set the output folder: sets LOutDir's text and runs
    // LOutDir_Change when the text changed.
    void setOutDir(const QString &text);
    // Drops trailing "/" and keeps the work folder itself from becoming the
    // output folder (the work folder is emptied by start-up and the batch).
    void LOutDir_Change();
    // The output-folder button: picker, refusals, new folder.
    void CmdOutDir_Click();
    // The output folder when none is chosen: the work folder's subfolder
    // "输出" (the work folder is WorkDir, or the standard one before
    // start-up has set it).
    QString DefaultOutDir() const;
    // Whether `path` names the work folder itself.
    bool isWorkFolder(const QString &path) const;
    // Finishes a tool command (hardware decoder options, forced re-encode,
    // tidied filter graphs); the result is also left in `cmd`.
    QString FinishCmdLine(QString &cmd, bool reencode, bool accelAllowed);
    // The acceleration probe behind CmdTest.
    void CmdTest_Click();

    // ------------------------------------------------------------------
    // Section: media lists (src/app/media_lists.cpp)
    // ------------------------------------------------------------------
    // The add dialogs, the audio list and deleting rows.
    void CmdAddFor_Click();
    void CmdAddBack_Click();
    void CmdAudio_Click();
    void CmdAudio_MouseUp(int button, int shift, int x, int y);
    void CmdDel_Click();
    // List events (src/app/media_list_events.cpp).
    void MSFF_GotFocus();
    void MSFB_GotFocus();
    void MSFF_DblClick();
    void MSFB_DblClick();
    void MSFF_MouseUp(int button, int shift, int x, int y);
    void MSFB_MouseUp(int button, int shift, int x, int y);
    // Drops of files and folders (src/app/media_list_drops.cpp).
    void MSFF_OLEDragDrop(const QStringList &paths);
    void MSFB_OLEDragDrop(const QStringList &paths);
    // Scans a folder (and its subfolders with ChSub) into a list; done and
    // total are the drop's counters shown in the load caption.
    void MySubListFolder(const QString &m_strFolder, const QString &Filters, int &HasDone,
                         int &Mys, QLabel *LNum, QWidget *Form, FlexGrid *MSF);
    void ListFolderFiles(const QString &m_strFolder, const QString &Filters, int &HasDone,
                         int &Mys, QLabel *LNum, QWidget *Form, FlexGrid *MSF);
    // The focus, double-click and mouse-up events of the lists and the
    // right click on CmdAudio; called from the wiring.
    void installMediaListEvents();
    // Takes those events away again (the window is being destroyed).
    void removeMediaListEvents();

    // ------------------------------------------------------------------
    // Section: job-mode switch, option rules, fields (src/app/options*.cpp)
    // ------------------------------------------------------------------
    // The job-mode switch: runs on every change of CmbMatch's selection.
    void CmbMatch_Click();
    // Enables CmdPre and CmdDo from the two lists, the job mode and
    // ChPicBack; the add, delete, drop and mouse-up handlers call it and
    // then take their own steps.
    void ApplyReadinessRule();
    // TCouple := foreground files / (rows x columns), rounded down; left as
    // it is while either combo shows no number.
    void UpdateGroupCount();
    // Top-left corner of an item of picW x picH laid inside an area of
    // srcW x srcH at CmbPos choice `position` (px, py: custom percent).
    // Positions 9 and outside 0-8 keep the caller's x and y. False when a
    // value leaves the 32-bit range (the failing coordinate then keeps its
    // value).
    bool GetPosXY(int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
                  double px, double py);
    // The window's pointer back to the arrow (the preview sets it busy).
    void SetPointerDefault();

    // Option rules
    void ChAddText_Click();
    void ChAdjust_Click();
    void ChBack_Click();
    void ChBackPic_Click();
    void ChBat_Click();
    void ChBlur_Click();
    void ChBrigh_Click();
    void ChConcat_Click();
    void ChContrast_Click();
    void ChColorBalance_Click();
    void ChDark_Click();
    void ChForBase_Click();
    void ChKouTu_Click();
    void ChMean_Click();
    void ChOrder_Click();
    void ChPicBack_Click();
    void ChPicsToV_Click();
    void ChRndCover_Click();
    void ChRndToum_Click();
    void ChSaturation_Click();
    void ChSpeed_Click();
    void ChVedio_Click();
    void CmbAudio_Click();
    void CmbBlurs_Click();
    void CmbCols_Click();
    void CmbEffect_Click();
    void CmbLen_Click();
    void CmbMix_Click();
    void CmbMixEffect_Click();
    void CmbPos_Click();
    void CmbRows_Click();
    void CmbSize_Click();
    void CmbSpeed_Click();
    void CmbTouM_Click();
    void CmdBackColor_Click();

    // Option fields: key filters (set KeyAscii to 0 to drop the key)
    void TFSize_KeyPress(int &KeyAscii);
    void TSize2_KeyPress(int &KeyAscii);
    void TContrast_KeyPress(int &KeyAscii);
    void TSaturation_KeyPress(int &KeyAscii);
    void TTouM_KeyPress(int &KeyAscii);
    void TMixTouM_KeyPress(int &KeyAscii);
    void TMixTouM2_KeyPress(int &KeyAscii);
    void TStart_KeyPress(int &KeyAscii);
    void TEnd_KeyPress(int &KeyAscii);
    void TNum_KeyPress(int &KeyAscii);
    void TCouple_KeyPress(int &KeyAscii);
    void TLeng_KeyPress(int &KeyAscii);
    void TTimeOut_KeyPress(int &KeyAscii);
    void TPlay_KeyPress(int &KeyAscii);
    void TBits_KeyPress(int &KeyAscii);
    void TSpeedV_KeyPress(int Index, int &KeyAscii);
    // Option fields: checks when the focus leaves a box
    void TFSize_Validate();
    void TSize2_Validate();
    void TContrast_Validate();
    void TSaturation_Validate();
    void TTouM_Validate();
    void TMixTouM_Validate();
    void TMixTouM2_Validate();
    void TStart_Validate();
    void TEnd_Validate();
    void TNum_Validate();
    void TCouple_Validate();
    void TLeng_Validate();
    void TTimeOut_Validate();
    void TPlay_Validate();
    void TBits_Validate();
    void TSpeedV_Validate(int Index);
    void TCoupleName_Validate();
    // Option fields: change handlers
    void TFSize_Change();
    void TPX_Change();
    void TPy_Change();
    void TMixTouM_Change();
    void TMixTouM2_Change();
    void TTimeOut_Change();
    void UpDown14_Change();
    // Window handlers
    void SSTab1_Click();
    void PBackColor_DblClick();
    void PicZimu_Click();
    void Stb_PanelDblClick(int Panel);

    // Derived arguments and sizes
    void CmbComp_Click();
    void CmbThreads_Click();
    void CmbOutSize_Click();
    void CmbOutSize_KeyPress(int &KeyAscii);
    void CmbOutSize_Validate();
    void CmbSizeCut_Click();
    void CmbSizeCut_Validate();


    // ------------------------------------------------------------------
    // Section: batch (src/batch/)
    // ------------------------------------------------------------------
    void CmdDo_Click();
    void CmdStop_Click();
    // Makes one foreground/background pair; true when its output is good
    // (the row reads "Ok！").
    // A pair that fails on the hardware path is made again in software.
    bool MakePipPair(const QString &backPath, const QString &forePath, const QString &outPath,
                     const QString &captionPrefix, const QDateTime &stageStart, int backWidth,
                     int backHeight, int foreWidth, int foreHeight, int foreRow, int backRow,
                     bool randomMode, bool &blurBack);
    // The colour options of the window (ChAdjust and the boxes it
    // switches on), as the pair composer and the still preview read them.
    void ReadColourOptions(batch::ColourOptions &co) const;
    // One attempt at a pair on one path (hardware or software).
    struct PairAttempt
    {
        QString backPath, forePath, outPath, captionPrefix;
        QDateTime stageStart, pairStart;
        int backWidth = 0, backHeight = 0, foreWidth = 0, foreHeight = 0;
        int foreRow = 0, backRow = 0;
        bool randomMode = false;
        bool hardware = false;
    };
    // `hardwareStepFailed` tells that a step run on the hardware path gave
    // no good output.
    bool MakePipPairAttempt(const PairAttempt &attempt, bool &blurBack, bool &hardwareStepFailed);
    // Every file the two lists name: a sweep of the work folder never
    // touches one, and no output may take one's name (batch::pairPathsRefused).
    QSet<QString> ListedFiles() const;
    // Why a row failed (src/toolrun/fpub_failure_reason.cpp). The file of
    // a list row with the identity it was listed with.
    failreason::Input RowInput(const FlexGrid *grid, int row) const;
    // The reason for a failed item: its `inputs` first, then the folder of
    // `outPath`, the work folder, then the tool's last error line in
    // `toolOutput`; `noSpaceSeen`: a writer of ours met a full disk. When
    // none of them explains it, how the failing `run` ended (killed, an
    // error exit).
    QString FailureReason(const QList<failreason::Input> &inputs, const QString &outPath,
                          const QString &toolOutput = QString(), bool noSpaceSeen = false,
                          const ToolRunEnd *run = nullptr) const;
    // The pairing loop of job modes 0, 1 and 3. Returns false when the batch
    // ended in the hourly restart (no finish then).
    bool PairingLoop(int jobMode, const QString &outDir, const QDateTime &runStart,
                     QDateTime &stageStart);
    // The loop of job modes 2, 4 and 5 (src/batch/fpub_foreground_loop.cpp):
    // TNum outputs of every foreground row, each made by PicBackMix.
    // Returns false when the batch ended in the hourly restart (no finish
    // then).
    bool PerForegroundLoop(int jobMode, const QString &outDir, const QDateTime &runStart,
                           QDateTime &stageStart);

    // What every loop of a batch shares (src/batch/fpub_batch_outputs.cpp).
    // The outputs this batch has made (clean absolute paths) and how many.
    QSet<QString> BatchOutputs;
    int BatchOutputCount = 0;
    // The outputs this batch tried and could not make (counted where a
    // loop keeps that count: the blend series); the summary names them.
    int BatchFailedCount = 0;
    // The window caption of the item the running batch is making, up to
    // its elapsed time (the loop of the job mode sets it for every pair,
    // output or picture); the progress monitor shows it with the batch's
    // elapsed time, so that the caption never contradicts the loop's own.
    // Empty: the monitor leaves the caption as the composer set it.
    QString BatchCaptionPrefix;
    void ShowBatchCaption();
    // A hardware encode failed in this batch: the rest of it is made in
    // software.
    bool HwFellBack = false;
    // Forgets the outputs, the count and the fall-back of an earlier batch;
    // a resumed batch gets back the outputs the stopped copy had made
    // (`resumed`).
    void BeginBatchOutputs(const QStringList &resumed = {});
    // The output path to write: `path` itself, or, when an output of this
    // batch already has that name, the first free "name(2).ext",
    // "name(3).ext" ... A file left by an earlier batch is no obstacle.
    QString FreeOutputPath(const QString &path) const;
    // Records a good output of this batch (its name is no longer free).
    void NoteOutputMade(const QString &path);
    // The failures this batch showed, by list and row: a row that failed
    // shows its failure to the end of the batch, even when a later item of
    // the same row (another background of job mode 0, another output of a
    // foreground, another array reporting on row 1) wrote over it. The
    // loops of job modes 0-7 call KeepRowFailuresShown() after every item:
    // it notes the failures the lists show now and puts back a noted one
    // on a row whose cell no longer shows a failure.
    QHash<const FlexGrid *, QHash<int, QString>> BatchRowFailures;
    void KeepRowFailuresShown();
    // Whether a row of `grid` failed earlier in this batch.
    bool RowFailedInBatch(const FlexGrid *grid, int row) const;
    // Whether the next encode takes the hardware path: acceleration ticked
    // with a kind chosen, and no hardware failure in this batch yet.
    bool HardwarePathInUse() const;
    // After a failed hardware encode: software for the rest of the batch;
    // panel 5 says so the first time.
    void FallBackToSoftware();
    // The hourly restart, tested after every pair or output: with ChReboot
    // ticked, more than RebootAfterSeconds since `runStart`, no stop and
    // the batch still running, saves the lists (without `remadeOutputs`,
    // which the new copy makes again under their names) and starts the new
    // copy. True when this copy is ending: the caller returns at once.
    bool RestartAfterHour(const QDateTime &runStart, const QStringList &remadeOutputs);
    // The checks made before the first output of a batch: the output
    // folder can be created and every output name fits the file system.
    // False, after a critical message, when the batch must not run.
    bool CheckOutputsPossible(const QString &outDir, const QStringList &outputNames);
    // Removes what a killed run left under our hidden output names in the
    // folders this batch writes into (the output folder, and in job modes
    // 2, 4 and 5 the existing folders of the listed foregrounds); no other
    // file is touched.
    void SweepPartialOutputs(int jobMode, const QString &outDir);

    // The blend series of job mode 8 (src/batch/fpub_blend_dispatch.cpp):
    // every picture of MSFF blended into every main video of MSFB, made
    // here with one slot or by worker programs with several. With several
    // slots `finishText` gets the finish message. False when the press
    // ends without the finish (the window was unloaded).
    bool BlendSeriesDispatch(const QString &outDir, int slotCount, QString &finishText);
    // One output of the blend series in this process
    // (src/composition/fpub_blend_series.cpp): `picturePath` blended into
    // the frames the batch extracted, encoded with the main video's sound.
    // `result` tells whether the output was accepted.
    void BlendPictureIntoVideo(const QString &mainPath, const QString &picturePath, const QString &outPath,
                               int videoWidth, int videoHeight, double duration, int pictureRow,
                               const QDateTime &start, int opacity, const QString &pictureType,
                               int frameCount, int frameRate, bool &result);

    // ------------------------------------------------------------------
    // Section: captions and subtitles (src/textoverlay/)
    // ------------------------------------------------------------------
    // Top and bottom captions and their preview label LZimu
    // (fpub_captions.cpp). Leaving checks take Cancel by reference (true
    // keeps the focus in the box); key filters take the typed character by
    // reference (0 drops it).
    void ChTopTxt_Click();
    void ChBtmTxt_Click();
    void TTopTxt_Validate(bool &Cancel);
    void TBtmTxt_Validate(bool &Cancel);
    void CmbFontTop_Click();
    void CmbFontBtm_Click();
    void CmbFontsizeTop_Click();
    void CmbFontsizeBtm_Click();
    void ChBoldTop_Click();
    void ChBoldBtm_Click();
    void CmdColorTop_Click();
    void CmdColorBtm_Click();
    void TTopSize_KeyPress(int &KeyAscii);
    void TBtmSize_KeyPress(int &KeyAscii);
    void TTopSize_Validate(bool &Cancel);
    void TBtmSize_Validate(bool &Cancel);
    void TTopSize_Change();
    void TBtmSize_Change();
    // The band spinners step their box by one within 5 to 100.
    void UpTop_Change(int step);
    void UpBtm_Change(int step);

    // Subtitle and text-watermark settings (fpub_subtitles.cpp).
    void ChZimu_Click();
    void CmbZimu_Click();
    void CmbZimuText_Click();
    void CmbZimuText_Validate(bool &Cancel);
    // A text typed into CmbZimuText that is not the selected item's text
    // leaves no source selected (no handler runs, as for any typing).
    void CmbZimuText_Edited(const QString &text);
    void CmbZimuFont_Click();
    void CmbZimuSize_Click();
    void CmbZimuSize_Change();
    void ChZimuB_Click();
    void ChZimuI_Click();
    void ChZimuU_Click();
    void ChZimuDel_Click();
    void CmbColor_Click();
    void TSubTouM_Change();
    void ChRnd2_Click();
    void ChRndSize_Click();
    void ApplyZimuFont();

    // The watermark timing box TTime and the drawtext filter of subtitles
    // and text watermarks (fpub_drawtext.cpp).
    // The timing help, shown when the box receives the focus (not when the
    // focus only comes back to it), until the user declines it.
    void TTime_GotFocus();
    void TTime_KeyPress(int &KeyAscii);
    void TTime_Validate(bool &Cancel);
    // The timing text of the watermark for the timing syntax `timing`; the
    // percentages refer to the duration of foreground row `row` (or to the
    // picture video's length in job mode 7). "" with `textMode` off.
    QString MakeZimuTiming(const QString &timing, int row, bool textMode);
    // The drawtext filter of one output over a W x H video: the subtitle
    // settings, `text` drawn exactly as given (or the running clock
    // drawtext::kClockText), the measured text size textW x textH, the
    // timing of TTime for foreground row `row`; `centred` (style 16)
    // reworks it with MakeCenterZimu.
    QString MakeDrawText(const QString &text, int row, int W, int H, int textW, int textH,
                         bool centred);
    // The centred watermark's rework of `filter` (made of `text`).
    QString MakeCenterZimu(const QString &filter, const QString &text, int W, int H);
    // The font file the drawtext filter is given: the font table's file of
    // the chosen font when it exists, else the installed font serving its
    // name.
    QString ZimuFontFile() const;
    // The program's one text measure: the size in pixels of `text` in
    // `font`, measured on the label LZimu, which keeps the text and font.
    QSize MeasureText(const QString &text, const QFont &font);
    // A subtitle text measured as drawtext draws it: `pixelSize` pixels in
    // the family of `fontFile` (else the font serving `fontName`), bold and
    // italic as ChZimuB and ChZimuI say.
    QSize MeasureZimu(const QString &text, int pixelSize, const QString &fontFile,
                      const QString &fontName);
    // The same with the subtitle settings in force: the size of
    // CmbZimuSize, the font of ZimuFontFile and CmbZimuFont.
    QSize MeasureZimu(const QString &text);

    // The captions printed on the canvas of the picture-background outputs
    // (fpub_caption_painting.cpp).
    // Draws this output's line of the top and of the bottom caption text
    // (whether or not the captions are ticked) into TopCaptionLines and
    // BtmCaptionLines.
    void DrawCaptionLines();
    // Prints the ticked captions on the picture of PCanvas: fgH is the
    // foreground's height (the bands of job mode 2), Hb the background's
    // height (the bottom edge of modes 4 and 5). In job mode 2 a bottom line
    // with "下方" gets the marker picture in front of it. Returns the top
    // band's height Tb (0 when the top caption is off).
    int PaintCaptions(int fgH, int Hb);
    // Lays the marker picture, h x h with its top-left corner at (x, y),
    // into `canvas` through the picture composer, from the marker staged
    // as WorkDir + "/down.png" (staged again for every marked line: the
    // composer deletes its overlay file).
    void LayCaptionMarker(QImage &canvas, int x, int y, int h);

    // Shared by these handlers (fpub_overlay_support.cpp).
    // Whether the value of the window's active control (the control that
    // has, or last had, the keyboard focus in this window) equals `value`:
    // a check box's tick (0/1), a button's value (0), a combo's text. False
    // when there is no active control or its value cannot be compared.
    bool ActiveControlValueEquals(const QVariant &value) const;
    // Sets the text of an editable combo from code. A text other than the
    // selected item's leaves no item selected; no handler runs (setting a
    // text is no selection).
    static void SetComboText(QComboBox *combo, const QString &text);
    // Installs the focus-leave checks and key filters of the caption and
    // subtitle boxes (called by the wiring).
    void installOverlayFieldEvents();

    // ------------------------------------------------------------------
    // Section: preview and composition (src/composition/)
    // ------------------------------------------------------------------
    void CmdPre_Click();
    // The mouse going down on the preview button: the next automatic
    // preview may run again.
    void CmdPre_MouseDown();
    // Whether the tiling modes can make TCouple outputs without reusing a
    // source arrangement; asks to tick ChSame when not. Skipped while files
    // are being added (NoUp). The argument is not used.
    bool CheckSampleCount(int kind);
    // Whether the list can give the outputs of job modes 6 and 7 at all,
    // said in a message when not: in list order it must fill one output's
    // cells (reuse plays no part there), at random without reuse the
    // sample check must pass. The batch asks this whatever NoUp says.
    bool TilingSourcesSuffice();
    // The cells of one output (rows x columns), and whether the list holds
    // fewer files than that while taken in list order.
    int TilingCells() const;
    bool TilingListTooShortInOrder() const;

    // One output of job modes 2, 4 and 5, or with `batchMode` false their
    // preview (src/composition/fpub_picture_background.cpp). The canvas is
    // a background picture (modes 4 and 5, mode 2 with ChPicBack) or the
    // colour of PBackColor, repainted when `rebuildBack` is set, ChRnd is
    // ticked or the work folder holds no colour canvas; the captions are
    // printed on it; modes 4 and 5 lay the foreground picture into it and
    // copy it to `outPath` as JPEG, mode 2 lays the foreground video between
    // the caption bands with one tool run. The batch's row `row` shows the
    // progress and the verdict; `prefix` is the window caption's start. The
    // preview leaves "Pre2.jpg" in the work folder and writes no output.
    // True when a good output was written (never in a preview); a failed or
    // stopped output leaves no file. `autoPreview` is not read, `result` is
    // emptied.
    bool PicBackMix(bool autoPreview, bool batchMode, const QString &fgPath, const QString &outPath,
                    bool &rebuildBack, int fgW, int fgH, int row, const QString &prefix,
                    QVariant &result);
    // Whether the work folder's "Back.bmp" is the colour canvas of job mode
    // 2 (only that one is used again by the next output).
    bool BackIsColourCanvas = false;

    // Job modes 6 and 7 (src/composition/fpub_array_output.cpp and the
    // fpub_* files beside it): output k of the tiling modes (a mosaic or a
    // join of videos, a picture array, a picture video), or with `preview`
    // its preview in the work folder, shown in the window. `subCursor` is
    // the batch's subtitle cursor over `subLines` (highest index
    // `subCount`). True when a good output was written; a failed or stopped
    // one leaves no file. Every output of a batch is noted as made.
    bool BuildArrayOutput(const QDateTime &jobStart, qint64 k, const QString &prefix, bool preview,
                          int &subCursor, QStringList &subLines, int subCount);
    // The file name of output k in the output folder.
    QString TilingOutputName(qint64 k) const;
    // The tiling loop of job modes 6 and 7 (src/batch/fpub_tiling_loop.cpp).
    // `finishText` becomes the closing message, which counts the pictures
    // that could not be read.
    void TilingLoop(QDateTime &stageStart, QString &finishText);
    // A listed picture of job mode 7 that cannot be read (its row says
    // why), and a picture video not made for want of a readable picture:
    // counted per batch for its closing message.
    void NoteUnreadablePicture(int row);
    QSet<int> TilingUnreadableRows;
    int TilingEmptyOutputs = 0;
    // Why the last output of job modes 6 and 7 was not made, when the
    // reason is known beyond its row's "失败" (the preview says it).
    QString TilingFailure;
    // The preview of job modes 6 and 7, the branch of CmdPre_Click. CmdPre,
    // Frame1 and SSTab1 stay off until it is made and its clip has played.
    void PreviewTiling();
    // CmdPre, Frame1 and SSTab1 held off while a preview works (the window
    // handles events meanwhile), and the keyboard focus that holding them
    // moved. Released, each control is as it was before (so a preview run
    // inside another, or inside a batch, leaves them off), and the focus
    // goes back unless the user put it elsewhere.
    struct PreviewHold
    {
        bool pre = true, frame = true, tabs = true;
        QPointer<QWidget> hadFocus, movedTo;
    };
    PreviewHold HoldPreviewControls();
    void ReleasePreviewControls(const PreviewHold &hold);
    // The still preview of job modes 0, 1, 3, 8 and 9, the branch of
    // CmdPre_Click (src/composition/fpub_still_preview.cpp): the background
    // row's still in PBack and the foreground row's still, sized, coloured
    // and made semi-transparent as a pair would be, in PFor at its place
    // (in job mode 8 the picture blended into PBack). With AutoPreview the
    // foreground shown is only re-sized and moved, without the tool.
    void StillPreview();
    // Runs one tool step of a preview: started hidden in the work folder,
    // waited for (its own process, not others of its name) with the window
    // alive, ended after PreviewStepLimitMs or when the window closes.
    // Returns how it ended (what it wrote counts only after a clean end).
    ToolRunEnd RunPreviewStep(const QString &argumentText);
    // The play button: the current row of the list that had the focus
    // last, opened with its default program.
    void CmdPlay_Click();
    // The key preview (src/composition/fpub_key_preview.cpp): the first
    // seconds of the foreground keyed over the background and played on
    // the player's tab.
    void CmdKoutuPre_Click();
    // The opacity preview behind TMixTouM_Change: the picture PFor shows,
    // given the opacity of TMixTouM, drawn into PFor and, when no batch
    // runs, opened as "Png.png".
    void OpacityPreview();
    // The composers of one output (the common frame has chosen its sources).
    bool MakeMosaic(const tiling::Output &o);
    bool MakeJoin(const tiling::Output &o);
    bool MakePictureArray(const tiling::Output &o);
    bool MakePictureVideo(const tiling::Output &o, int &subCursor, const QStringList &subLines,
                          int subCount);
    // A batch output is to be given up: the stop was pressed or the batch
    // ended (never in a preview).
    bool TilingHalted(const tiling::Output &o) const;
    // Where an output's steps show their progress: the list's rows and
    // the status panels in a batch. A preview writes neither (as the still
    // preview does not): it is no batch, and no row or panel keeps its
    // texts afterwards; its caption shows how far it is. Only a listed file
    // that cannot be read says so on its row, in a preview too: that stays
    // true of the file and tells which one left its cell empty.
    FlexGrid *TilingProgressRows(const tiling::Output &o) const;
    void TilingStatus(bool preview, int panel, const QString &text);
    // Judges an output: a stopped or failed one is no result (in a batch
    // the row `row` then reads "失败；" and the elapsed time) and, once its
    // last step has `written` the output's name, the file is deleted; until
    // then an older file of that name stays. A good one of a batch is noted as
    // made. True when it is good (a picture: `width` x `height`).
    // A picture written by this process, or an output whose last step was
    // not reached (`written` false). A video is never good this way: it is
    // judged with the end of the run that wrote it, below.
    bool JudgeTilingOutput(const tiling::Output &o, int row, bool written, bool picture = false,
                           int width = 0, int height = 0);
    // A video output written by the tool run that ended as `run` said.
    bool JudgeTilingOutput(const tiling::Output &o, int row, const ToolRunEnd &run);
    // The picture of the preview of job modes 6 and 7 ("Pre.jpg" in the
    // work folder), shown in PBack at the preview area's size.
    void ShowTilingPreview(const QString &picture, QSize size);

    // The preview player and picture (src/composition/fpub_preview_player.cpp).
    // How a clip's playing ended.
    enum class PlayEnd { NotStarted, EndOfMedia, Error, Stopped, TimedOut };
    // THE way a preview clip is played in wmp: shows the player's tab (8),
    // makes the player on first use, stops it and clears its source (so that
    // a file rewritten under the same name is read again), gives it a sound
    // output only when the machine has a sound device, plays `file` (read
    // through an open file, so that any name plays, the work folder's
    // Chinese one included; the next change of the source closes it) and
    // waits, with the window alive, until the clip ended, failed or was
    // stopped, or `limitMs` passed (0 or less: no limit). The player is
    // left stopped at the end unless it ended by itself.
    PlayEnd PlayPreviewClip(const QString &file, int limitMs);
    // Shows `picture` in PBack, which takes the picture's size.
    void ShowPreviewPicture(const QImage &picture);

    // ------------------------------------------------------------------
    // Section: update (src/update/)
    // ------------------------------------------------------------------
    // Downloads the published package with the download window, checks it,
    // installs it and restarts the program.
    void CmdUpdate_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The one judgement behind both JudgeTilingOutput forms.
    bool judgeTiling(const tiling::Output &o, int row, bool written, bool picture, int width, int height,
                     const ToolRunEnd *run);
    void createForm();  // src/app/form.cpp
    void wireEvents();  // src/app/wiring.cpp
    void unwireEvents(); // src/app/wiring.cpp
};
