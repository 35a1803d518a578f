#include "tests/imaging/photoset.h"

#include "imaging/imaging.h"
#include "tests/support/ocrsamples.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using PhotoSet::Layout;

double uni(QRandomGenerator& rng, double lo, double hi)
{
    return lo + (hi - lo) * rng.generateDouble();
}

enum class Face { Sans, SansBold, Serif, SerifBold, LatinSans };

QFont fontOf(Face face, int px)
{
    QFont f;
    switch (face) {
    case Face::Sans:
    case Face::SansBold:
        f.setFamilies({QStringLiteral("Noto Sans CJK KR")});
        break;
    case Face::Serif:
    case Face::SerifBold:
        f.setFamilies({QStringLiteral("Noto Serif CJK KR")});
        break;
    case Face::LatinSans: // Latin from Noto Sans, Hangul from the CJK font
        f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK KR")});
        break;
    }
    if (face == Face::SansBold || face == Face::SerifBold)
        f.setWeight(QFont::Bold);
    f.setPixelSize(px);
    return f;
}

QString faceName(Face face)
{
    static const char* names[] = {"sans", "sans bold", "serif", "serif bold", "latin sans"};
    return QString::fromLatin1(names[int(face)]);
}

// What one photo shows: the text (a tab starts the next column of a choice line),
// how it is set, and the seed of everything random about it.
struct Spec
{
    const char* text;
    Layout layout;
    Face face;
    int px;
};

// The original pages, then slips, columns and lines mixing Korean with Latin words,
// digits and superscripts.
const std::vector<Spec>& tuned()
{
    static const std::vector<Spec> s = {
        {"다음 방정식의 해를 구하시오.\nx² - 4x + 3 = 0", Layout::Page, Face::Sans, 32},
        {"물체의 속력이 5 m/s일 때 운동 에너지를 구하시오.", Layout::Page, Face::SansBold, 30},
        {"점 P에서 직선 AB까지의 거리를 구하시오.", Layout::Page, Face::Serif, 34},
        {"DNA와 RNA의 구조적 차이를 쓰시오.", Layout::Page, Face::LatinSans, 32},
        {"다음 중 소수가 아닌 것은?\n① 2\t② 3\n③ 9\t④ 11", Layout::Columns, Face::Sans, 32},
        {"밑줄 친 단어와 뜻이 비슷한 것은?\n① happy\t② angry\n③ tired\t④ hungry", Layout::Columns, Face::Serif, 30},
        {"물이 끓는 온도를 쓰시오.", Layout::Slip, Face::Sans, 34},
        {"옳은 것만을 보기에서\n있는 대로 고른 것은?", Layout::Slip, Face::Sans, 32},
        {"넓이가 36 cm²인\n정사각형의 한 변의\n길이를 구하시오.", Layout::Slip, Face::Serif, 30},
        {"가속도가 2 m/s²인 물체의 3초 후 속력은 몇 m/s인가?", Layout::Slip, Face::SansBold, 30},
        {"ABC 마트에서 사과 3 kg을 샀다.\n전체 가격은 12000원이다.", Layout::Page, Face::Sans, 30},
        {"그래프에서 y = 2x + 1의\n기울기를 구하시오.", Layout::Slip, Face::Sans, 36},
        {"다음 중 가장 큰 수는?\n① 0.5\t② 1.2\t③ 0.9", Layout::Columns, Face::SansBold, 32},
        {"계산 결과가 옳은 것은?\n① 2 + 3 = 5\t② 4 × 2 = 6\n③ 7 - 5 = 3\t④ 9 ÷ 3 = 2", Layout::Columns, Face::Serif, 30},
        {"조선 시대의 신분 제도에 대한 설명으로 옳지 않은 것은?\n① 양반 ② 중인 ③ 상민 ④ 천민", Layout::Page, Face::SerifBold, 30},
        {"Read the sentence and\n알맞은 단어를 쓰시오.", Layout::Slip, Face::LatinSans, 34},
        {"빈칸에 들어갈 말은?\n① is\t② are\n③ was\t④ were", Layout::Columns, Face::LatinSans, 32},
        {"7. 직각삼각형의 빗변의 길이가 10 cm일 때\n넓이의 최댓값을 구하시오.", Layout::Page, Face::Serif, 32},
        {"끓는점이 가장 높은 물질은?", Layout::Slip, Face::SerifBold, 34},
        {"(x + 2)² = 16을 만족하는 x의 값을 모두 구하시오.", Layout::Page, Face::Sans, 30},
        {"다음 중 짝수인 것은?\n① 3개\t② 5개\t③ 8개", Layout::Columns, Face::Serif, 32},
        {"밑줄 친 부분과 뜻이 같은 것은?\n① 넓다\t② 좁다\n③ 높다\t④ 낮다", Layout::Columns, Face::SerifBold, 30},
        {"In the passage, what does \"it\" refer to?\n다음 중 알맞은 것을 고르시오.", Layout::Page, Face::LatinSans, 30},
        {"두 점 A(1, 2)와 B(4, 6) 사이의\n거리를 구하시오.", Layout::Slip, Face::Serif, 32},
    };
    return s;
}

