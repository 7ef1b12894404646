#include "app/fpub.h"

void FPub::RunToolJob(const QString &, const QString &, const QString &, const QString &,
                      const QString &, const QDateTime &, const QString &, FlexGrid *, int, int,
                      double, bool)
{
}
void FPub::Timer1_Timer() {}
