#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <memory>

#include "app/fpub.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"

namespace {

// The combos of the snapshot hold at least these many items (the thread
// list, for one, is filled by start-up from the processor count).
void fillCombos(FPub &w)
{
    const std::pair<QComboBox *, int> combos[] = {
        {w.CmbMatch, 10}, {w.CmbPos, 6}, {w.CmbTouM, 6}, {w.CmbThreads, 8}, {w.CmbSpeed, 3}};
    for (const auto &[c, n] : combos) {
        const QSignalBlocker block(c);
        const int current = c->currentIndex();
        while (c->count() < n)
            c->addItem(QString::number(c->count()));
        c->setCurrentIndex(current);
    }
}

// The acceleration kind the samples choose; the acceleration options
// take nothing else once a probe has found it.
constexpr int kProbedKind = 2;

std::unique_ptr<FPub> freshWindow(const QString &workDir)
{
    auto w = std::make_unique<FPub>();
    w->WorkDir = workDir;
    w->HwAccelProbed = true;
    w->HwAccelIndex = kProbedKind;
    fillCombos(*w);
    return w;
}

// A control's value as the store holds it.
QString valueOf(FPub &w, const QString &key)
{
    QObject *o = w.findChild<QObject *>(key);
    if (auto *c = qobject_cast<QComboBox *>(o))
        return QString::number(c->currentIndex());
    if (auto *c = qobject_cast<QCheckBox *>(o)) {
        switch (c->checkState()) {
        case Qt::Checked:
            return QStringLiteral("1");
        case Qt::PartiallyChecked:
            return QStringLiteral("2");
        default:
            return QStringLiteral("0");
        }
    }
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    return QStringLiteral("<no control>");
}

void clearStore()
{
    for (const QString &k : FPub::OptionKeys())
        settings::remove(k);
}

class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearStore();
        work = fixtures::freshDir(QStringLiteral("work"));
    }
    ScopedScriptedUi scripted;
    QString work;
};

// A value for every key, none of them the default, each one that the
// option rules accept in the sample's job mode.
QMap<QString, QString> sampleValues(const QString &outDir)
{
    return {
        {"CmbMatch", "3"},      {"TFSize", "70"},      {"ChBlur", "1"},
        {"ChForBase", "1"},     {"CmbPos", "4"},       {"CmbTouM", "2"},
        {"CmbThreads", "5"},    {"TPX", "150"},        {"TPy", "33"},
        {"ChSpeed", "1"},       {"CmbSpeed", QString::number(kProbedKind)},
        {"ChRnd", "2"},         {"ChRndCover", "1"},   {"ChSaveParam", "0"},
        {"ChAdjust", "1"},      {"ChContrast", "1"},   {"ChSaturation", "1"},
        {"ChSharpen", "1"},     {"TContrast", "1.25"}, {"TSaturation", "3"},
        {"ChColorBalance", "1"}, {"ChMean", "1"},      {"ChBrigh", "1"},
        {"TDark", "-4"},        {"TMean", "7"},        {"TBright", "9"},
        {"LOutDir", outDir},
    };
}

} // namespace

TEST_F(SettingsStore, KeysInRestoreOrder)
{
    const QStringList keys = FPub::OptionKeys();
    ASSERT_EQ(keys.size(), 27);
    EXPECT_EQ(keys.first(), "CmbMatch");
    EXPECT_EQ(keys.last(), "LOutDir");
    auto w = freshWindow(work);
    for (const QString &k : keys)
        EXPECT_NE(w->findChild<QWidget *>(k), nullptr) << k.toStdString();
}

TEST_F(SettingsStore, DefaultsOnAnEmptyStore)
{
    auto w = freshWindow(work);
    w->LoadSaveParam(true);
    for (const char *k : {"CmbMatch", "CmbPos", "CmbTouM", "CmbThreads", "CmbSpeed"})
        EXPECT_EQ(valueOf(*w, k), "0") << k;
    for (const QString &k : FPub::OptionKeys())
        if (k.startsWith(u"Ch"))
            EXPECT_EQ(valueOf(*w, k), "0") << k.toStdString();
    const std::pair<const char *, const char *> texts[] = {
        {"TFSize", "85"}, {"TPX", "0"}, {"TPy", "0"}, {"TContrast", "1.5"},
        {"TSaturation", "2"}, {"TDark", "6"}, {"TMean", "5"}, {"TBright", "6"}};
    for (const auto &[k, v] : texts)
        EXPECT_EQ(valueOf(*w, k), v) << k;
    // Outputs never go into the work folder itself, which is emptied.
    EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出"));
    EXPECT_TRUE(QFileInfo(w->LOutDir->text()).isDir());
}

