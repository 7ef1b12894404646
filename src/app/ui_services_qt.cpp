/*
 * Puts the program's UI requests on the screen through Qt's standard dialogs. Each dialog is
 * parented to the active window and run modally, and Qt's result is turned into the program's own
 * enum, list, string or optional colour. message() maps the icon, button-set and default-button
 * choices onto one QMessageBox. shellOpen() first tries the desktop opener through the process
 * registry and falls back to Qt's desktop services.
 */
#include "app/ui_services_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "platform/file_filter.h"
#include "platform/process_registry.h"

MsgResult QtUiServices::message(const QString &text, MsgButtons buttons, MsgIcon icon,
                                const QString &title, MsgDefault defaultButton)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    // Every button with the reject or No role is made default in turn, so the last one in
    // buttons() order wins.
    if (defaultButton == MsgDefault::Second) {
        const auto list = box.buttons();
        // Qt orders the buttons by role; the second answer is the reject one.
        for (QAbstractButton *b : list) {
            const auto role = box.buttonRole(b);
            if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole)
                box.setDefaultButton(static_cast<QPushButton *>(b));
        }
    }
    // Any answer other than Ok, Yes, No or Retry comes back as Cancel, including a Cancel press.
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: return MsgResult::Cancel;
    }
}

void QtUiServices::beep()
{
    QApplication::beep();
}

// The program's filter string goes through toQtNameFilter before it reaches the dialog; a
// cancelled dialog gives an empty list.
QStringList QtUiServices::openFiles(const QString &title, const QString &filter,
                                    const QString &initialDir)
{
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, initialDir,
                                         toQtNameFilter(filter));
}

QString QtUiServices::pickFolder(const QString &title, const QString &initialDir)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, initialDir);
}

std::optional<QColor> QtUiServices::pickColor(const QColor &initial)
{
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow());
    // An invalid colour is how the dialog reports a cancel, so it becomes nullopt.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtUiServices::shellOpen(const QString &path)
{
    // The desktop's opener started as every child of the program is, so
    // that it inherits none of the program's open files; the desktop
    // services only where that opener is missing.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // If the opener is missing or the clean start fails, the call falls through to openUrl, whose
    // result is returned.
    if (!opener.isEmpty() && procs::startDetachedClean(opener, {path}, QString()))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
