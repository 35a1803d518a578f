/*
 * Draws known text into images and scores what a recogniser reads back against that text.
 * renderPage does all the drawing and records each line's rectangle as it lays the page out;
 * render and lineRects each run it with the same font and margin, so the rectangles match the
 * image. On the scoring side, distance is the core and the two error rates divide it by a length.
 * Nothing is kept between calls except the constant question list and a compiled pattern.
 */
#include "tests/support/ocrsamples.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

const char* kFamily = "Noto Sans CJK KR";

} // namespace

const QStringList& OcrSamples::questions()
{
    static const QStringList q = {
        QStringLiteral("3. 다음 중 옳은 것은?\n① 2 ② 4 ③ 6 ④ 8 ⑤ 10"),
        QStringLiteral("12. 이차방정식 x² - 5x + 6 = 0의 두 근의 합을 구하시오."),
        QStringLiteral("다음 글을 읽고 물음에 답하시오.\nThe weather was so cold that we stayed at home all day."),
        QStringLiteral("5. 함수 f(x) = 2x + 3에 대하여 f(4)의 값은?\n① 7 ② 9 ③ 11 ④ 13 ⑤ 15"),
        QStringLiteral("7. 빈칸에 들어갈 말로 가장 알맞은 것을 고르시오.\nShe has lived in Seoul since 2015.\n① for ② since ③ during ④ while ⑤ until"),
        QStringLiteral("조선 후기 실학자들의 주장으로 옳지 않은 것은?\n① 토지 제도의 개혁 ② 상공업의 진흥\n③ 청의 문물 수용 ④ 성리학의 절대화"),
        QStringLiteral("두 수의 합이 20이고 차가 4일 때, 큰 수를 구하시오."),
        QStringLiteral("Which of the following is NOT true about the passage?"),
        QStringLiteral("9. 세포 분열 과정에서 염색체 수가 절반으로 줄어드는 시기는?\n① 간기 ② 전기 ③ 중기 ④ 후기 ⑤ 말기"),
        QStringLiteral("삼각형 ABC에서 AB = 6, BC = 8이고 각 B가 직각일 때 AC의 길이는?"),
        QStringLiteral("15. 다음 밑줄 친 부분의 의미로 가장 적절한 것은?\n그는 끝내 자신의 뜻을 굽히지 않았다."),
        QStringLiteral("4. 어떤 물체에 10 N의 힘을 주었더니 2 m/s²의 가속도로 움직였다.\n이 물체의 질량은 몇 kg인가?\n① 2 ② 5 ③ 10 ④ 20"),
        QStringLiteral("21. 등차수열 {aₙ}에서 a₁ = 3, a₅ = 19일 때 공차를 구하시오."),
        QStringLiteral("민주 정치의 기본 원리에 대한 설명으로 옳은 것을 고르시오.\n① 국민 주권 ② 권력 분립 ③ 입헌주의"),
        QStringLiteral("8. Choose the word that best fits the blank.\nI am looking forward to ___ you again.\n① see ② seeing ③ saw ④ seen"),
        QStringLiteral("x = 3일 때 2x² + x - 1의 값은?"),
    };
    return q;
}

bool OcrSamples::fontAvailable()
{
    // Qt substitutes another family without failing when one is missing, so font() alone would not
    // reveal it.
    return QFontDatabase::families().contains(QString::fromLatin1(kFamily));
}

QFont OcrSamples::font(int pixelSize)
{
    QFont font(QString::fromLatin1(kFamily));
    font.setPixelSize(pixelSize);
    return font;
}

// Measures first, then paints, because the image size depends on the widest line. The font must be
// sized in pixels: pixelSize() is -1 for one set in points, and the gaps derive from it.
OcrSamples::Page OcrSamples::renderPage(const QString& text, const QFont& font, int margin)
{
    const QFontMetrics fm(font);
    const int px = font.pixelSize();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int colW = 0;
    for (const QString& l : lines) {
        for (const QString& cell : l.split(QLatin1Char('\t')))
            colW = std::max(colW, fm.horizontalAdvance(cell));
    }
    // Every column is as wide as the widest cell of the whole page plus a gap, 75 pixels at size
    // 30.
    colW += int(px * 2.5);

    Page page;
    const int step = int(px * 1.8);
    int width = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // Full columns before the last cell, then that cell's own advance.
        const int w = int(cells.size() - 1) * colW + fm.horizontalAdvance(cells.back());
        page.lines.append(QRect(margin, margin + int(i) * step, w, fm.height()));
        width = std::max(width, w);
    }
    // With size 30 and margin 60, two lines take 2 * 54 + 120 = 228 pixels; a margin below 30
    // drops the spacing after the last line.
    const int height = margin < px ? int(lines.size() - 1) * step + fm.height() + 2 * margin
                                   : int(lines.size()) * step + 2 * margin;
    page.img = QImage(width + 2 * margin, height, QImage::Format_RGB32);
    page.img.fill(Qt::white);
    QPainter p(&page.img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // drawText takes the baseline, hence the ascent added to the top of the line.
        for (qsizetype k = 0; k < cells.size(); ++k)
            p.drawText(margin + int(k) * colW, page.lines[i].top() + fm.ascent(), cells[k]);
    }
    return page;
}

QList<QRect> OcrSamples::lineRects(const QString& text, int pixelSize)
{
    return renderPage(text, font(pixelSize), pixelSize * 2).lines;
}

QImage OcrSamples::render(const QString& text, int pixelSize)
{
    return renderPage(text, font(pixelSize), pixelSize * 2).img;
}

int OcrSamples::length(const QString& truth)
{
    return int(truth.simplified().size());
}

// Levenshtein distance with two rows: prev holds the costs for one character less of the truth.
int OcrSamples::distance(const QString& truth, const QString& read)
{
    const QString a = truth.simplified();
    const QString b = read.simplified();
    std::vector<int> prev(size_t(b.size()) + 1), row(size_t(b.size()) + 1);
    // Against an empty truth, each character read is one insertion; this row is also the result
    // when the truth is empty.
    for (size_t j = 0; j < prev.size(); ++j)
        prev[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int sub = prev[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // The cheapest of a substitution or match, a character missing from the reading, and
            // an extra one in it.
            row[size_t(j)] = std::min({sub, prev[size_t(j)] + 1, row[size_t(j - 1)] + 1});
        }
        std::swap(prev, row);
    }
    return prev[size_t(b.size())];
}

double OcrSamples::cer(const QString& truth, const QString& read)
{
    const int n = length(truth);
    // An empty truth gives 0 whatever was read, and many extra characters can push the rate above
    // 1.
    return n ? double(distance(truth, read)) / n : 0;
}

// For "a b" read as "ab", cer gives 1/3 and this gives 0.
double OcrSamples::cerNoSpace(const QString& truth, const QString& read)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString a = QString(truth).remove(space);
    const QString b = QString(read).remove(space);
    return a.isEmpty() ? 0 : double(distance(a, b)) / double(a.size());
}

int OcrSamples::wordSpaces(const QString& text)
{
    int n = 0;
    // Lines are split first because simplified() would turn breaks into spaces: "a b\nc d" counts
    // 2, not 3.
    for (const QString& line : text.split(QLatin1Char('\n')))
        n += int(line.simplified().count(QLatin1Char(' ')));
    return n;
}
