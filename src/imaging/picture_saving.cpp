/*
 * Saves through pictureio::savePicture in a loop: on a full disk, when the ask mode allows, it
 * shows a Retry/Cancel box and tries again. Any other failure or a Cancel ends the loop, and a
 * stale output is then removed unless it is one of the inputs. Png叠加 asks only for PNG codes, with
 * a warning icon; 图像混合 asks for every code, with a critical icon, and forwards its encoder lookup
 * and text conversion through Png叠加 to pictureio.
 */
#include "imaging/picture_saving.h"

#include "imaging/picture_io.h"
#include "platform/ui_services.h"

#include <QFileInfo>

bool savePictureAsking(const QImage &picture, const QString &file, int code, int quality,
                       DiskFullAsk ask, const QStringList &inputs)
{
    bool ok = false;
    for (;;) {
        const pictureio::WriteResult r = pictureio::savePicture(picture, file, code, quality);
        if (r == pictureio::WriteResult::Ok) {
            ok = true;
            break;
        }
        // No question unless the disk is full, the mode is not Never, and a PngWarning save is
        // writing PNG.
        if (r != pictureio::WriteResult::DiskFull || ask == DiskFullAsk::Never ||
            (ask == DiskFullAsk::PngWarning && code != pictureio::Png))
            break;
        // The box names the output's absolute folder.
        const QString folder = QFileInfo(file).absolutePath();
        const MsgResult answer =
            ask == DiskFullAsk::PngWarning
                ? msgBox(QStringLiteral("输出磁盘") + folder + QStringLiteral("空间不足，请释放空间后重试保存！"),
                         MsgButtons::RetryCancel, MsgIcon::Exclamation)
                : msgBox(folder + QStringLiteral("盘空间不足，请释放空间后重试保存！"),
                         MsgButtons::RetryCancel, MsgIcon::Critical);
        if (answer != MsgResult::Retry)
            break;
    }
    // Removal happens only once the user gives up, so an older file survives every retry.
    if (!ok)
        pictureio::dropStaleOutput(file, inputs);
    return ok;
}

namespace Png叠加 {
bool SaveImageAs(const QImage &picture, const QString &file, int code, int quality,
                 const QStringList &inputs)
{
    return savePictureAsking(picture, file, code, quality, DiskFullAsk::PngWarning, inputs);
}
int GetEncoderClsid(const QString &mime, QByteArray &clsid)
{
    return pictureio::encoderPosition(mime, &clsid);
}
QString PtrToStrW(const char16_t *address)
{
    return pictureio::utf16Text(address);
}
} // namespace Png叠加

namespace 图像混合 {
bool SaveImageAs(const QImage &picture, const QString &file, int code, int quality,
                 const QStringList &inputs)
{
    return savePictureAsking(picture, file, code, quality, DiskFullAsk::Critical, inputs);
}
int GetEncoderClsid(const QString &mime, QByteArray &clsid)
{
    return Png叠加::GetEncoderClsid(mime, clsid);
}
QString PtrToStrW(const char16_t *address)
{
    return Png叠加::PtrToStrW(address);
}
} // namespace 图像混合