const std::vector<Spec>& heldOutSpecs()
{
    static const std::vector<Spec> s = {
        {"6. 다음 식을 전개하시오.\n(a + b)² = a² + 2ab + b²", Layout::Page, Face::Serif, 32},
        {"빛의 속력은 약 3 × 10⁸ m/s이다.\n이 문장에 쓰인 단위를 쓰시오.", Layout::Page, Face::SansBold, 30},
        {"삼각형 PQR의 넓이가 24 cm²일 때\n높이를 구하시오.", Layout::Slip, Face::Serif, 32},
        {"He has been studying English for three years.\n밑줄 친 부분과 쓰임이 같은 것은?", Layout::Page, Face::LatinSans, 30},
        {"다음 중 옳지 않은 것은?\n① 3 + 4 = 7\t② 5 × 2 = 10\n③ 9 - 3 = 5\t④ 8 ÷ 2 = 4", Layout::Columns, Face::Sans, 30},
        {"물이 끓는 점과 어는 점을 쓰시오.", Layout::Slip, Face::Sans, 36},
        {"TV와 PC의 하루 사용 시간을\n그래프로 나타내시오.", Layout::Slip, Face::SansBold, 32},
        {"13. 밑변이 8 cm이고 높이가 5 cm인 삼각형의 넓이는?", Layout::Page, Face::Sans, 28},
        {"조건을 만족하는 자연수 n의 개수는?\n① 3개\t② 4개\t③ 5개", Layout::Columns, Face::Serif, 32},
        {"고려 시대의 정치 제도에 대한 설명으로 옳은 것은?\n① 중서문하성 ② 도병마사 ③ 어사대", Layout::Page, Face::SerifBold, 30},
        {"힘 F = ma에서 질량 m이 2 kg일 때\n가속도 a를 구하시오.", Layout::Page, Face::LatinSans, 34},
        {"USB 메모리의 용량은 몇 GB인가?", Layout::Slip, Face::Sans, 32},
        {"다음 글을 읽고\n글쓴이의 주장으로\n알맞은 것을 고르시오.", Layout::Slip, Face::Sans, 30},
        {"이온 결합 물질인 NaCl의 성질로 옳은 것은?\n① 전기가 잘 통한다 ② 물에 녹지 않는다", Layout::Page, Face::Sans, 30},
        {"빈칸에 알맞은 말을 고르시오.\n① at\t② on\n③ in\t④ by", Layout::Columns, Face::SansBold, 34},
        {"넓이가 50 m²인 땅을\n똑같이 나누시오.", Layout::Slip, Face::Serif, 34},
    };
    return s;
}

// A hand-drawn stroke: a polyline with a little tremor.
void stroke(QPainter& p, QRandomGenerator& rng, const std::vector<QPointF>& pts, double tremor)
{
    QPainterPath path(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i] + QPointF(uni(rng, -tremor, tremor), uni(rng, -tremor, tremor)));
    p.drawPath(path);
}

