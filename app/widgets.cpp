/*
 * Builds small widgets and layouts, and prepares texts for the places where Qt would read them as
 * markup, mnemonics or mixed-direction text. The builders set the style properties before a widget
 * is first shown, so only a later change, as in setKind, needs repolish. Icon colours, pills and
 * badges take their colours from the theme at the moment they are built. A widget made without a
 * parent belongs to the caller until a layout or a parent adopts it.
 */
#include "app/widgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "app/elide.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "data/models.h"
#include "data/store.h"

// Qt evaluates the property selectors of a style sheet when it polishes a widget. Without this
// round trip a changed property would leave the old look in place.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void setKind(QPushButton* b, const QString& kind)
{
    b->setProperty("kind", kind);
    repolish(b);
}

QPushButton* mkBtn(const QString& text, const QString& icon, const QString& kind, bool small, QWidget* parent)
{
    auto* b = new QPushButton(noMnemonic(text), parent);
    if (!kind.isEmpty())
        b->setProperty("kind", kind);
    if (small)
        b->setProperty("btnSize", QStringLiteral("sm"));
    if (!icon.isEmpty()) {
        const Palette& p = Theme::P();
        // The icon is a picture that the style sheet cannot recolour, so its colour is picked here
        // from the kind. A later setKind restyles the button but leaves this icon as it is.
        const QColor c = kind == QLatin1String("pri") ? QColor(Qt::white)
                         : kind == QLatin1String("bad") ? p.bad
                         : kind == QLatin1String("ok")  ? p.ok
                                                        : p.tx;
        b->setIcon(Theme::icon(icon, c));
        const int s = small ? 15 : 17;
        b->setIconSize(QSize(s, s));
    }
    b->setCursor(Qt::PointingHandCursor);
    // In a dialog, push buttons are auto-default and can be triggered by Enter; this opts the
    // button out.
    b->setAutoDefault(false);
    return b;
}

QPushButton* iconBtn(const QString& icon, const QString& tip, bool small, QWidget* parent)
{
    QPushButton* b = mkBtn(QString(), icon, QString(), small, parent);
    b->setProperty("iconOnly", QStringLiteral("1"));
    b->setToolTip(tip);
    // The button has no text, so the tip is also the name a screen reader announces.
    b->setAccessibleName(tip);
    return b;
}

QLabel* mkLabel(const QString& text, const QString& cls, QWidget* parent, Qt::TextFormat format)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(format);
    l->setText(text);
    if (!cls.isEmpty()) {
        l->setProperty("cls", cls);
        static const QSet<QString> wrapped{QStringLiteral("hint"),  QStringLiteral("memo"),
                                           QStringLiteral("insight"), QStringLiteral("msgok"),
                                           QStringLiteral("msgerr"), QStringLiteral("sub")};
        if (wrapped.contains(cls))
            l->setWordWrap(true);
        if (cls == QLatin1String("memo"))
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return l;
}

QString plainTip(const QString& text)
{
    // An empty text has to stay empty: inside the paragraph tags it would count as a tooltip and
    // pop up blank.
    if (text.isEmpty())
        return text;
    // The explicit paragraph makes Qt treat the text as rich text in every case, so the escaping
    // holds; pre-wrap keeps line breaks and repeated spaces that HTML would collapse.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QHBoxLayout* row(int spacing)
{
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

// The list {a, nullptr, b} puts a at the start and b at the end. With firstStretch the first
// widget takes the spare width instead; a null first entry is a stretch either way.
QWidget* rowW(const QList<QWidget*>& widgets, bool firstStretch)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (int i = 0; i < widgets.size(); ++i) {
        if (widgets[i])
            h->addWidget(widgets[i], i == 0 && firstStretch ? 1 : 0);
        else
            h->addStretch(1);
    }
    return w;
}

QComboBox* combo(const ComboOptions& pairs, const QString& current)
{
    auto* c = new ElideCombo;
    for (const auto& [value, text] : pairs)
        c->addItem(text, value);
    const int at = c->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A value that is not among the options selects the first one; without options the index is
    // -1, no selection.
    c->setCurrentIndex(at >= 0 ? at : (pairs.isEmpty() ? -1 : 0));
    c->setCursor(Qt::PointingHandCursor);
    return c;
}

QWidget* field(const QString& label, QWidget* widget)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(5);
    v->addWidget(mkLabel(label, QStringLiteral("fl")));
    v->addWidget(widget);
    w->setMinimumWidth(150);
    return w;
}

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    // takeAt hands the item over, so it must be deleted here. Its widget is hidden at once but
    // deleted from the event loop, which lets a widget's own signal handler clear the layout that
    // holds it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
            delete item;
        } else if (QLayout* nested = item->layout()) {
            clearLayout(nested);
            delete nested; // the nested layout is the item itself
        } else {
            delete item;
        }
    }
}

