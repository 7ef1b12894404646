// The settings store's file: plain values read as before, values stored as
// objects are never decoded, and what is written reads back everywhere.
// Every store here lives under the test's private config folder; the
// reference reads by QSettings' own INI reader work on copies elsewhere, so
// the two readers never share a cached file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/settings_ini.h"

namespace {

// A store of its own for each case: the file is written behind QSettings'
// back, so a file read before must never be the one asked again.
QString freshApp(const char *test, int n)
{
    const QString app = QStringLiteral("IniCase-%1-%2").arg(QLatin1String(test)).arg(n);
    QFile::remove(settings::filePath(app));
    return app;
}

void writeStore(const QString &app, const QByteArray &text)
{
    const QString path = settings::filePath(app);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
}

QByteArray storeText(const QString &app)
{
    QFile f(settings::filePath(app));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What QSettings' own INI reader makes of a key, read from a copy of the
// store. Only for files that hold plain texts: it decodes anything else.
QVariant iniReaderValue(const QString &app, const QString &key)
{
    const QString copy = folders::tempDir() + QStringLiteral("/ini-reference-") + app + QStringLiteral(".ini");
    QFile::remove(copy);
    if (!QFile::copy(settings::filePath(app), copy))
        return QStringLiteral("<no copy>");
    return QSettings(copy, QSettings::IniFormat).value(key);
}

} // namespace

TEST(SettingsFile, PlainValuesReadAsTheIniReaderReadsThem)
{
    // Lines as QSettings and earlier builds wrote them, or a hand edit.
    struct Case
    {
        const char *what;
        const char *lines; // below [Default]
        const char *key;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "A=plain\n", "A", "plain"},
        {"quoted, with commas and more", "A=\"a, b; c=d\"\n", "A", "a, b; c=d"},
        {"escaped quotes and backslashes", "A=\\\"q\\\" \\\\x\n", "A", "\"q\" \\x"},
        {"UTF-8 as written today", "A=视频 输出\n", "A", QStringLiteral("视频 输出")},
        {"hex codes as older writers used", "A=\\x89c6\\x9891\n", "A", QStringLiteral("视频")},
        {"an escaped @", "A=@@Variant(x)\n", "A", "@Variant(x)"},
        {"only an escaped @", "A=@@\n", "A", "@"},
        {"@ without a closing bracket is plain text", "A=@home\n", "A", "@home"},
        {"blanks around go", "A=   padded \t\n", "A", "padded"},
        {"quoted blanks stay", "A=\" padded \"\n", "A", " padded "},
        {"C escapes", "A=a\\tb\\nc\\0\n", "A", QStringLiteral("a\tb\nc") + QChar(0)},
        {"an unquoted comma makes a list, read as no text", "A=a, b\n", "A", ""},
        {"a later line wins", "A=first\nA=second\n", "A", "second"},
        {"comment after the value", "A=1 ;note\n;A=2\n", "A", "1"},
        {"CRLF line ends", "A=crlf\r\nB=x\r\n", "A", "crlf"},
        {"a backslash carries the line on", "A=one\\\ntwo\n", "A", "onetwo"},
        {"a line end inside quotes", "A=\"one\ntwo\"\n", "A", "one\ntwo"},
        {"a text with a NUL, as QSettings writes one", "A=@String(a\\0b)\n", "A", QStringLiteral("a") + QChar(0) + u'b'},
        {"escaped key", "a%20b=spaced key\n", "a b", "spaced key"},
        {"empty value", "A=\n", "A", ""},
        {"the worker's keys", "Abrt=1\nThrs3=Ok！6秒；0.1Mb\n", "Thrs3", QStringLiteral("Ok！6秒；0.1Mb")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp("plain", n++);
        writeStore(app, QByteArray("[Default]\n") + c.lines);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(settings::get(key, QStringLiteral("<missing>"), app), c.expected);
        EXPECT_EQ(settings::get(key, QStringLiteral("<missing>"), app),
                  iniReaderValue(app, QStringLiteral("Default/") + key).toString());
    }
}

TEST(SettingsFile, OddTextsReadAsTheIniReaderReadsThem)
{
    // Scraps of what hand edits and cut-off writes leave (quotes, escapes,
    // separators, comments, byte-order marks, broken UTF-8, section
    // headers), thrown together with fixed seeds. Without "@" none of them
    // holds an object, so QSettings' own reader is safe to compare with.
    const char alphabet[] = "ab =;,\"\\\n\r\tx017%[]U";
    const char *scraps[] = {"\xe4\xb8\xad", "\xef\xbb\xbf", "\xe4", "[Default]\n", "[general]\n",
                            "[%General]\n", "\\x4e2d", "\\101", "k=", "\n"};
    const QString path = folders::tempDir() + QStringLiteral("/odd-texts-%1.ini");
    // Keys the settings store can ask for; QSettings turns "a//b" into
    // "a/b" before it looks.
    const auto askable = [](const QString &k) {
        return !k.isEmpty() && !k.startsWith(u'/') && !k.endsWith(u'/') && !k.contains(QStringLiteral("//"));
    };
    for (quint32 seed = 0; seed < 1500; ++seed) {
        QRandomGenerator random(seed);
        QByteArray text;
        for (int i = random.bounded(1, 60); i > 0; --i)
            text += random.bounded(6) == 0 ? QByteArray(scraps[random.bounded(int(std::size(scraps)))])
                                           : QByteArray(1, alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        const QString file = path.arg(seed);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        QSettings reference(file, QSettings::IniFormat);
        QSettings::SettingsMap ours;
        settingsini::parse(text, ours);
        QStringList expectedKeys;
        for (const QString &k : reference.allKeys())
            if (askable(k))
                expectedKeys << k;
        QStringList keys;
        for (const QString &k : ours.keys())
            if (askable(k))
                keys << k;
        const std::string shown = text.toPercentEncoding().toStdString();
        ASSERT_EQ(keys, expectedKeys) << "seed " << seed << ": " << shown;
        for (const QString &k : keys) {
            const QVariant want = reference.value(k);
            const QVariant got = ours.value(k);
            ASSERT_EQ(got.metaType().id(), want.metaType().id()) << "seed " << seed << ": " << shown;
            ASSERT_EQ(got.toStringList(), want.toStringList()) << "seed " << seed << ": " << shown;
            ASSERT_EQ(got.toString(), want.toString()) << "seed " << seed << ": " << shown;
        }
        QFile::remove(file);
    }
}

TEST(SettingsFile, ValuesStoredAsObjectsAreDamagedAndNeverDecoded)
{
    // QSettings' own reader would turn each of these into an object (a
    // list announcing four thousand million items, a byte array, a number,
    // a rectangle...) as soon as it parsed the file. Here each reads as
    // missing, and the file's other keys are still there.
    struct Case
    {
        const char *what;
        const char *value;
    };
    const Case cases[] = {
        {"a list of 0xffffffff items", "@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)"},
        {"a number", "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)"},
        {"a byte array", "@ByteArray(/tmp/elsewhere)"},
        {"a date", "@DateTime(\\0\\0\\0\\x10\\0)"},
        {"a rectangle", "@Rect(1 2 3 4)"},
        {"a size", "@Size(3 4)"},
        {"a point", "@Point(1 2)"},
        {"no value", "@Invalid()"},
        {"a name the reader does not know", "@Brush(1)"},
        {"quoted", "\"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\""},
        {"blanks before it", "   @Size(3 4)"},
        {"the @ as a hex code", "\\x40Size(3 4)"},
        {"the @ as an octal code", "\\100Rect(1 2 3 4)"},
        {"one item of a list", "plain, @ByteArray(x), more"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp("object", n++);
        writeStore(app, QByteArray("[Default]\nBefore=kept\nLastPath=") + c.value +
                            "\nAbrt=1\nTFSize=70\n[Other]\nk=\"x, y\"\n");
        EXPECT_EQ(settings::get(QStringLiteral("LastPath"), QStringLiteral("<missing>"), app), "<missing>");
        EXPECT_FALSE(settings::contains(QStringLiteral("LastPath"), app));
        EXPECT_EQ(settings::get(QStringLiteral("Before"), QString(), app), "kept");
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), "1");
        EXPECT_EQ(settings::get(QStringLiteral("TFSize"), QString(), app), "70");
        EXPECT_EQ(settings::get(QStringLiteral("k"), QString(), app, QStringLiteral("Other")), "x, y");
    }
}

TEST(SettingsFile, TheNextWriteDropsADamagedValueAndKeepsTheRest)
{
    const QString app = freshApp("write", 0);
    writeStore(app, "[General]\ntop=1\n\n[Default]\nLastPath=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n"
                    "Thrs1=\"1, 2\"\nunknown=a, b\n\n[Other]\nk=v\n");
    // The worker's stop flag, written the way the batch writes it.
    settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app);
    const QByteArray text = storeText(app);
    EXPECT_FALSE(text.contains("LastPath")) << text.constData();
    // The reference reads below would decode it.
    ASSERT_FALSE(text.contains("@Variant")) << text.constData();
    EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), "0");
    EXPECT_EQ(settings::get(QStringLiteral("Thrs1"), QString(), app), "1, 2");
    EXPECT_EQ(settings::get(QStringLiteral("k"), QString(), app, QStringLiteral("Other")), "v");
    // Keys the program does not know keep their form: a list stays a list.
    EXPECT_EQ(iniReaderValue(app, QStringLiteral("Default/unknown")).toStringList(), QStringList({"a", "b"}));
    EXPECT_EQ(iniReaderValue(app, QStringLiteral("top")).toString(), "1");
}

