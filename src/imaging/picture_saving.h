#pragma once
// The saving step every picture writer goes through: a picture written in
// one of five formats (codes 1 BMP, 2 JPEG with its quality, 3 PNG, 4 GIF,
// 5 TIFF; any other code writes nothing), through the shared atomic
// writer. When the disk is full the user is asked to make room and Retry
// or Cancel. A save that does not succeed removes an older file of the
// output's name, unless that file is one of the step's own inputs
// (`inputs`), so a stale picture never passes for the new one.
//
// The composer's saving step asks only for PNG outputs, with a warning;
// the blend engine's asks for every format, critically. Both share the
// encoder lookup.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// How a save asks when the disk is full.
enum class DiskFullAsk { Never, PngWarning, Critical };

// The saving step with the chosen question; true when the file was
// written.
bool savePictureAsking(const QImage &picture, const QString &file, int code, int quality,
                       DiskFullAsk ask, const QStringList &inputs = {});

namespace Png叠加 {
bool SaveImageAs(const QImage &picture, const QString &file, int code, int quality,
                 const QStringList &inputs = {});
// 1-based position of the writer for a MIME type (letter case ignored),
// -1 when none; `clsid` gets the writer's format name.
int GetEncoderClsid(const QString &mime, QByteArray &clsid);
// The zero-terminated UTF-16 text at an address.
QString PtrToStrW(const char16_t *address);
} // namespace Png叠加

namespace 图像混合 {
bool SaveImageAs(const QImage &picture, const QString &file, int code, int quality,
                 const QStringList &inputs = {});
int GetEncoderClsid(const QString &mime, QByteArray &clsid);
QString PtrToStrW(const char16_t *address);
} // namespace 图像混合
