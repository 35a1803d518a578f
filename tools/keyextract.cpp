/*
 * Collects translation keys from C++ source by walking through its characters once, without a real
 * parser. scanTree reads the files and hands each to scanSource, which steps over comments and
 * literals and lets readLiterals put the key together at a T( or TKEY( call. The readers share a
 * cursor passed by reference and move it past what they accepted. tableKeys builds on this: it
 * scans the folders of codeRoots and takes away the texts listed as untabled.
 */
#include "tools/keyextract.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace KeyExtract {
namespace {

bool isIdent(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Reads a string literal starting at i (at the opening quote or a prefix);
// returns false when there is none. On success i is just past it.
bool readLiteral(const QString& s, qsizetype& i, QString* out)
{
    // Works on a copy, so that i stays where it was when no complete literal is found.
    qsizetype j = i;
    // A prefix counts only with a quote or an R right behind it, so a name like user isn't cut.
    // LRow gets through here but fails the quote tests below.
    for (const char* pre : {"u8", "u", "U", "L"}) {
        const QLatin1String p(pre);
        if (s.mid(j, p.size()) == p && j + p.size() < s.size()
            && (s[j + p.size()] == QLatin1Char('"') || s[j + p.size()] == QLatin1Char('R'))) {
            j += p.size();
            break;
        }
    }
    if (j < s.size() && s[j] == QLatin1Char('R') && j + 1 < s.size() && s[j + 1] == QLatin1Char('"')) {
        const qsizetype open = s.indexOf(QLatin1Char('('), j + 2);
        if (open < 0)
            return false;
        // The closing mark repeats the delimiter of the opening one: for R"x(a)x" it is )x" and
        // the text is a. Escapes in a raw literal are left as they stand.
        const QString delim = QLatin1Char(')') + s.mid(j + 2, open - j - 2) + QLatin1Char('"');
        const qsizetype close = s.indexOf(delim, open + 1);
        if (close < 0)
            return false;
        *out += s.mid(open + 1, close - open - 1);
        i = close + delim.size();
        return true;
    }
    if (j >= s.size() || s[j] != QLatin1Char('"'))
        return false;
    ++j;
    while (j < s.size() && s[j] != QLatin1Char('"')) {
        if (s[j] == QLatin1Char('\\') && j + 1 < s.size()) {
            // Steps onto the escaped character, so that \" does not end the literal.
            const QChar e = s[++j];
            switch (e.unicode()) {
            case 'n': *out += QLatin1Char('\n'); break;
            case 't': *out += QLatin1Char('\t'); break;
            case 'r': *out += QLatin1Char('\r'); break;
            case '0': *out += QChar(0); break;
            default: *out += e; break; // \" \\ \'
            }
        } else {
            *out += s[j];
        }
        ++j;
    }
    if (j >= s.size())
        return false;
    i = j + 1;
    return true;
}

void skipSpace(const QString& s, qsizetype& i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
}

// One argument made of string literals: adjacent literals join, and a literal may be
// wrapped in QStringLiteral(...) or QString::fromUtf8(...).
bool readLiterals(const QString& s, qsizetype& i, QString* out)
{
    // The wrapper's content is read by recursion into inner and is added only once the closing
    // parenthesis is there. QStringLiteral("a" "b") gives ab.
    for (const char* wrap : {"QStringLiteral", "QString::fromUtf8"}) {
        const QLatin1String w(wrap);
        if (s.mid(i, w.size()) != w)
            continue;
        qsizetype k = i + w.size();
        skipSpace(s, k);
        if (k >= s.size() || s[k] != QLatin1Char('('))
            return false;
        ++k;
        skipSpace(s, k);
        QString inner;
        if (!readLiterals(s, k, &inner) || k >= s.size() || s[k] != QLatin1Char(')'))
            return false;
        *out += inner;
        i = k + 1;
        skipSpace(s, i);
        return true;
    }
    // Tells an empty literal, which counts as found, from no literal at all; the text in out would
    // be empty for both.
    bool any = false;
    while (readLiteral(s, i, out)) {
        any = true;
        skipSpace(s, i);
    }
    return any;
}

} // namespace

void scanSource(const QString& s, const QString& file, Result* out)
{
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('/')) {
            // Stops on the line break itself. A comment on the last line has none, and the scan
            // ends there.
            i = s.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? s.size() : e + 2;
            continue;
        }
        // Skipped as a unit, since the quote in '"' would otherwise open a string and swallow the
        // code after it.
        if (c == QLatin1Char('\'')) { // character literal
            ++i;
            while (i < s.size() && s[i] != QLatin1Char('\'')) {
                if (s[i] == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        // Strings outside a call are read and dropped, so a T( inside one is no key. When the
        // literal can't be read, one step forward keeps the loop from standing still.
        if (c == QLatin1Char('"') || (c == QLatin1Char('R') && i + 1 < s.size() && s[i + 1] == QLatin1Char('"'))) {
            QString ignored;
            if (!readLiteral(s, i, &ignored))
                ++i;
            continue;
        }
        if (isIdent(c)) {
            // Takes the whole word, so that the end of a name like PORT( isn't read as T(.
            qsizetype e = i;
            while (e < s.size() && isIdent(s[e]))
                ++e;
            const QStringView word = QStringView(s).mid(i, e - i);
            // Passes over a T reached through an object or a scope, as in a.T(, p->T( or X::T(.
            const bool prevOk = i == 0 || (s[i - 1] != QLatin1Char('.') && s[i - 1] != QLatin1Char(':')
                                           && s[i - 1] != QLatin1Char('>'));
            i = e;
            if (!prevOk || (word != QLatin1String("T") && word != QLatin1String("TKEY")))
                continue;
            // Looks ahead with k. If no literal follows, i stays just behind the word, so a nested
            // call is still found: T(x ? T("a") : y) is reported as non-literal and also yields
            // the key a.
            qsizetype k = i;
            skipSpace(s, k);
            if (k >= s.size() || s[k] != QLatin1Char('('))
                continue;
            ++k;
            skipSpace(s, k);
            QString key;
            const bool any = readLiterals(s, k, &key);
            if (any) {
                out->keys.insert(key);
                i = k;
            } else {
                // Lines count from 1. A declaration such as T(const QString& s) ends up here too.
                out->nonLiteral.append({file, int(s.left(i).count(QLatin1Char('\n'))) + 1});
            }
            continue;
        }
        ++i;
    }
}

Result scanTree(const QStringList& roots)
{
    Result r;
    for (const QString& root : roots) {
        // A file that can't be opened adds nothing. The rest must be UTF-8 for the keys to match
        // the tables.
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                scanSource(QString::fromUtf8(f.readAll()), path, &r);
        }
    }
    return r;
}

QStringList placeholders(const QString& text)
{
    // A name can't start with a digit, so {0} is not a placeholder. "{n} of {total}, {n}" gives n,
    // n, total; sorting makes the lists of two texts comparable whatever their word order.
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    out.sort();
    return out;
}

namespace {

// The lines of a list file below tools/, without its comment lines and empty ones.
QStringList listLines(const QString& top, const char* name)
{
    QStringList out;
    QFile f(top + QStringLiteral("/tools/") + QLatin1String(name));
    // A missing list counts as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            out << line;
    }
    return out;
}

} // namespace