TEST(SettingsFile, WrittenValuesReadBackHereAndInTheIniReader)
{
    // Texts a path, a status text or a hand edit can hold; the file stays
    // one that QSettings' own INI reader (and so an earlier build) reads
    // the same.
    const QString values[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("a, b; c=d"),
        QStringLiteral("@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)"),
        QStringLiteral("@@"),
        QStringLiteral("@"),
        QStringLiteral(" padded "),
        QStringLiteral("tab\tline\nend\r"),
        QStringLiteral("quote \" back \\ semicolon ;"),
        QStringLiteral("ctrl \x01\x1f") + QChar(0) + QStringLiteral("1f"),
        QStringLiteral("/data/视频 输出"),
        QStringLiteral("emoji 😀"),
        QStringLiteral("Ok！6秒；0.1Mb；00:00:01；0.2Mb"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("trailing "),
    };
    const QString app = freshApp("roundtrip", 0);
    int n = 0;
    for (const QString &v : values)
        settings::set(QStringLiteral("K%1").arg(n++), v, app);
    n = 0;
    for (const QString &v : values) {
        const QString key = QStringLiteral("K%1").arg(n++);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(settings::get(key, QStringLiteral("<missing>"), app), v);
        const QVariant reference = iniReaderValue(app, QStringLiteral("Default/") + key);
        EXPECT_EQ(reference.metaType().id(), QMetaType::QString);
        EXPECT_EQ(reference.toString(), v);
    }
}

TEST(SettingsFile, AStoreThatIsNoPlainFileReadsAsEmptyAndIsNeverWrittenThrough)
{
    // A pipe would hold every read for ever, a device would be read until
    // memory runs out; a write must neither wait on them nor put a file in
    // their place.
    enum class Kind { Pipe, DeviceLink, Huge, Folder };
    struct Case
    {
        const char *what;
        Kind kind;
    };
    const Case cases[] = {
        {"a named pipe", Kind::Pipe},
        {"a link to /dev/zero", Kind::DeviceLink},
        {"a file above 64 MB", Kind::Huge},
        {"a folder", Kind::Folder},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp("notplain", n++);
        const QString path = settings::filePath(app);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray name = QFile::encodeName(path);
        switch (c.kind) {
        case Kind::Pipe:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case Kind::DeviceLink:
            ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0);
            break;
        case Kind::Huge: {
            // Holes: the size without the disk space.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Default]\nAbrt=0\n");
            ASSERT_TRUE(f.resize(64 * 1024 * 1024 + 1));
            break;
        }
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QStringLiteral("<missing>"), app), "<missing>");
        EXPECT_FALSE(settings::contains(QStringLiteral("Abrt"), app));
        settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app);
        settings::remove(QStringLiteral("Abrt"), app);
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QStringLiteral("<missing>"), app), "<missing>");
        if (c.kind == Kind::Folder)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

