// The window's side of the failure reasons: the lists' rows and folders it
// knows, handed to the one rule in toolrun/failure_reason.
#include "app/fpub.h"

#include <QFileInfo>

failreason::Input FPub::RowInput(const FlexGrid *grid, int row) const
{
    if (!grid || row < 1 || row >= grid->rows())
        return {};
    return {grid->rowPath(row), grid->rowIdentity(row)};
}

QString FPub::FailureReason(const QList<failreason::Input> &inputs, const QString &outPath,
                            const QString &toolOutput, bool noSpaceSeen, const ToolRunEnd *run) const
{
    failreason::Facts f;
    f.inputs = inputs;
    if (!outPath.isEmpty())
        f.outputDir = QFileInfo(outPath).absolutePath();
    f.workDir = WorkDir;
    f.toolOutput = toolOutput;
    f.noSpaceSeen = noSpaceSeen;
    const QString r = failreason::reasonFor(f);
    // A tool killed from outside (the out-of-memory killer) or crashing
    // prints no error line of its own.
    return r.isEmpty() && run ? run->endReason() : r;
}
