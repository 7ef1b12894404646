#pragma once
// Everything the program asks of the desktop: message boxes, the beep, the
// file, folder and colour pickers and opening a file or folder with its
// default application. The window installs the real implementation; tests
// install ScriptedUi, which records what was shown and answers from queues.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
// Which button Enter presses: the first one, or the second (Cancel, No) for
// questions whose first answer cannot be undone.
enum class MsgDefault { First, Second };
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

inline const QString kMsgTitle = QStringLiteral("消息");

class UiServices
{
public:
    virtual ~UiServices() = default;

    virtual MsgResult message(const QString &text, MsgButtons buttons, MsgIcon icon,
                              const QString &title, MsgDefault defaultButton) = 0;
    virtual void beep() = 0;
    // Several-file open dialog; empty when cancelled.
    virtual QStringList openFiles(const QString &title, const QString &filter,
                                  const QString &initialDir) = 0;
    // Folder picker; empty when cancelled.
    virtual QString pickFolder(const QString &title, const QString &initialDir) = 0;
    virtual std::optional<QColor> pickColor(const QColor &initial) = 0;
    // Opens a file or folder with the desktop's default application.
    virtual bool shellOpen(const QString &path) = 0;

    // The services in force; a do-nothing default until one is installed
    // (it answers the default button, and Cancel to a question to try
    // again, which nobody could act on).
    static UiServices &get();
    // Installs services (not owned); nullptr goes back to the default.
    static void install(UiServices *services);
};

// Shorthands used all over the window code.
MsgResult msgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok,
                 MsgIcon icon = MsgIcon::None, const QString &title = kMsgTitle,
                 MsgDefault defaultButton = MsgDefault::First);
void beep();

// For tests: records every message and beep, answers from queues. An empty
// answer queue answers the default button (Ok / Yes unless the question
// makes the second its default); empty dialog queues
// answer "cancelled".
class ScriptedUi : public UiServices
{
public:
    struct Shown
    {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
        QString title;
        MsgDefault defaultButton = MsgDefault::First;
    };
    struct FileDialog
    {
        QString title;
        QString filter;
        QString initialDir;
    };

    QList<Shown> messages;
    int beeps = 0;
    QList<FileDialog> fileDialogs;
    QStringList folderDialogs;
    QStringList opened;

    std::deque<MsgResult> answers;
    std::deque<QStringList> fileAnswers;
    std::deque<QString> folderAnswers;
    std::deque<std::optional<QColor>> colorAnswers;

    MsgResult message(const QString &text, MsgButtons buttons, MsgIcon icon,
                      const QString &title, MsgDefault defaultButton) override;
    void beep() override { ++beeps; }
    QStringList openFiles(const QString &title, const QString &filter,
                          const QString &initialDir) override;
    QString pickFolder(const QString &title, const QString &initialDir) override;
    std::optional<QColor> pickColor(const QColor &initial) override;
    bool shellOpen(const QString &path) override
    {
        opened << path;
        return true;
    }

    QStringList texts() const;
    void clear();
};

// Installs a ScriptedUi for the life of a scope.
class ScopedScriptedUi
{
public:
    ScopedScriptedUi() { UiServices::install(&ui); }
    ~ScopedScriptedUi() { UiServices::install(nullptr); }
    ScriptedUi ui;
};
