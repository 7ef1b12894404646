// Job mode 7 with "图片转视频": the chosen pictures become clips on a black
// frame (optionally with the gradient wipe), joined, with background music,
// an effect and a subtitle over the whole.
#include "app/fpub.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>

#include "composition/picture_video.h"
#include "composition/tiling.h"
#include "composition/video_effects.h"
#include "imaging/picture_composer.h"
#include "imaging/picture_io.h"
#include "imaging/tilt_shift.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "textoverlay/drawtext.h"
#include "toolrun/concat_list.h"
#include "toolrun/filter_script.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"
#include "toolrun/short_step.h"
#include "toolrun/system_utils.h"
#include "toolrun/video_format.h"

namespace {

const QString kTool = QStringLiteral("RorIredi.exe");
const QString kClipStage = QStringLiteral("图片转视频片段中");
constexpr int kWipeFrames = 25;
// How long the two wipe clips (one second each) may take.
constexpr int kWipeClipLimitMs = 10 * 60 * 1000;

QString frameNumber(int j)
{
    return QStringLiteral("%1").arg(j, 4, 10, QLatin1Char('0'));
}

// The file name extension of a path, with its dot; one the tool can write
// any sound into when the name has none.
QString dottedSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QStringLiteral(".mka") : u'.' + suffix;
}

} // namespace

