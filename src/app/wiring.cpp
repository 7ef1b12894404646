#include "app/fpub.h"

// Every connection from a control's signal to its handler lives here, so
// that the rules of when a handler fires are kept in one place: a value set
// from code runs the handler only when it changes (toggled,
// currentIndexChanged, textChanged); buttons run theirs on every press.
void FPub::wireEvents()
{
    // Tool runner and progress
    connect(Timer1, &QTimer::timeout, this, &FPub::Timer1_Timer);

    // Settings and output folder, acceleration probe (the output-folder
    // label has no change signal: setOutDir runs LOutDir_Change)
    connect(CmdOutDir, &QPushButton::clicked, this, &FPub::CmdOutDir_Click);
    connect(CmdTest, &QPushButton::clicked, this, &FPub::CmdTest_Click);

    // Start-up, shutdown, settings
    connect(CmdAbout, &QPushButton::clicked, this, &FPub::CmdAbout_Click);

    // Media lists
    connect(CmdAddFor, &QPushButton::clicked, this, &FPub::CmdAddFor_Click);
    connect(CmdAddBack, &QPushButton::clicked, this, &FPub::CmdAddBack_Click);
    connect(CmdAudio, &QPushButton::clicked, this, &FPub::CmdAudio_Click);
    connect(CmdDel, &QPushButton::clicked, this, &FPub::CmdDel_Click);
    // Queued: the drag source gets its answer before the files load.
    connect(MSFF, &FlexGrid::filesDropped, this, &FPub::MSFF_OLEDragDrop, Qt::QueuedConnection);
    connect(MSFB, &FlexGrid::filesDropped, this, &FPub::MSFB_OLEDragDrop, Qt::QueuedConnection);
    installMediaListEvents();

    // Job-mode switch, option rules, option fields

    // Batch

    // Captions and subtitles
    connect(ChTopTxt, &QCheckBox::toggled, this, &FPub::ChTopTxt_Click);
    connect(ChBtmTxt, &QCheckBox::toggled, this, &FPub::ChBtmTxt_Click);
    connect(CmbFontTop, &QComboBox::currentIndexChanged, this, &FPub::CmbFontTop_Click);
    connect(CmbFontBtm, &QComboBox::currentIndexChanged, this, &FPub::CmbFontBtm_Click);
    connect(CmbFontsizeTop, &QComboBox::currentIndexChanged, this, &FPub::CmbFontsizeTop_Click);
    connect(CmbFontsizeBtm, &QComboBox::currentIndexChanged, this, &FPub::CmbFontsizeBtm_Click);
    connect(ChBoldTop, &QCheckBox::toggled, this, &FPub::ChBoldTop_Click);
    connect(ChBoldBtm, &QCheckBox::toggled, this, &FPub::ChBoldBtm_Click);
    connect(CmdColorTop, &QPushButton::clicked, this, &FPub::CmdColorTop_Click);
    connect(CmdColorBtm, &QPushButton::clicked, this, &FPub::CmdColorBtm_Click);
    connect(TTopSize, &QLineEdit::textChanged, this, &FPub::TTopSize_Change);
    connect(TBtmSize, &QLineEdit::textChanged, this, &FPub::TBtmSize_Change);
    connect(UpTop, &UpDown::upClicked, this, [this] { UpTop_Change(1); });
    connect(UpTop, &UpDown::downClicked, this, [this] { UpTop_Change(-1); });
    connect(UpBtm, &UpDown::upClicked, this, [this] { UpBtm_Change(1); });
    connect(UpBtm, &UpDown::downClicked, this, [this] { UpBtm_Change(-1); });
    connect(ChZimu, &QCheckBox::toggled, this, &FPub::ChZimu_Click);
    connect(CmbZimu, &QComboBox::currentIndexChanged, this, &FPub::CmbZimu_Click);
    connect(CmbZimuText, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuText_Click);
    if (CmbZimuText->lineEdit())
        connect(CmbZimuText->lineEdit(), &QLineEdit::textEdited, this, &FPub::CmbZimuText_Edited);
    connect(CmbZimuFont, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuFont_Click);
    connect(CmbZimuSize, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuSize_Click);
    connect(CmbZimuSize, &QComboBox::editTextChanged, this, &FPub::CmbZimuSize_Change);
    connect(ChZimuB, &QCheckBox::toggled, this, &FPub::ChZimuB_Click);
    connect(ChZimuI, &QCheckBox::toggled, this, &FPub::ChZimuI_Click);
    connect(ChZimuU, &QCheckBox::toggled, this, &FPub::ChZimuU_Click);
    connect(ChZimuDel, &QCheckBox::toggled, this, &FPub::ChZimuDel_Click);
    connect(CmbColor, &QComboBox::currentIndexChanged, this, &FPub::CmbColor_Click);
    connect(TSubTouM, &QLineEdit::textChanged, this, &FPub::TSubTouM_Change);
    connect(ChRnd2, &QCheckBox::toggled, this, &FPub::ChRnd2_Click);
    connect(ChRndSize, &QCheckBox::toggled, this, &FPub::ChRndSize_Click);
    installOverlayFieldEvents();

    // Preview and composition
    connect(CmdPre, &QPushButton::clicked, this, &FPub::CmdPre_Click);

    // Update
}
