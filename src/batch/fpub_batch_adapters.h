#pragma once
// TEMPORARY ADAPTERS. The batch calls these in place of window services that
// other parts of the program are still building (the tool runner, the media
// duration probe, the command finisher, the position rule, the option
// snapshot, the picture library's blur, the sample-count check). Each one is
// removed, and its call sites switched to the real function, once that
// function is on main.
#include <QDateTime>
#include <QString>

class FPub;
class FlexGrid;

namespace batch_adapters {

// Stands in for FPub::RunToolJob: one piped run of the staged tool in the
// work folder, waited for by its end, with the status texts of a run.
void runToolJob(FPub &w, const QString &workDir, const QString &args, const QString &outFile,
                const QString &stage, const QString &toolName, const QDateTime &itemStart,
                const QString &caption, FlexGrid *grid, int statusCol, int row, double number,
                bool force);
// Stands in for GetMediaDuration: seconds, 0 when missing or unreadable.
double getMediaDuration(const QString &path);
// Stands in for FPub::FinishCmdLine.
QString finishCmdLine(FPub &w, QString &command, bool reencode, bool accelerate);
// Stands in for FPub::GetPosXY.
void getPosXY(FPub &w, int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
              double px, double py);
// Stands in for FPub::LoadSaveParam with 0 (saves nothing yet).
void saveOptions(FPub &w);
// Stands in for the picture library's load / FarBlur / JPEG save / dispose:
// true when `target` was written.
bool farBlurToJpeg(const QString &source, const QString &target, int strength, int quality);
// Stands in for FPub::CheckSampleCount (accepts).
bool checkSampleCount(FPub &w, int kind);

} // namespace batch_adapters
