#include "app/wrapfix.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// What the filter last gave a label: the minimum height and the width it was made for.
constexpr const char* kSetHeight = "_wrapFixHeight";
constexpr const char* kSetWidth = "_wrapFixWidth";

bool wants(const QLabel* l)
{
    if (!l->wordWrap() || !l->isVisible() || l->width() <= 0 || l->maximumHeight() != QWIDGETSIZE_MAX)
        return false;
    const QWidget* p = l->parentWidget();
    return p && p->layout();
}

// QLabel folds its minimum size into its height for width, so a minimum set here before
// would keep a label that became wider too tall. Measure without our own minimum.
int naturalHeight(QLabel* l)
{
    const int ours = l->property(kSetHeight).toInt();
    if (ours <= 0 || l->minimumHeight() != ours)
        return l->heightForWidth(l->width());
    l->setMinimumHeight(0);
    const int h = l->heightForWidth(l->width());
    l->setMinimumHeight(ours);
    return h;
}

// Changing a minimum height starts a layout pass that resizes and repaints the label;
// done from inside those events it can feed itself (a scroll bar that comes and goes).
// So the filter only notes the label, the change waits for the event loop, and the
// events our own change causes are ignored.
class WrapFix : public QObject
{
public:
    explicit WrapFix(QObject* parent) : QObject(parent)
    {
        timer.setSingleShot(true);
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, &WrapFix::apply);
    }

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (applying || (e->type() != QEvent::Paint && e->type() != QEvent::Resize) || !obj->isWidgetType())
            return false;
        auto* l = qobject_cast<QLabel*>(obj);
        if (!l || !wants(l) || pending.contains(l))
            return false;
        const int min = l->minimumHeight();
        const int hfw = l->heightForWidth(l->width());
        const bool grow = hfw > 0 && hfw != min;
        const bool mayShrink = min > 0 && min == l->property(kSetHeight).toInt() &&
                               l->width() > l->property(kSetWidth).toInt();
        if (grow || mayShrink) {
            pending.append(l);
            timer.start();
        }
        return false;
    }

private:
    void apply()
    {
        applying = true;
        const QList<QPointer<QLabel>> labels = std::exchange(pending, {});
        for (const QPointer<QLabel>& l : labels) {
            if (!l || !wants(l))
                continue;
            const int h = naturalHeight(l);
            if (h > 0 && h != l->minimumHeight())
                l->setMinimumHeight(h);
            l->setProperty(kSetHeight, l->minimumHeight());
            l->setProperty(kSetWidth, l->width());
        }
        applying = false;
    }

    QList<QPointer<QLabel>> pending;
    QTimer timer;
    bool applying = false;
};

} // namespace

void installWrapFix()
{
    static WrapFix* f = [] {
        auto* w = new WrapFix(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    Q_UNUSED(f);
}
