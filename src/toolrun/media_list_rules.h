#pragma once
// The rules of the two media lists that need no window: which files a list
// takes in each job mode, which ones are probed for a duration, how a row
// reads, which paths can never be handed to the video tool, when the run
// and preview buttons may be pressed, and how many tiled outputs a list
// makes. The window code reads its controls into these plain values.
#include <QString>
#include <QStringList>
#include <optional>

namespace medialist {

// The file-type filters, as "description|patterns". The list drops test an
// extension against the whole text, so the texts themselves are the rule.
inline const QString kVideoFilter = QStringLiteral(
    "视频文件|*.mp4;*.avi;*.mpg;*.mpeg;*.flv;*.wmv;*.mov;*.mkv;*.3gp;*.rm;*.rmvb;*.dvd;*.ts;*.dat;"
    "*.ogg;*.qt");
inline const QString kPictureFilter = QStringLiteral("常用图片|*.jpg;*.jpeg;*.bmp;*.png;*.gif");
inline const QString kVideoPictureFilter = kVideoFilter + QStringLiteral(";*.jpg;*.jpeg;*.bmp;*.png;*.gif");
inline const QString kAudioFilter = QStringLiteral("音频|*.mp3;*.mp2;*.wav;*.wma;*.mid;*.midi");

enum class List { Fore, Back };

// What the list rules read from the window.
struct Mode
{
    int jobMode = -1;     // index of the job-mode combo (-1: none chosen)
    bool picBack = false; // "使用图片背景": the background list holds pictures
    bool backPic = false; // "支持图片背景": pictures allowed among background videos
};

struct DialogSetup
{
    QString title;
    QString filter;
};

// Title and filter of a list's add dialog.
DialogSetup addDialog(List list, const Mode &m);
// Title and filter of the audio add dialog.
DialogSetup audioDialog();

// The filter a drop (and the folders it scans) tests files against: the
// add dialog's. In the blend-series mode the foreground list holds the
// blend pictures, so drops there take pictures too.
QString dropFilter(List list, const Mode &m);

// The extension test of a dropped or scanned file: the text after the last
// "." of the full path (the whole path without one), lower-cased, must occur
// in the filter text.
bool passesExtensionTest(const QString &path, const QString &filter);

enum class DurationRule {
    NotProbed,        // a picture list: added with duration 0
    SkipWithout,      // a video list: a file without a duration is left out
    PictureWithout,   // videos and pictures: no duration means a picture (0)
};
DurationRule durationRule(List list, const Mode &m);

// Rows of the blend pictures (the foreground list in the blend-series
// mode) carry no duration piece: their duration cell stays empty.
bool rowWithoutDuration(List list, const Mode &m);

// The TAB-separated text of one media list row. A width or height of 0
// (the probe found none) gives an empty cell, never a stale value.
QString rowText(const QString &name, const QString &ext, const QString &folder, int width,
                int height, std::optional<double> duration);

// Whether a path can pass through the tool's command texts and the resume
// lists: a double quote, a tab, CR or LF cannot.
bool isUsablePath(const QString &path);

// Why a list row cannot be tried at all, as its cells stand, or empty when
// it can. The lists write their rows themselves, but a resume list is a
// file that a crash, a hand edit or a copy from another machine may have
// changed, and its rows are checked like typed input: the name cell (an
// output's name is made of it) never holds a folder ("/", ".", "..") or a
// control character, the extension neither; the folder cell is a full
// folder path a command can carry; width and height are whole numbers
// from 1 on; the duration a number from 0 on (`withDuration`; the
// blend pictures' rows have no duration cell). `cells` are the row's
// cells from the name on.
QString rowProblem(const QStringList &cells, bool withDuration);
// The failure text of a row that could not be tried: the failure text,
// then what is wrong with the row.
QString rowProblemText(const QString &failureText, const QString &problem);
// The message that names the refused files (at most `shown` of them by
// name, then their number).
QString refusedNamesMessage(const QStringList &paths, int shown = 20);
// The one message after a load that left files out: the refused names and
// the files nothing could be read from (empty, damaged, no index, sound
// only), each part only when it has files.
QString leftOutMessage(const QStringList &refusedNames, const QStringList &unreadable,
                       int shown = 20);

// The message after several files were added through a dialog.
QString addDoneMessage(List list, int jobMode);

// The readiness of the preview and run buttons (the general rule).
struct Readiness
{
    bool pre = false;
    bool run = false;
};
Readiness readiness(int foreFiles, int backFiles, const Mode &m);
// Tiling modes (6, 7) need at least three foreground files.
bool isTilingMode(int jobMode);
bool tilingReady(int foreFiles);

// The number of tiled outputs a list of files makes when they are used in
// order: files / (rows x columns), rounded down; none when the rows or
// columns text is not a positive number.
std::optional<int> groupCount(int files, const QString &rowsText, const QString &colsText);

// The load caption: the window's base title, "  文件加载中...", done/total.
QString loadCaption(const QString &tag, int done, int total);

// A stable, natural order of names in a folder: digit runs compare by
// value ("clip2" before "clip10"), letters without regard to case first.
bool naturalLess(const QString &a, const QString &b);

} // namespace medialist
