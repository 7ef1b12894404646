// The option snapshot in the settings store and the output folder.
#include "app/fpub.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <functional>
#include <limits>
#include <optional>

#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "toolrun/field_rules.h"
#include "toolrun/media_list_rules.h"

namespace {

// One key of the snapshot: the control whose state it holds and the value
// used when the key is missing. The control is reached through the window's
// own member, so the table stays plain data.
struct OptionKey
{
    const char *key;
    std::function<QWidget *(const FPub &)> control;
    const char *fallback; // nullptr: the default output folder
};

#define CONTROL(member) [](const FPub &f) -> QWidget * { return f.member; }

const QList<OptionKey> &optionTable()
{
    static const QList<OptionKey> table = {
        {"CmbMatch", CONTROL(CmbMatch), "0"},
        {"TFSize", CONTROL(TFSize), "85"},
        {"ChBlur", CONTROL(ChBlur), "0"},
        {"ChForBase", CONTROL(ChForBase), "0"},
        {"CmbPos", CONTROL(CmbPos), "0"},
        {"CmbTouM", CONTROL(CmbTouM), "0"},
        {"CmbThreads", CONTROL(CmbThreads), "0"},
        {"TPX", CONTROL(TPX), "0"},
        {"TPy", CONTROL(TPy), "0"},
        {"ChSpeed", CONTROL(ChSpeed), "0"},
        {"CmbSpeed", CONTROL(CmbSpeed), "0"},
        {"ChRnd", CONTROL(ChRnd), "0"},
        {"ChRndCover", CONTROL(ChRndCover), "0"},
        {"ChSaveParam", CONTROL(ChSaveParam), "0"},
        {"ChAdjust", CONTROL(ChAdjust), "0"},
        {"ChContrast", CONTROL(ChContrast), "0"},
        {"ChSaturation", CONTROL(ChSaturation), "0"},
        {"ChSharpen", CONTROL(ChSharpen), "0"},
        {"TContrast", CONTROL(TContrast), "1.5"},
        {"TSaturation", CONTROL(TSaturation), "2"},
        {"ChColorBalance", CONTROL(ChColorBalance), "0"},
        {"ChMean", CONTROL(ChMean), "0"},
        {"ChBrigh", CONTROL(ChBrigh), "0"},
        {"TDark", CONTROL(TDark), "6"},
        {"TMean", CONTROL(TMean), "5"},
        {"TBright", CONTROL(TBright), "6"},
        {"LOutDir", CONTROL(LOutDir), nullptr},
    };
    return table;
}

#undef CONTROL

// A stored number as a 16-bit whole number: the whole text must be a
// number; fractions round half to even; anything else is no value.
std::optional<int> storedInt16(const QString &text)
{
    const auto v = num::strictNumber(text);
    if (!v)
        return std::nullopt;
    const auto r = num::roundEven(*v);
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return int(r);
}

QString checkStateText(const QCheckBox *c)
{
    switch (c->checkState()) {
    case Qt::Checked:
        return QStringLiteral("1");
    case Qt::PartiallyChecked:
        return QStringLiteral("2");
    default:
        return QStringLiteral("0");
    }
}

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// A folder the program can write into: it exists (or can be made) and a
// file can be created in it. Asking the file system beats reading
// permission bits (read-only mounts, ACLs, running as root).
bool folderWritable(const QString &dir)
{
    const QString d = dir.isEmpty() ? QStringLiteral("/") : dir;
    if (!QFileInfo(d).isDir() && !folders::makePath(d))
        return false;
    QTemporaryFile probe(d + QStringLiteral("/.tandemix-write-test-XXXXXX"));
    return probe.open();
}

} // namespace

QStringList FPub::OptionKeys()
{
    QStringList keys;
    for (const OptionKey &k : optionTable())
        keys << QString::fromLatin1(k.key);
    return keys;
}

QString FPub::DefaultOutDir() const
{
    const QString base = WorkDir.isEmpty() ? folders::workDir() : WorkDir;
    return withoutTrailingSlashes(base) + QStringLiteral("/输出");
}

bool FPub::isWorkFolder(const QString &path) const
{
    const QString work = WorkDir.isEmpty() ? folders::workDir() : WorkDir;
    if (path.isEmpty() || work.isEmpty())
        return false;
    const QFileInfo a(path), b(work);
    if (QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath()))
        return true;
    // The same folder reached through a link.
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

settings::Values FPub::OptionValues() const
{
    // The output folder first: it is the value a user misses most.
    settings::Values values{{QStringLiteral("LOutDir"), LOutDir->text()}};
    for (const OptionKey &k : optionTable()) {
        QWidget *w = k.control(*this);
        QString value;
        if (auto *c = qobject_cast<QComboBox *>(w))
            value = QString::number(c->currentIndex());
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            value = checkStateText(c);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            value = e->text();
        else
            continue; // the label, above
        values.append({QString::fromLatin1(k.key), value});
    }
    return values;
}

