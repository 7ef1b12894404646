// The preview player wmp and the preview picture PBack: the one way every
// preview plays a clip and shows a picture.
#include "app/fpub.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// The tab that holds the player.
constexpr int kPlayerTab = 8;
// The open clip the player reads from.
const QString kClipFile = QStringLiteral("wmpClip");

} // namespace

FPub::PlayEnd FPub::PlayPreviewClip(const QString &file, int limitMs)
{
    if (!QFileInfo(file).isFile())
        return PlayEnd::NotStarted;
    if (SSTab1)
        SSTab1->setTab(kPlayerTab);
    QPointer<QMediaPlayer> player = Player();
    // A file made again under the same name is only read again once the
    // player has let go of it: the same source set twice is ignored.
    player->stop();
    player->setSource(QUrl());
    delete player->findChild<QFile *>(kClipFile, Qt::FindDirectChildrenOnly);

    // Without a sound device, a clip with sound brings the media library
    // down: the player then plays the picture alone.
    auto *sound = player->findChild<QAudioOutput *>(QStringLiteral("wmpSound"));
    if (QMediaDevices::audioOutputs().isEmpty()) {
        player->setAudioOutput(nullptr);
    } else {
        if (!sound) {
            sound = new QAudioOutput(player);
            sound->setObjectName(QStringLiteral("wmpSound"));
        }
        sound->setDevice(QMediaDevices::defaultAudioOutput());
        player->setAudioOutput(sound);
    }

    PlayEnd end = PlayEnd::TimedOut;
    bool playing = false, ended = false;
    QEventLoop loop;
    // The first end seen counts: the stop after a time-out is no stop of
    // the user's.
    const auto finish = [&](PlayEnd how) {
        if (ended)
            return;
        ended = true;
        end = how;
        loop.quit();
    };
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            finish(PlayEnd::EndOfMedia);
        else if (status == QMediaPlayer::InvalidMedia)
            finish(PlayEnd::Error);
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, &loop, [&] { finish(PlayEnd::Error); });
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, &loop, [&](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            playing = true;
        else if (state == QMediaPlayer::StoppedState && playing)
            // The end of the clip stops the player before it says why: the
            // reason is read once the player is done telling.
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    finish(player && player->mediaStatus() == QMediaPlayer::EndOfMedia ? PlayEnd::EndOfMedia
                                                                                      : PlayEnd::Stopped);
                },
                Qt::QueuedConnection);
    });
    // The window going away ends the wait too.
    QObject::connect(player, &QObject::destroyed, &loop, [&] { finish(PlayEnd::Stopped); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { finish(PlayEnd::TimedOut); });

    // The player is handed the open file, not its name: the media library
    // opens a name in its percent-encoded form, so no file of the work
    // folder (whose name is Chinese), nor one with a blank, would open.
    const QString path = QFileInfo(file).absoluteFilePath();
    auto *clip = new QFile(path, player);
    clip->setObjectName(kClipFile);
    if (!clip->open(QIODevice::ReadOnly)) {
        delete clip;
        return PlayEnd::Error;
    }
    player->setSourceDevice(clip, QUrl::fromLocalFile(path));
    // Whoever next changes the source (a preview about to make the clip
    // again) also closes the file.
    QObject::connect(player, &QMediaPlayer::sourceChanged, clip, &QObject::deleteLater,
                     Qt::SingleShotConnection);
    if (player->error() != QMediaPlayer::NoError)
        return PlayEnd::Error;
    player->play();
    if (player->error() != QMediaPlayer::NoError)
        return PlayEnd::Error;
    if (limitMs > 0)
        limit.start(limitMs);
    loop.exec();
    if (player && end != PlayEnd::EndOfMedia && player->playbackState() != QMediaPlayer::StoppedState)
        player->stop();
    return end;
}

void FPub::ShowPreviewPicture(const QImage &picture)
{
    if (!PBack || picture.isNull())
        return;
    PBack->setPixmap(QPixmap::fromImage(picture));
    // The preview picture box takes the size of its picture.
    PBack->resize(picture.size() + QSize(PBack->width() - PBack->contentsRect().width(),
                                         PBack->height() - PBack->contentsRect().height()));
}
