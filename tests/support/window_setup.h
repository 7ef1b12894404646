#pragma once
// Set-up shared by the window tests and benchmarks: filling combos the way
// start-up would, staging the video tool into a work folder and adding
// media rows to the lists.
#include <QString>
#include <QStringList>
#include <functional>

class FPub;
class FlexGrid;
class QComboBox;

namespace winsetup {

// "from" .. "to" as texts, each behind `prefix`.
QStringList numbers(int from, int to, const QString &prefix = QString());
// Fills the combo with `items` when it is still empty and selects `index`,
// without running its handler.
void fillIfEmpty(QComboBox *c, const QStringList &items, int index);
// The option combos a pair batch reads (match, position, opacity, blur,
// key tolerance, move, threads), filled and set like a fresh start.
void fillPairCombos(FPub &w);
// The caption font lists start-up fills, which the caption modes read:
// DejaVu Sans at 28 (top) and 16 (bottom).
void fillCaptionFonts(FPub &w);
// Stages the tool under both of its image names into `work`, points the
// window's work folder at `work` and its output folder at `out`; false
// when the tool could not be staged.
bool stageWindow(FPub &w, const QString &work, const QString &out);
// A window ready for a pair batch: stageWindow(), no update pending, the
// option combos filled (key colour green, no acceleration), sizes 50 / 50,
// offsets 0, no thread or quality options, "批量" ticked.
bool preparePairBatch(FPub &w, const QString &work, const QString &out);
// A media list row for the file at `path`: name, extension, folder, size
// and duration.
QString mediaRow(const QString &path, int width, int height, const QString &duration);
void addMediaRow(FlexGrid *g, const QString &path, int width, int height, const QString &duration);
// The same with the size the media probe reads, as the lists take it.
void addProbedRow(FlexGrid *g, const QString &path, const QString &duration);

// Runs `run` (a batch or a preview, which keeps the window's events going)
// while `due` is asked every `intervalMs`; the first time it holds, `act`
// is called, once. True when it was called.
bool actOnceDuring(const std::function<void()> &run, const std::function<bool()> &due,
                   const std::function<void()> &act, int intervalMs = 5);

} // namespace winsetup
