/*
 * Paints the dashboard's charts from plain fields and builds the rows of often missed questions.
 * The geometry is fixed in pixels and shared between painting and tooltips: calendar cells repeat
 * every 16 pixels and bar rows every 27, so a change in one place must be made in the others too.
 * The charts read theme colours while painting, so a repaint picks up a new palette, whereas
 * WorstRow puts them into style sheets and restyle renews the one of its frame.
 */
#include "views/homecharts.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "app/elide.h"
#include "app/i18n.h"
#include "app/pixcache.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "capture/flows.h"
#include "data/store.h"

QString fmtD(const QDate& date, const QString& pattern)
{
    QString s = QLocale(I18n::code()).toString(date, pattern);
    // Figures read as everywhere else in the program: Arabic writes its dates with
    // Arabic-Indic digits otherwise.
    for (QChar& c : s) {
        const ushort u = c.unicode();
        // The low four bits in both digit ranges are the digit's value: U+0665 & 0xF is 5, which
        // becomes '5'.
        if ((u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9))
            c = QChar(u'0' + (u & 0xF));
    }
    return s;
}

void Hello::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, W, H), 20, 20);
    QLinearGradient g(0, 0, W, 0.55 * H);
    g.setColorAt(0, QColor(0x4a4fe0));
    g.setColorAt(0.55, QColor(0x8b5cf6));
    g.setColorAt(1, QColor(0xe0459a));
    p.fillPath(shape, g);
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    // The circle reaches 110 pixels above the card and 70 past its right edge; the clip cuts it to
    // the rounded shape.
    p.drawEllipse(QRectF(W - 190, -110, 260, 260));
}

void Ring::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 10-pixel pen centred on this circle covers 4 to 114, which leaves 4 pixels free on either
    // side of a 118-pixel widget.
    const QRectF r(9, 9, 100, 100);
    QPen track(QColor(255, 255, 255, 56), 10);
    track.setCapStyle(Qt::RoundCap);
    p.setPen(track);
    p.drawEllipse(r);
    // At zero the round cap could still leave a dot, so no arc is drawn.
    if (value > 0) {
        QPen arc(Qt::white, 10);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Angles are in sixteenths of a degree, from twelve o'clock, negative for clockwise: a
        // value of 0.25 gives -1440, a quarter turn.
        p.drawArc(r, 90 * 16, int(-360.0 * value * 16));
    }
    p.setPen(Qt::white);
    p.setFont(Theme::font(26, 700));
    p.drawText(QRectF(0, 30, 118, 34), Qt::AlignCenter, QStringLiteral("%1/%2").arg(today).arg(goal));
    p.setFont(Theme::font(11.5, 400));
    p.setOpacity(0.85);
    // The caption goes by the final fraction, so it does not wait for the animation.
    p.drawText(QRectF(0, 64, 118, 20), Qt::AlignCenter,
               frac >= 1 ? T(QStringLiteral("목표 달성!")) : T(QStringLiteral("오늘 목표")));
}

// Five steps: none, 1 to 2, 3 to 5, 6 to 10, and the plain accent from 11 up.
QColor Heatmap::level(int n)
{
    const Palette& c = Theme::P();
    if (n <= 0)
        return c.line;
    if (n <= 2)
        return Theme::mix(c.ac, c.card, 0.3);
    if (n <= 5)
        return Theme::mix(c.ac, c.card, 0.55);
    if (n <= 10)
        return Theme::mix(c.ac, c.card, 0.78);
    return c.ac;
}

QRect Heatmap::cell(const QDate& date) const
{
    const qint64 off = start.daysTo(date);
    // daysTo gives 0 for an invalid start, which would pass as the first cell without the validity
    // test.
    if (!start.isValid() || off < 0 || off >= qint64(weeks) * 7)
        return {};
    // An offset of 17 days falls in column 2, row 3, so its square begins at x 32 and y 65, below
    // the line of month names.
    const int i = int(off / 7), d = int(off % 7);
    return QRect(16 * i, 15 + 16 * d + 2, 13, 13);
}

