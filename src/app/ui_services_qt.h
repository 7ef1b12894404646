/*
 * Declares QtUiServices, which overrides the UiServices calls for message boxes, beeps, file,
 * folder and colour pickers, and opening a path, using Qt dialogs and the desktop's opener.
 */
#pragma once
#include "platform/ui_services.h"

// The desktop's own message boxes, dialogs and "open".
class QtUiServices : public UiServices
{
public:
    MsgResult message(const QString &text, MsgButtons buttons, MsgIcon icon,
                      const QString &title, MsgDefault defaultButton) override;
    void beep() override;
    QStringList openFiles(const QString &title, const QString &filter,
                          const QString &initialDir) override;
    QString pickFolder(const QString &title, const QString &initialDir) override;
    std::optional<QColor> pickColor(const QColor &initial) override;
    bool shellOpen(const QString &path) override;
};
