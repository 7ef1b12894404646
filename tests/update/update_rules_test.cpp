// The pure rules of the update: which addresses may be asked, what the
// version text says about the package, where the package goes, the texts
// the download shows and the result codes it maps.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "update/download.h"
#include "update/package_facts.h"
#include "update/vics_dl.h"

TEST(UpdateRules, OnlyHttpsOrALoopbackServerMayBeAsked)
{
    // https is allowed for any host; plain http only for loopback hosts such as 127.x.x.x,
    // localhost and ::1. A host that merely begins with a loopback name, an IPv4-mapped address of
    // a public host, other schemes, an empty host and text that is no address are all refused.
    const std::pair<const char *, bool> cases[] = {
        {"https://update.tandemix.example/downs/Tandemix.rar", true},
        {"HTTPS://Example.org:8443/x", true},
        {"https://203.0.113.5/x", true},
        {"http://127.0.0.1:8080/downs/Tandemix.txt", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost:99/x", true},
        {"http://[::1]:99/x", true},
        {"http://update.tandemix.example/downs/Tandemix.rar", false},
        {"http://203.0.113.5/x", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"http://[::ffff:203.0.113.5]/x", false},
        {"http://localhost.evil.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
        {"not an address", false},
        {"", false},
    };
    // Each address goes through QUrl as a caller's would, so a string that does not parse reaches
    // addressAllowed as an invalid URL.
    for (const auto &[url, allowed] : cases)
        EXPECT_EQ(update::addressAllowed(QUrl(QString::fromUtf8(url))), allowed) << url;
}

TEST(UpdateRules, VersionTextNamesThePackageByHashAndSize)
{
    // 64 hex digits, the text form of a 32-byte SHA-256.
    const QByteArray hash(64, 'a');
    // Upper-case hex must be accepted; the check after the loop shows it decodes to the same bytes
    // as the lower-case form.
    const QByteArray upper = QByteArray(32, 'A') + QByteArray(32, '0');
    // The second line is the hash and the third is the size; CR and surrounding blanks are trimmed
    // and lines after the third are ignored. The size must be a plain positive decimal that fits
    // in qint64, so "12kb", "-12", "0" and twenty nines are refused.
    struct Case
    {
        const char *name;
        QByteArray text;
        bool valid;
        qint64 size;
    } cases[] = {
        {"lf", "082\n" + hash + "\n1234\n", true, 1234},
        {"crlf and blanks", "082\r\n  " + hash + " \r\n 1234 \r\n", true, 1234},
        {"upper-case hex", "082\n" + upper + "\n7", true, 7},
        {"more lines", "082\n" + hash + "\n99\nnotes\n", true, 99},
        {"one line", "082\n", false, 0},
        {"old style", "082", false, 0},
        {"no size", "082\n" + hash + "\n", false, 0},
        {"short hash", "082\n" + hash.left(63) + "\n12", false, 0},
        {"long hash", "082\n" + hash + "a\n12", false, 0},
        {"not hex", "082\n" + QByteArray(63, 'a') + "g\n12", false, 0},
        {"size with unit", "082\n" + hash + "\n12kb", false, 0},
        {"negative size", "082\n" + hash + "\n-12", false, 0},
        {"zero size", "082\n" + hash + "\n0", false, 0},
        {"huge size", "082\n" + hash + "\n99999999999999999999", false, 0},
        {"swapped lines", "082\n12\n" + hash, false, 0},
        // A NUL is no digit, wherever it stands.
        {"hash ending in NULs", "082\n" + hash.left(62) + QByteArray(2, '\0') + "\n12", false, 0},
        {"hash of NULs", "082\n" + QByteArray(64, '\0') + "\n12", false, 0},
        {"NUL inside the hash", "082\n" + hash.left(30) + QByteArray(1, '\0') + hash.left(33) + "\n12", false, 0},
        {"size followed by NULs", "082\n" + hash + "\n20" + QByteArray(2, '\0'), false, 0},
        {"size of NULs", "082\n" + hash + "\n" + QByteArray(3, '\0') + "\n", false, 0},
    };
    for (const Case &c : cases) {
        const auto facts = update::packageFacts(c.text);
        ASSERT_EQ(facts.has_value(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(facts->size, c.size) << c.name;
            // A valid hash is stored decoded, as 32 bytes rather than 64 characters.
            EXPECT_EQ(facts->sha256.size(), 32) << c.name;
        }
    }
    const auto facts = update::packageFacts("082\n" + upper + "\n7");
    EXPECT_EQ(facts->sha256.toHex(), upper.toLower());
}

TEST(UpdateRules, OnlyTheExactPublishedFileMatches)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Tandemix.rar";
    const QByteArray body = "the published package";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
    f.close();
    // The facts come from the exact bytes on disk, and each following case changes one field.
    const update::PackageFacts right{QCryptographicHash::hash(body, QCryptographicHash::Sha256),
                                     body.size()};
    EXPECT_TRUE(update::fileMatches(path, right));
    // A size off by one fails even with the right hash; flipping the low bit of the first hash
    // byte fails even with the right size.
    update::PackageFacts wrongSize = right;
    wrongSize.size += 1;
    EXPECT_FALSE(update::fileMatches(path, wrongSize));
    update::PackageFacts wrongHash = right;
    wrongHash.sha256[0] = char(wrongHash.sha256[0] ^ 1);
    EXPECT_FALSE(update::fileMatches(path, wrongHash));
    // A file that does not exist never matches.
    EXPECT_FALSE(update::fileMatches(dir.path() + "/missing.rar", right));
}

TEST(UpdateRules, PackageGoesToTheWorkFolderOnlyUnderProgramFiles)
{
    // The program counts as under Program Files only when the Windows 7-or-later flag is set and
    // its folder lies in that path. The comparison is case-sensitive, so "program files" misses,
    // and an empty Program Files path never matches.
    struct Case
    {
        const char *programDir, *programFiles;
        bool win7, under;
    } cases[] = {
        {"/opt/Program Files/Tandemix", "/opt/Program Files", true, true},
        {"/opt/Program Files/Tandemix", "/opt/Program Files", false, false},
        {"/opt/program files/Tandemix", "/opt/Program Files", true, false},
        {"/home/u/Tandemix", "/opt/Program Files", true, false},
        {"/home/u/Tandemix", "", true, false},
        {"", "", true, false},
    };
    for (const Case &c : cases) {
        const bool under = update::installedUnderProgramFiles(c.programDir, c.programFiles, c.win7);
        EXPECT_EQ(under, c.under) << c.programDir << " / " << c.programFiles;
        // Only an installation under Program Files saves the package in the work folder; otherwise
        // it goes beside the program, as in "/home/u/Tandemix/Tandemix.rar".
        EXPECT_EQ(update::packagePath(c.programDir, "/work", under),
                  under ? QStringLiteral("/work/Tandemix.rar")
                        : QString::fromUtf8(c.programDir) + "/Tandemix.rar");
    }
    // A bare name gets ".exe.bak", while a name that already ends in ".exe" gets only ".bak"; both
    // give "Tandemix.exe.bak".
    EXPECT_EQ(update::backupFileName("Tandemix"), "Tandemix.exe.bak");
    EXPECT_EQ(update::backupFileName("Tandemix.exe"), "Tandemix.exe.bak");
}

TEST(UpdateRules, MessagesAreWordForWord)
{
    // Both completion texts share these three lines and differ only in the last one, which is
    // chosen by the flag telling whether the package lies outside the program folder.
    const QString head = u8("更新升级文件包下载完毕！\r\n单击【确定】后即将自动解压覆盖原文件以完成更新升级！\r\n"
                            "如果自动解压以完成更新升级失败，请人工右键选中的【Tandemix.rar】，\r\n");
    EXPECT_EQ(update::completionMessage(false),
              head + u8("执行解压到当前文件夹下覆盖所有即可成功完成更新升级！"));
    EXPECT_EQ(update::completionMessage(true),
              head + u8("复制到本程序安装目录下，再执行解压到当前文件夹下覆盖所有即可成功完成更新升级！"));
    EXPECT_EQ(update::failureMessage(), u8("更新升级文件包下载失败，请稍后重试！"));
}

TEST(UpdateRules, ProgressTexts)
{
    // Sizes are shown in kb, as bytes divided by 1024 with at most two decimals and trailing zeros
    // dropped: 1536 bytes give "1.5", 128 give "0.12" because 0.125 rounds to even, and 5 give
    // "0". The tag is received over total as a decimal, so 1536/10240 gives "0.15".
    struct Case
    {
        qint64 received, total;
        const char *label, *tag;
    } cases[] = {
        {1536, 10240, "文件正在下载中...1.5kb/10kb", "0.15"},
        {128, 1024, "文件正在下载中...0.12kb/1kb", "0.125"},
        // Halves go to the even neighbour: 0.03125 -> 0.0312, 0.09375 -> 0.0938.
        {1, 32, "文件正在下载中...0kb/0.03kb", "0.0312"},
        {3, 32, "文件正在下载中...0kb/0.03kb", "0.0938"},
        {10240, 10240, "文件正在下载中...10kb/10kb", "1"},
        {0, 5, "文件正在下载中...0kb/0kb", "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(update::progressLabelText(c.received, c.total), u8(c.label)) << c.received;
        EXPECT_EQ(update::progressTagText(c.received, c.total), QString::fromUtf8(c.tag)) << c.received;
    }
    // Before any data arrives, the label shows the connecting text with the received size, here
    // 0kb.
    EXPECT_EQ(update::connectingLabelText(0), u8("正在检查文件下载相关信息中...连接中0kb"));
}

TEST(UpdateRules, PercentOfAProgressEventRoundsTwiceToEven)
{
    // The percent is received over total times 100, with halves going to the even integer. 1/200
    // is 0.5 and gives 0, 3/200 is 1.5 and gives 2, and 199/200 is 99.5 and gives 100; 5/1000 and
    // 15/1000 land on the same halves.
    const std::tuple<qint64, qint64, int> cases[] = {
        {1, 200, 0}, {3, 200, 2}, {1, 100, 1}, {199, 200, 100}, {5, 1000, 0}, {15, 1000, 2},
        {0, 10, 0},  {10, 10, 100},
    };
    for (const auto &[in, total, percent] : cases)
        EXPECT_EQ(update::progressPercent(in, total), percent) << in << "/" << total;
}

TEST(UpdateRules, DownloadListTakesTheFirstTriple)
{
    // The list is split on '|' into url, file and flag, and only the first triple is used. A
    // second '?' in the file field cuts it there, so "/p/a.rar?x=1?y" becomes "/p/a.rar?x=1",
    // while the url keeps its query. A missing flag or an empty list gives empty fields.
    const std::tuple<const char *, const char *, const char *, const char *> cases[] = {
        {"https://h/a.rar|/p/a.rar|1|", "https://h/a.rar", "/p/a.rar", "1"},
        {"https://h/a.rar|/p/a.rar|0|https://h/b.rar|/p/b.rar|1|", "https://h/a.rar", "/p/a.rar", "0"},
        {"https://h/a.rar?x=1|/p/a.rar?x=1?y|1|", "https://h/a.rar?x=1", "/p/a.rar?x=1", "1"},
        {"https://h/a.rar|/p/a.rar", "https://h/a.rar", "/p/a.rar", ""},
        {"", "", "", ""},
    };
    for (const auto &[list, url, file, flag] : cases) {
        const update::DownloadListEntry e = update::parseDownloadList(QString::fromUtf8(list));
        EXPECT_EQ(e.url, QString::fromUtf8(url)) << list;
        EXPECT_EQ(e.file, QString::fromUtf8(file)) << list;
        EXPECT_EQ(e.flag, QString::fromUtf8(flag)) << list;
    }
}

TEST(UpdateRules, ErrorTextsAndResultCodes)
{
    // Each known code maps to its own text; any other code, zero included, gets the shared
    // fallback text.
    const std::pair<quint32, const char *> texts[] = {
        {0x800C0002u, "非法Url地址！"},   {0x800C0005u, "资源不存在！"},
        {0x800C000Bu, "连接超时"},         {0x800C0014u, "重新定向失败！"},
        {0x800C0300u, "无法替换SFP文件！"}, {0x800C0012u, "未知错误，或用户取消，或者超时！"},
        {0x80004004u, "未知错误，或用户取消，或者超时！"}, {0u, "未知错误，或用户取消，或者超时！"},
    };
    for (const auto &[code, text] : texts)
        EXPECT_EQ(VicsDL::DownloadErrorText(qint32(code)), u8(text)) << std::hex << code;

    using E = QNetworkReply;
    // A user abort gives E_Abort whatever the network error; a cancel the user did not ask for
    // counts as a connection timeout. Host not found maps to ResourceNotFound and content not
    // found to ObjectNotFound.
    const std::tuple<E::NetworkError, bool, qint32> codes[] = {
        {E::NoError, false, update::hr::S_Ok},
        {E::NoError, true, update::hr::E_Abort},
        {E::OperationCanceledError, true, update::hr::E_Abort},
        {E::OperationCanceledError, false, update::hr::ConnectionTimeout},
        {E::ConnectionRefusedError, false, update::hr::CannotConnect},
        {E::HostNotFoundError, false, update::hr::ResourceNotFound},
        {E::ContentNotFoundError, false, update::hr::ObjectNotFound},
        {E::SslHandshakeFailedError, false, update::hr::SecurityProblem},
        {E::InsecureRedirectError, false, update::hr::RedirectFailed},
        {E::RemoteHostClosedError, false, update::hr::DownloadFailure},
    };
    for (const auto &[error, aborted, code] : codes)
        EXPECT_EQ(update::bindingResult(error, aborted), code) << error << " " << aborted;
}