void FPub::LoadSaveParam(bool load)
{
    const auto &table = optionTable();
    if (!load) {
        settings::setMany(OptionValues());
        return;
    }

    for (const OptionKey &k : table) {
        QWidget *w = k.control(*this);
        const QString key = QString::fromLatin1(k.key);
        const QString fallback = k.fallback ? QString::fromLatin1(k.fallback) : DefaultOutDir();
        const QString stored = settings::get(key, fallback);
        // Each assignment goes through the control as a user change would,
        // so its own handler runs now, in table order. A value the control
        // cannot take is skipped; the keys after it are still restored.
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            const auto index = storedInt16(stored);
            if (!index || *index < -1 || *index >= c->count())
                continue;
            c->setCurrentIndex(*index);
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            const auto state = storedInt16(stored);
            if (!state || *state < 0 || *state > 2)
                continue;
            c->setCheckState(*state == 0   ? Qt::Unchecked
                             : *state == 1 ? Qt::Checked
                                           : Qt::PartiallyChecked);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // The store is a file a crash, a hand edit or another machine
            // may have changed: its text is taken as a typed one would be,
            // a number within the box's limits or else the box's reset value.
            e->setText(fields::checkStored(key, stored).text);
        } else if (w == LOutDir) {
            // No folder at all would put outputs at the file-system root, a
            // relative one wherever the program was started from, and one
            // whose name cannot travel in a command text would fail every
            // output.
            const QString folder = withoutTrailingSlashes(stored);
            setOutDir(folder.isEmpty() || QDir::isRelativePath(folder) || !medialist::isUsablePath(folder)
                          ? fallback
                          : stored);
        }
    }
}

void FPub::CheckStoredBoxes()
{
    for (const OptionKey &k : optionTable()) {
        auto *e = qobject_cast<QLineEdit *>(k.control(*this));
        if (!e)
            continue;
        const QString checked = fields::checkStored(QString::fromLatin1(k.key), e->text()).text;
        if (checked != e->text())
            e->setText(checked);
    }
}

void FPub::setOutDir(const QString &text)
{
    if (LOutDir->text() == text)
        return;
    LOutDir->setText(text);
    LOutDir_Change();
}

void FPub::LOutDir_Change()
{
    const QString caption = LOutDir->text();
    if (caption.endsWith(u'/')) {
        setOutDir(caption.chopped(1));
        return;
    }
    // Start-up empties the work folder and the batch sweeps it after every
    // pair: outputs written there would be lost. Its own subfolder is the
    // safe default, made here so it exists when the user looks for it.
    if (isWorkFolder(caption)) {
        setOutDir(DefaultOutDir());
        return;
    }
    if (caption == DefaultOutDir())
        folders::makePath(caption);
}

void FPub::CmdOutDir_Click()
{
    const QString picked = UiServices::get().pickFolder(
        QStringLiteral("请指定输出目录(Win7及以上系统，请勿指定系统盘的Windows和Program "
                       "Files(x86)只读文件夹)"),
        QString());
    if (picked.isEmpty()) {
        beep();
        return;
    }
    // An unset system folder is empty, and every path contains "".
    const bool systemFolder =
        IsWin7OrLater && ((!ProgramFilesDir.isEmpty() && picked.contains(ProgramFilesDir))
                          || (!WinDir.isEmpty() && picked.contains(WinDir)));
    if (systemFolder) {
        msgBox(QStringLiteral("Win7及以上操作系统，禁止指定只读目录作为输出目录！"),
               MsgButtons::Ok, MsgIcon::Critical, kMsgTitle);
        return;
    }
    // The output paths travel inside double-quoted command texts.
    if (!medialist::isUsablePath(picked)) {
        msgBox(QStringLiteral("输出目录名中不能含有双引号、制表符或换行符，请指定其他输出目录！\n") +
                   picked,
               MsgButtons::Ok, MsgIcon::Critical, kMsgTitle);
        return;
    }
    const QString folder = withoutTrailingSlashes(picked);
    if (isWorkFolder(folder)) {
        msgBox(QStringLiteral("这是程序的工作目录，其中的文件会被自动清除，禁止指定为输出目录！"),
               MsgButtons::Ok, MsgIcon::Critical, kMsgTitle);
        return;
    }
    if (!folderWritable(folder)) {
        msgBox(QStringLiteral("无法在该目录中写入文件，请指定其他输出目录！\n") + picked,
               MsgButtons::Ok, MsgIcon::Critical, kMsgTitle);
        return;
    }
    setOutDir(picked);
}
