// The picture array of job mode 7 at its usual size: 8 x 8 pictures of
// 1600 x 1200 (JPEG) on a 3000 x 2000 canvas, written as one JPEG. The
// reference is decoding the 64 source pictures alone with the same reader,
// the least any array of them can cost; the array should take at most 1.5
// times that.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "composition/picture_array.h"
#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"

namespace {

constexpr int kPictures = 64;
constexpr int kRounds = 5;

// A photo-like picture: smooth colour fields with some fine detail.
QImage source(int seed)
{
    QImage img(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double s = std::sin((x + seed * 37) / 53.0) * std::cos((y - seed * 11) / 41.0);
            const int detail = ((x * 7 + y * 13 + seed) * 2654435761u >> 27) & 15;
            line[x] = qRgb(int(128 + 100 * s) + detail, (x / 7 + seed * 5 + detail) & 0xFF,
                           (y / 5 + seed * 3) & 0xFF);
        }
    }
    return img;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QList<picturearray::Cell> cells;
    for (int i = 0; i < kPictures; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        source(i).save(path, "JPEG", 90);
        cells << picturearray::Cell{path, 1600, 1200};
    }
    const QString out = dir.filePath(QStringLiteral("array.jpg"));

    std::vector<double> decode, array;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        qint64 pixels = 0;
        for (const picturearray::Cell &c : cells)
            pixels += pictureio::readPicture(c.path).width();
        decode.push_back(t.nsecsElapsed() / 1e6);
        if (pixels != qint64(kPictures) * 1600)
            return 1;

        t.restart();
        const QImage a = picturearray::compose(QSize(3000, 2000), 8, 8, cells, false);
        if (a.isNull() || !savePictureAsking(a, out, pictureio::Jpeg, 90, DiskFullAsk::Never))
            return 1;
        array.push_back(t.nsecsElapsed() / 1e6);
    }
    const double d = median(decode), a = median(array);
    std::printf("decoding the 64 sources alone: %.0f ms\n", d);
    std::printf("8x8 array on 3000x2000, written once: %.0f ms\n", a);
    std::printf("array / decoding: %.2f (goal <= 1.5)\n", a / d);
    return 0;
}