QSet<QString> untabled(const QString& top)
{
    const QStringList lines = listLines(top, "i18n-untabled.txt");
    return QSet<QString>(lines.begin(), lines.end());
}

QList<SamePair> samePairs(const QString& top)
{
    QList<SamePair> out;
    // A line such as "[de, fr] A | B  # reason" gives the codes de and fr and the pair A and B.
    // The reason needs two spaces before its #, so a text may contain a # after a single space.
    for (QString line : listLines(top, "i18n-same.txt")) {
        const qsizetype why = line.indexOf(QLatin1String("  #"));
        if (why >= 0)
            line.truncate(why);
        SamePair p;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            p.codes = line.mid(1, close - 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString& c : p.codes)
                c = c.trimmed();
            line = line.mid(close + 1);
        }
        // Splits at the first bar with a space on both sides; a line without one is dropped.
        const qsizetype bar = line.indexOf(QLatin1String(" | "));
        if (bar < 0)
            continue;
        p.a = line.left(bar).trimmed();
        p.b = line.mid(bar + 3).trimmed();
        out.append(p);
    }
    return out;
}

QStringList codeRoots(const QString& top)
{
    QStringList roots;
    // A fixed list: a new code folder has to be added here, or its keys are missing from
    // tableKeys.
    for (const char* d : {"app", "data", "imaging", "capture", "views", "review", "account"})
        roots << top + QLatin1Char('/') + QLatin1String(d);
    return roots;
}

QSet<QString> tableKeys(const QString& top)
{
    QSet<QString> keys = scanTree(codeRoots(top)).keys;
    keys.subtract(untabled(top));
    return keys;
}

} // namespace KeyExtract