void Heatmap::paintEvent(QPaintEvent*)
{
    if (weeks <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(Theme::font(10.5, 400));
    const Palette& c = Theme::P();

    // These start values make sure that column 0 is labelled.
    int prevMonth = -1, lastLabel = -9;
    for (int i = 0; i < weeks; ++i) {
        const QDate first = start.addDays(7 * i);
        const int m = first.month();
        // A month whose first column comes too close to the last label stays unnamed.
        if (m != prevMonth && i - lastLabel > 2) {
            p.setPen(c.sub);
            p.drawText(QRect(16 * i, 0, 60, 14), Qt::AlignLeft | Qt::AlignVCenter, fmtD(first, QStringLiteral("MMM")));
            lastLabel = i;
        }
        // Updated even when the label was left out, so a month skipped at column 2 is not named at
        // column 3 either.
        prevMonth = m;
    }

    p.setPen(Qt::NoPen);
    for (int i = 0; i < weeks; ++i) {
        for (int d = 0; d < 7; ++d) {
            const QDate day = start.addDays(7 * i + d);
            if (day > today)
                break; // the rest of this week is still to come
            p.setBrush(level(activity.n(day.toString(QStringLiteral("yyyy-MM-dd")))));
            p.drawRoundedRect(QRectF(16 * i, 15 + 16 * d + 2, 13, 13), 3, 3);
        }
    }

    const QRect t = cell(today);
    if (!t.isEmpty()) {
        QPen frame(c.tx, 2);
        frame.setCapStyle(Qt::SquareCap);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // With its 2-pixel pen the frame leaves a one-pixel gap around the 13-pixel cell.
        p.drawRoundedRect(QRectF(t.x() - 2, t.y() - 2, 17, 17), 4, 4);
    }
}

bool Heatmap::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto* he = static_cast<QHelpEvent*>(e);
    for (int i = 0; i < weeks; ++i) {
        for (int d = 0; d < 7; ++d) {
            // The gaps between cells match nothing, so hovering there falls through to hideText.
            if (!QRect(16 * i, 15 + 16 * d + 2, 13, 13).contains(he->pos()))
                continue;
            const QDate day = start.addDays(7 * i + d);
            if (day <= today) {
                const QString key = day.toString(QStringLiteral("yyyy-MM-dd"));
                QToolTip::showText(he->globalPos(),
                                   key + QStringLiteral(" · ") +
                                       T(QStringLiteral("복습 {r} · 추가 {a}"),
                                         {{QStringLiteral("r"), activity.reviews.value(key, 0)},
                                          {QStringLiteral("a"), activity.added.value(key, 0)}}),
                                   this);
            }
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

// Seven equal slots share the width less six gaps of 8. With 468 by 144 pixels, a maximum of 10
// and a count of 5 in slot 2, the slot is 60 wide and starts at 136; the bar is 30 wide and 40
// high, with its left edge at 151 and its top at 83.
QRectF Forecast::bar(int i) const
{
    const double W = width(), H = height();
    // Starting at 1 avoids a division by zero when nothing is due.
    int max = 1;
    for (int n : counts)
        max = std::max(max, n);
    const double c = (W - 48) / 7.0;
    const double b = std::min(c, 30.0);
    const double x = i * (c + 8);
    // A day without reviews keeps a 3-pixel stub, and value(i) reads as 0 past the end of a short
    // list.
    const double h = std::max(3.0, double(counts.value(i)) / max * (H - 44) * 0.8);
    return QRectF(x + (c - b) / 2, H - 21 - h, b, h);
}

void Forecast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette& pal = Theme::P();
    const double H = height();
    const double c = (width() - 48) / 7.0;
    const QLocale loc(I18n::code());
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 7; ++i) {
        const double x = i * (c + 8);
        const QString label = i == 0   ? T(QStringLiteral("오늘"))
                              : i == 1 ? T(QStringLiteral("내일"))
                                       : loc.toString(today.addDays(i), QStringLiteral("ddd"));
        double size = 11.5;
        QFont f = Theme::font(size, 400);
        // Shrinks a long day name in at most seven steps of 0.5, from 11.5 down to 8.
        for (int step = 0; step < 7 && QFontMetricsF(f).horizontalAdvance(label) > c + 6; ++step) {
            size -= 0.5;
            f = Theme::font(size, 400);
        }
        p.setFont(f);
        p.setPen(pal.sub);
        p.drawText(QRectF(x - 4, H - 16, c + 8, 16), Qt::AlignCenter, label);

        const QRectF r = bar(i);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        if (i == 0) {
            g.setColorAt(0, QColor(0xf0458f));
            g.setColorAt(1, QColor(0xff8a3d));
        } else {
            QColor faint = pal.ac;
            faint.setAlphaF(0.45f);
            g.setColorAt(0, pal.ac);
            g.setColorAt(1, faint);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 6, 6);

        p.setPen(pal.tx);
        p.setFont(Theme::font(12, 700));
        p.drawText(QRectF(x, r.top() - 20, c, 18), Qt::AlignCenter, QString::number(counts.value(i)));
    }
}

Bars::Bars(const QList<Row>& rows) : rows(rows)
{
    // The same 27 places the rows in paintEvent and finds them in event. The height is set once,
    // so adding rows later does not enlarge the widget.
    setFixedHeight(27 * int(rows.size()));
    setMouseTracking(true);
}

void Bars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette& pal = Theme::P();
    // 148 is the room beside the track: 84 for the label, 44 for the value and 10 between each and
    // the bar.
    const double W = width(), track = W - 148;
    const QFont bold = Theme::font(12.5, 600), plain = Theme::font(12.5, 400);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const double y = 27.0 * i;
        p.setFont(bold);
        p.setPen(pal.tx);
        p.drawText(QRectF(0, y, 84, 27), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(r.label, Qt::ElideRight, 84));

        const QRectF lane(94, y + 7.5, track, 12);
        QPainterPath shape;
        shape.addRoundedRect(lane, 6, 6);
        p.setPen(Qt::NoPen);
        if (!r.gradient)
            p.fillPath(shape, pal.line);
        p.save();
        // The clip rounds the ends of the square segments and cuts off shares that add up to more
        // than 1; restore lifts it before the value is written.
        p.setClipPath(shape);
        double x = 94;
        for (const auto& [share, colour] : r.segments) {
            // On a 200-pixel track, shares of 0.5 and 0.25 cover 100 and 50 pixels, one after the
            // other.
            const double w = share * track;
            const QRectF seg(x, y + 7.5, w, 12);
            if (r.gradient) {
                QLinearGradient g(seg.topLeft(), seg.topRight());
                g.setColorAt(0, QColor(0xf0458f));
                g.setColorAt(1, QColor(0xff8a3d));
                p.setBrush(g);
                p.drawRoundedRect(seg, 6, 6);
            } else {
                p.fillRect(seg, colour);
            }
            x += w;
        }
        p.restore();

        p.setFont(plain);
        p.setPen(pal.sub);
        p.drawText(QRectF(W - 44, y, 44, 27), Qt::AlignRight | Qt::AlignVCenter, r.value);
    }
}