// Red pen: a ring round one choice or word, a tick, an underline; pencil: working in
// the free space below the text and a faint line under one text line.
QImage addMarks(const QImage& page, const QList<QRect>& lines, int px, QRandomGenerator& rng)
{
    QImage out = page.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(uni(rng, 185, 225), uni(rng, 20, 60), uni(rng, 30, 70));

    // A ring round a stretch of the last line.
    const QRect last = lines.back();
    const double rw = px * uni(rng, 1.6, 2.6);
    const double rx = last.left() + uni(rng, 0, std::max(1.0, last.width() - rw));
    p.setPen(QPen(red, px * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(rx - px * 0.3, last.top() - px * 0.25, rw + px * 0.6, last.height() + px * 0.5));

    // A tick before the first line and an underline of part of the first line.
    const QRect first = lines.front();
    const QPointF t0(first.left() - px * 1.6, first.center().y());
    stroke(p, rng, {t0, t0 + QPointF(px * 0.4, px * 0.45), t0 + QPointF(px * 1.2, -px * 0.6)}, px * 0.04);
    const double uy = first.bottom() + px * 0.18;
    const double ux = first.left() + uni(rng, 0, first.width() * 0.4);
    stroke(p, rng, {QPointF(ux, uy), QPointF(ux + first.width() * 0.35, uy + px * 0.1)}, px * 0.05);

    // Pencil: soft grey, partly transparent.
    p.setPen(QPen(QColor(90, 90, 95, int(uni(rng, 110, 160))), px * 0.07, Qt::SolidLine, Qt::RoundCap));
    const double top = last.bottom() + px * 0.9;
    for (int k = 0; k < 3; ++k) {
        std::vector<QPointF> pts;
        const double y = top + k * px * 0.9;
        for (double x = first.left(); x < first.left() + px * uni(rng, 4, 9); x += px * 0.35)
            pts.emplace_back(x, y + uni(rng, -px * 0.25, px * 0.25));
        if (pts.size() > 1 && y < out.height() - px * 0.5)
            stroke(p, rng, pts, px * 0.05);
    }
    if (lines.size() > 1) {
        const QRect l = lines[1];
        const double y = l.bottom() + px * 0.15;
        stroke(p, rng, {QPointF(l.left(), y), QPointF(l.left() + l.width() * 0.5, y + px * 0.08)}, px * 0.06);
    }
    return out;
}

// Pads the page towards a sheet's shape: room below the text, as on a test paper.
QImage asSheet(const QImage& render)
{
    const int h = std::max(render.height(), int(render.width() / 1.6));
    QImage out(render.width(), h, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, render);
    return out;
}

// The page photographed: put on a desk in perspective, lit unevenly, with noise and
// JPEG loss. index picks the frame's shape, the page's share of it and the desk.
void photograph(PhotoSet::Photo& ph, int index, int longSide, QRandomGenerator& rng, bool heldOut)
{
    // The frame, landscape or portrait, and the page's share of it: 15 % to 60 % for
    // sheets, 10 % to 20 % for slips where the frame allows.
    const bool portrait = index % 4 == 3;
    const int fw = portrait ? longSide * 3 / 4 : longSide;
    const int fh = portrait ? longSide : longSide * 3 / 4;
    const double want = ph.layout == Layout::Slip ? 0.10 + 0.10 * double((index * 7) % 11) / 10.0
                                                  : 0.15 + 0.45 * double((index * 5) % 12) / 11.0;
    double s = std::sqrt(want * fw * fh / (double(ph.marked.width()) * ph.marked.height()));
    s = std::min({s, 0.8 * fw / ph.marked.width(), 0.8 * fh / ph.marked.height()});
    const double pw = ph.marked.width() * s;
    const double phh = ph.marked.height() * s;

    // Corners: a rectangle somewhere in the frame, turned a little, each corner
    // pulled by the perspective of a phone held not quite above the page.
    const QPointF c(uni(rng, pw / 2 + 0.06 * fw, fw - pw / 2 - 0.06 * fw),
                    uni(rng, phh / 2 + 0.06 * fh, fh - phh / 2 - 0.06 * fh));
    const double ang = uni(rng, -4, 4) * M_PI / 180;
    const double keystone = uni(rng, -0.06, 0.06);
    const std::array<QPointF, 4> unit = {QPointF(-0.5, -0.5), QPointF(0.5, -0.5), QPointF(0.5, 0.5), QPointF(-0.5, 0.5)};
    for (int k = 0; k < 4; ++k) {
        // The far edge (top) narrower than the near one.
        const double widen = 1 + (unit[size_t(k)].y() > 0 ? keystone : -keystone);
        const double x = unit[size_t(k)].x() * pw * widen + uni(rng, -0.015, 0.015) * pw;
        const double y = unit[size_t(k)].y() * phh + uni(rng, -0.015, 0.015) * phh;
        ph.corners[size_t(k)] = c + QPointF(x * std::cos(ang) - y * std::sin(ang), x * std::sin(ang) + y * std::cos(ang));
    }
    const QPolygonF quad(QList<QPointF>(ph.corners.begin(), ph.corners.end()));
    ph.coverage = quad.boundingRect().isEmpty() ? 0 : [&] {
        double a = 0;
        for (int k = 0; k < 4; ++k)
            a += quad[k].x() * quad[(k + 1) % 4].y() - quad[(k + 1) % 4].x() * quad[k].y();
        return std::abs(a) / 2 / (double(fw) * fh);
    }();

    // The desk: a dark wood, grey or green with broad blotches and fine grain; the
    // later photos and the held-out set have lighter tops too.
    static const QColor desks[] = {QColor(96, 68, 46), QColor(72, 74, 78), QColor(54, 72, 62), QColor(110, 92, 70),
                                   QColor(132, 104, 74), QColor(96, 106, 96), QColor(138, 134, 126), QColor(72, 62, 82)};
    static const QColor otherDesks[] = {QColor(150, 118, 82), QColor(82, 92, 110), QColor(64, 56, 50), QColor(120, 120, 116)};
    const QColor desk = heldOut ? otherDesks[index % 4] : desks[index % 4 + (index >= 24 ? 4 : 0)];
    QImage frame(fw, fh, QImage::Format_RGB32);
    frame.fill(desk);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 6; ++k) {
            const QPointF at(uni(rng, 0, fw), uni(rng, 0, fh));
            QRadialGradient g(at, uni(rng, 0.2, 0.5) * fw);
            g.setColorAt(0, k % 2 ? QColor(0, 0, 0, 50) : QColor(255, 255, 255, 30));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(frame.rect(), g);
        }
        p.setPen(QPen(desk.darker(125), 2));
        for (int k = 0; k < 60; ++k) {
            const double y = uni(rng, 0, fh);
            p.drawLine(QPointF(0, y), QPointF(fw, y + uni(rng, -30, 30)));
        }
        // A soft shadow under the sheet, then the sheet.
        p.setPen(Qt::NoPen);
        for (int k = 4; k >= 1; --k) {
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawPolygon(quad.translated(k * 3, k * 4));
        }
        QTransform t;
        const double mw = ph.marked.width(), mh = ph.marked.height();
        const QPolygonF src({QPointF(0, 0), QPointF(mw, 0), QPointF(mw, mh), QPointF(0, mh)});
        if (!QTransform::quadToQuad(src, quad, t))
            qFatal("no perspective for photo %d", index);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(t);
        p.drawImage(0, 0, ph.marked);
    }

    // Uneven light: a gradient across the frame, a darker corner, a warm cast; then
    // sensor noise.
    const double gx = uni(rng, -0.25, 0.25), gy = uni(rng, -0.25, 0.25);
    const QPointF dim(uni(rng, 0, fw), uni(rng, 0, fh));
    const double dimR = uni(rng, 0.3, 0.6) * longSide;
    const double cast[3] = {1.0, uni(rng, 0.93, 0.99), uni(rng, 0.82, 0.93)};
    std::vector<float> noise(65536);
    for (float& n : noise) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += rng.generateDouble() - 0.5;
        n = float(sum * 2 * uni(rng, 5, 7)); // about sigma 4
    }
    quint32 ni = rng.generate();
    for (int y = 0; y < fh; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < fw; ++x) {
            const double dx = (x - dim.x()) / dimR, dy = (y - dim.y()) / dimR;
            double light = 0.92 + gx * (double(x) / fw - 0.5) + gy * (double(y) / fh - 0.5);
            light *= 1 - 0.25 * std::exp(-(dx * dx + dy * dy));
            const QRgb c0 = line[x];
            int ch[3] = {qRed(c0), qGreen(c0), qBlue(c0)};
            for (int k = 0; k < 3; ++k) {
                ni = ni * 1664525u + 1013904223u;
                const double v = ch[k] * light * cast[k] + noise[ni >> 16];
                ch[k] = int(std::clamp(std::lround(v), 0L, 255L));
            }
            line[x] = qRgb(ch[0], ch[1], ch[2]);
        }
    }

    ph.quality = 75 + (index * 7) % 16;
    ph.photo = Img::fromBytes(Img::jpeg(frame, ph.quality), 0);
}

