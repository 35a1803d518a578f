/*
 * Paints one store item as a card of fixed height for an item view. The model index supplies just
 * an id; paint() looks the item up in the store, then layers a cached shadow and body, the photo,
 * the status pill, the text rows and a cached outline, back to front. Two helpers keep finished
 * pixmaps in function statics without a lock, so they belong on the GUI thread. Positions are
 * logical pixels measured from the card's left and top edges, which lets the whole card shift
 * together on hover.
 */
#include "views/carddelegate.h"

#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "app/elide.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/store.h"
#include "data/times.h"
#include "views/owner.h"
#include "views/thumbloader.h"

namespace {

// The outline in paint() writes 268 and 265 by hand, which are this height plus 2 and less 1, and
// the text rows have fixed offsets down to 235 + 18 = 253. A new height has to be carried to those
// places too.
constexpr int CARD_H = 266;
constexpr int PHOTO_H = 170;

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Large antialiased shapes (the shadow layers, the card body, its outline) cost far
// more than a blit; they depend only on the card's width and state, so each is
// painted once into a pixmap and drawn from there.
QPixmap chrome(const QString& key, QSize size, const std::function<void(QPainter&)>& paint)
{
    static QHash<QString, QPixmap> cache;
    const qreal r = qGuiApp->devicePixelRatio();
    // The ratio, the dark flag and the card colour join the caller's key, so moving to another
    // palette or scale paints a new pixmap instead of returning one made for the old look.
    const QString k = key + QStringLiteral("|%1|%2|%3").arg(r).arg(Theme::dark()).arg(Theme::P().card.name());
    if (const auto it = cache.constFind(k); it != cache.constEnd())
        return *it;
    // The whole cache goes at once, on the first miss that finds more than 64 entries. Callers
    // hold their own QPixmap, which shares the pixels, so clearing does not disturb one already
    // returned.
    if (cache.size() > 64)
        cache.clear();
    // Allocated in device pixels, while the ratio set next lets the callback draw in logical ones.
    // A 200 px card asks for 216 x 282, which at ratio 2 becomes 432 x 564.
    QPixmap pm(size * r);
    pm.setDevicePixelRatio(r);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    cache.insert(k, pm);
    return pm;
}

// The photo with the card's upper corners cut, kept for as long as the thumbnail is.
QPixmap rounded(const QPixmap& photo)
{
    static QCache<qint64, QPixmap> cache(400);
    // The cache owns the object behind this pointer and may delete it on a later insert, so a copy
    // is returned rather than the pointer.
    if (const QPixmap* hit = cache.object(photo.cacheKey()))
        return *hit;
    QPixmap pm(photo.size());
    pm.setDevicePixelRatio(photo.devicePixelRatio());
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s = photo.deviceIndependentSize();
    QPainterPath clip;
    // The rectangle runs 20 px past the photo, more than the radius of 14, so its lower curves
    // fall outside and the bottom corners stay square. For a photo 170 high they begin at 190 - 14
    // = 176.
    clip.addRoundedRect(QRectF(0, 0, s.width(), s.height() + 20), 14, 14);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, photo);
    p.end();
    // QCache takes ownership of the new pixmap. At the default cost of 1 each, the limit of 400
    // counts photos, and the least recently used go first.
    cache.insert(photo.cacheKey(), new QPixmap(pm));
    return pm;
}

} // namespace

QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return size;
}

void CardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString id = index.data(Qt::UserRole).toString();
    Store& st = Store::I();
    // An index can name an item the store does not have; nothing is painted then. The return comes
    // before save(), so the painter's state stack stays balanced.
    const Item* found = st.item(id);
    if (!found)
        return;
    const Item it = *found; // blobNow may start a download that touches the store
    // Without an owner window the card is drawn as neither selected nor in select mode.
    const MainWindow* mw = ownerWindow(option.widget);
    const bool selected = mw && mw->state.selected.contains(id);
    const bool selectMode = mw && mw->state.selectMode;
    const bool hover = option.state & QStyle::State_MouseOver;
    const Palette& P = Theme::P();
    const QColor white(Qt::white);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card has one layout in every language; only the grid's order mirrors.
    p->setLayoutDirection(Qt::LeftToRight);

    const qreal w = option.rect.width() - 16;
    const qreal x = option.rect.left() + 8;
    const qreal y = option.rect.top() + 8 - (hover ? 3 : 0);
    // Shadow, body and the white photo area, from a pixmap 8 px larger on every side.
    const int iw = int(w);
    // option.rect holds whole numbers, so the cast to iw loses nothing and the width can serve as
    // a key. The callback runs during this call and only on a miss, which is why it may capture
    // locals by reference.
    const QPixmap frame = chrome(QStringLiteral("frame|%1|%2").arg(iw).arg(hover), QSize(iw + 16, CARD_H + 16),
                                 [&](QPainter& q) {
                                     const qreal fx = 8, fy = 8;
                                     q.setPen(Qt::NoPen);
                                     q.setBrush(QColor(22, 27, 46, Theme::dark() ? 18 : 7));
                                     const int layers = hover ? 7 : 4;
                                     // Faint layers are stacked from the widest inwards, so the
                                     // shadow darkens towards the card. The widest hover layer, n
                                     // = 7, reaches 4.2 px out at the sides and 3.5 + 2.8 = 6.3 px
                                     // below, within the 8 px margin; larger steps would be cut
                                     // off at the pixmap's edge.
                                     for (int n = layers; n >= 1; --n) {
                                         const QRectF sh = hover ? QRectF(fx - 0.6 * n, fy + 0.5 * n, w + 1.2 * n, CARD_H + 0.4 * n)
                                                                 : QRectF(fx - 0.6 * n, fy + 0.2 * n, w + 1.2 * n, CARD_H + 0.7 * n);
                                         q.drawRoundedRect(sh, 14 + 0.5 * n, 14 + 0.5 * n);
                                     }
                                     QPainterPath body;
                                     body.addRoundedRect(QRectF(fx, fy, w, CARD_H), 14, 14);
                                     q.fillPath(body, P.card);
                                     // Clipping to the body gives the white area the card's upper
                                     // corners, while its lower edge stays straight at PHOTO_H.
                                     q.setClipPath(body);
                                     q.fillRect(QRectF(fx, fy, w, PHOTO_H), white);
                                 });
    p->drawPixmap(QPointF(x - 8, y - 8), frame);

    const QRectF photo(x, y, w, PHOTO_H);
    const bool hasThumb = it.blobs.contains(QStringLiteral("thumb"));
    QString file = st.blobNow(it, hasThumb ? QStringLiteral("thumb") : QStringLiteral("img"));
    // When the thumbnail has no file at hand, the full image stands in for it. An item without a
    // thumbnail has already asked for the image above.
    if (file.isEmpty() && hasThumb)
        file = st.blobNow(it, QStringLiteral("img"));
    // get() is skipped when there is no file, so the state needs a value of its own that does not
    // read as loading.
    ThumbLoader::State state = ThumbLoader::Failed;
    const QPixmap pm = file.isEmpty() ? QPixmap() : ThumbLoader::I().get(file, iw, PHOTO_H, &state);
    // The placeholder icon means a picture may still come: the item has blobs but no file yet, or
    // the loader is at work. An item without blobs, or a failed load, leaves the area plain white.
    if (!pm.isNull())
        p->drawPixmap(photo.topLeft(), rounded(pm));
    else if ((file.isEmpty() && !it.blobs.isEmpty()) || state == ThumbLoader::Loading)
        p->drawPixmap(QPointF(x + w / 2 - 14, y + PHOTO_H / 2 - 14), Theme::pix(QStringLiteral("image"), 28, P.line2));
    p->setPen(QPen(P.line, 1));
    p->drawLine(QPointF(x, y + PHOTO_H), QPointF(x + w, y + PHOTO_H));

    // Status pill, the same in both palettes.
    {
        const QString label = statusName(it.status);
        p->setFont(Theme::font(11, 600));
        // The 32 px are 22 before the label, for the dot, and 10 after it. A label 40 wide gives a
        // pill of 72 and a text box of 72 - 31 = 41.
        const int pw = p->fontMetrics().horizontalAdvance(label) + 32;
        const QRectF q(x + w - 8 - pw, y + 8, pw, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 30));
        p->drawRoundedRect(q.translated(0, 1), 11, 11);
        p->setBrush(QColor(255, 255, 255, 235));
        p->drawRoundedRect(q, 11, 11);
        p->setBrush(Theme::statusColor(it.status));
        p->drawEllipse(QRectF(q.x() + 9, q.y() + 7, 8, 8));
        p->setPen(QColor(0x22, 0x22, 0x22));
        p->drawText(QRectF(q.x() + 22, q.y(), pw - 31, 22), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    if (selectMode) {
        p->setPen(QPen(selected ? P.ac : P.line2, 2));
        p->setBrush(selected ? P.ac : white);
        p->drawRoundedRect(QRectF(x + 10, y + 10, 24, 24), 7, 7);
        if (selected)
            p->drawPixmap(QPointF(x + 14, y + 14), Theme::pix(QStringLiteral("check"), 16, white));
    }

    p->setFont(Theme::font(14, 600));
    p->setPen(P.tx);
    // One line: a title with a line break (from a file or another device) would lose its
    // second line below the box without a mark.
    const QString title = it.title.isEmpty() ? T(QStringLiteral("(제목 없음)")) : oneLine(it.title);
    p->drawText(QRectF(x + 13, y + 181, w - 26, 20), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(title, Qt::ElideRight, int(w - 26)));

    // Subject, unit and difficulty.
    const qreal y2 = y + 208;
    const qreal E = x + w - 13;
    const QPixmap stars = starsPix(it.difficulty, 12);
    // The pixmap's width is in device pixels; dividing by its ratio gives the logical width the
    // layout needs.
    const qreal s = stars.width() / stars.devicePixelRatio();
    p->drawPixmap(QPointF(E - s, y2 + 4), stars);
    qreal cx = x + 13;
    if (!it.subject.isEmpty()) {
        p->setFont(Theme::font(11, 600));
        const QColor c = Theme::subjColor(it.subject);
        // The 30 px cover the chip's padding of 16 and a gap of 14 before the stars. With w = 200
        // and stars 60 wide the text gets at most 84, so the chip ends at 13 + 100 = 113 and the
        // stars begin at 127.
        const QString text = p->fontMetrics().elidedText(it.subject, Qt::ElideRight, int(w - 26 - s - 30));
        const int t = p->fontMetrics().horizontalAdvance(text);
        const QRectF chip(cx, y2, t + 16, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(alpha(c, 33));
        p->drawRoundedRect(chip, 6, 6);
        p->setPen(Theme::dark() ? Theme::mix(c, white, 0.55) : c);
        p->drawText(chip, Qt::AlignCenter, text);
        cx = chip.left() + t + 22;
    }
    if (!it.unit.isEmpty()) {
        p->setFont(Theme::font(11.5, 400));
        p->setPen(P.sub);
        // The unit takes what is left between the chip and 6 px before the stars; the clamp keeps
        // the width from going negative on a narrow card.
        const qreal avail = std::max<qreal>(0, (E - s) - 6 - cx);
        p->drawText(QRectF(cx, y2, avail, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(it.unit, Qt::ElideRight, int(avail)));
    }

    // Due badge, date and folder.
    const qreal y3 = y + 235;
    cx = x + 13;
    // A mastered item has no badge, and its date moves to the left edge in its place.
    if (it.status != QLatin1String("mastered")) {
        const bool due = it.isDue();
        p->setFont(Theme::font(11, 700));
        const QString text = due ? T(QStringLiteral("복습할 때")) : QStringLiteral("D-%1").arg(daysUntil(it.nextReview));
        const int t = p->fontMetrics().horizontalAdvance(text);
        const QRectF badge(cx, y3, t + 14, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(due ? alpha(P.bad, 31) : P.bg);
        p->drawRoundedRect(badge, 6, 6);
        p->setPen(due ? P.bad : P.sub);
        p->drawText(badge, Qt::AlignCenter, text);
        cx = x + 13 + t + 20;
    }
    p->setFont(Theme::font(11.5, 400));
    p->setPen(P.sub);
    const QString date = fmtDate(it.created);
    const int f = p->fontMetrics().horizontalAdvance(date);
    p->drawText(QRectF(cx, y3, f + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, date);
    if (!it.folderId.isEmpty()) {
        if (const Folder* folder = st.folder(it.folderId)) {
            // Of the room right of the date, 8 px are a gap and 17 hold the icon of 13 with 4
            // after it. With w = 200, no badge and a date 60 wide, the name gets 187 - 81 - 17 =
            // 89.
            const qreal avail = std::max<qreal>(0, E - (cx + f + 8) - 17);
            const QString name = p->fontMetrics().elidedText(folder->name, Qt::ElideRight, int(avail));
            const int e = p->fontMetrics().horizontalAdvance(name);
            // Without room for even "…" (a long due badge) the icon alone would sit on the date.
            if (!name.isEmpty()) {
                p->drawText(QRectF(E - e, y3, e + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
                p->drawPixmap(QPointF(E - e - 17, y3 + 2), Theme::pix(QStringLiteral("folder"), 13, P.sub));
            }
        }
    }

    // Selection wins over hover, so a selected card keeps its accent outline under the mouse.
    const QString look = selected ? QStringLiteral("sel") : hover ? QStringLiteral("hover") : QStringLiteral("rest");
    const QPixmap outline = chrome(QStringLiteral("outline|%1|%2").arg(iw).arg(look), QSize(iw + 16, CARD_H + 16),
                                   [&](QPainter& q) {
                                       q.setBrush(Qt::NoBrush);
                                       if (selected) {
                                           q.setPen(QPen(P.ac, 2));
                                           // The 2 px pen is centred 1 px outside the body, so the
                                           // line covers the two pixels around the card and none
                                           // of its content. The radius grows by the same 1 px, to
                                           // 15.
                                           q.drawRoundedRect(QRectF(8 - 1, 8 - 1, w + 2, 268), 15, 15);
                                       } else {
                                           q.setPen(QPen(hover ? P.line2 : P.line, 1));
                                           // The half pixel puts a 1 px pen exactly on the body's
                                           // outermost pixels; on whole coordinates antialiasing
                                           // would smear it over two.
                                           q.drawRoundedRect(QRectF(8 + 0.5, 8 + 0.5, w - 1, 265), 14, 14);
                                       }
                                   });
    p->drawPixmap(QPointF(x - 8, y - 8), outline);
    p->restore();
}
