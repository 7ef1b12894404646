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

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/settings_ini.h"
#include "support/small_disk.h"
#include "support/store_watch.h"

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

TEST(SettingsFile, AByteOrderMarkInAValueIsKept)
{
    // U+FEFF is a character like any other inside a value: at its start,
    // after an escape and after a line break it reads back as written,
    // here and in QSettings' own reader (both drop the raw bytes of one
    // there as a byte-order mark).
    const QChar mark(0xFEFF);
    const QString values[] = {
        QString(mark),
        mark + QStringLiteral("视频"),
        QStringLiteral("a\\") + mark + u'b',
        QStringLiteral("a\n") + mark + u'b',
        QStringLiteral("\t") + mark,
        QStringLiteral("x") + mark + mark,
    };
    int n = 0;
    for (const QString &value : values) {
        SCOPED_TRACE(n);
        const QString app = freshApp("mark", n++);
        ASSERT_TRUE(settings::set(QStringLiteral("Thrs1"), value, app).ok());
        EXPECT_EQ(settings::get(QStringLiteral("Thrs1"), QString(), app), value);
        EXPECT_EQ(iniReaderValue(app, QStringLiteral("Default/Thrs1")).toString(), value);
    }
    // Written by hand, the mark's bytes right after the "=" and after an
    // escape read as QSettings reads them.
    const QString app = freshApp("mark", n);
    writeStore(app, "[Default]\nThrs1=\xEF\xBB\xBFok\nThrs2=\\\\\xEF\xBB\xBF\nThrs3=a\xEF\xBB\xBF\n");
    for (const char *key : {"Thrs1", "Thrs2", "Thrs3"})
        EXPECT_EQ(settings::get(QLatin1String(key), QString(), app),
                  iniReaderValue(app, QStringLiteral("Default/") + QLatin1String(key)).toString())
            << key;
}

TEST(SettingsFile, SeveralKeysGoInOneReplacementAndUnchangedValuesInNone)
{
    const QString app = freshApp("together", 0);
    settings::Values values;
    for (int i = 0; i < 27; ++i)
        values.append({QStringLiteral("Option%1").arg(i), QString::number(i * 3)});
    StoreWatch watch(app);
    ASSERT_TRUE(settings::setMany(values, app).ok());
    EXPECT_EQ(watch.replacements(), 1);
    for (const auto &[key, value] : values)
        EXPECT_EQ(settings::get(key, QString(), app), value);

    // Values as they stand already, and a key that is not there to go.
    ASSERT_TRUE(settings::setMany(values, app).ok());
    ASSERT_TRUE(settings::set(QStringLiteral("Option3"), QStringLiteral("9"), app).ok());
    ASSERT_TRUE(settings::remove(QStringLiteral("Missing"), app).ok());
    EXPECT_EQ(watch.replacements(), 1);

    // One changed value among them is one replacement; an empty text is a
    // value too, and so is its change.
    values[5].second = QStringLiteral("changed");
    values[6].second = QString();
    ASSERT_TRUE(settings::setMany(values, app).ok());
    EXPECT_EQ(watch.replacements(), 2);
    EXPECT_EQ(settings::get(QStringLiteral("Option5"), QString(), app), QStringLiteral("changed"));
    EXPECT_TRUE(settings::contains(QStringLiteral("Option6"), app));
    EXPECT_EQ(settings::get(QStringLiteral("Option6"), QStringLiteral("<missing>"), app), QString());
}

TEST(SettingsFile, AWriteThatWouldMakeTheStoreUnreadableIsRefused)
{
    // The reader takes a store of up to 64 MB; a write beyond that would
    // make every key read as missing and every later write be refused.
    const QString app = freshApp("huge-value", 0);
    ASSERT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app).ok());
    const QByteArray before = storeText(app);
    const settings::WriteResult r =
        settings::set(QStringLiteral("Thrs1"), QString(64 * 1024 * 1024, u'x'), app);
    EXPECT_EQ(r.error, settings::WriteError::TooLarge);
    EXPECT_EQ(storeText(app), before);
    EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("0"));
    EXPECT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app).ok());
    EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("1"));
}

