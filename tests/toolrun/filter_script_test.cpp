// Filter graphs in command texts, and the work file for those a command
// text cannot carry.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/tokenizer.h"
#include "toolrun/filter_script.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing script never
// equals an expected text.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FilterScript, PlainGraphsStayInTheCommandText)
{
    QTemporaryDir dir;
    const QString graph = QStringLiteral("drawtext=text='a b, [c]; d':x=1");
    const QString option = filterscript::graphOption(graph, dir.path());
    // A graph without double quotes is wrapped in quotes after -filter_complex, and the tokenizer
    // must give it back as one argument, with its commas, brackets and semicolons intact.
    EXPECT_EQ(option, QStringLiteral("-filter_complex \"") + graph + u'"');
    EXPECT_EQ(splitCommandText(option), (QStringList{"-filter_complex", graph}));
    EXPECT_FALSE(QFile::exists(filterscript::scriptPath(dir.path())));
    // An empty graph gives no option at all.
    EXPECT_EQ(filterscript::graphOption(QString(), dir.path()), "");
}

TEST(FilterScript, GraphsWithDoubleQuotesGoThroughTheWorkFile)
{
    QTemporaryDir dir;
    const QString graph = QString::fromUtf8(",drawtext=text='say \"hi\" 下方':x=1,");
    const QString option = filterscript::graphOption(graph, dir.path());
    const QString path = filterscript::scriptPath(dir.path());
    EXPECT_EQ(path, dir.path() + QStringLiteral("/FilterGraph.txt"));
    // Here the option names the script file in the work folder and no longer carries the graph
    // itself.
    EXPECT_EQ(splitCommandText(option), (QStringList{"-filter_complex_script", path}));
    // UTF-8 without a byte-order mark, tidied as a command's graph would be.
    EXPECT_EQ(bytesOf(path), QString::fromUtf8("drawtext=text='say \"hi\" 下方':x=1").toUtf8());
}

TEST(FilterScript, AnUnwritableWorkFolderGivesNoOption)
{
    // When the script cannot be written, the test expects an empty option.
    EXPECT_EQ(filterscript::graphOption(QStringLiteral("drawtext=text='\"'"),
                                        QStringLiteral("/nonexistent/folder")),
              "");
}
