#pragma once
#include <QString>
#include <QStringList>

// Turns a command text (arguments in one string, paths in double quotes)
// into the argument list handed to the program. Blanks outside double
// quotes separate arguments, the quotes themselves go, backslashes stay as
// they are ("t\,0" stays "t\,0"), and "" gives an empty argument. No shell is
// ever involved, so nothing in a file name can be interpreted.
QStringList splitCommandText(const QString &text);

// A path or graph in double quotes, as a command text carries it so that
// its blanks stay inside one argument.
QString quotedArg(const QString &text);