TEST_F(SettingsStore, SaveAndRestoreEveryKeyThroughAFreshWindow)
{
    const QString out = fixtures::freshDir(QStringLiteral("out"));
    const auto values = sampleValues(out);
    {
        auto w = freshWindow(work);
        // Set as the restore sets them: the job-mode switch first (it
        // resets options of its own), each rule running as its value changes.
        for (const QString &key : FPub::OptionKeys()) {
            const QString value = values.value(key);
            QObject *o = w->findChild<QObject *>(key);
            if (auto *c = qobject_cast<QComboBox *>(o))
                c->setCurrentIndex(value.toInt());
            else if (auto *c = qobject_cast<QCheckBox *>(o))
                c->setCheckState(value == "1"   ? Qt::Checked
                                 : value == "2" ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
            else if (auto *e = qobject_cast<QLineEdit *>(o))
                e->setText(value);
        }
        w->setOutDir(out);
        w->LoadSaveParam(false);
    }
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(settings::get(it.key(), "<missing>"), it.value()) << it.key().toStdString();

    auto fresh = freshWindow(work);
    fresh->LoadSaveParam(true);
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(valueOf(*fresh, it.key()), it.value()) << it.key().toStdString();

    // Nothing selected is stored as -1 and restored as such.
    fresh->CmbPos->setCurrentIndex(-1);
    fresh->LoadSaveParam(false);
    EXPECT_EQ(settings::get("CmbPos"), "-1");
    auto third = freshWindow(work);
    third->CmbPos->setCurrentIndex(2);
    third->LoadSaveParam(true);
    EXPECT_EQ(third->CmbPos->currentIndex(), -1);
}

TEST_F(SettingsStore, ABadStoredValueSkipsThatKeyOnly)
{
    const QString out = fixtures::freshDir(QStringLiteral("out"));
    const auto values = sampleValues(out);
    const std::pair<const char *, const char *> bad[] = {
        {"CmbMatch", "abc"},  {"CmbThreads", "99"},  {"CmbPos", ""},
        {"CmbTouM", "-2"},    {"CmbSpeed", "1e9"},   {"ChSpeed", "3"},
        {"ChBlur", "x1"},     {"ChSaveParam", "-1"},
    };
    for (const auto &[key, text] : bad) {
        clearStore();
        for (auto it = values.begin(); it != values.end(); ++it)
            settings::set(it.key(), it.value());
        settings::set(key, text);
        auto w = freshWindow(work);
        // What the window holds before the restore (a combo at item 1, a
        // box greyed: neither a sample value) is what the bad key leaves.
        // Two combos take another item: job mode 1 refuses the sample's
        // foreground-as-base tick (mode 9 is set up like the sample's 3),
        // and the acceleration kind takes only "none" (the default) and
        // the probed kind (the sample), so it starts with nothing chosen.
        QObject *o = w->findChild<QObject *>(key);
        QString before;
        if (auto *c = qobject_cast<QComboBox *>(o)) {
            const int item = c == w->CmbMatch ? 9 : c == w->CmbSpeed ? -1 : 1;
            c->setCurrentIndex(item);
            before = QString::number(item);
        } else if (auto *c = qobject_cast<QCheckBox *>(o)) {
            c->setCheckState(Qt::PartiallyChecked);
            before = "2";
        }
        // The position is the one of them that the job-mode switch, restored
        // first, sets itself: a bad stored position leaves the switch's item 0.
        if (QLatin1String(key) == QLatin1String("CmbPos"))
            before = "0";
        w->LoadSaveParam(true);
        EXPECT_EQ(valueOf(*w, key), before) << key;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key() != QLatin1String(key))
                EXPECT_EQ(valueOf(*w, it.key()), it.value())
                    << "after bad " << key << ": " << it.key().toStdString();
    }
}

