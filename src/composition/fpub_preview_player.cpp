// The preview picture PBack: the one way every preview shows a picture.
#include "app/fpub.h"

#include <QPixmap>

void FPub::ShowPreviewPicture(const QImage &picture)
{
    if (!PBack || picture.isNull())
        return;
    PBack->setPixmap(QPixmap::fromImage(picture));
    // The preview picture box takes the size of its picture.
    PBack->resize(picture.size() + QSize(PBack->width() - PBack->contentsRect().width(),
                                         PBack->height() - PBack->contentsRect().height()));
}
