// Links at the names the program writes. Whoever can write the temp
// folder (every user of the machine), the work folder or an output folder
// can put a link where the program is about to write: a symbolic link to
// someone's photo, a hard link to it, or a link that leads to a name that
// does not exist yet. No writer may change that photo or make the missing
// file; each one either puts its own file at the name or says it failed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "app/resume_lists.h"
#include "app/widgets.h"
#include "imaging/avi_writer.h"
#include "imaging/picture_helpers.h"
#include "imaging/picture_io.h"
#include "platform/own_files.h"
#include "support/env_override.h"
#include "support/tiny_http.h"
#include "toolrun/concat_list.h"
#include "toolrun/filter_script.h"
#include "toolrun/text_files.h"
#include "toolrun/tool_start.h"
#include "update/download.h"
#include "update/vics_dl.h"

namespace {

using pics::writeBytes;

QByteArray bytesOf(const QString &path)
{
    return pics::fileBytes(path);
}

struct stat lstatOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

enum class Plant { SymLink, HardLink, Dangling };

const char *plantName(Plant p)
{
    switch (p) {
    case Plant::SymLink:
        return "symbolic link to a user's file";
    case Plant::HardLink:
        return "hard link to a user's file";
    case Plant::Dangling:
        return "link to a name that does not exist";
    }
    return "";
}

// One writer: the name it writes in a folder, how to run it there (true
// when it says it succeeded), and what its own file holds.
struct Writer
{
    const char *what;
    QString name;
    std::function<bool(const QString &folder)> run;
    std::function<bool(const QByteArray &written)> own;
};

const QByteArray kUserBytes = "the user's photo, not ours";

// `base`: a server that answers every request with a short text.
QList<Writer> writers(const QString &base)
{
    const auto startsWith = [](const QByteArray &head) {
        return [head](const QByteArray &b) { return b.startsWith(head); };
    };
    return {
        {"resume list of a grid", resume::kForeFile,
         [](const QString &folder) {
             FlexGrid grid(3);
             grid.addItem(QStringLiteral("a.mp4\t/videos\t12"));
             return resume::save(&grid, folder + u'/' + resume::kForeFile);
         },
         startsWith("a.mp4\t/videos\t12\t\r\n")},
        {"resume list of lines", resume::kOutputsFile,
         [](const QString &folder) {
             return resume::saveLines({QStringLiteral("/out/1.mp4")}, folder + u'/' + resume::kOutputsFile);
         },
         startsWith("/out/1.mp4\r\n")},
        {"text file", QStringLiteral("subtitle.srt"),
         [](const QString &folder) {
             return WriteTextFile(folder + QStringLiteral("/subtitle.srt"), QStringLiteral("字幕"),
                                  QStringLiteral("UTF-8"));
         },
         startsWith("\xEF\xBB\xBF")},
        {"filter script", QStringLiteral("FilterGraph.txt"),
         [](const QString &folder) {
             return !filterscript::graphOption(QStringLiteral("drawtext=text='say \"hi\"'"), folder).isEmpty();
         },
         startsWith("drawtext")},
        {"concat list", QStringLiteral("List.txt"),
         [](const QString &folder) {
             return concatlist::write(folder + QStringLiteral("/List.txt"), {QStringLiteral("/w/1.mp4")});
         },
         startsWith("file '/w/1.mp4'\r\n")},
        {"downloaded version text", QStringLiteral("Info.txt"),
         [base](const QString &folder) {
             return DownloadUrlToFile(base + QStringLiteral("/downs/Tandemix.txt"),
                                      folder + QStringLiteral("/Info.txt"), 5000);
         },
         startsWith("1.2.3")},
        {"downloaded package", QStringLiteral("Tandemix.rar"),
         [base](const QString &folder) {
             VicsDL dl;
             return dl.StartTheStinkinDownLoad(base + QStringLiteral("/downs/Tandemix.rar"),
                                               folder + QStringLiteral("/Tandemix.rar"))
                 .value_or(false);
         },
         startsWith("1.2.3")},
        {"picture", QStringLiteral("For.png"),
         [](const QString &folder) {
             QImage img(4, 4, QImage::Format_RGB32);
             img.fill(Qt::red);
             return pictureio::savePicture(img, folder + QStringLiteral("/For.png"), pictureio::Png, 90) ==
                    pictureio::WriteResult::Ok;
         },
         startsWith("\x89PNG")},
        {"AVI file", QStringLiteral("Avi.avi"),
         [](const QString &folder) {
             AviWriter avi;
             const quint8 frame[16] = {};
             return avi.open(folder + QStringLiteral("/Avi.avi"), QByteArray(40, '\0'), 2, 2, 16, 18) &&
                    avi.addFrame(frame, 16) && avi.close();
         },
         startsWith("RIFF")},
    };
}

// Plants `plant` at the name `w` writes, runs it, and checks what it left.
void plantAndWrite(const Writer &w, Plant plant)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/shared");
    const QString elsewhere = root.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    const QString user = elsewhere + QStringLiteral("/photo.jpg");
    const QString missing = elsewhere + QStringLiteral("/not-yet.jpg");
    ASSERT_TRUE(writeBytes(user, kUserBytes));
    ::chmod(QFile::encodeName(user).constData(), 0600);
    const QString at = folder + u'/' + w.name;
    switch (plant) {
    case Plant::SymLink:
        ASSERT_TRUE(QFile::link(user, at));
        break;
    case Plant::HardLink:
        ASSERT_EQ(::link(QFile::encodeName(user).constData(), QFile::encodeName(at).constData()), 0);
        break;
    case Plant::Dangling:
        ASSERT_TRUE(QFile::link(missing, at));
        break;
    }