TEST_F(SettingsStore, StoredBoxesPassTheirRulesOnRestoreAndBeforeABatch)
{
    // The store is a file: a value it holds is taken as typed input is, a
    // number clamped to the box's limits or, when it is no number, the
    // box's reset value. The same check runs again before a batch.
    settings::set("ChAdjust", "1");
    settings::set("ChContrast", "1");
    settings::set("ChColorBalance", "1");
    struct Case
    {
        const char *key, *stored, *restored;
    };
    const Case cases[] = {
        {"TFSize", "99999999999", "100"},
        {"TFSize", "-3", "10"},
        {"TContrast", "abc", "1.5"},
        {"TContrast", "1,metadata=mode=print:file=/tmp/m.txt", "1.5"},
        {"TContrast", "-1.25", "-1.25"},
        {"TSaturation", "7", "3"},
        {"TSaturation", "", "2"},
        {"TDark", "-99", "-10"},
        {"TMean", "5:x", "5"},
        {"TBright", "1e9", "10"},
        {"TPX", "123456", "9999"},
        {"TPy", "x", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        settings::set(c.key, QString::fromUtf8(c.stored));
        auto w = freshWindow(work);
        w->LoadSaveParam(true);
        auto *box = w->findChild<QLineEdit *>(c.key);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.restored));
        // A text put there from code, bypassing the restore, is checked
        // before the batch uses it.
        box->setText(QString::fromUtf8(c.stored));
        w->CheckStoredBoxes();
        EXPECT_EQ(box->text(), QString::fromUtf8(c.restored));
        settings::remove(c.key);
    }
    // An output folder whose name a command text cannot carry is replaced
    // by the default one.
    for (const QString &stored : {QStringLiteral("/data/say \"hi\""), QStringLiteral("/data/a\tb")}) {
        settings::set("LOutDir", stored);
        auto w = freshWindow(work);
        w->LoadSaveParam(true);
        EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出")) << stored.toStdString();
    }
}

TEST_F(SettingsStore, RestoreRunsEachControlsRuleInTableOrder)
{
    settings::set("CmbMatch", "2");
    settings::set("TFSize", "70");
    settings::set("ChSpeed", "1");
    auto w = freshWindow(work);
    QStringList order;
    // A job-mode switch that resets shared options, and a rule that refuses
    // the acceleration option, as the option rules do.
    QObject::connect(w->CmbMatch, &QComboBox::currentIndexChanged, w.get(), [&] {
        order << "CmbMatch";
        w->TFSize->setText("50");
    });
    QObject::connect(w->TFSize, &QLineEdit::textChanged, w.get(), [&] { order << "TFSize"; });
    QObject::connect(w->ChSpeed, &QCheckBox::toggled, w.get(), [&](bool on) {
        order << "ChSpeed";
        if (on)
            w->ChSpeed->setChecked(false);
    });
    w->LoadSaveParam(true);
    EXPECT_EQ(order, (QStringList{"CmbMatch", "TFSize", "TFSize", "ChSpeed", "ChSpeed"}));
    EXPECT_EQ(w->TFSize->text(), "70");
    EXPECT_FALSE(w->ChSpeed->isChecked());
}

TEST_F(SettingsStore, OutputFolderLosesEveryTrailingSeparator)
{
    auto w = freshWindow(work);
    const std::pair<const char *, const char *> cases[] = {
        {"/data/out///", "/data/out"}, {"/data/out/", "/data/out"}, {"/data/out", "/data/out"},
        {"/", ""}, {"//", ""}};
    for (const auto &[in, out] : cases) {
        w->setOutDir(QStringLiteral("/elsewhere"));
        w->setOutDir(QString::fromUtf8(in));
        EXPECT_EQ(w->LOutDir->text(), out) << in;
    }
    settings::set("LOutDir", "/data/视频 输出////");
    w->LoadSaveParam(true);
    EXPECT_EQ(w->LOutDir->text(), "/data/视频 输出");
}

