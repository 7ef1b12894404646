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
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/widgets.h"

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
    // List state
    int ActiveList = 0; // 1 = MSFF had the focus last, 0 = MSFB, 3 = pipe failed
    bool NoUp = false;
    // Scratch
    int TmpWidth = 0, TmpHeight = 0, TmpPos = 0;
    int MsgAnswer = 0;

    // ------------------------------------------------------------------
    // Controls (created in src/app/form.cpp)
    // ------------------------------------------------------------------
    TabControl *SSTab1 = nullptr;
    PanelStatusBar *Stb = nullptr;
    QTimer *Timer1 = nullptr;
    FlexGrid *MSFF = nullptr;
    FlexGrid *MSFB = nullptr;
    QMediaPlayer *wmp = nullptr;
    QVideoWidget *wmpVideo = nullptr;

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
              *TStart = nullptr, *TSubTouM = nullptr, *TTI = nullptr, *TTime = nullptr,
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

    // ------------------------------------------------------------------
    // Tool runner and progress (src/toolrun/)
    // ------------------------------------------------------------------
    void RunToolJob(const QString &workDir, const QString &args, const QString &outFile,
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

    // ------------------------------------------------------------------
    // Section: media lists (src/app/media_lists.cpp)
    // ------------------------------------------------------------------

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

    // ------------------------------------------------------------------
    // Section: captions and subtitles (src/textoverlay/)
    // ------------------------------------------------------------------

    // ------------------------------------------------------------------
    // Section: preview and composition (src/composition/)
    // ------------------------------------------------------------------
    void CmdPre_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createForm();  // src/app/form.cpp
    void wireEvents();  // src/app/wiring.cpp
};
