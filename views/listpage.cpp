#include "views/listpage.h"

#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/widgets.h"
#include "views/mainwindow.h"

ListPage::ListPage(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 22, 18, 0);
    outer->setSpacing(0);
    auto* head = new QWidget;
    m_headLay = new QVBoxLayout(head);
    m_headLay->setContentsMargins(0, 0, 8, 6);
    m_headLay->setSpacing(10);
    outer->addWidget(head);
    outer->addStretch(1);
}

void ListPage::rebuild()
{
    clearLayout(m_headLay);
    // Its own window, not MainWindow::I(): a window on its way out must not write
    // into the state of the one that replaces it.
    auto* w = qobject_cast<MainWindow*>(window());
    if (!w)
        return;
    const QList<Item> items = w->visibleItems();
    w->state.ids.clear();
    for (const Item& it : items)
        w->state.ids.append(it.id);

    QHBoxLayout* title = row(8);
    title->addWidget(mkLabel(w->viewTitle(), QStringLiteral("h2")));
    title->addWidget(mkLabel(T(QStringLiteral("{n}개"), {{QStringLiteral("n"), int(items.size())}}),
                             QStringLiteral("cnt")));
    title->addStretch(1);
    m_headLay->addLayout(title);
}

void ListPage::blobReady(const QString& id)
{
    Q_UNUSED(id); // no cards to repaint yet
}