bool Bars::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto* he = static_cast<QHelpEvent*>(e);
    // Integer division rounds towards zero, so without the test a y of -5 would count as row 0.
    const int i = he->pos().y() >= 0 ? he->pos().y() / 27 : -1;
    if (i >= 0 && i < rows.size() && !rows[i].tip.isEmpty())
        QToolTip::showText(he->globalPos(), plainTip(rows[i].tip), this); // subjects are the user's text, not markup
    else
        QToolTip::hideText();
    return true;
}

WorstRow::WorstRow(const Item& item, const QList<QString>& ids, QWidget* parent) : QFrame(parent), id(item.id), ids(ids)
{
    // Made with their parents, so that each style sheet is applied once (see the home view);
    // the row's own comes first, as one set above them would polish every child again.
    restyle();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(250);
    const Palette& pal = Theme::P();
    QHBoxLayout* lay = row(12);
    lay->setContentsMargins(8, 8, 8, 8);
    setLayout(lay);

    auto* thumb = new QLabel(this);
    thumb->setFixedSize(64, 52);
    const QString kind = item.blobs.contains(QStringLiteral("thumb")) ? QStringLiteral("thumb") : QStringLiteral("img");
    thumb->setPixmap(PixCache::get(Store::I().blobNow(item, kind), 64, 52));
    thumb->setStyleSheet(QStringLiteral("background:#fff;border:1px solid %1;border-radius:8px;").arg(pal.line.name()));

    auto* text = new QWidget(this);
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    // A long title ends in "…" within the row.
    QLabel* title = elideLabel(item.title.isEmpty() ? T(QStringLiteral("(제목 없음)")) : item.title);
    title->setParent(text);
    title->setStyleSheet(QStringLiteral("font-size:13.5px;font-weight:700;"));
    // A small minimum lets the layout narrow the title below its text width.
    title->setMinimumWidth(10);
    col->addWidget(title);
    auto* meta = new QWidget(text);
    QHBoxLayout* m = row(6);
    meta->setLayout(m);
    if (!item.subject.isEmpty())
        m->addWidget(new Tag(item.subject, Theme::subjColor(item.subject), meta));
    QLabel* wrong = mkLabel(T(QStringLiteral("{n}번 틀림"), {{QStringLiteral("n"), item.wrongCount}}), QString(), meta);
    wrong->setStyleSheet(QStringLiteral("font-size:11px;font-weight:700;color:%1;").arg(pal.bad.name()));
    m->addWidget(wrong);
    // A null badge is left out, and the row then ends after the count of wrong answers.
    if (QLabel* badge = dueBadge(item, meta))
        m->addWidget(badge);
    m->addStretch(1);
    col->addWidget(meta);

    lay->addWidget(thumb);
    lay->addWidget(text, 1);
}

void WorstRow::restyle()
{
    const Palette& pal = Theme::P();
    // The class selector keeps the border and background off the child labels.
    setStyleSheet(QStringLiteral("WorstRow{border:1px solid %1;border-radius:12px;background:%2;}")
                      .arg(hover ? pal.ac.name() : pal.line.name(),
                           hover ? pal.ac2.name() : QStringLiteral("transparent")));
}

void WorstRow::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the row cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Flows::openDetail(id, ids);
    else
        QFrame::mouseReleaseEvent(e);
}

void WorstRow::enterEvent(QEnterEvent* e)
{
    // Set before restyle, which picks its colours by it.
    hover = true;
    restyle();
    QFrame::enterEvent(e);
}

void WorstRow::leaveEvent(QEvent* e)
{
    hover = false;
    restyle();
    QFrame::leaveEvent(e);
}
