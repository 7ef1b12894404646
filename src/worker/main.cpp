// The worker program of the blend series: no window, no start-up of the
// main program (which would empty the work folder the jobs read), one job
// or one picture per run.
#include <QCoreApplication>

#include "composition/blend_worker.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return blendworker::run(QCoreApplication::arguments().mid(1));
}
