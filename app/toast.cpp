/*
 * Shows messages in one reusable label that is a child of the target window, resized and placed
 * again for each text. Three statics inside the function carry the state from call to call: the
 * label, the single-shot timer that ends the display, and the fade in progress. A call stops a
 * running fade, lays the text out and restarts the timer. The timer's handler then starts the
 * fade, and the end of the fade hides the label.
 */
#include "app/toast.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

#include "app/theme.h"

namespace {

QWidget* targetWindow(QWidget* widget)
{
    if (widget)
        return widget->window();
    if (QWidget* w = QApplication::activeWindow())
        return w;
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    }
    return nullptr;
}

} // namespace

void toast(const QString& text, QWidget* widget, ToastAt at)
{
    static QPointer<QLabel> lab;
    static QTimer* hide = nullptr;
    static QPointer<QPropertyAnimation> fade;

    QWidget* win = targetWindow(widget);
    if (!win)
        return;
    // The label is null again once its window was destroyed and took it along. A child widget
    // cannot be seen outside its window, so another window needs a new label.
    if (!lab || lab->window() != win) {
        if (lab)
            lab->deleteLater();
        lab = new QLabel(win);
        lab->setAttribute(Qt::WA_TransparentForMouseEvents);
        lab->setAlignment(Qt::AlignCenter);
        lab->setTextFormat(Qt::PlainText); // server errors and file names are not markup
        lab->setStyleSheet(QStringLiteral("background:%1;color:%2;padding:11px 20px;border-radius:12px;font-weight:500;")
                               .arg(Theme::P().tx.name(), Theme::P().card.name()));
        lab->setGraphicsEffect(new QGraphicsOpacityEffect(lab));
    }
    if (!hide) {
        hide = new QTimer(qApp);
        hide->setSingleShot(true);
        QObject::connect(hide, &QTimer::timeout, qApp, [] {
            if (!lab)
                return;
            auto* a = new QPropertyAnimation(lab->graphicsEffect(), "opacity", lab);
            a->setDuration(250);
            a->setStartValue(1.0);
            a->setEndValue(0.0);
            // A copy, because the static may point to another window's label by the time this fade
            // ends.
            const QPointer<QLabel> l = lab;
            QObject::connect(a, &QPropertyAnimation::finished, a, [l] {
                if (l)
                    l->hide();
            });
            fade = a;
            a->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    // A fade still running would hide the new message early.
    if (fade)
        fade->stop();

    lab->setText(text);
    // A 500 pixel wide window allows 440; a 1000 pixel one is held to 560.
    const int maxW = std::min(int(win->width() * 0.88), 560);
    lab->setMaximumWidth(maxW);
    // One line while it fits: a word-wrapped label's own size hint breaks short texts.
    lab->setWordWrap(false);
    // Drops the minimum width a wrapped message left behind, which would keep a short text wide.
    lab->setMinimumWidth(0);
    if (lab->sizeHint().width() > maxW) {
        lab->setWordWrap(true);
        lab->setMinimumWidth(maxW);
    }
    lab->adjustSize();
    // Over a dialog it keeps clear of the footer's buttons.
    int bottom = win->height() - 30;
    // Only a direct child has its y() in the window's coordinates, which the label's position uses
    // too.
    if (const QWidget* foot = win->findChild<QWidget*>(QStringLiteral("dlgFooter"), Qt::FindDirectChildrenOnly);
        foot && foot->isVisible())
        bottom = std::min(bottom, foot->y() - 6);
    lab->move((win->width() - lab->width()) / 2, at == ToastAt::Top ? 14 : bottom - lab->height());
    static_cast<QGraphicsOpacityEffect*>(lab->graphicsEffect())->setOpacity(1.0);
    lab->show();
    lab->raise();
    hide->start(2200);
}
