/*
 * Watches focus changes in the whole application and notes on each button or scroll area whether
 * the keyboard brought the focus. FocusWatch reads the reason from the event, and mark stores the
 * answer in a property and updates the look. A button is repolished, while a scroll area gets a
 * child widget that paints the ring; keyboardFocused reads the same property.
 */
#include "app/focusring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollArea>

#include "app/theme.h"
#include "app/widgets.h"

namespace {

const char* const PROP = "kbfocus";

// The ring of a scroll area that took the focus (the side panel, the dashboard): drawn
// over its edge, so the page does not move when it comes and goes.
class AreaRing : public QWidget
{
public:
    explicit AreaRing(QScrollArea* area) : QWidget(area)
    {
        // ringArea finds the ring by this name, so an area has one ring that is hidden and reused.
        setObjectName(QStringLiteral("focusRing"));
        // The ring covers the whole area and would otherwise take its clicks and wheel turns.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // A child does not follow its parent's size by itself, so the filter watches for resizes.
        area->installEventFilter(this);
        setGeometry(area->rect());
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == parent() && e->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(o)->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::P().ac, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path; the inset of 1 keeps its outer half inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

void ringArea(QScrollArea* area, bool on)
{
    QWidget* ring = area->findChild<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    if (!on) {
        if (ring)
            ring->hide();
        return;
    }
    if (!ring)
        ring = new AreaRing(area);
    // Children added to the area since the last time would otherwise lie above the ring.
    ring->raise();
    ring->show();
}

void mark(QWidget* w, bool on)
{
    // An unset property reads as false, so a plain mouse click on an unmarked button restyles
    // nothing.
    if (w->property(PROP).toBool() == on)
        return;
    w->setProperty(PROP, on);
    if (auto* area = qobject_cast<QScrollArea*>(w))
        ringArea(area, on);
    else
        repolish(w);
}

class FocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if ((t == QEvent::FocusIn || t == QEvent::FocusOut)
            && (qobject_cast<QAbstractButton*>(o) || qobject_cast<QScrollArea*>(o))) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
            // Leaving and coming back to the window (or a menu over it) keeps the ring as it was.
            if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
                const bool keys = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
                // Losing focus for any other reason clears the mark, whichever way the focus had
                // come.
                mark(static_cast<QWidget*>(o), t == QEvent::FocusIn && keys);
            }
        }
        // False lets the event go on to its widget; this filter only looks.
        return false;
    }
};

} // namespace

void watchKeyboardFocus()
{
    static FocusWatch* watch = nullptr;
    // Without an application nothing is stored, so a later call can still install the filter.
    if (watch || !qApp)
        return;
    watch = new FocusWatch(qApp);
    qApp->installEventFilter(watch);
}

bool keyboardFocused(const QWidget* w)
{
    return w && w->property(PROP).toBool();
}