TEST(SettingsFile, EveryWriteThatFailsSaysWhyAndLeavesTheStoreAsItWas)
{
    enum class Fault { FullDisk, ReadOnlyDisk, FolderAtLock, FolderAtNew, FolderAsStore };
    struct Case
    {
        const char *what;
        Fault fault;
        settings::WriteError error;
    };
    const Case cases[] = {
        {"a full disk", Fault::FullDisk, settings::WriteError::DiskFull},
        {"a read-only disk", Fault::ReadOnlyDisk, settings::WriteError::ReadOnly},
        {"a folder in the lock's place", Fault::FolderAtLock, settings::WriteError::CannotLock},
        {"a folder where the new store is written", Fault::FolderAtNew, settings::WriteError::Blocked},
        {"a folder in the store's place", Fault::FolderAsStore, settings::WriteError::NotAFile},
    };
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool onSmallDisk = c.fault == Fault::FullDisk || c.fault == Fault::ReadOnlyDisk;
        const QString diskDir = folders::tempDir() + QStringLiteral("/small-config-%1").arg(n);
        std::unique_ptr<SmallDisk> disk;
        if (onSmallDisk) {
            disk = std::make_unique<SmallDisk>(diskDir, 256 * 1024);
            if (!disk->mounted()) {
                std::printf("skipped (%s): no right to mount a small disk\n", c.what);
                continue;
            }
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(diskDir));
        }
        const QString app = freshApp("faults", n++);
        const QString path = settings::filePath(app);
        if (c.fault == Fault::FolderAsStore) {
            QDir(path).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            ASSERT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app).ok());
        }
        switch (c.fault) {
        case Fault::FullDisk: {
            ASSERT_TRUE(disk->fillLeaving(0));
            // Whatever the filler left, down to the last block.
            QFile rest(diskDir + QStringLiteral("/rest"));
            ASSERT_TRUE(rest.open(QIODevice::WriteOnly));
            while (rest.write(QByteArray(4096, '\0')) > 0 && rest.flush()) {
            }
            break;
        }
        case Fault::ReadOnlyDisk:
            ASSERT_TRUE(disk->makeReadOnly());
            break;
        case Fault::FolderAtLock:
            QFile::remove(path + QStringLiteral(".lock"));
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".lock")));
            break;
        case Fault::FolderAtNew:
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".new/inside")));
            break;
        case Fault::FolderAsStore:
            break;
        }
        const QByteArray before = storeText(app);
        const settings::WriteResult r = settings::setMany(
            {{QStringLiteral("Abrt"), QStringLiteral("1")}, {QStringLiteral("LOutDir"), QStringLiteral("/x")}}, app);
        EXPECT_EQ(r.error, c.error) << settings::causeText(r).toStdString();
        EXPECT_FALSE(settings::causeText(r).isEmpty());
        EXPECT_EQ(storeText(app), before);
        EXPECT_FALSE(settings::contains(QStringLiteral("LOutDir"), app));
        EXPECT_EQ(settings::set(QStringLiteral("Abrt"), QStringLiteral("2"), app).error, c.error);
        // What the writes found in their way is left as it was.
        if (c.fault == Fault::FolderAtNew)
            EXPECT_TRUE(QFileInfo(path + QStringLiteral(".new/inside")).isDir());
        if (c.fault == Fault::FolderAtLock)
            EXPECT_TRUE(QFileInfo(path + QStringLiteral(".lock")).isDir());
        disk.reset();
        qputenv("XDG_CONFIG_HOME", home);
        QDir(path + QStringLiteral(".new")).removeRecursively();
        QDir(path + QStringLiteral(".lock")).removeRecursively();
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST(SettingsFile, AReadThatFailsIsNoMissingKey)
{
    // A passing error of the system (no descriptor left) or a store that
    // is no file tells nothing of a key: the caller that decides from it
    // must know that it does not know.
    const QString app = freshApp("unreadable", 0);
    ASSERT_TRUE(settings::set(QStringLiteral("Thrs1"), QStringLiteral("Ok！"), app).ok());
    settings::Lookup l = settings::lookup(QStringLiteral("Thrs1"), app);
    EXPECT_TRUE(l.readable);
    EXPECT_TRUE(l.found);
    EXPECT_EQ(l.value, QStringLiteral("Ok！"));
    {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The lowest free descriptor becomes the limit: no file opens.
        const int lowest = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        l = settings::lookup(QStringLiteral("Thrs1"), app);
        const QString got = settings::get(QStringLiteral("Thrs1"), QStringLiteral("<default>"), app);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_FALSE(l.readable);
        EXPECT_FALSE(l.found);
        EXPECT_EQ(got, QStringLiteral("<default>"));
    }
    EXPECT_TRUE(settings::lookup(QStringLiteral("Thrs1"), app).readable);

    const QString path = settings::filePath(app);
    QFile::remove(path);
    l = settings::lookup(QStringLiteral("Thrs1"), app);
    EXPECT_TRUE(l.readable); // a store not yet made holds no key
    EXPECT_FALSE(l.found);
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(settings::lookup(QStringLiteral("Thrs1"), app).readable);
    QDir(path).removeRecursively();
}

