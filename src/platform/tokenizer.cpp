/*
 * Splits a command text into arguments in one pass that toggles a quote state, and wraps a text in
 * quotes for the opposite direction.
 */
#include "platform/tokenizer.h"

QStringList splitCommandText(const QString &text)
{
    QStringList args;
    QString cur;
    bool inQuotes = false;
    bool haveArg = false; // "" must still make an (empty) argument
    for (const QChar c : text) {
        if (c == u'"') {
            // Quotes are dropped and can join a word, so a"b c" gives the single argument ab c.
            inQuotes = !inQuotes;
            haveArg = true;
        } else if (!inQuotes && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
            if (haveArg) {
                args << cur;
                cur.clear();
                haveArg = false;
            }
        } else {
            cur += c;
            haveArg = true;
        }
    }
    // The last argument ends at the end of the text, not at a blank.
    if (haveArg)
        args << cur;
    return args;
}

QString quotedArg(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
