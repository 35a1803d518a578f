#include "views/homeview.h"

#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/widgets.h"
#include "views/mainwindow.h"

HomeView::HomeView(QWidget* parent)
    : QWidget(parent)
    , m_lay(new QVBoxLayout(this))
{
    m_lay->setContentsMargins(26, 22, 26, 22);
    m_lay->setSpacing(10);
}

void HomeView::rebuild()
{
    clearLayout(m_lay);
    const auto* w = qobject_cast<const MainWindow*>(window()); // its own, even while it goes
    const int n = w ? int(w->state.ids.size()) : 0;
    QHBoxLayout* title = row(8);
    title->addWidget(mkLabel(T(QStringLiteral("홈")), QStringLiteral("h2")));
    title->addWidget(mkLabel(T(QStringLiteral("{n}개"), {{QStringLiteral("n"), n}}), QStringLiteral("cnt")));
    title->addStretch(1);
    m_lay->addLayout(title);
    m_lay->addStretch(1);
}

void HomeView::blobReady(const QString& id)
{
    Q_UNUSED(id); // the dashboard shows no photos yet
}
