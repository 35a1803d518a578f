// Turning the helper's word boxes into text, and the clean-up of that text.

#include "imaging/ocr.h"
#include "imaging/ocrtext.h"
#include "imaging/wordgaps.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Patterns hold Hangul and circled digits as UTF-8 bytes, so they must be decoded as UTF-8; a
// Latin-1 conversion would split each such character into several.
QString re(const char* pattern)
{
    return QString::fromUtf8(pattern);
}

// Covers the precomposed syllables 가 to 힣. Single jamo such as ㄱ lie outside, so parse() does not
// join boxes at them.
bool isSyllable(QChar c)
{
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty. With an even
// count the upper of the two middle values is returned: 10 and 20 give 20.
double med(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gaps between word boxes, as shares of the line height. Pieces of one word nearly
// touch; the helper's words are cut at the print's word spaces already, and a line
// of them shows no narrow gaps for a limit to go above.
constexpr WordGaps::Range kBoxGaps{0.12, 0.25, 0.2, 1.25};

// Each of the ten signs is one UTF-16 unit, so index n holds the sign for n + 1.
const QString& circ()
{
    static const QString s = re("①②③④⑤⑥⑦⑧⑨⑩");
    return s;
}

} // namespace

namespace OcrText {

const QString& meanCls()
{
    static const QString s = re("[가-힣A-Za-z0-9①②③④⑤⑥⑦⑧⑨⑩⁰¹²³⁴⁵⁶⁷⁸⁹ⁿ]");
    return s;
}

int countRe(const QString& text, const QRegularExpression& rx)
{
    int n = 0;
    for (auto it = rx.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace OcrText

using OcrText::countRe;

// Works line by line: boxes are ordered by x, pieces are joined or spaced by their gaps, noise
// lines are dropped, and the rest goes through the three clean-up steps. The score is the mean
// confidence weighted by characters.
Ocr::Pass Ocr::parse(const QJsonObject& reply)
{
    // Wider than meanCls(): it also admits the signs that fixChoices() takes for misread circled
    // digits, so that a very short line holding one is not thrown away as noise.
    static const QRegularExpression keep(
        re("[가-힣A-Za-z0-9①②③④⑤⑥⑦⑧⑨⑩⁰¹²³⁴⁵⁶⁷⁸⁹ⁿ@©®⊕⊙◎○●()\\x{3260}-\\x{327F}]"));
    static const QRegularExpression sym(re("^[-_=~—–.·:|]+$"));
    static const QRegularExpression space(re("\\s"));
    // Strips a bar set apart by a space at either end of a line: "| text |" becomes "text", while
    // "|x|" stays as it is.
    static const QRegularExpression edgeBar(re("^\\|\\s+|\\s+\\|$"));
    static const QRegularExpression mean(OcrText::meanCls());

    struct W
    {
        QString t;
        double x, y, w, h;
        double c; // the engine's confidence, 0..100; -1 when it gives none
    };

    QStringList out;
    QList<double> heights;
    // Stays at -1 until a line has been kept, which means there is nothing above to measure a
    // distance from.
    double lastBottom = -1;
    double prevH = 0;
    qsizetype total = 0;
    double weighted = 0;

    const QJsonArray lines = reply.value(QLatin1String("lines")).toArray();
    for (const QJsonValue& lv : lines) {
        QList<W> words;
        for (const QJsonValue& wv : lv.toArray()) {
            const QJsonObject o = wv.toObject();
            const QString t = o.value(QLatin1String("t")).toString().trimmed();
            if (t.isEmpty())
                continue;
            words.append({t, o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble(),
                          o.value(QLatin1String("w")).toDouble(), o.value(QLatin1String("h")).toDouble(),
                          o.value(QLatin1String("c")).toDouble(-1)});
        }
        // med() and words.first() below both need at least one word.
        if (words.isEmpty())
            continue;
        std::sort(words.begin(), words.end(), [](const W& a, const W& b) { return a.x < b.x; });

        QList<double> hs;
        double top = 1e9;
        double bottom = -1e9;
        for (const W& w : words) {
            hs.append(w.h);
            top = std::min(top, w.y);
            bottom = std::max(bottom, w.y + w.h);
        }
        const double m = med(hs);

        // Hangul pieces of one word are joined; where the word spaces are is decided
        // per line from its gaps.
        std::vector<double> gaps;
        // gaps[i - 1] lies between words i - 1 and i, which is why the words are sorted by x
        // first. Overlapping boxes give a negative gap.
        for (qsizetype i = 1; i < words.size(); ++i)
            gaps.push_back(words[i].x - (words[i - 1].x + words[i - 1].w));
        const double limit = WordGaps::limit(gaps, m, kBoxGaps);
        QString text = words.first().t;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const W& prev = words[i - 1];
            const W& cur = words[i];
            // Both touching characters must be Hangul syllables; Latin letters and digits keep
            // their space however close they are. back() and front() are valid because empty words
            // were skipped above. A line height of 0 turns joining off.
            const bool join = m > 0 && isSyllable(prev.t.back()) && isSyllable(cur.t.front())
                && gaps[size_t(i - 1)] < limit;
            if (!join)
                text += QLatin1Char(' ');
            text += cur.t;
        }
        text = text.remove(edgeBar).trimmed();
        const QString compact = QString(text).remove(space);
        // Drops ruled lines made of dashes, dots or bars, and scraps of one or two characters with
        // nothing meaningful in them: "?!" goes, "3." stays. A dropped line changes neither the
        // score nor lastBottom.
        if (compact.isEmpty() || sym.match(compact).hasMatch()
            || (compact.size() <= 2 && countRe(compact, keep) == 0))
            continue;

        // A wide vertical gap becomes a blank line. With heights 20 and 24 the limit is 28.8, so a
        // line starting 30 below the last bottom is set apart. The larger height is used so that
        // small print next to a heading does not split too easily.
        if (lastBottom >= 0 && !out.isEmpty() && top - lastBottom > 1.2 * std::max(prevH, m))
            out.append(QString());
        out.append(text);
        if (m > 0)
            heights.append(m);
        lastBottom = bottom;
        prevH = m;
        // An engine that reports confidences gives a real score, so that the orientation
        // trials can tell text from noise; without them every line counts as 80.
        for (const W& w : words) {
            // Longer words weigh more: four characters at 90 and one at 40 give (360 + 40) / 5 =
            // 80.
            const qsizetype n = QString(w.t).remove(space).size();
            total += n;
            weighted += (w.c >= 0 ? std::min(w.c, 100.0) : 80.0) * double(n);
        }
    }

    Pass p;
    // fixChoices() may leave double spaces where it deletes a mark, and tidy(), coming last,
    // collapses them.
    p.text = tidy(fixMath(fixChoices(out.join(QLatin1Char('\n')))));
    p.score = total ? weighted / total : 0;
    // Counted in the cleaned text, so it can differ from the total that weighted the score.
    p.chars = countRe(p.text, mean);
    p.medH = heights.isEmpty() ? 0 : med(heights);
    return p;
}

// Renumbers the choice marks of a question in reading order, whatever digit was recognised: "@ 3 ②
// 5 ® 7" becomes "① 3 ② 5 ③ 7". Marks are collected per line, lines are grouped, and the edits are
// applied at the end.
QString Ocr::fixChoices(const QString& text)
{
    // A mark must open the line or follow a space, and something must come after it, so the sign
    // in "a@b" is left alone.
    static const QRegularExpression re1(
        re("(^|\\s)([①②③④⑤⑥⑦⑧⑨⑩@©®⊕⊙◎○●\\x{3260}-\\x{327F}]+\\)?)(?=\\s*\\S)"));
    // Weaker forms such as "04", "(3)" and "3)", which ordinary text contains as well.
    static const QRegularExpression re2(re("(^|\\s)(0\\d|\\(\\d\\)|\\d\\))(?=\\s+\\S)"));

    struct M
    {
        int pos;
        int len;
        // True when nothing but blanks separates this mark from the one before it: a second
        // reading of the same mark.
        bool dup;
    };
    struct E
    {
        int line;
        int pos;
        int len;
        // An empty replacement deletes the mark.
        QString repl;
    };

    QStringList lines = text.split(QLatin1Char('\n'));
    QList<QList<M>> marks(lines.size());

    for (qsizetype li = 0; li < lines.size(); ++li) {
        const QString& line = lines[li];
        QList<M>& ms = marks[li];
        auto collect = [&](const QRegularExpression& rx) {
            for (auto it = rx.globalMatch(line); it.hasNext();) {
                const auto mt = it.next();
                const int start = int(mt.capturedStart(2));
                const bool inside = std::any_of(ms.begin(), ms.end(), [&](const M& m) {
                    return m.pos <= start && start < m.pos + m.len;
                });
                if (!inside)
                    ms.append({start, int(mt.capturedLength(2)), false});
            }
        };
        collect(re1);
        // The weak forms count only on a line that already shows two strong marks; otherwise a
        // plain "3)" in a sentence would be renumbered.
        if (ms.size() >= 2)
            collect(re2);
        // The weak marks were appended after the strong ones, and the duplicate test compares
        // neighbours in text order.
        std::sort(ms.begin(), ms.end(), [](const M& a, const M& b) { return a.pos < b.pos; });
        for (qsizetype i = 1; i < ms.size(); ++i) {
            const int from = ms[i - 1].pos + ms[i - 1].len;
            ms[i].dup = line.mid(from, ms[i].pos - from).trimmed().isEmpty();
        }
    }

    QList<E> edits;
    auto number = [&](const QList<int>& group) {
        int unique = 0;
        for (int li : group)
            unique += int(std::count_if(marks[li].begin(), marks[li].end(), [](const M& m) { return !m.dup; }));
        // A single mark is no list of choices and stays as it was read.
        if (unique < 2)
            return;
        int n = 0;
        for (int li : group) {
            for (const M& m : marks[li]) {
                if (m.dup) {
                    edits.append({li, m.pos, m.len, QString()});
                } else {
                    // The circled digits end at ten, so any further mark repeats ⑩.
                    edits.append({li, m.pos, m.len, circ().mid(std::min(n, 9), 1)});
                    ++n;
                }
            }
        }
    };

    const int count = int(lines.size());
    for (int i = 0; i < count;) {
        if (marks[i].isEmpty()) {
            ++i;
            continue;
        }
        QList<int> run{i};
        int j = i + 1;
        while (j < count) {
            if (!marks[j].isEmpty()) {
                run.append(j++);
            } else if (lines[j].trimmed().isEmpty() && j + 1 < count && !marks[j + 1].isEmpty()) {
                // One blank line inside a run is bridged when the next line has marks; two in a
                // row end the run.
                ++j;
            } else {
                break;
            }
        }
        int unique = 0;
        for (int li : run)
            unique += int(std::count_if(marks[li].begin(), marks[li].end(), [](const M& m) { return !m.dup; }));
        // Up to five marks are taken as one question's choices, numbered on across lines: lines of
        // three and two marks give ①②③ and ④⑤. With more, each line starts again at ①, and a line
        // with a single mark is left unchanged.
        if (unique <= 5) {
            number(run);
        } else {
            for (int li : run)
                number({li});
        }
        i = j;
    }

    // Edits run from the end backwards, because a replacement can change the line's length and
    // would shift the positions of the marks after it.
    std::sort(edits.begin(), edits.end(), [](const E& a, const E& b) {
        return a.line != b.line ? a.line > b.line : a.pos > b.pos;
    });
    for (const E& e : edits) {
        QString& line = lines[e.line];
        const QString rest = line.mid(e.pos + e.len);
        QString s = line.left(e.pos) + e.repl;
        // Separates a new mark from the text it touched: "@12" becomes "① 12".
        if (!e.repl.isEmpty() && !rest.isEmpty() && !rest.front().isSpace())
            s += QLatin1Char(' ');
        line = s + rest;
    }
    return lines.join(QLatin1Char('\n'));
}

// Repairs digits word by word, then corrects operators, roots and squares on lines that look like
// mathematics, so that prose is not rewritten.
QString Ocr::fixMath(const QString& text)
{
    static const QRegularExpression digit(re("\\d"));
    // The whole word must consist of digits and their lookalikes, with at most one decimal part:
    // "1O" becomes "10" and "l2.5" becomes "12.5". The separate digit test leaves "Il" alone.
    static const QRegularExpression numWord(re("^[\\dOoIl|]+(?:[.,][\\dOoIl|]+)?$"));
    static const QRegularExpression mathy(re("[=<>≤≥+×÷√∫^²³ⁿ]|\\d[a-z]|[a-z]\\d"));
    static const QRegularExpression dash(re("[–—−‒]"));
    static const QRegularExpression times(re("(\\d)\\s+[xX]\\s+(?=\\d)"));
    static const QRegularExpression root(re("(^|[\\s=+\\-(×÷])V(?=[\\d(a-z])"));
    // A question mark after a term is read as a square when an operator or Hangul follows: "x? +
    // 1" becomes "x² + 1". One at the end of a line stays.
    static const QRegularExpression sq(re("([A-Za-z0-9)])\\?(?=\\s*[-+=<>×÷)]|\\s+[가-힣])"));

    QString s = text;
    // Full-width forms map to ASCII by a fixed offset, U+FF11 to U+0031 for instance. This comes
    // first because the patterns below look for ASCII.
    for (QChar& c : s) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
    }

    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Splitting keeps empty parts, so joining restores runs of spaces exactly.
        QStringList parts = line.split(QLatin1Char(' '));
        for (QString& part : parts) {
            if (!digit.match(part).hasMatch() || !numWord.match(part).hasMatch())
                continue;
            for (QChar& c : part) {
                if (c == QLatin1Char('O') || c == QLatin1Char('o'))
                    c = QLatin1Char('0');
                else if (c == QLatin1Char('I') || c == QLatin1Char('l') || c == QLatin1Char('|'))
                    c = QLatin1Char('1');
            }
        }
        line = parts.join(QLatin1Char(' '));
        // Tested after the digit repair, since an unrepaired "1l" would itself pass for a digit
        // next to a variable.
        if (mathy.match(line).hasMatch()) {
            // Dashes go first: the root and square patterns know just the plain minus, so "–V2"
            // needs this step to become "-√2".
            line.replace(dash, QStringLiteral("-"));
            line.replace(times, re("\\1 × "));
            line.replace(root, re("\\1√"));
            line.replace(sq, re("\\1²"));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString Ocr::tidy(const QString& text)
{
    static const QRegularExpression zw(re("[\\x{200B}-\\x{200D}\\x{FEFF}]"));
    // Letter-spaced Hangul: four or more single syllables with one space between each, so "가 나 다
    // 라" is closed up and three such syllables are not.
    static const QRegularExpression loose(re("(?<![가-힣])(?:[가-힣] ){3,}[가-힣](?![가-힣])"));
    static const QRegularExpression ws(re("[ \\t\\x{00A0}]+"));
    static const QRegularExpression beforeP(re(" ([.,?!)\\]}%])"));
    static const QRegularExpression afterP(re("([(\\[{]) "));
    static const QRegularExpression many(re("\\n{3,}"));

    // Composes separate jamo into syllables, which the Hangul ranges below depend on.
    QString s = text.normalized(QString::NormalizationForm_C);
    s.remove(zw);
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QString joined;
        qsizetype from = 0;
        for (auto it = loose.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            joined += line.mid(from, m.capturedStart() - from);
            joined += m.captured().remove(QLatin1Char(' '));
            from = m.capturedEnd();
        }
        joined += line.mid(from);
        // Runs after the letter-spacing step, where a double space still marks a word boundary,
        // and before the punctuation steps, which expect a single space.
        joined.replace(ws, QStringLiteral(" "));
        joined.replace(beforeP, QStringLiteral("\\1"));
        joined.replace(afterP, QStringLiteral("\\1"));
        line = joined.trimmed();
    }
    // Lines are trimmed by now, so those holding just blanks count as empty; any run of them
    // shrinks to one.
    return lines.join(QLatin1Char('\n')).replace(many, QStringLiteral("\n\n")).trimmed();
}

// Turns superscript and subscript digits and ⁿ into plain characters, so "x²" becomes "x2". The
// length is unchanged, so positions in the result also hold in the original.
QString Ocr::fold(QString text)
{
    // Every mapping is one unit for one, so the text is changed where it is (no copy of
    // a text that is not shared, as the search's are).
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        char16_t to = u;
        switch (u) {
        case 0x2070: to = u'0'; break;
        case 0x00B9: to = u'1'; break;
        case 0x00B2: to = u'2'; break;
        case 0x00B3: to = u'3'; break;
        case 0x207F: to = u'n'; break;
        default:
            if (u >= 0x2074 && u <= 0x2079)
                to = char16_t(u'4' + (u - 0x2074));
            else if (u >= 0x2080 && u <= 0x2089)
                to = char16_t(u'0' + (u - 0x2080));
        }
        // Writing only on a change means a shared text without such characters is returned without
        // being copied.
        if (to != u)
            text[i] = QChar(to);
    }
    return text;
}
