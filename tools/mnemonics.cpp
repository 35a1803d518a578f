/*
 * Looks for button, menu and tab texts that don't go through noMnemonic(), using regular
 * expressions on a blanked copy of the source. codeOnly makes that copy with the same length and
 * line breaks, so a position found in it is also valid in the source. unescapedInTree first
 * gathers the button names from the headers, then checks each file with those and its own names,
 * because a setText() call only counts on a name known as a button.
 */
#include "tools/mnemonics.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace Mnemonics {
namespace {

// The source with comments and the insides of string and character literals blanked
// (line breaks kept), so that only code is matched.
QString codeOnly(const QString& s)
{
    QString out = s;
    // The end may lie beyond the text, as it can after an unclosed literal; the loop stops at the
    // size of out.
    auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < out.size(); ++k) {
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
        }
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        // A null character at the end of the text, so the two-character tests below need no bounds
        // check of their own.
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            qsizetype e = s.indexOf(QLatin1Char('\n'), i);
            e = e < 0 ? s.size() : e;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            e = e < 0 ? s.size() : e + 2;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"')
                   && (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == QLatin1Char('_')))) {
            const qsizetype open = s.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            const QString delim = QLatin1Char(')') + s.mid(i + 2, open - i - 2) + QLatin1Char('"');
            qsizetype e = s.indexOf(delim, open);
            e = e < 0 ? s.size() : e + delim.size();
            // Leaves the R and both quotes but blanks the delimiter and the parentheses, which
            // would upset the bracket count in arguments().
            blank(i + 2, e - 1);
            i = e;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype e = i + 1;
            // Ends at a line break as well as at the closing quote, so that a lone apostrophe
            // doesn't blank the lines after it. A backslash takes the next character along, which
            // keeps \" inside the literal.
            while (e < s.size() && s[e] != c && s[e] != QLatin1Char('\n')) {
                if (s[e] == QLatin1Char('\\'))
                    ++e;
                ++e;
            }
            // The quotes stay, as unescaped() recognizes a literal argument by them.
            blank(i + 1, e);
            i = e + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The top-level arguments of the call whose "(" is at open, trimmed; empty when the
// parenthesis does not close.
QStringList arguments(const QString& code, qsizetype open)
{
    // Only commas at depth 1 separate, so f(a, g(b, c)) gives a and g(b, c).
    QStringList args;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype k = open; k < code.size(); ++k) {
        const QChar c = code[k];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0) {
                const QString last = code.mid(start, k - start).trimmed();
                // Empty parentheses give no argument instead of a single empty one.
                if (!last.isEmpty() || !args.isEmpty())
                    args << last;
                return args;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            args << code.mid(start, k - start).trimmed();
            start = k + 1;
        }
    }
    return {};
}

// The call has to open the argument. The pattern is anchored at its start, which works because
// arguments() trims.
bool escaped(const QString& arg)
{
    static const QRegularExpression esc(QStringLiteral("^noMnemonic\\s*\\("));
    return esc.match(arg).hasMatch();
}

// Takes positions from the blanked copy too, since that has its line breaks at the same offsets.
// Lines count from 1.
int lineAt(const QString& s, qsizetype pos)
{
    return int(s.left(pos).count(QLatin1Char('\n'))) + 1;
}

} // namespace

QSet<QString> buttonNames(const QString& source)
{
    const QString code = codeOnly(source);
    static const QRegularExpression typed(
        QStringLiteral("\\b(?:QPushButton|QAbstractButton|QCheckBox|QRadioButton|QToolButton)\\s*\\*\\s*(?:const\\s+)?(\\w+)"));
    // With auto the type isn't in the declaration, so the name is recognized by what creates it. A
    // new builder function has to be added to this pattern.
    static const QRegularExpression made(QStringLiteral(
        "\\bauto\\s*\\*\\s*(\\w+)\\s*=\\s*(?:new\\s+(?:QPushButton|QCheckBox|QRadioButton|QToolButton)|mkBtn|iconBtn)\\b"));
    QSet<QString> out;
    for (const QRegularExpression* re : {&typed, &made}) {
        for (auto it = re->globalMatch(code); it.hasNext();)
            out.insert(it.next().captured(1));
    }
    return out;
}

