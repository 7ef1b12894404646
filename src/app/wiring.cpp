/*
 * Connects the main window's controls to their handlers and disconnects them again, and does the
 * same for the download window and each downloader it makes. The check boxes, combos and text
 * boxes are wired from tables of member-function pointers. Numeric boxes also get key filters,
 * leave checks and text guards through fieldevents, with limits looked up from the fields rules by
 * object name. unwireEvents removes the event hooks first and then every control-to-window
 * connection. wireDownloader is separate from wireEvents because it binds the downloader object
 * mydl points to at that moment.
 */
#include "app/fpub.h"

#include "app/field_events.h"
#include "toolrun/derived_args.h"
#include "update/fpub_download_window.h"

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
    // These list hooks are removed again by removeMediaListEvents in unwireEvents.
    installMediaListEvents();

    // Job-mode switch, option rules, option fields
    connect(CmbMatch, &QComboBox::currentIndexChanged, this, &FPub::CmbMatch_Click);
    {
        using Handler = void (FPub::*)();
        // All three tables share the parameterless Handler type. Qt drops the signal's bool or int
        // argument, and a handler of any other signature would not compile in the list.
        for (auto [box, handler] : std::initializer_list<std::pair<QCheckBox *, Handler>>{
                 {ChAddText, &FPub::ChAddText_Click},       {ChAdjust, &FPub::ChAdjust_Click},
                 {ChBack, &FPub::ChBack_Click},             {ChBackPic, &FPub::ChBackPic_Click},
                 {ChBat, &FPub::ChBat_Click},               {ChBlur, &FPub::ChBlur_Click},
                 {ChBrigh, &FPub::ChBrigh_Click},           {ChConcat, &FPub::ChConcat_Click},
                 {ChContrast, &FPub::ChContrast_Click},     {ChDark, &FPub::ChDark_Click},
                 {ChColorBalance, &FPub::ChColorBalance_Click},
                 {ChForBase, &FPub::ChForBase_Click},       {ChKouTu, &FPub::ChKouTu_Click},
                 {ChMean, &FPub::ChMean_Click},             {ChOrder, &FPub::ChOrder_Click},
                 {ChPicBack, &FPub::ChPicBack_Click},       {ChPicsToV, &FPub::ChPicsToV_Click},
                 {ChRndCover, &FPub::ChRndCover_Click},     {ChRndToum, &FPub::ChRndToum_Click},
                 {ChSaturation, &FPub::ChSaturation_Click}, {ChSpeed, &FPub::ChSpeed_Click},
                 {ChVedio, &FPub::ChVedio_Click},
             })
            connect(box, &QCheckBox::toggled, this, handler);
        for (auto [combo, handler] : std::initializer_list<std::pair<QComboBox *, Handler>>{
                 {CmbAudio, &FPub::CmbAudio_Click},     {CmbBlurs, &FPub::CmbBlurs_Click},
                 {CmbCols, &FPub::CmbCols_Click},       {CmbEffect, &FPub::CmbEffect_Click},
                 {CmbLen, &FPub::CmbLen_Click},         {CmbMix, &FPub::CmbMix_Click},
                 {CmbMixEffect, &FPub::CmbMixEffect_Click}, {CmbPos, &FPub::CmbPos_Click},
                 {CmbRows, &FPub::CmbRows_Click},       {CmbSize, &FPub::CmbSize_Click},
                 {CmbSpeed, &FPub::CmbSpeed_Click},     {CmbTouM, &FPub::CmbTouM_Click},
                 {CmbComp, &FPub::CmbComp_Click},       {CmbThreads, &FPub::CmbThreads_Click},
                 {CmbOutSize, &FPub::CmbOutSize_Click}, {CmbSizeCut, &FPub::CmbSizeCut_Click},
             })
            connect(combo, &QComboBox::currentIndexChanged, this, handler);
        connect(CmdBackColor, &QPushButton::clicked, this, &FPub::CmdBackColor_Click);

        // textChanged also fires on text set from code, unlike the textEdited used for CmbZimuText
        // below.
        for (auto [box, handler] : std::initializer_list<std::pair<QLineEdit *, Handler>>{
                 {TFSize, &FPub::TFSize_Change},       {TPX, &FPub::TPX_Change},
                 {TPy, &FPub::TPy_Change},             {TMixTouM2, &FPub::TMixTouM2_Change},
                 {TTimeOut, &FPub::TTimeOut_Change},   {TMixTouM, &FPub::TMixTouM_Change},
             })
            connect(box, &QLineEdit::textChanged, this, handler);
        // UpDown14 is not in the buddy table below; its handler sees each clamped change of the
        // spinner's value.
        connect(UpDown14, &UpDown::valueChanged, this, &FPub::UpDown14_Change);

        // Key filters and leaving checks of the numeric boxes.
        using KeyHandler = void (FPub::*)(int &);
        // One row per box: an optional key filter that gets the key code by reference and may
        // change it, and an optional leave check. A null entry means that hook is skipped.
        struct Field
        {
            QLineEdit *box;
            KeyHandler key;
            Handler leave;
        };
        for (const Field &f : std::initializer_list<Field>{
                 {TFSize, &FPub::TFSize_KeyPress, &FPub::TFSize_Validate},
                 {TSize2, &FPub::TSize2_KeyPress, &FPub::TSize2_Validate},
                 {TContrast, &FPub::TContrast_KeyPress, &FPub::TContrast_Validate},
                 {TSaturation, &FPub::TSaturation_KeyPress, &FPub::TSaturation_Validate},
                 {TTouM, &FPub::TTouM_KeyPress, &FPub::TTouM_Validate},
                 {TMixTouM, &FPub::TMixTouM_KeyPress, &FPub::TMixTouM_Validate},
                 {TMixTouM2, &FPub::TMixTouM2_KeyPress, &FPub::TMixTouM2_Validate},
                 {TStart, &FPub::TStart_KeyPress, &FPub::TStart_Validate},
                 {TEnd, &FPub::TEnd_KeyPress, &FPub::TEnd_Validate},
                 {TNum, &FPub::TNum_KeyPress, &FPub::TNum_Validate},
                 {TCouple, &FPub::TCouple_KeyPress, &FPub::TCouple_Validate},
                 {TLeng, &FPub::TLeng_KeyPress, &FPub::TLeng_Validate},
                 {TTimeOut, &FPub::TTimeOut_KeyPress, &FPub::TTimeOut_Validate},
                 {TPlay, &FPub::TPlay_KeyPress, &FPub::TPlay_Validate},
                 {TBits, &FPub::TBits_KeyPress, &FPub::TBits_Validate},
                 {TPX, nullptr, nullptr},
                 {TPy, nullptr, nullptr},
                 {TCoupleName, nullptr, &FPub::TCoupleName_Validate},
             }) {
            if (f.key)
                fieldevents::onKeyPress(f.box, [this, k = f.key](int &code) { (this->*k)(code); });
            if (f.leave)
                fieldevents::onLeave(f.box, [this, v = f.leave] { (this->*v)(); });
            // Boxes whose object name has no rule get no text guard. The rule supplies the allowed
            // keys and the maximum length.
            if (const fields::Box *rule = fields::box(f.box->objectName()))
                fieldevents::guardText(f.box, rule->keys, rule->maxLen);
        }
        for (int i = 0; i < 2; ++i) {
            fieldevents::onKeyPress(TSpeedV[i], [this, i](int &code) { TSpeedV_KeyPress(i, code); });
            fieldevents::onLeave(TSpeedV[i], [this, i] { TSpeedV_Validate(i); });
            // Both speed boxes share the one rule stored under "TSpeedV", and their handlers are
            // told which box by index.
            const fields::Box *rule = fields::box(QStringLiteral("TSpeedV"));
            fieldevents::guardText(TSpeedV[i], rule->keys, rule->maxLen);
        }
        // The output-size box takes its keys through the combo (which holds
        // the focus) and its pasted text through the combo's line edit.
        for (QWidget *w : std::initializer_list<QWidget *>{CmbOutSize, CmbOutSize->lineEdit()})
            if (w)
                fieldevents::onKeyPress(w, [this](int &code) { CmbOutSize_KeyPress(code); });
        if (QLineEdit *e = CmbOutSize->lineEdit())
            fieldevents::guardText(e, [](const QString &t) {
                for (QChar c : t)
                    if (c.unicode() == 8 || !derived::outSizeKeyAllowed(c.unicode()))
                        return false;
                return true;
            });
        for (QComboBox *c : {CmbOutSize, CmbSizeCut})
            fieldevents::typingIsNoChoice(c);
        // The two combos get their leave checks here because the Field table holds only line
        // edits.
        fieldevents::onLeave(CmbOutSize, [this] { CmbOutSize_Validate(); });
        fieldevents::onLeave(CmbSizeCut, [this] { CmbSizeCut_Validate(); });

        // Spinners step the number in their box.
        for (auto [spin, box] : std::initializer_list<std::pair<UpDown *, QLineEdit *>>{
                 {UpDown1, TFSize}, {UpDown2, TPy},   {UpDown3, TPX},   {UpDown4, TTouM},
                 {UpDown5, TDark},  {UpDown6, TMean}, {UpDown7, TBright}, {UpDown8, TCouple},
                 {UpDown9, TPlay},  {UpDown15, TMixTouM2},
             })
            fieldevents::buddy(spin, box);

        // Fires for user and code tab changes, but not during TabControl::setTabOn, which blocks
        // signals.
        connect(SSTab1, &QTabWidget::currentChanged, this, &FPub::SSTab1_Click);
        connect(Stb, &PanelStatusBar::panelDoubleClicked, this, &FPub::Stb_PanelDblClick);
        // These two have no suitable signal, so fieldevents installs the click hooks.
        fieldevents::onDoubleClick(PBackColor, [this] { PBackColor_DblClick(); });
        fieldevents::onClick(PicZimu, [this] { PicZimu_Click(); });
    }

    // Batch
    connect(CmdDo, &QPushButton::clicked, this, &FPub::CmdDo_Click);
    connect(CmdStop, &QPushButton::clicked, this, &FPub::CmdStop_Click);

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
    // UpTop's value is not used: each press passes its direction, +1 or -1, even at the end of the
    // range.
    connect(UpTop, &UpDown::upClicked, this, [this] { UpTop_Change(1); });
    connect(UpTop, &UpDown::downClicked, this, [this] { UpTop_Change(-1); });
    connect(UpBtm, &UpDown::upClicked, this, [this] { UpBtm_Change(1); });
    connect(UpBtm, &UpDown::downClicked, this, [this] { UpBtm_Change(-1); });
    connect(ChZimu, &QCheckBox::toggled, this, &FPub::ChZimu_Click);
    connect(CmbZimu, &QComboBox::currentIndexChanged, this, &FPub::CmbZimu_Click);
    connect(CmbZimuText, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuText_Click);
    // textEdited fires only on user typing, so text put into the box from code does not run the
    // handler.
    if (CmbZimuText->lineEdit())
        connect(CmbZimuText->lineEdit(), &QLineEdit::textEdited, this, &FPub::CmbZimuText_Edited);
    connect(CmbZimuFont, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuFont_Click);
    connect(CmbZimuSize, &QComboBox::currentIndexChanged, this, &FPub::CmbZimuSize_Click);
    // Picking an item can change both the index and the edit text, so both size handlers may run
    // for one choice.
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
    // pressed fires on mouse down and clicked on release, so CmdPre_MouseDown runs before
    // CmdPre_Click for the same press.
    connect(CmdPre, &QPushButton::pressed, this, &FPub::CmdPre_MouseDown);
    connect(CmdPlay, &QPushButton::clicked, this, &FPub::CmdPlay_Click);
    connect(CmdKoutuPre, &QPushButton::clicked, this, &FPub::CmdKoutuPre_Click);

    // Update
    connect(CmdUpdate, &QPushButton::clicked, this, &FPub::CmdUpdate_Click);
}

