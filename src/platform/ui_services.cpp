#include "platform/ui_services.h"

namespace {

class SilentUi : public UiServices
{
public:
    MsgResult message(const QString &, MsgButtons buttons, MsgIcon, const QString &) override
    {
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                 : MsgResult::Ok;
    }
    void beep() override {}
    QStringList openFiles(const QString &, const QString &, const QString &) override { return {}; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> pickColor(const QColor &) override { return std::nullopt; }
    bool shellOpen(const QString &) override { return false; }
};

SilentUi g_silent;
UiServices *g_current = nullptr;

} // namespace

UiServices &UiServices::get()
{
    return g_current ? *g_current : g_silent;
}

void UiServices::install(UiServices *services)
{
    g_current = services;
}

MsgResult msgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    return UiServices::get().message(text, buttons, icon, title);
}

void beep()
{
    UiServices::get().beep();
}

MsgResult ScriptedUi::message(const QString &text, MsgButtons buttons, MsgIcon icon,
                              const QString &title)
{
    messages.append({text, buttons, icon, title});
    if (!answers.empty()) {
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                             : MsgResult::Ok;
}

QStringList ScriptedUi::openFiles(const QString &title, const QString &filter,
                                  const QString &initialDir)
{
    fileDialogs.append({title, filter, initialDir});
    if (fileAnswers.empty())
        return {};
    QStringList r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

QString ScriptedUi::pickFolder(const QString &title, const QString &)
{
    folderDialogs << title;
    if (folderAnswers.empty())
        return {};
    QString r = folderAnswers.front();
    folderAnswers.pop_front();
    return r;
}

std::optional<QColor> ScriptedUi::pickColor(const QColor &)
{
    if (colorAnswers.empty())
        return std::nullopt;
    auto r = colorAnswers.front();
    colorAnswers.pop_front();
    return r;
}

QStringList ScriptedUi::texts() const
{
    QStringList t;
    for (const Shown &m : messages)
        t << m.text;
    return t;
}

void ScriptedUi::clear()
{
    messages.clear();
    beeps = 0;
    fileDialogs.clear();
    folderDialogs.clear();
    opened.clear();
}
