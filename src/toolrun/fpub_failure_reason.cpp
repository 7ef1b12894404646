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
                            const QString &toolOutput, bool noSpaceSeen) const
{
    failreason::Facts f;
    f.inputs = inputs;
    if (!outPath.isEmpty())
        f.outputDir = QFileInfo(outPath).absolutePath();
    f.workDir = WorkDir;
    f.toolOutput = toolOutput;
    f.noSpaceSeen = noSpaceSeen;
    return failreason::reasonFor(f);
}
