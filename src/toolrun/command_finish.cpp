#include "toolrun/command_finish.h"

#include <QList>

namespace cmdfinish {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// One argument of a command text as the tokenizer sees it: where it
// stands in the text and its value with the double quotes gone.
struct Token
{
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    QString value;
    bool quoted = false;
};

QList<Token> tokens(const QString &text)
{
    QList<Token> out;
    Token cur;
    bool inQuotes = false;
    bool have = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!inQuotes && isBlank(c)) {
            if (have) {
                cur.end = i;
                out << cur;
                cur = Token();
                have = false;
            }
            continue;
        }
        if (!have) {
            cur.start = i;
            have = true;
        }
        if (c == u'"') {
            inQuotes = !inQuotes;
            cur.quoted = true;
        } else {
            cur.value += c;
        }
    }
    if (have) {
        cur.end = text.size();
        out << cur;
    }
    return out;
}

bool isGraphOption(const QString &arg)
{
    return arg == u"-filter_complex" || arg == u"-vf" || arg == u"-af";
}

bool blankOnly(const QString &s)
{
    for (const QChar c : s)
        if (!isBlank(c))
            return false;
    return true;
}

} // namespace

QString decoderOptions(int kind)
{
    // The decoder turns a phone's video upright as the software path does,
    // so that both paths work on the picture the user sees (and on the
    // sizes the media lists report for it).
    switch (kind) {
    case AccelIntel:
        return QStringLiteral("-c:v h264_qsv  ");
    case AccelNvidia:
        return QStringLiteral(" -c:v h264_cuvid   ");
    default:
        return {};
    }
}

QString encoderOptions(int kind)
{
    switch (kind) {
    case AccelIntel:
        return QStringLiteral("  -c:v h264_qsv ");
    case AccelNvidia:
        return QStringLiteral(" -c:v h264_nvenc ");
    default:
        return {};
    }
}

QString tidyFilterGraph(const QString &graph)
{
    // Cut the graph at the separators the filter-graph parser itself sees:
    // commas and semicolons outside '...' and not escaped by a backslash.
    QStringList pieces;
    QList<QChar> seps;
    QString cur;
    bool inQuote = false;
    for (qsizetype i = 0; i < graph.size(); ++i) {
        const QChar c = graph[i];
        if (inQuote) {
            cur += c;
            if (c == u'\'')
                inQuote = false;
        } else if (c == u'\\') {
            cur += c;
            if (i + 1 < graph.size())
                cur += graph[++i];
        } else if (c == u'\'') {
            cur += c;
            inQuote = true;
        } else if (c == u',' || c == u';') {
            pieces << cur;
            seps << c;
            cur.clear();
        } else {
            cur += c;
        }
    }
    pieces << cur;

    // An empty piece next to a comma is an empty filter: drop it with one
    // comma beside it (a semicolon, which ends a chain, is kept).
    bool changed = true;
    while (changed) {
        changed = false;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!blankOnly(pieces[i]))
                continue;
            const bool commaBefore = i > 0 && seps[i - 1] == u',';
            const bool commaAfter = i < seps.size() && seps[i] == u',';
            if (!commaBefore && !commaAfter)
                continue;
            pieces.removeAt(i);
            seps.removeAt(commaBefore ? i - 1 : i);
            changed = true;
            break;
        }
    }

    QString out = pieces.value(0);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        out += seps[i - 1] + pieces[i];
    return out;
}

QString tidyCommandGraphs(const QString &command)
{
    const QList<Token> toks = tokens(command);
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i + 1 < toks.size(); ++i) {
        if (!isGraphOption(toks[i].value))
            continue;
        const Token &opt = toks[i];
        const Token &val = toks[i + 1];
        const QString tidy = tidyFilterGraph(val.value);
        if (blankOnly(tidy)) {
            // An empty graph would make the tool fail (or swallow the next
            // option as its graph): the option goes with it.
            out += command.mid(copied, opt.start - copied);
            copied = val.end;
        } else if (tidy != val.value) {
            out += command.mid(copied, val.start - copied);
            out += val.quoted ? u'"' + tidy + u'"' : tidy;
            copied = val.end;
        }
        ++i; // the value is never an option itself
    }
    out += command.mid(copied);
    return out;
}

QString replaceOutsideQuotes(const QString &command, const QString &what,
                             const QString &replacement)
{
    if (what.isEmpty())
        return command;
    QString out;
    out.reserve(command.size());
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < command.size()) {
        if (!inQuotes && command.mid(i, what.size()) == what) {
            out += replacement;
            i += what.size();
            continue;
        }
        if (command[i] == u'"')
            inQuotes = !inQuotes;
        out += command[i];
        ++i;
    }
    return out;
}

QString finishCommand(const QString &command, bool reencode, int kind)
{
    QString cmd = command;
    if (kind == AccelIntel || kind == AccelNvidia) {
        cmd = decoderOptions(kind) + cmd;
        if (reencode)
            cmd = replaceOutsideQuotes(cmd, QStringLiteral(" -y "),
                                       QStringLiteral(" -y -c:v mpeg4 "));
    }
    return tidyCommandGraphs(cmd);
}

} // namespace cmdfinish
