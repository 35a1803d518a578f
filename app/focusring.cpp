#include "app/focusring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>

#include "app/widgets.h"

namespace {

const char* const PROP = "kbfocus";

void mark(QWidget* w, bool on)
{
    if (w->property(PROP).toBool() == on)
        return;
    w->setProperty(PROP, on);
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
        if ((t == QEvent::FocusIn || t == QEvent::FocusOut) && qobject_cast<QAbstractButton*>(o)) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
            // Leaving and coming back to the window (or a menu over it) keeps the ring as it was.
            if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
                const bool keys = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
                mark(static_cast<QWidget*>(o), t == QEvent::FocusIn && keys);
            }
        }
        return false;
    }
};

} // namespace

void watchKeyboardFocus()
{
    static FocusWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new FocusWatch(qApp);
    qApp->installEventFilter(watch);
}

bool keyboardFocused(const QWidget* w)
{
    return w && w->property(PROP).toBool();
}