    const bool ok = w.run(folder);

    EXPECT_EQ(bytesOf(user), kUserBytes);
    EXPECT_EQ(lstatOf(user).st_mode & 07777, 0600u);
    EXPECT_FALSE(QFileInfo(missing).exists() || QFileInfo(missing).isSymLink());
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("photo.jpg")});
    // Every one of these can put its own file there, and must.
    ASSERT_TRUE(ok);
    const struct stat st = lstatOf(at);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_TRUE(w.own(bytesOf(at))) << bytesOf(at).left(40).toStdString();
    // Nothing of the writer's own is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{w.name});
}

} // namespace

TEST(LinkWrites, NoWriterChangesOrMakesTheFileALinkAtItsNameLeadsTo)
{
    TinyHttp http;
    http.type = "text/plain";
    http.body = "1.2.3\r\n";
    for (const Writer &w : writers(http.base()))
        for (const Plant plant : {Plant::SymLink, Plant::HardLink, Plant::Dangling}) {
            SCOPED_TRACE(std::string(w.what) + ", " + plantName(plant));
            plantAndWrite(w, plant);
        }
}

TEST(LinkWrites, TheHelperKeepsAPlainFilesModeButNeverTakesOneThroughALink)
{
    QTemporaryDir root;
    const QString plain = root.path() + QStringLiteral("/plain.txt");
    const QString linked = root.path() + QStringLiteral("/linked.txt");
    const QString user = root.path() + QStringLiteral("/user.txt");
    ASSERT_TRUE(writeBytes(plain, "old") && writeBytes(user, kUserBytes));
    ::chmod(QFile::encodeName(plain).constData(), 0640);
    ::chmod(QFile::encodeName(user).constData(), 0604);
    ASSERT_TRUE(QFile::link(user, linked));
    const mode_t mask = ::umask(022);

    ASSERT_EQ(ownfiles::replace(plain, "new"), 0);
    EXPECT_EQ(lstatOf(plain).st_mode & 07777, 0640u);
    ASSERT_EQ(ownfiles::replace(linked, "new"), 0);
    EXPECT_EQ(lstatOf(linked).st_mode & 07777, 0644u);
    ::umask(mask);

    // A real folder at the name is refused; a link to one is a name like
    // any other.
    const QString folder = root.path() + QStringLiteral("/folder");
    const QString folderLink = root.path() + QStringLiteral("/to-folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, folderLink));
    EXPECT_EQ(ownfiles::replace(folder, "x"), EISDIR);
    EXPECT_EQ(ownfiles::replace(folderLink, "x"), 0);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(bytesOf(folderLink), "x");

    // A new file at an exact name takes nothing that lies there, not even
    // a link that leads nowhere.
    const QString dangling = root.path() + QStringLiteral("/dangling");
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/nowhere"), dangling));
    const int fd = ownfiles::createNew(dangling);
    const int error = errno;
    EXPECT_LT(fd, 0);
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/nowhere")));
}

TEST(LinkWrites, StagingTheToolLeavesTheToolItLinksToAsItIs)
{
    // The staged tool is a link to a program that is not ours: it is run
    // as it is, never made runnable by a change of its mode.
    QTemporaryDir root;
    const QString tool = root.path() + QStringLiteral("/not-runnable");
    ASSERT_TRUE(writeBytes(tool, "#!/bin/sh\nexit 0\n"));
    ::chmod(QFile::encodeName(tool).constData(), 0644);
    const QString work = root.path() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    EnvOverride use("TANDEMIX_FFMPEG", QFile::encodeName(tool));

    EXPECT_FALSE(stageVideoTool(work, QStringLiteral("RorIredi.exe")));
    EXPECT_EQ(lstatOf(tool).st_mode & 07777, 0644u);

    ::chmod(QFile::encodeName(tool).constData(), 0750);
    EXPECT_TRUE(stageVideoTool(work, QStringLiteral("RorIredi.exe")));
    EXPECT_EQ(lstatOf(tool).st_mode & 07777, 0750u);
}
