#include "app/fpub.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>

#include "platform/folders.h"
#include "platform/numbers.h"

FPub::FPub(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FPub"));
    setTag(this, QStringLiteral("TandemixV1.0"));
    setWindowTitle(QStringLiteral("TandemixV1.0"));
    ProgramDir = folders::programDir();
    ProgramFile = folders::programFileName();
    createForm();
    wireEvents();
}

FPub::~FPub()
{
    // Qt destroys the controls only after this body, when the members of the
    // window are gone and it is no FPub any more; the events and signals the
    // controls still send on their way out must reach none of its handlers.
    unwireEvents();
}

QString FPub::ElapsedText(const QDateTime &start) const
{
    return num::elapsedSince(start);
}

void FPub::SplitPath(const QString &path, QString &folder, QString &name, QString &ext)
{
    const int slash = int(path.lastIndexOf(u'/'));
    folder = slash >= 0 ? path.left(slash + 1) : QString();
    const QString file = path.mid(slash + 1);
    const int dot = int(file.lastIndexOf(u'.'));
    if (dot > 0) {
        name = file.left(dot);
        ext = file.mid(dot + 1);
    } else {
        name = file;
        ext.clear();
    }
}

bool FPub::batchRunning() const
{
    return CmdStop && ownVisible(CmdStop) && ownEnabled(CmdStop);
}

void FPub::pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FPub::closeEvent(QCloseEvent *event)
{
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}