QList<KeyExtract::Site> unescaped(const QString& source, const QString& file, const QSet<QString>& buttons)
{
    const QString code = codeOnly(source);
    QList<KeyExtract::Site> out;

    // A new button, check box or action with its text.
    static const QRegularExpression made(
        QStringLiteral("\\bnew\\s+(?:QCheckBox|QRadioButton|QPushButton|QToolButton|QAction|QGroupBox)\\s*\\("));
    for (auto it = made.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        // The pattern ends with the opening parenthesis, so the last matched character is where
        // arguments() must start.
        const QStringList args = arguments(code, m.capturedEnd() - 1);
        // A first argument spelled like this is the parent widget, so there is no text to check.
        static const QSet<QString> noText{QStringLiteral("this"), QStringLiteral("parent"), QStringLiteral("nullptr")};
        if (!args.isEmpty() && !noText.contains(args.first()) && !escaped(args.first()))
            out.append({file, lineAt(source, m.capturedStart())});
    }

    // A menu entry or a tab with its text; a line edit's action has none.
    static const QRegularExpression entry(QStringLiteral("\\b(?:addAction|addMenu|setTabText|addTab|insertTab)\\s*\\("));
    static const QRegularExpression editAction(QStringLiteral("^QLineEdit::\\w+Position$"));
    for (auto it = entry.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        const QStringList args = arguments(code, m.capturedEnd() - 1);
        // With a single argument it may be an existing action or menu, as in addAction(act), so it
        // counts only if it holds a quote or a T( call.
        const bool text = args.size() > 1 || (args.size() == 1 && (args.first().contains(QLatin1Char('"'))
                                                                     || args.first().contains(QLatin1String("T("))));
        if (!text || editAction.match(args.last()).hasMatch())
            continue;
        // The text sits at a different place in each call, second in addTab(page, text) and third
        // in insertTab(i, page, text), so one escaped argument anywhere is enough.
        if (!std::any_of(args.begin(), args.end(), escaped))
            out.append({file, lineAt(source, m.capturedStart())});
    }

    // A new text on a known button.
    static const QRegularExpression set(QStringLiteral("\\b(\\w+)\\s*(?:->|\\.)\\s*setText\\s*\\("));
    // Captures the name right before setText, so ui->ok->setText( is checked as ok.
    for (auto it = set.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        if (!buttons.contains(m.captured(1)))
            continue;
        const QStringList args = arguments(code, m.capturedEnd() - 1);
        // Clearing a text leaves no "&" to lose.
        static const QSet<QString> empty{QStringLiteral("QString()"), QStringLiteral("{}")};
        if (!args.isEmpty() && !empty.contains(args.first()) && !escaped(args.first()))
            out.append({file, lineAt(source, m.capturedStart())});
    }
    return out;
}

QList<KeyExtract::Site> unescapedInTree(const QStringList& roots)
{
    QStringList files;
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    // QDirIterator promises no order; sorting gives the same list on every run.
    files.sort();
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // All headers are read before any file is checked, as a .cpp file uses buttons that are
    // declared in a header. Only names are kept, not their classes, so a label sharing its name
    // with a button member is checked as well.
    QSet<QString> members;
    for (const QString& path : files) {
        if (path.endsWith(QLatin1String(".h")))
            members.unite(buttonNames(read(path)));
    }
    QList<KeyExtract::Site> out;
    for (const QString& path : files) {
        const QString source = read(path);
        // Names from the file itself apply to that file alone, so a local button in one .cpp has
        // no effect on another.
        out.append(unescaped(source, path, members | buttonNames(source)));
    }
    return out;
}

} // namespace Mnemonics