TEST_F(SettingsStore, TheWorkFolderNeverBecomesTheOutputFolder)
{
    auto w = freshWindow(work);
    // Start-up's "output folder = work folder" and an old stored value.
    w->setOutDir(work);
    EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出"));
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/输出")).isDir());
    w->setOutDir("/x");
    w->setOutDir(work + "//");
    EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出"));
    for (const QString &stored : {work, work + "/", QString()}) {
        settings::set("LOutDir", stored);
        w->setOutDir("/x");
        w->LoadSaveParam(true);
        EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出")) << stored.toStdString();
    }
    // Before start-up has set the work folder, the standard one counts.
    FPub bare;
    bare.setOutDir(folders::workDir());
    EXPECT_EQ(bare.LOutDir->text(), folders::workDir() + QStringLiteral("/输出"));
}

TEST_F(SettingsStore, AStoredOutputFolderMustBeAFullPath)
{
    // A relative folder would put outputs wherever the program was started
    // from; the label's design caption saved before start-up set a folder
    // is one such text.
    auto w = freshWindow(work);
    for (const QString &stored : {QStringLiteral("输出目录未指定"), QStringLiteral("out/videos"),
                                  QStringLiteral("./out"), QStringLiteral("~/out")}) {
        settings::set("LOutDir", stored);
        w->setOutDir("/x");
        w->LoadSaveParam(true);
        EXPECT_EQ(w->LOutDir->text(), work + QStringLiteral("/输出")) << stored.toStdString();
    }
}

TEST_F(SettingsStore, OutputFolderButton)
{
    const QString good = fixtures::freshDir(QStringLiteral("目标 文件夹"));
    const QString sys = fixtures::freshDir(QStringLiteral("Windows"));
    const QString quoted = fixtures::freshDir(QStringLiteral("say \"hi\""));
    const QString kSystem = QStringLiteral("Win7及以上操作系统，禁止指定只读目录作为输出目录！");
    struct Case
    {
        const char *what;
        QString pick;
        QString winDir, programFiles;
        bool win7;
        QString expected; // empty: the folder stays
        bool message;
    };
    const QString before = QStringLiteral("/before");
    const Case cases[] = {
        {"cancelled", QString(), QString(), QString(), true, QString(), false},
        {"a writable folder, trailing separator dropped", good + "/", QString(), QString(), true,
         good, false},
        {"empty system folders match nothing", good, QString(), QString(), true, good, false},
        {"inside the system folder", sys + "/Temp/", sys, QString(), true, QString(), true},
        {"substring of the system folder", sys + "Data/", sys, QString(), true, QString(), true},
        {"programs folder", good + "/", QString(), good, true, QString(), true},
        {"other letter case passes", good, good.toUpper(), QString(), true, good, false},
        {"older system: no system test", good, good, good, false, good, false},
        {"the work folder", work + "/", QString(), QString(), true, QString(), true},
        {"a folder that cannot be written", "/proc/1/", QString(), QString(), true, QString(), true},
        {"a double quote cannot travel in a command text", quoted, QString(), QString(), true,
         QString(), true},
    };
    for (const Case &c : cases) {
        auto w = freshWindow(work);
        w->setOutDir(before);
        w->WinDir = c.winDir;
        w->ProgramFilesDir = c.programFiles;
        w->IsWin7OrLater = c.win7;
        scripted.ui.clear();
        if (!c.pick.isNull())
            scripted.ui.folderAnswers.push_back(c.pick);
        w->CmdOutDir_Click();
        ASSERT_EQ(scripted.ui.folderDialogs.size(), 1) << c.what;
        EXPECT_EQ(scripted.ui.folderDialogs.first(),
                  QStringLiteral("请指定输出目录(Win7及以上系统，请勿指定系统盘的Windows和Program "
                                 "Files(x86)只读文件夹)"));
        EXPECT_EQ(w->LOutDir->text(), c.expected.isEmpty() ? before : c.expected) << c.what;
        EXPECT_EQ(scripted.ui.messages.size(), c.message ? 1 : 0) << c.what;
        if (c.message) {
            EXPECT_EQ(scripted.ui.messages.first().icon, MsgIcon::Critical) << c.what;
            EXPECT_EQ(scripted.ui.messages.first().title, kMsgTitle) << c.what;
        }
        EXPECT_EQ(scripted.ui.beeps, c.pick.isNull() ? 1 : 0) << c.what;
        if (QString(c.what).startsWith("inside") || QString(c.what) == "programs folder")
            EXPECT_EQ(scripted.ui.messages.value(0).text, kSystem) << c.what;
    }
}
