#include "review/sheettext.h"

#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace Sheet {

namespace {

// Scripts Qt shapes also in a font that prefers no shaping (its own rule).
bool shapedAnyway(QChar::Script s)
{
    return (s >= QChar::Script_Syriac && s <= QChar::Script_Sinhala) || s == QChar::Script_Khmer ||
           s == QChar::Script_Nko;
}

// Scripts whose letters look the same unshaped: one glyph per character from the
// character map.
bool plainScript(QChar::Script s)
{
    switch (s) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Hangul:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return shapedAnyway(s);
    }
}

bool needsShaping(QStringView text)
{
    QChar::Script base = QChar::Script_Common; // of the letter that marks attach to
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Category cat = QChar::category(c);
        const bool joins = cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
                           cat == QChar::Mark_Enclosing || c == 0x200C || c == 0x200D;
        if (joins) {
            if (!shapedAnyway(base))
                return true; // marks, variation selectors and joiners placed by shaping
            continue;
        }
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
            return true; // conjoining Hangul jamo
        if ((c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
            return true; // flags, skin tones and tag sequences
        const QChar::Script s = QChar::script(c);
        if (!plainScript(s))
            return true;
        if (s != QChar::Script_Common && s != QChar::Script_Inherited)
            base = s;
    }
    return false;
}

QFont unshaped(QFont f)
{
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    return f;
}

// Where the grapheme clusters of s end. Qt 6.4 reports breaks inside the surrogate
// pairs of some characters (U+11FC0 to U+11FF1 among them); those are no breaks.
QList<qsizetype> clusterEnds(const QString& s)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype p = bf.toNextBoundary(); p != -1; p = bf.toNextBoundary()) {
        if (p <= 0 || (p < s.size() && s.at(p - 1).isHighSurrogate() && s.at(p).isLowSurrogate()))
            continue;
        ends.append(p);
    }
    if (!s.isEmpty() && (ends.isEmpty() || ends.last() != s.size()))
        ends.append(s.size());
    return ends;
}

// A line grows by the clusters' own widths; where their sum says it is full, the line
// as drawn is measured, since kerning and joining make the two differ. A few such
// measurements per line settle the break, and their cap keeps any text linear.
constexpr int CHECKS = 8;

} // namespace

QFont F(int px, bool bold)
{
    QFont f;
    // Noto Sans CJK KR is what Linux desktops carry of the Korean faces.
    f.setFamilies({QStringLiteral("Malgun Gothic"), QStringLiteral("Apple SD Gothic Neo"), QStringLiteral("Noto Sans KR"),
                   QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Segoe UI")});
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QFont textFont(const QFont& f, QStringView text)
{
    return needsShaping(text) ? f : unshaped(f);
}

void drawText(QPainter& p, const QPointF& at, const QString& text)
{
    const QFont f = p.font();
    p.setFont(textFont(f, text));
    p.drawText(at, text);
    p.setFont(f);
}

void drawText(QPainter& p, const QRectF& box, int flags, const QString& text)
{
    const QFont f = p.font();
    p.setFont(textFont(f, text));
    p.drawText(box, flags, text);
    p.setFont(f);
}

QStringList wrapText(const Advance& advance, const QString& text, qreal width)
{
    QStringList out;
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (const QString& part : parts) {
        const QList<qsizetype> ends = clusterEnds(part);
        if (ends.isEmpty()) {
            out << QString();
            continue;
        }
        auto begin = [&ends](qsizetype c) { return c == 0 ? qsizetype(0) : ends[c - 1]; };
        auto piece = [&part](qsizetype from, qsizetype to) { return QStringView(part).sliced(from, to - from); };
        QHash<QStringView, qreal> own; // each distinct cluster is measured once
        auto ownWidth = [&](qsizetype c) {
            const QStringView g = piece(begin(c), ends[c]);
            auto it = own.constFind(g);
            if (it == own.cend())
                it = own.insert(g, advance(g));
            return *it;
        };

        const qsizetype n = ends.size();
        for (qsizetype first = 0; first < n;) {
            const qsizetype from = begin(first);
            qsizetype last = first + 1; // the line holds the clusters [first, last)
            qreal sum = ownWidth(first);
            int checks = 0;
            while (last < n) {
                const qreal w = ownWidth(last);
                if (sum + w <= width) {
                    sum += w;
                    ++last;
                    continue;
                }
                if (checks == CHECKS)
                    break;
                ++checks;
                const qreal drawn = advance(piece(from, ends[last]));
                if (drawn > width)
                    break;
                sum = drawn;
                ++last;
            }
            // The line as drawn must fit: clusters go on to the next line until it does.
            for (int back = 0; last - first > 1 && back < CHECKS; ++back) {
                const qreal drawn = advance(piece(from, ends[last - 1]));
                if (drawn <= width)
                    break;
                qreal over = drawn - width;
                do {
                    over -= ownWidth(last - 1);
                    --last;
                } while (over > 0 && last - first > 1);
            }
            out << part.sliced(from, ends[last - 1] - from);
            first = last;
        }
    }
    return out;
}

QStringList wrapText(const QFont& font, const QString& text, int width, const QPaintDevice* device)
{
    const QFont plain = unshaped(font);
    const QFontMetricsF shapedFm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const QFontMetricsF plainFm = device ? QFontMetricsF(plain, device) : QFontMetricsF(plain);
    return wrapText(
        [&](QStringView s) {
            const QString t = s.toString();
            return needsShaping(s) ? shapedFm.horizontalAdvance(t) : plainFm.horizontalAdvance(t);
        },
        text, width);
}

} // namespace Sheet
