/*
 * Checks the text side of recognition without running an engine: hand-built JSON replies go
 * through Ocr::parse, and plain strings go through the repair, tidying and guessing functions. Two
 * small builders turn word boxes into replies, so a row can state its geometry in numbers.
 * WordGaps::limit, which decides how wide a gap must be to count as a word space, is tested on
 * bare lists of gaps. The last two tests change state shared by the whole process, the store and
 * the interface language, and set it back at their end.
 */
#include <QJsonArray>

#include "app/i18n.h"
#include "data/store.h"
#include "imaging/ocr.h"
#include "imaging/wordgaps.h"
#include "tests/support/testmain.h"

namespace {

// One word's box: text, left edge, top edge, width and height, all in one unit. Rows fill it by
// position, so the order of the fields must not change.
struct Wd
{
    QString t;
    double x, y, w, h;
};

// Builds the shape that Ocr::parse reads: an object whose "lines" is an array of word arrays. No
// "c" key is written, so a test that needs confidences has to add them afterwards.
QJsonObject reply(const QList<QList<Wd>>& lines)
{
    QJsonArray ls;
    for (const auto& line : lines) {
        QJsonArray ws;
        for (const Wd& w : line)
            ws.append(QJsonObject{{"t", w.t}, {"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}});
        ls.append(ws);
    }
    return QJsonObject{{"lines", ls}};
}

// One line of words of height 20 at y 0.
QJsonObject line(const QList<QPair<QString, double>>& words)
{
    // The number paired with a word is the gap before it, not its left edge. Words are 40 wide
    // whatever their text, so {"가나", 0}, {"다라", 4} puts the second word at x = 44.
    QList<Wd> ws;
    double x = 0;
    for (const auto& [t, gap] : words) {
        x += gap;
        ws.append({t, x, 0, 40, 20});
        x += 40;
    }
    return reply({ws});
}

} // namespace

// Qt Test calls a slot once per row of the _data slot with the same name. The column names and
// types declared there must match the QFETCH lines, or the test aborts.
class TestOcrText : public QObject
{
    Q_OBJECT

private slots:
    void parseEmpty_data()
    {
        QTest::addColumn<QJsonObject>("r");
        QTest::newRow("no lines") << QJsonObject{};
        // A wrong type under "lines" has to read like a missing key: an empty pass, not a failure.
        QTest::newRow("not an array") << QJsonObject{{"lines", "x"}};
        QTest::newRow("empty lines") << reply({{}, {}});
        QTest::newRow("blank words") << reply({{{"  ", 0, 0, 10, 10}}});
        QTest::newRow("only rules") << reply({{{"-----", 0, 0, 50, 5}}, {{"+", 0, 40, 5, 5}}});
    }
    void parseEmpty()
    {
        QFETCH(QJsonObject, r);
        const Ocr::Pass p = Ocr::parse(r);
        QCOMPARE(p.text, QString());
        // Nothing kept means a score of 0. The 80 that words without a confidence get applies only
        // where some text remains.
        QCOMPARE(p.score, 0.0);
        QCOMPARE(p.chars, 0);
        QCOMPARE(p.medH, 0.0);
    }

    // Gaps between words of height 20. Hangul pieces that nearly touch are one word;
    // gaps of a fifth of the height and more are word spaces, whatever the words'
    // length (the helper has cut its words at the print's spaces already).
    void parseJoins_data()
    {
        QTest::addColumn<QJsonObject>("r");
        QTest::addColumn<QString>("text");
        QTest::newRow("touching pieces join") << line({{"가나", 0}, {"다라", 1}}) << "가나다라";
        QTest::newRow("gap 4 spaces") << line({{"가나", 0}, {"다라", 4}}) << "가나 다라";
        // Gaps 1 and 0 join pieces, while 7 and 8 (0.35 and 0.4 of the height) are spaces: 방정+식의,
        // 해를, 구하+시오.
        QTest::newRow("pieces and words")
            << line({{"방정", 0}, {"식의", 1}, {"해를", 7}, {"구하", 8}, {"시오.", 0}}) << "방정식의 해를 구하시오.";
        QTest::newRow("one syllable, gap 5") << line({{"두", 0}, {"수의", 5}, {"합이", 6}}) << "두 수의 합이";
        QTest::newRow("one syllable after, dotted") << line({{"다라", 0}, {"가.", 6}}) << "다라 가.";
        // The same gap of 1 that joins two Hangul pieces gives a space here, because joining also
        // depends on the characters on either side. Punctuation at the end of the left piece
        // prevents it too.
        QTest::newRow("latin after hangul") << line({{"가나", 0}, {"AB", 1}}) << "가나 AB";
        QTest::newRow("digit after hangul") << line({{"가나", 0}, {"3", 1}}) << "가나 3";
        QTest::newRow("ends in punctuation") << line({{"가나,", 0}, {"다라", 1}}) << "가나, 다라";
        // Words are put in order by x before their gaps are looked at. The boxes of "hello" and
        // "안녕" then touch at 60, and the change of script still gives a space.
        QTest::newRow("out of order")
            << reply({{{"세계", 120, 0, 40, 20}, {"hello", 0, 0, 60, 20}, {"안녕", 60, 0, 40, 20}}})
            << "hello 안녕 세계";
        QTest::newRow("edge bars") << line({{"|", 0}, {"다음", 12}, {"중", 12}, {"옳은", 12}, {"|", 12}})
                                   << "다음 중 옳은";
    }

    // Where one line's word spaces lie is decided from its own gaps: the widest
    // relative step between them within the range a limit can take, or a fixed share
    // where there is none.
    void wordGapLimit_data()
    {
        QTest::addColumn<QList<double>>("gaps");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        // Shares of a line height of 100, limits allowed between 17 and 36.
        QTest::newRow("pieces and words") << QList<double>{5, 8, 12, 14, 20, 38, 40, 45} << 20.0 << 38.0;
        QTest::newRow("narrow spaces of a tight font") << QList<double>{3, 5, 6, 9, 23, 24, 26} << 9.0 << 23.0;
        // The step from 8 to 15 is relatively the largest, but both ends lie below 17, where no
        // limit may fall. The step from 24 to 33, a ratio of 1.375, decides instead.
        QTest::newRow("wide letter gaps of a serif") << QList<double>{8, 15, 21, 24, 33, 40} << 24.0 << 33.0;
        // With word spaces only, the limit must not rise above the smallest gap, or a real space
        // would be swallowed. The next row is the reverse: the limit must stay above 14 so that
        // one word is not cut up.
        QTest::newRow("words only") << QList<double>{30, 34, 45} << 0.0 << 30.0;
        QTest::newRow("one word's pieces") << QList<double>{4, 9, 14} << 14.0 << 100.0;
        QTest::newRow("no gaps") << QList<double>{} << 0.0 << 100.0;
    }
    void wordGapLimit()
    {
        QFETCH(QList<double>, gaps);
        QFETCH(double, lo);
        QFETCH(double, hi);
        // The exact limit is left open. Any value passes that is above the widest letter gap and
        // no higher than the narrowest word space.
        const double limit = WordGaps::limit(std::vector<double>(gaps.begin(), gaps.end()), 100, {0.17, 0.36, 0.26, 1.25});
        QVERIFY2(limit > lo && limit <= hi, qPrintable(QString::number(limit)));
        // A step too small to tell the populations apart leaves the fixed share.
        QCOMPARE(WordGaps::limit({8, 12, 17, 21, 26, 32, 40}, 100, {0.17, 0.36, 0.26, 1.25}), 26.0);
    }

    void parseJoins()
    {
        QFETCH(QJsonObject, r);
        QFETCH(QString, text);
        QCOMPARE(Ocr::parse(r).text, text);
    }

    void parseKeepsOrDropsShortLines_data()
    {
        QTest::addColumn<QString>("t");
        QTest::addColumn<bool>("kept");
        QTest::newRow("dashes") << "-----" << false;
        QTest::newRow("equals") << "===" << false;
        QTest::newRow("dotted rule") << "· · ·" << false;
        QTest::newRow("two dashes") << "--" << false;
        QTest::newRow("plus") << "+" << false;
        QTest::newRow("syllable") << "가" << true;
        QTest::newRow("bracket") << "(" << true;
        QTest::newRow("circled hangul") << "㉠" << true;
        // Three different symbols may be real content and stay, whereas a run of one rule
        // character goes even at the same length, as "===" does.
        QTest::newRow("three symbols") << "+-*" << true;
    }
    void parseKeepsOrDropsShortLines()
    {
        QFETCH(QString, t);
        QFETCH(bool, kept);
        QList<Wd> words;
        double x = 0;
        // Splitting at blanks makes "· · ·" three separate words with gaps of 4, so the rule has
        // to be recognised over the whole line and not word by word.
        for (const QString& part : t.split(' ')) {
            words.append({part, x, 0, 10, 20});
            x += 14;
        }
        // Both lines start at y 0. The second is therefore never far enough below the first to
        // earn a blank line, and a kept line follows after a single break.
        const Ocr::Pass p = Ocr::parse(reply({{{"첫줄", 0, 0, 40, 20}}, words}));
        QCOMPARE(p.text, kept ? "첫줄\n" + t : QString("첫줄"));
    }

    // A blank line goes before a line whose top lies more than 1.2 x the larger
    // median height below the previous kept line, never before the first.
    void parseParagraphsAndNumbers()
    {
        const Ocr::Pass p = Ocr::parse(reply({
            {{"-----", 0, 0, 80, 4}},         // dropped: does not count as the first line
            {{"첫째", 0, 100, 40, 20}},        // bottom 120
            {{"둘째", 0, 144, 40, 20}},        // gap 24 = 1.2 x 20: no break
            {{"셋째", 0, 189, 40, 20}},        // gap 25 > 24: break
            {{"넷째", 0, 300, 40, 60}, {"a", 50, 300, 10, 10}, {"b", 70, 300, 10, 60}}, // median 60
        }));
        // The break before the last line is measured with the larger median: 1.2 x 60 = 72, and
        // the gap from bottom 209 to top 300 is 91.
        QCOMPARE(p.text, QString("첫째\n둘째\n\n셋째\n\n넷째 a b"));
        // These words carry no confidence, so the pass gets the fixed score of 80. The 10
        // characters are counted without blanks or breaks.
        QCOMPARE(p.score, 80.0);
        QCOMPARE(p.chars, 10);
        // Line medians 20, 20, 20, 60: the upper middle of four.
        QCOMPARE(p.medH, 20.0);
        // With two lines the upper middle is the larger one, so medians of 10 and 30 give 30 and
        // not their mean.
        const Ocr::Pass two = Ocr::parse(reply({{{"가나", 0, 0, 40, 10}}, {{"다라", 0, 30, 40, 30}}}));
        QCOMPARE(two.medH, 30.0);
    }

    // Words that carry the engine's confidence give a real score: the mean over the
    // characters of the kept lines, so that a noisy reading ranks below a clean one.
    void parseScoreFromConfidence()
    {
        QJsonObject r = reply({{{"가나다", 0, 0, 60, 20}, {"x", 70, 0, 10, 20}}, {{"-----", 0, 40, 80, 4}}});
        QJsonArray lines = r.value("lines").toArray();
        // Qt's JSON accessors return copies. Each changed object has to be put back into its
        // array, and the array into the reply, or the confidences would never reach parse.
        QJsonArray first = lines[0].toArray();
        QJsonObject a = first[0].toObject(), b = first[1].toObject();
        a.insert("c", 90);
        b.insert("c", 30);
        first = {a, b};
        QJsonArray rule = lines[1].toArray();
        QJsonObject dash = rule[0].toObject();
        dash.insert("c", 5); // a dropped line does not count
        lines = {first, QJsonArray{dash}};
        r.insert("lines", lines);
        // Weighting by characters gives (270 + 30) / 4 = 75, while a mean over the two words would
        // give 60.
        QCOMPARE(Ocr::parse(r).score, (3 * 90.0 + 30) / 4);
    }

    void fixChoices_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("already numbered") << "① 가 ② 나 ③ 다" << "① 가 ② 나 ③ 다";
        // Marks are renumbered by position in their run, so a misread digit inside a circle does
        // not matter.
        QTest::newRow("repeated mark") << "② 가 ② 나 ② 다" << "① 가 ② 나 ③ 다";
        QTest::newRow("no space after") << "①가 ②나" << "① 가 ② 나";
        QTest::newRow("symbols for marks") << "@ 3 © 5 ® 7" << "① 3 ② 5 ③ 7";
        QTest::newRow("digits alone untouched") << "1) 가 2) 나" << "1) 가 2) 나";
        // The digit mark right after a circled one is a second reading of the same mark and is
        // removed. The blanks on both sides of it stay, which is why two remain.
        QTest::newRow("digit mark after circled") << "① 가 ① 1) 나" << "① 가 ②  나";
        // Two circled marks are enough proof of a choice list for "(3)" and "04" to be taken as
        // marks. With one circled mark, as in the next row, digits stay as they are.
        QTest::newRow("digit marks after two circled") << "① 가 ① 나 (3) 다 04 라" << "① 가 ② 나 ③ 다 ④ 라";
        QTest::newRow("one circled keeps digits") << "① 가 2) 나 (3) 다" << "① 가 2) 나 (3) 다";
        QTest::newRow("single mark") << "③ 가" << "③ 가";
        QTest::newRow("mark at line end") << "가 ① 나 ②" << "가 ① 나 ②";
        QTest::newRow("run over lines with a blank") << "① 가\n② 나\n\n③ 다" << "① 가\n② 나\n\n③ 다";
        QTest::newRow("run renumbered") << "③ 가\n③ 나\n\n③ 다" << "① 가\n② 나\n\n③ 다";
        // One blank line may lie inside a run, but two split it. Each half then holds a single
        // mark, and a single mark is left alone.
        QTest::newRow("two blanks end a run") << "③ 가\n\n\n③ 나" << "③ 가\n\n\n③ 나";
        QTest::newRow("text line ends a run") << "② 가\n문장\n② 나" << "② 가\n문장\n② 나";
        // Six marks over several lines are too many for one list, so counting starts again on each
        // line. Five, as in the next row, still count through.
        QTest::newRow("six marks go line by line")
            << "② 가 ② 나\n② 다 ② 라\n② 마 ② 바" << "① 가 ② 나\n① 다 ② 라\n① 마 ② 바";
        QTest::newRow("five marks stay one group")
            << "○ 가 ○ 나\n○ 다 ○ 라\n○ 마" << "① 가 ② 나\n③ 다 ④ 라\n⑤ 마";
        // Numbering stops at ⑩, so the eleventh mark repeats it.
        QTest::newRow("eleven on one line")
            << "○ a ○ b ○ c ○ d ○ e ○ f ○ g ○ h ○ i ○ j ○ k"
            << "① a ② b ③ c ④ d ⑤ e ⑥ f ⑦ g ⑧ h ⑨ i ⑩ j ⑩ k";
    }
    void fixChoices()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Ocr::fixChoices(in), out);
    }