bool FPub::MakePictureVideo(const tiling::Output &o, int &subCursor, const QStringList &subLines,
                            int subCount)
{
    const QString work = WorkDir;
    const int n = int(o.sources.size());
    // Encoders take even sides only: an odd side grows by one pixel.
    const int W = vformat::evenSide(o.target.width());
    const int H = vformat::evenSide(o.target.height());
    const bool wipe = CmbEff->count() > 0 && CmbEff->currentIndex() == CmbEff->count() - 1;
    const int L = qMax(1, int(num::leadingNumber(TLeng->text())));
    const int perPicture = o.preview ? 1 : picturevideo::clipSeconds(L, wipe);
    const bool safe0 = Is64BitOS;
    int row = o.sources.isEmpty() ? 1 : o.sources.first().row;
    const auto failed = [&] { return JudgeTilingOutput(o, row, false); };
    if (W < 2 || H < 2 || W > 16384 || H > 16384)
        return failed();

    // The black frame every picture is laid on.
    const QString convas = work + QStringLiteral("/Convas.jpg");
    {
        QImage frame(W, H, QImage::Format_RGB32);
        frame.fill(Qt::black);
        if (pictureio::savePicture(frame, convas, pictureio::Jpeg, 90) != pictureio::WriteResult::Ok)
            return failed();
    }
    ItemStart = QDateTime::currentDateTime();

    const QString forPng = work + QStringLiteral("/For.png");
    QStringList clips;
    for (int e = 0; e < n; ++e) {
        if (TilingHalted(o))
            return failed();
        tiling::Source s = o.sources[e];
        const QString of = QString::number(e + 1) + u'/' + QString::number(n);
        TilingStatus(o.preview, 5, QStringLiteral("状态：图片源预处理中...") + of);
        // A picture that cannot be read gets no clip (it would be seconds
        // of black): its row says why and the video is made of the others.
        const QImage picture = pictureio::readPicture(s.path);
        if (picture.isNull()) {
            MSFF->setTextMatrix(s.row, 6, tiling::unreadablePictureText(s.path));
            NoteUnreadablePicture(s.row);
            continue;
        }
        if (s.width < 1 || s.height < 1) {
            s.width = picture.width();
            s.height = picture.height();
        }
        const QRect fit = picturevideo::frameFit(s.width, s.height, W, H);
        TmpWidth = fit.width();
        TmpHeight = fit.height();
        PosX = fit.x();
        PosY = fit.y();
        const QString caption = o.prefix + QStringLiteral(" 图片转视频片段中...") + of;
        setWindowTitle(caption);
        CurForeRow = s.row;
        row = s.row;
        const QString clip = work + QStringLiteral("/M") + QString::number(e) + QStringLiteral(".mp4");
        // Only this picture's own clip may count, and only from a run that
        // ended cleanly.
        QFile::remove(clip);
        ToolRunEnd clipRun;

        if (wipe) {
            // Gradient pictures of the scaled picture, its centre point
            // travelling from the top-right corner down to the left, each
            // laid on the frame: one second of wipe.
            const QString jbFolder = work + QStringLiteral("/JBImages");
            // A link at the folder's name goes as itself: emptying the
            // folder it leads to would delete someone else's files.
            ShellFileOp(jbFolder, QString(), QStringLiteral("3"));
            folders::makePath(jbFolder);
            QFile::remove(forPng);
            ComposePicture(forPng, 0, 0, QString(), 0, 0, QString(), s.path, s.width, s.height, 1, TmpWidth,
                           TmpHeight, nullptr, 0, 0, 0, 0);
            int gx = TmpWidth, gy = 0;
            const int step = int(num::roundEven(TmpWidth / double(kWipeFrames)));
            QImage preview;
            for (int j = 1; j <= kWipeFrames; ++j) {
                if (TilingHalted(o))
                    return failed();
                const QString gradient = jbFolder + QStringLiteral("/MyTmp") + QString::number(j) + QStringLiteral(".png");
                FJB().JBImgHandle(forPng, gradient, &FJB().PicSrc, &preview, gx, gy, 50, 50, -45, 100, 20, false,
                                  180, 1, true);
                ComposePicture(jbFolder + u'/' + frameNumber(j) + QStringLiteral(".png"), PosX, PosY, gradient, 0,
                               0, QString(), convas, W, H, 2, W, H, nullptr, TmpWidth, TmpHeight, TmpWidth,
                               TmpHeight);
                pumpEvents();
                TilingStatus(o.preview, 5,
                             QStringLiteral("状态：视频帧渐变预处理中...") + QString::number(j) + u'/' +
                                 QString::number(kWipeFrames));
                gx -= step;
                gy += step;
            }
            const QString frames = jbFolder + QStringLiteral("/%04d.png");
            ShortStepWait wait;
            wait.limitMs = kWipeClipLimitMs;
            wait.stopRequested = [&] { return TilingHalted(o); };
            wait.tick = [&] { TilingStatus(o.preview, 4, QStringLiteral("状态：视频帧渐变预处理中...")); };
            if (o.preview) {
                const QString cmd = ThreadsArg + picturevideo::wipeClipCommand(frames, CrfArg, clip);
                QFile::remove(clip);
                runShortStep(work, kTool, cmd, wait);
                clipRun = RunToolJob(work, cmd, clip, kClipStage, kTool, ItemStart, caption, TilingProgressRows(o),
                                     6, s.row, 1, true);
            } else {
                // The still frame, then a second of wipe and a second of
                // still, made side by side; a picture's clip is rounds of
                // three seconds of still and one of wipe.
                ComposePicture(forPng, PosX, PosY, forPng, 0, 0, QString(), convas, W, H, 2, W, H, nullptr,
                               TmpWidth, TmpHeight, TmpWidth, TmpHeight);
                const QString jb1 = work + QStringLiteral("/JB1.mp4");
                const QString jb2 = work + QStringLiteral("/JB2.mp4");
                QFile::remove(jb1);
                QFile::remove(jb2);
                // The wait's own text in panel 4 lasts as long as the wait:
                // nothing else puts that panel back afterwards.
                const QString panel4 = Stb->panelText(4);
                const QList<ShortStepEnd> ends =
                    runShortStepsTogether(work, kTool,
                                          {ThreadsArg + picturevideo::wipeClipCommand(frames, CrfArg, jb1),
                                           ThreadsArg + picturevideo::stillClipCommand(forPng, CrfArg, jb2)},
                                          wait);
                Stb->setPanelText(4, panel4);
                if (TilingHalted(o) || !verdict::videoOutputGood(jb1, ends.value(0)) ||
                    !verdict::videoOutputGood(jb2, ends.value(1)))
                    return failed();
                const QString listJB = work + QStringLiteral("/ListJB.txt");
                if (!concatlist::write(listJB, picturevideo::wipeList(jb1, jb2, L)))
                    return failed();
                QString cmd = picturevideo::listCopyCommand(listJB, safe0, clip);
                FinishCmdLine(cmd, false, false);
                clipRun = RunToolJob(work, ThreadsArg + cmd, clip, kClipStage, kTool, ItemStart, caption,
                                     TilingProgressRows(o), 6, s.row, L, true);
            }
        } else {
            // The picture on the frame, from a copy in the work folder (the
            // composer deletes the picture it lays; the list's own file is
            // never touched).
            const QString copy = work + QStringLiteral("/Pic") + dottedSuffix(s.path);
            QFile::remove(copy);
            QFile::remove(forPng);
            if (!QFile::copy(s.path, copy))
                return failed();
            ComposePicture(forPng, PosX, PosY, copy, 0, 0, QString(), convas, W, H, 2, W, H, nullptr, TmpWidth,
                           TmpHeight, s.width, s.height);
            QFile::remove(copy);
            const QString still = o.preview ? clip : work + QStringLiteral("/Tmp.mp4");
            if (TilingHalted(o))
                return failed();
            clipRun = RunToolJob(work, ThreadsArg + picturevideo::stillClipCommand(forPng, CrfArg, still), still,
                                 kClipStage, kTool, ItemStart, caption, TilingProgressRows(o), 6, s.row, 1, true);
            if (!o.preview && verdict::videoOutputGood(still, clipRun)) {
                // The one-second still, listed L times, lasts L seconds.
                const QString list = work + QStringLiteral("/List.txt");
                if (!concatlist::write(list, QStringList(qsizetype(L), still)))
                    return failed();
                QString cmd = picturevideo::listCopyCommand(list, safe0, clip);
                FinishCmdLine(cmd, false, false);
                if (TilingHalted(o))
                    return failed();
                clipRun = RunToolJob(work, ThreadsArg + cmd, clip, kClipStage, kTool, ItemStart, caption,
                                     TilingProgressRows(o), 6, s.row, L, true);
            }
        }
        // A picture without its clip cannot make a right video.
        if (!verdict::videoOutputGood(clip, clipRun))
            return failed();
        clips << clip;
    }
    if (clips.isEmpty()) {
        // Nothing to make a video of: the rows say why; the preview says
        // it at once, a batch in its closing message.
        TilingFailure = tiling::kNoReadablePicture;
        if (!o.preview)
            ++TilingEmptyOutputs;
        return JudgeTilingOutput(o, 0, false);
    }
    const int total = perPicture * int(clips.size());
    const QString mlist = work + QStringLiteral("/MList.txt");
    if (!concatlist::write(mlist, clips))
        return failed();

    // Background music, looped and cut to the clips' length. A music item
    // without a duration, or whose cut gives no sound, is left out.
    QString music;
    if (!CmbAudioList->currentText().isEmpty()) {
        if (ChRnd->isChecked())
            CmbAudioList->setCurrentIndex(picturevideo::randomItem(rng::uniform(), CmbAudioList->count()));
        const QString item = CmbAudioList->currentText();
        const qsizetype cut = item.indexOf(QStringLiteral("\r\n"));
        const QString path = cut < 0 ? item : item.left(cut);
        const double seconds = cut < 0 ? 0 : num::leadingNumber(item.mid(cut + 2));
        const int repetitions = picturevideo::musicRepetitions(total, seconds);
        if (!path.isEmpty() && repetitions > 0) {
            const QString list = work + QStringLiteral("/List.txt");
            const QString cutMusic = work + QStringLiteral("/M") + dottedSuffix(path);
            if (!concatlist::write(list, QStringList(qsizetype(repetitions), path)))
                return failed();
            QString cmd = picturevideo::musicCutCommand(total, list, safe0, cutMusic);
            FinishCmdLine(cmd, false, true);
            const QString caption = o.prefix + QStringLiteral(" 图片转视频片段中...") + QString::number(n + 1) +
                                    u'/' + QString::number(n);
            setWindowTitle(caption);
            if (TilingHalted(o))
                return failed();
            const ToolRunEnd cutRun = RunToolJob(work, ThreadsArg + cmd, cutMusic, QStringLiteral("背声音频归一化中"),
                                                 kTool, ItemStart, caption, TilingProgressRows(o), 6, row, 1, true);
            if (cutRun.clean() && GetMediaDuration(cutMusic) > 0)
                music = cutMusic;
        }
    }

    // The effect and the subtitle drawn over the whole.
    const bool effectChosen = CmbEff->currentIndex() >= 1 && !wipe;
    const QString effect = effectChosen ? VideoEffectArgs(CmbEff->currentText(), total, QString(), true) : QString();
    QString drawText;
    if (ChZimu->isChecked()) {
        QString text, measured;
        switch (CmbZimuText->currentIndex()) {
        case 3:
            // The running clock, measured as the time of day.
            text = drawtext::kClockText;
            measured = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
            break;
        case 2:
            text = measured = tiling::nextSubtitle(subLines, subCursor, subCount);
            break;
        default:
            text = measured = CmbZimuText->currentText();
            break;
        }
        const QSize size = MeasureZimu(measured);
        if (ChRndSize->isChecked() && CmbZimu->count() > 1)
            CmbZimu->setCurrentIndex(int(std::floor(rng::uniform() * (CmbZimu->count() - 1))));
        drawText = MakeDrawText(text, int(o.k), W, H, size.width(), size.height(),
                                CmbZimu->currentIndex() == drawtext::kStyleCentred);
    }
    const QString graph = picturevideo::overlayGraph(music.isEmpty() ? 0 : 1, effect, drawText);
    QString graphOption;
    if (!graph.isEmpty()) {
        // A graph holding '"' (a subtitle quoting something) goes into a
        // script file.
        graphOption = filterscript::graphOption(graph, work);
        if (graphOption.isEmpty())
            return failed();
    }
    QString cmd = picturevideo::finalCommand(music, mlist, safe0, graphOption, total, CrfArg, o.writePath);
    FinishCmdLine(cmd, false, !ChZimu->isChecked() && CmbEff->currentIndex() == 0);
    const QString caption =
        o.prefix + QStringLiteral(" 图片转视频中...") + QString::number(n + 1) + u'/' + QString::number(n);
    setWindowTitle(caption);
    if (TilingHalted(o))
        return failed();
    ItemStart = QDateTime::currentDateTime();
    CurOutFile = o.writePath;
    const ToolRunEnd run = RunToolJob(work, ThreadsArg + cmd, o.writePath, QStringLiteral("图片生成视频中"), kTool,
                                      ItemStart, caption, TilingProgressRows(o), 6, row, total, true);
    if (!JudgeTilingOutput(o, row, run))
        return false;
    if (o.preview)
        PlayPreviewClip(o.outPath, (total + 60) * 1000);
    return true;
}
