// Proposals for an empty title or subject, from the recognised text.

#include "app/i18n.h"
#include "data/store.h"
#include "imaging/ocr.h"
#include "imaging/ocrtext.h"

#include <QRegularExpression>

using OcrText::countRe;

// Takes the first line that reads like text as the title and puts the question number in front.
// The number is searched for separately in the whole text, so it may come from a different line
// than the title. With neither, the result is empty.
QString Ocr::guessTitle(const QString& text)
{
    static const QRegularExpression numRe(QStringLiteral("(?:^|\\n)\\s*(\\d{1,3})\\s*[.)번]"));
    static const QRegularExpression mean(OcrText::meanCls());
    static const QRegularExpression circ(QStringLiteral("^[①②③④⑤⑥⑦⑧⑨⑩]"));
    static const QRegularExpression onlyNum(QStringLiteral("^\\d{1,3}\\s*[.)번]?\\s*$"));
    static const QRegularExpression two(QStringLiteral("[가-힣]{2}"));
    static const QRegularExpression lead(QStringLiteral("^\\s*\\d{1,3}\\s*[.)번]\\s*"));
    static const QRegularExpression wsRe(QStringLiteral("\\s"));

    QStringList lines;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            lines.append(t);
    }
    const auto num = numRe.match(text);
    const QString number = num.hasMatch() ? num.captured(1) : QString();

    // Whitespace is left out of the count: at least four characters must remain, 60 % of them
    // matched by mean, so 6 of 10 are enough.
    auto eligible = [&](const QString& line) {
        const QString compact = QString(line).remove(wsRe);
        return compact.size() > 3 && countRe(compact, mean) >= 0.6 * double(compact.size())
               && !circ.match(line).hasMatch() && !onlyNum.match(line).hasMatch();
    };
    QString chosen;
    // Lines with two adjacent Hangul syllables come first, in text order; only without one does
    // the loop below accept any eligible line.
    for (const QString& l : lines) {
        if (eligible(l) && two.match(l).hasMatch()) {
            chosen = l;
            break;
        }
    }
    if (chosen.isEmpty()) {
        for (const QString& l : lines) {
            if (eligible(l)) {
                chosen = l;
                break;
            }
        }
    }
    if (chosen.isEmpty())
        return number.isEmpty() ? QString() : T(QStringLiteral("{n}번"), {{QStringLiteral("n"), number}});

    // The line's own number goes, or it would show twice: "12. 함수의 값" becomes "함수의 값" and is
    // prefixed with "12번" below.
    QString t = chosen.remove(lead);
    if (t.size() > 36) {
        t.truncate(36);
        // Cuts at a word boundary unless that loses too much: a last space at 30 leaves 30
        // characters, one at 12 is ignored and all 36 stay.
        const qsizetype sp = t.lastIndexOf(QLatin1Char(' '));
        if (sp > 20)
            t.truncate(sp);
        t += QChar(0x2026);
    }
    if (number.isEmpty())
        return t;
    return T(QStringLiteral("{n}번"), {{QStringLiteral("n"), number}}) + QLatin1Char(' ') + t;
}

QString Ocr::guessSubject(const QString& text, const QStringList& subs)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression ko(QStringLiteral("[가-힣]"));
    static const QRegularExpression symRe(QStringLiteral("[=<>≤≥+×÷√∫²³ⁿ]"));
    static const QRegularExpression wsRe(QStringLiteral("\\s+"));

    struct KW
    {
        const char* subject;
        QStringList words;
    };
    static const QList<KW> table = {
        {TKEY("수학"),
         {"함수", "방정식", "미분", "적분", "확률", "수열", "좌표", "삼각", "부등식", "극한", "넓이", "이차", "∫",
          "√", "sin", "cos", "log", "lim"}},
        {TKEY("국어"),
         {"윗글", "다음글", "밑줄", "화자", "시어", "서술", "소설", "문학", "문단", "독서", "비문학", "문맥"}},
        {TKEY("과학"),
         {"실험", "반응", "원소", "에너지", "전압", "전류", "세포", "화학", "물질", "가속도", "분자", "유전"}},
        {TKEY("사회"), {"헌법", "정부", "경제", "시장", "지역", "민주", "사회", "문화", "법원", "국가"}},
        {TKEY("한국사"), {"조선", "고려", "신라", "백제", "고구려", "개항", "일제", "독립", "왕", "전쟁"}},
    };

    // The name under which the user keeps a subject, or empty when they dropped it.
    auto available = [&](const QString& s) {
        // The list may hold the Korean name or its translation; whichever is found is returned as
        // the list spells it.
        if (subs.contains(s))
            return s;
        const QString tr = T(s);
        return subs.contains(tr) ? tr : QString();
    };

    const int L = countRe(text, latin);
    const int H = countRe(text, ko);
    const QString english = available(QStringLiteral(TKEY("영어")));
    // With 90 Latin letters, 29 Hangul syllables still count as English (87 < 90), but 30 do not.
    if (!english.isEmpty() && L > 40 && 3 * H < L)
        return english;

    // Without whitespace a keyword still matches when the recognised text splits it, and "다음 글"
    // matches "다음글".
    const QString compact = QString(text).remove(wsRe);
    const int m = countRe(text, symRe);
    QString best;
    // Starting at 1 means a single keyword is not enough. More than two math symbols give 수학 its 2
    // points without any keyword. Each word counts once however often it occurs, and a tie keeps
    // the earlier table row.
    int bestScore = 1;
    for (const KW& e : table) {
        const QString subject = QString::fromUtf8(e.subject);
        const QString name = available(subject);
        if (name.isEmpty())
            continue;
        int score = subject == QStringLiteral("수학") && m > 2 ? 2 : 0;
        for (const QString& w : e.words)
            score += compact.contains(w) ? 1 : 0;
        if (score > bestScore) {
            best = name;
            bestScore = score;
        }
    }
    return best;
}

QString Ocr::guessSubject(const QString& text)
{
    return guessSubject(text, Store::I().subjects());
}