// A photo of spec, set in its layout.
PhotoSet::Photo fromSpec(const Spec& spec, int index, int longSide, QRandomGenerator& rng, bool heldOut)
{
    PhotoSet::Photo ph;
    const QString text = QString::fromUtf8(spec.text);
    ph.text = QString(text).replace(QLatin1Char('\t'), QLatin1Char(' '));
    ph.layout = spec.layout;
    ph.font = faceName(spec.face);
    const QFont font = fontOf(spec.face, spec.px);
    // A slip is cut close round the print: margins of a third to most of a line.
    const int margin = spec.layout == Layout::Slip ? int(spec.px * uni(rng, 0.3, 0.8)) : spec.px * 2;
    const OcrSamples::Page paper = OcrSamples::renderPage(text, font, margin);
    ph.clean = spec.layout == Layout::Slip ? paper.img : asSheet(paper.img);
    ph.marked = addMarks(ph.clean, paper.lines, spec.px, rng);
    photograph(ph, index, longSide, rng, heldOut);
    return ph;
}

} // namespace

int PhotoSet::size()
{
    return 12 + int(tuned().size());
}

PhotoSet::Photo PhotoSet::make(int i, int longSide)
{
    QRandomGenerator rng(quint32(9001 + 7919 * i));
    if (i >= 12)
        return fromSpec(tuned()[size_t(i - 12)], i, longSide, rng, false);
    // The original pages: the shared samples in the samples' own font.
    Photo ph;
    ph.text = OcrSamples::questions()[i];
    ph.font = faceName(Face::Sans);
    const int px = 30 + (i % 3) * 4;
    ph.clean = asSheet(OcrSamples::render(ph.text, px));
    ph.marked = addMarks(ph.clean, OcrSamples::lineRects(ph.text, px), px, rng);
    photograph(ph, i, longSide, rng, false);
    return ph;
}