TEST(SettingsFile, ADanglingLinkInTheStoresPlaceGetsTheFileItLeadsTo)
{
    // The store kept elsewhere behind a link whose file is gone (a cleaned
    // folder, a fresh machine with the user's links): the write makes that
    // file and the link stays.
    const QString elsewhere = folders::tempDir() + QStringLiteral("/linked-store-folder");
    QDir(elsewhere).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Case
    {
        const char *what;
        QByteArray link;    // what the store's link holds
        QByteArray between; // a second link on the way, when not empty
        QString file;       // the file that must be made
    };
    const QByteArray far = QFile::encodeName(elsewhere);
    const Case cases[] = {
        {"a full path", far + "/a.ini", {}, elsewhere + QStringLiteral("/a.ini")},
        {"a path from the link's folder", "b.ini", {}, QString()},
        {"a link to a link", far + "/hop", far + "/c.ini", elsewhere + QStringLiteral("/c.ini")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp("dangling", n++);
        const QString path = settings::filePath(app);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString file = c.file.isEmpty() ? QFileInfo(path).absolutePath() + QStringLiteral("/b.ini") : c.file;
        QFile::remove(file);
        ASSERT_EQ(::symlink(c.link.constData(), QFile::encodeName(path).constData()), 0);
        if (!c.between.isEmpty()) {
            ::unlink(c.link.constData());
            ASSERT_EQ(::symlink(c.between.constData(), c.link.constData()), 0);
        }
        ASSERT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app).ok());
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("1"));
        QFile::remove(path);
        QFile::remove(file);
    }
    QDir(elsewhere).removeRecursively();
}

TEST(SettingsFile, ALinkInTheStoresFolderNeverTouchesTheFileItLeadsTo)
{
    // Links in the store's folder, to a file of the user's in a folder of
    // theirs: at the lock's name (a link to the file, a dangling one, a
    // second name of the file), and the store itself kept there behind a
    // link, with the user's own file named as the store and ".new" beside
    // it. None of the user's files changes, none is made where a dangling
    // link points, and no file of the write's own is left there.
    const QString users = folders::tempDir() + QStringLiteral("/users-folder");
    QDir(users).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(users));
    const QByteArray notes = "the user's own notes\n";
    enum class At { LockSymlink, LockDangling, LockHardLink, StoreLinkedWithNewBeside };
    struct Case
    {
        const char *what;
        At at;
        bool written;
        settings::WriteError error;
    };
    const Case cases[] = {
        {"a link at the lock", At::LockSymlink, false, settings::WriteError::LockIsLink},
        {"a dangling link at the lock", At::LockDangling, false, settings::WriteError::LockIsLink},
        {"a second name of the user's file at the lock", At::LockHardLink, true, settings::WriteError::None},
        {"the store behind a link, the user's .new beside its file", At::StoreLinkedWithNewBeside, true,
         settings::WriteError::None},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp("linked", n++);
        const QString path = settings::filePath(app);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString lock = path + QStringLiteral(".lock");
        QFile::remove(lock);
        const QString userFile = users + QStringLiteral("/notes-%1.txt").arg(n);
        const QString notThere = users + QStringLiteral("/never-%1.txt").arg(n);
        const QString target = users + QStringLiteral("/store-%1.ini").arg(n);
        {
            QFile f(userFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(notes);
        }
        switch (c.at) {
        case At::LockSymlink:
            ASSERT_TRUE(QFile::link(userFile, lock));
            break;
        case At::LockDangling:
            ASSERT_TRUE(QFile::link(notThere, lock));
            break;
        case At::LockHardLink:
            ASSERT_EQ(::link(QFile::encodeName(userFile).constData(), QFile::encodeName(lock).constData()), 0);
            break;
        case At::StoreLinkedWithNewBeside:
            ASSERT_TRUE(QFile::copy(userFile, target + QStringLiteral(".new")));
            ASSERT_TRUE(QFile::link(target, path));
            break;
        }
        const QStringList before = QDir(users).entryList(QDir::Files | QDir::Hidden);
        const settings::WriteResult r = settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app);
        EXPECT_EQ(r.error, c.error) << settings::causeText(r).toStdString();
        if (!r.ok())
            EXPECT_FALSE(settings::causeText(r).isEmpty());
        EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), c.written ? QStringLiteral("1") : QString());
        for (const QString &f : {userFile, target + QStringLiteral(".new")}) {
            if (!QFileInfo::exists(f))
                continue;
            QFile read(f);
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            EXPECT_EQ(read.readAll(), notes) << f.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(notThere));
        QStringList after = QDir(users).entryList(QDir::Files | QDir::Hidden);
        if (c.at == At::StoreLinkedWithNewBeside) {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            EXPECT_TRUE(after.removeOne(QFileInfo(target).fileName()));
        }
        EXPECT_EQ(after, before);
        QFile::remove(lock);
        QFile::remove(path);
    }
    QDir(users).removeRecursively();
}