    void fixMath_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("O in a number") << "값은 1O0 이다" << "값은 100 이다";
        QTest::newRow("l in a decimal") << "l2.5" << "12.5";
        QTest::newRow("no digit") << "Ol" << "Ol";
        QTest::newRow("bar for one") << "|0" << "10";
        // The letter x becomes a times sign when blanks surround it on a formula line. In "3x4=12"
        // below it stays, as it may be a variable.
        QTest::newRow("times") << "3 x 4 = 12" << "3 × 4 = 12";
        QTest::newRow("root") << "x = V2" << "x = √2";
        // A question mark after a variable on a formula line is a misread square. After Hangul, as
        // in "인가?", it is a real question mark.
        QTest::newRow("square") << "x? + 1" << "x² + 1";
        QTest::newRow("square before hangul") << "2x? 의 값은 = 3" << "2x² 의 값은 = 3";
        QTest::newRow("question kept") << "x = 3 인가?" << "x = 3 인가?";
        QTest::newRow("dashes on formula") << "5 − 3 = 2" << "5 - 3 = 2";
        QTest::newRow("dash kept in prose") << "가—나" << "가—나";
        QTest::newRow("no formula keeps V") << "Vitamin 2" << "Vitamin 2";
        QTest::newRow("full width first") << "１２３ＡＢ" << "123AB";
        QTest::newRow("full width times") << "３ｘ４＝１２" << "3x4=12";
        // Each line is judged by itself: the first has no equals sign, so its x stays although the
        // next line is a formula.
        QTest::newRow("per line") << "3 x 4\n3 x 4 = 12" << "3 x 4\n3 × 4 = 12";
    }
    void fixMath()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Ocr::fixMath(in), out);
    }

    void tidy_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("three syllables") << "가 나 다" << "가 나 다";
        // Four single syllables in a row are taken as one word read apart. Three are left, since
        // short Korean words can stand side by side like that.
        QTest::newRow("four syllables") << "가 나 다 라" << "가나다라";
        // 한가 is no single syllable, so only three follow it and the run is too short to join.
        QTest::newRow("inside a word") << "한가 나 다 라" << "한가 나 다 라";
        QTest::newRow("long run") << "가 나 다 라 마 바" << "가나다라마바";
        QTest::newRow("between words") << "문제 가 나 다 라 끝말" << "문제 가나다라 끝말";
        QTest::newRow("brackets") << "( 가 )" << "(가)";
        QTest::newRow("punctuation") << "a  ,b" << "a,b";
        QTest::newRow("tabs and nbsp") << "a\t \u00A0b" << "a b";
        QTest::newRow("zero width") << "가\u200B나\uFEFF" << "가나";
        QTest::newRow("blank lines") << "a\n\n\n\nb" << "a\n\nb";
        QTest::newRow("trimmed") << "  a \n b  \n\n" << "a\nb";
        // Three conjoining jamo must come out as the one composed syllable, or later comparisons
        // with ordinary Korean text would fail.
        QTest::newRow("nfc") << QString::fromUtf8("\u1100\u1161\u11A8") << "각";
    }
    void tidy()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Ocr::tidy(in), out);
    }

    void fold()
    {
        QCOMPARE(Ocr::fold("x²+y₂"), QString("x2+y2"));
        QCOMPARE(Ocr::fold("aⁿ ⁰¹²³⁴⁵⁶⁷⁸⁹ ₀₁₂₃₄₅₆₇₈₉"), QString("an 0123456789 0123456789"));
        // Circled numbers must survive. Full compatibility normalisation (NFKC) would turn ① into
        // 1, so it cannot stand in for this function.
        QCOMPARE(Ocr::fold("가①"), QString("가①"));
    }

    void guessTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("numbered question")
            << "3. 다음 글을 읽고 물음에 답하시오.\n① 가 ② 나" << "3번 다음 글을 읽고 물음에 답하시오.";
        QTest::newRow("number elsewhere") << "다음 중 옳은 것은?\n12번" << "12번 다음 중 옳은 것은?";
        // The choice line supplies neither the title nor the number, though it comes first. The
        // number is taken from "5." and the title from the first later line that is long enough.
        QTest::newRow("choice line and bare number skipped")
            << "① 12 ② 15\n5.\n가나다\n알맞은 것을 고르시오" << "5번 알맞은 것을 고르시오";
        QTest::newRow("mostly symbols skipped") << "x + y = 3 ...\n값을 구하시오" << "값을 구하시오";
        QTest::newRow("english second round") << "What is the main idea?\n가 나" << "What is the main idea?";
        QTest::newRow("number only") << "가나\n7) ①" << "7번";
        QTest::newRow("nothing") << "①\n가나" << "";
        const QString ga(25, QChar(0xAC00));
        const QString na(24, QChar(0xB098));
        // The text has 50 characters and the limit is 36. The last blank within the limit is at
        // index 25, so the cut falls there.
        QTest::newRow("cut at a late space") << ga + " " + na << ga + "…";
        // The only blank within the limit is at index 15, too early to cut at without losing much
        // of the title. The first 36 characters (15 + 1 + 20) are kept instead.
        QTest::newRow("early space: hard cut")
            << ga.left(15) + " " + na + na << ga.left(15) + " " + na.left(20) + "…";
        QTest::newRow("exactly 36") << QString(36, QChar(0xAC00)) << QString(36, QChar(0xAC00));
    }
    void guessTitle()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(Ocr::guessTitle(text), title);
    }

    void guessSubject_data()
    {
        const QStringList all = {"국어", "수학", "영어", "과학", "사회", "한국사", "기타"};
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("subs");
        QTest::addColumn<QString>("subject");
        const QString latin60 = QString(60, 'a');
        // With 60 Latin letters and 10 syllables, 3 x 10 < 60 holds. With 20 syllables in the next
        // row, 60 < 60 does not.
        QTest::newRow("english") << latin60 + QString(10, QChar(0xAC00)) << all << "영어";
        QTest::newRow("english needs 3H < L") << latin60 + QString(20, QChar(0xAC00)) << all << "";
        QTest::newRow("english needs over 40") << QString(40, 'a') << all << "";
        QTest::newRow("english dropped") << latin60 << QStringList{"수학"} << "";
        QTest::newRow("math signs") << "함수 그래프 = + ×" << all << "수학";
        QTest::newRow("two signs only") << "함수 그래프 = +" << all << "";
        QTest::newRow("root counts twice") << "함수 = + √" << all << "수학";
        QTest::newRow("one keyword") << "세포" << all << "";
        QTest::newRow("science beats language") << "밑줄 실험 세포" << all << "과학";
        // Two words speak for each side, and 국어 stands before 과학 in the list.
        QTest::newRow("tie goes to the earlier") << "밑줄 화자 실험 세포" << all << "국어";
        // Blanks and line breaks are ignored when keywords are looked up, so 방정식 and 미분 are found
        // although the reading tore them apart.
        QTest::newRow("across spaces") << "방 정식\n미\n분" << all << "수학";
        QTest::newRow("removed subject") << "실험 세포 원소" << QStringList{"수학", "국어"} << "";
        QTest::newRow("history") << "조선 고려 신라" << all << "한국사";
        QTest::newRow("case sensitive") << "SIN COS LOG" << all << "";
    }
    void guessSubject()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, subs);
        QFETCH(QString, subject);
        QCOMPARE(Ocr::guessSubject(text, subs), subject);
    }

    // Without a list of its own the guess reads the store's: the settings' subjects and
    // those items still carry.
    void guessSubjectFromStore()
    {
        Store& s = Store::I();
        // 과학 is left out on purpose: the science text must find no subject until an item carries
        // that name.
        s.settings.subjects = {"수학", "국어"};
        const QString science = "실험 세포 원소";
        QCOMPARE(Ocr::guessSubject(science), QString());
        QCOMPARE(Ocr::guessSubject("함수 방정식"), QString("수학"));
        Item it;
        it.id = "a";
        it.subject = "과학";
        s.items = {it};
        QCOMPARE(Ocr::guessSubject(science), QString("과학"));
        // The store lives as long as the process, so the item and the settings must not leak into
        // later tests.
        s.items.clear();
        s.settings = Settings::defaults();
    }

    // Under English the number reads "No. n" and a list kept in English is matched
    // through the translation; a list still in Korean matches the Korean names.
    void guessesInEnglish()
    {
        // The language holds for the whole process. It is set back to Korean at the end because
        // the other title tests expect "3번" and the like.
        I18n::setLang("en");
        QCOMPARE(Ocr::guessTitle("3. 다음 글을 읽고 물음에 답하시오."), QString("No. 3 다음 글을 읽고 물음에 답하시오."));
        QCOMPARE(Ocr::guessTitle("7)"), QString("No. 7"));
        const QString latin = QString(60, 'a') + QString(10, QChar(0xAC00));
        // The answer is the list's own spelling, so a caller can look it up in that list again.
        QCOMPARE(Ocr::guessSubject(latin, {"Math", "English"}), QString("English"));
        QCOMPARE(Ocr::guessSubject(latin, {"영어"}), QString("영어"));
        QCOMPARE(Ocr::guessSubject("함수 방정식", {"Math"}), QString("Math"));
        I18n::setLang("ko");
    }
};

// The Q_OBJECT class is defined in this source file, so its moc code has to be included here for
// the program to link.
VEMRA_TEST_MAIN(TestOcrText)
#include "test_ocrtext.moc"