int PhotoSet::heldOutSize()
{
    return int(heldOutSpecs().size());
}

PhotoSet::Photo PhotoSet::heldOut(int i, int longSide)
{
    QRandomGenerator rng(quint32(40503 + 6151 * i));
    return fromSpec(heldOutSpecs()[size_t(i)], i, longSide, rng, true);
}

QImage PhotoSet::flattened(const Photo& ph, bool* found)
{
    // Where detection misses the sheet the student drags the corners onto it: the
    // true corners stand in for that.
    Img::Detected d = Img::detectQuad(ph.photo);
    if (found)
        *found = d.found;
    if (!d.found) {
        for (int k = 0; k < 4; ++k)
            d.quad.pt[size_t(k)] = ph.corners[size_t(k)];
    }
    Img::Params params;
    params.cleanColor = true;
    params.cleanPencil = true;
    Img::Cache cache;
    return Img::applyFilter(Img::warpQuad(ph.photo, d.quad, false), QStringLiteral("scan"), params, cache);
}

void PhotoSet::Tally::add(const QString& truth, const QString& read)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const int bare = int(QString(truth).remove(space).size());
    errors += OcrSamples::cerNoSpace(truth, read) * bare;
    chars += bare;
    spaceErrors += OcrSamples::distance(truth, read);
    spaceChars += OcrSamples::length(truth);
    spacesTruth += OcrSamples::wordSpaces(truth);
    spacesRead += OcrSamples::wordSpaces(read);
    empty += read.trimmed().isEmpty();
}

QString PhotoSet::Tally::summary() const
{
    return QStringLiteral("%1 % (with spaces %2 %), word spaces %3 of %4, %5 empty")
        .arg(100 * rate(), 0, 'f', 2)
        .arg(100 * rateSpaces(), 0, 'f', 2)
        .arg(spacesRead)
        .arg(spacesTruth)
        .arg(empty);
}