TEST(SettingsFile, AWriteKeepsTheStoresModeAndTheLinkToIt)
{
    // The store is replaced whole on every write: the new file takes the
    // old one's mode, a link in its place still leads to it, and a new
    // store gets what any new file gets.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString app = freshApp("mode", 0);
    const QString path = settings::filePath(app);
    const QByteArray name = QFile::encodeName(path);
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app); // the folder is made too
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

    // A writer killed before it put its new file in place leaves it
    // beside the store; here it is a link to another file, which stays as
    // it is.
    const QString other = folders::tempDir() + QStringLiteral("/not-the-store.txt");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("untouched");
    }
    ASSERT_TRUE(QFile::link(other, path + QStringLiteral(".new")));
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    settings::set(QStringLiteral("Thrs1"), QStringLiteral("视频生成中..."), app);
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600);
    EXPECT_EQ(settings::get(QStringLiteral("Thrs1"), QString(), app), QStringLiteral("视频生成中..."));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".new")));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "untouched");
    }
    QFile::remove(other);

    // A store kept elsewhere behind a link.
    const QString real = folders::tempDir() + QStringLiteral("/linked-store.ini");
    QFile::remove(real);
    ASSERT_TRUE(QFile::rename(path, real));
    ASSERT_TRUE(QFile::link(real, path));
    settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app);
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), real);
    EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), "1");
    EXPECT_EQ(settings::get(QStringLiteral("Thrs1"), QString(), app), QStringLiteral("视频生成中..."));
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600);

    // A store its owner made read-only is left as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0400), 0);
    if (::access(QFile::encodeName(real).constData(), W_OK) != 0) { // not so for root
        settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app);
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), "1");
    }
    QFile::remove(path);
    QFile::remove(real);
    // Nothing but the store and its lock is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(path).fileName() + QStringLiteral(".lock")});
}