// Undoes all of the above: the event hooks of the fields and the lists, and
// every connection from a control to the window.
void FPub::unwireEvents()
{
    // Hooks come off first; disconnectControls then cuts every remaining connection whose receiver
    // is this window, including the lambda connections made with this as context.
    removeMediaListEvents();
    fieldevents::dropAll(this);
    disconnectControls(this);
}

// The download window: its buttons and watchdog, and the events of the
// downloader it creates for each download.
void frmDnLoad::wireEvents()
{
    connect(CmdDL, &QPushButton::clicked, this, &frmDnLoad::CmdDL_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmDnLoad::CmdCancel_Click);
    // The watchdog timer's timeout drives Timer1_Timer for as long as the timer runs.
    connect(Timer1, &QTimer::timeout, this, &frmDnLoad::Timer1_Timer);
}

void frmDnLoad::wireDownloader()
{
    // Connects the five signals of the downloader mydl points to now. A replaced downloader needs
    // this call again, because connections belong to the object, not to the member.
    connect(mydl, &VicsDL::VicDLStart, this, &frmDnLoad::mydl_VicDLStart);
    connect(mydl, &VicsDL::VicDLDone, this, &frmDnLoad::mydl_VicDLDone);
    connect(mydl, &VicsDL::VicDLCrash, this, &frmDnLoad::mydl_VicDLCrash);
    connect(mydl, &VicsDL::VicDLCancelled, this, &frmDnLoad::mydl_VicDLCancelled);
    connect(mydl, &VicsDL::VicDLProg, this, &frmDnLoad::mydl_VicDLProg);
}