Tag::Tag(const QString& text, const QColor& colour, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // On the dark theme the text is blended with white, while the background keeps the plain
    // colour at alpha 33 of 255, about 13 %.
    const QColor fg = Theme::dark() ? Theme::mix(colour, QColor(Qt::white), 0.55) : colour;
    QColor bg = colour.toRgb();
    bg.setAlpha(33);
    setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:6px;padding:1px 8px;font-size:11px;"
                                 "font-weight:600;")
                      .arg(Theme::css(bg), fg.name()));
    // Keeps a layout from stretching the pill beyond its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QPixmap starsPix(int n, int size)
{
    const qreal r = qGuiApp->devicePixelRatio();
    // Five stars with one pixel between them: size 12 gives 5 * 12 + 4 = 64 by 12. The pixmap is
    // allocated in device pixels, 96 by 18 at a ratio of 1.5, and the painter then works in
    // logical ones.
    QPixmap pm(int(std::lround((5 * size + 4) * r)), int(std::lround(size * r)));
    pm.setDevicePixelRatio(r);
    pm.fill(Qt::transparent);
    const QColor gold(0xf0a81c);
    QPainter p(&pm);
    for (int i = 0; i < 5; ++i) {
        // With n = 3 the stars 0 to 2 are filled and the last two are faint outlines. An n outside
        // 0 to 5 simply gives none or all filled.
        const bool on = i < n;
        p.setOpacity(on ? 1.0 : 0.25);
        p.drawPixmap(i * (size + 1), 0, Theme::pix(QStringLiteral("star"), size, gold, on, r));
    }
    return pm;
}

QLabel* starsLabel(int n)
{
    auto* l = new QLabel;
    l->setPixmap(starsPix(n, 12));
    l->setToolTip(T(QStringLiteral("난이도 {n} / 5"), {{QStringLiteral("n"), n}}));
    return l;
}

QLabel* dueBadge(const Item& item, QWidget* parent)
{
    // Callers have to expect the null; in a rowW list it would turn into a stretch.
    if (item.status == QLatin1String("mastered"))
        return nullptr;
    const Palette& p = Theme::P();
    const QString style = QStringLiteral("font-size:11px;font-weight:700;padding:1px 7px;border-radius:6px;"
                                         "background:%1;color:%2;");
    auto* l = new QLabel(parent);
    if (item.isDue()) {
        QColor bg = p.bad;
        bg.setAlpha(31);
        l->setText(T(QStringLiteral("복습할 때")));
        l->setStyleSheet(style.arg(Theme::css(bg), p.bad.name()));
    } else {
        l->setText(QStringLiteral("D-%1").arg(daysUntil(item.nextReview)));
        l->setToolTip(T(QStringLiteral("다음 복습 {d}"), {{QStringLiteral("d"), fmtDate(item.nextReview)}}));
        l->setStyleSheet(style.arg(p.bg.name(), p.sub.name()));
    }
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

ComboOptions folderOpts(const QSet<QString>& exclude, const QString& rootText)
{
    // The first option has an empty id, which is also the parent id that the walk below starts
    // from.
    ComboOptions out{{QString(), rootText.isEmpty() ? T(QStringLiteral("(미분류 / 최상위)")) : rootText}};
    // Folders reached from the top level cannot form a loop, but a folder whose id is
    // empty would list the top level again: never enter one id twice.
    QSet<QString> entered;
    // Depth first, so each folder is directly followed by its own subtree. The lambda calls itself
    // through the reference it captures, which is why it needs a named std::function.
    std::function<void(const QString&, int)> walk = [&](const QString& parent, int depth) {
        entered.insert(parent);
        for (const Folder* f : Store::I().kids(parent)) {
            if (exclude.contains(f->id) || entered.contains(f->id))
                continue;
            // A top-level folder shows its bare name; at depth 2 the name follows four spaces and
            // the branch mark.
            const QString indent = QString(depth * 2, QLatin1Char(' ')) + (depth > 0 ? QStringLiteral("└ ") : QString());
            out.append({f->id, indent + f->name});
            walk(f->id, depth + 1);
        }
    };
    walk(QString(), 0);
    return out;
}

// "R&D" becomes "R&&D", which a button draws as "R&D". Apply it once only: mkBtn does it already,
// and a second pass would show two ampersands.
QString noMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void iconAfterText(QPushButton* b)
{
    // A button lays its icon out at its leading edge; the opposite direction puts it last.
    b->setLayoutDirection(QGuiApplication::isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
}

QString bidiIsolated(const QString& text)
{
    if (text.isEmpty() || QGuiApplication::layoutDirection() != Qt::RightToLeft || text.isRightToLeft())
        return text;
    // isRightToLeft judges the text by its base direction, so a right-to-left letter further on is
    // looked for here.
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL)
            return text;
    }
    // The right-to-left mark sets the paragraph's direction; the isolate pair around the text
    // keeps its inside left to right.
    return QString(QChar(0x200F)) + QChar(0x2066) + text + QChar(0x2069);
}
