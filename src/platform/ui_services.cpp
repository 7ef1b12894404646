/*
 * Routes every message box, beep and picker through the UiServices in force, and falls back to a
 * silent one that answers each question with its default button. ScriptedUi logs each call and
 * pops queued answers from the front; once a queue is empty, it makes the same default-button
 * choice.
 */
#include "platform/ui_services.h"

namespace {

// For example, YesNoCancel with Second gives No, because Second means the second button, which is
// never Cancel here.
MsgResult defaultAnswer(MsgButtons buttons, MsgDefault which)
{
    const bool second = which == MsgDefault::Second;
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return second ? MsgResult::Cancel : MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return second ? MsgResult::No : MsgResult::Yes;
    case MsgButtons::RetryCancel: return second ? MsgResult::Cancel : MsgResult::Retry;
    }
    // This is reached only when `buttons` holds a value outside the enumerators listed.
    return MsgResult::Ok;
}

class SilentUi : public UiServices
{
public:
    MsgResult message(const QString &, MsgButtons buttons, MsgIcon, const QString &,
                      MsgDefault defaultButton) override
    {
        // Nobody is there to make room on a full disk (the worker program):
        // a step that asked to try again would ask again for ever.
        if (buttons == MsgButtons::RetryCancel)
            return MsgResult::Cancel;
        return defaultAnswer(buttons, defaultButton);
    }
    void beep() override {}
    // The silent pickers answer as if cancelled, and shellOpen reports that nothing was opened.
    QStringList openFiles(const QString &, const QString &, const QString &) override { return {}; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> pickColor(const QColor &) override { return std::nullopt; }
    bool shellOpen(const QString &) override { return false; }
};

SilentUi g_silent;
// install stores this pointer without owning it, so the object must stay alive while it is
// installed.
UiServices *g_current = nullptr;

} // namespace

UiServices &UiServices::get()
{
    // Callers never see null: while nothing is installed, the silent object answers.
    return g_current ? *g_current : g_silent;
}

void UiServices::install(UiServices *services)
{
    g_current = services;
}

MsgResult msgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                 MsgDefault defaultButton)
{
    return UiServices::get().message(text, buttons, icon, title, defaultButton);
}

void beep()
{
    UiServices::get().beep();
}

MsgResult ScriptedUi::message(const QString &text, MsgButtons buttons, MsgIcon icon,
                              const QString &title, MsgDefault defaultButton)
{
    messages.append({text, buttons, icon, title, defaultButton});
    // A queued answer is returned as given, even when it is not among the buttons shown, for
    // example Retry to a YesNo question.
    if (!answers.empty()) {
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    return defaultAnswer(buttons, defaultButton);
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

// Only the title is recorded; the initial folder is ignored.
QString ScriptedUi::pickFolder(const QString &title, const QString &)
{
    folderDialogs << title;
    if (folderAnswers.empty())
        return {};
    QString r = folderAnswers.front();
    folderAnswers.pop_front();
    return r;
}

// Colour requests are answered but not recorded.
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

// Only the records are emptied; queued answers stay for later calls.
void ScriptedUi::clear()
{
    messages.clear();
    beeps = 0;
    fileDialogs.clear();
    folderDialogs.clear();
    opened.clear();
}
