// The side navigation: fixed views, the folder tree with counts, the language row.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/langmenu.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/store.h"
#include "views/flowcalls.h"
#include "views/foldertree.h"
#include "views/mainwindow.h"
#include "views/navrow.h"

namespace {

QString sectionStyle()
{
    return QStringLiteral("font-size:11px;font-weight:600;color:%1;letter-spacing:1px;").arg(Theme::P().sub.name());
}

} // namespace

void MainWindow::renderSide()
{
    const int scroll = sideScroll->verticalScrollBar()->value();
    // Rows added to a shown panel each show later and lay the whole panel out again;
    // with a deep tree that is quadratic. Built hidden, the panel lays out once.
    const bool shown = side->isVisible();
    if (shown)
        side->hide();
    // Rows are kept and handed out again, each reset as new: making, polishing and
    // deleting a thousand widgets per render would cost more than the render itself.
    QList<NavRow*> pool;
    for (int i = sideLay->count() - 1; i >= 0; --i) {
        if (auto* r = dynamic_cast<NavRow*>(sideLay->itemAt(i)->widget())) {
            delete sideLay->takeAt(i);
            pool.append(r);
        }
    }
    clearLayout(sideLay);

    const Store& st = Store::I();
    int unfiled = 0, due = 0;
    for (const Item& it : st.items) {
        unfiled += it.folderId.isEmpty();
        due += it.isDue();
    }

    auto addRow = [this, &pool](const QString& key, const QString& icon, const QString& label, int badge, int depth,
                                bool isFolder) {
        NavRow* r = pool.isEmpty() ? nullptr : pool.takeLast();
        if (!r) {
            r = new NavRow(side);
            r->setFixedHeight(36);
            r->setMouseTracking(true);
            r->setCursor(Qt::PointingHandCursor);
            r->setAcceptDrops(true);
            r->setAttribute(Qt::WA_Hover);
        }
        r->onMenu = nullptr;
        r->onDrop = nullptr;
        r->hover = false;
        r->dropHover = false;
        r->pressPos = QPoint();
        r->update();
        r->key = key;
        r->icon = icon;
        r->label = label;
        r->badge = badge >= 0 ? QString::number(badge) : QString();
        r->active = key == state.view;
        r->depth = depth;
        r->isFolder = isFolder;
        r->onClick = [this, key] {
            state.view = key;
            state.selected.clear();
            render();
        };
        sideLay->addWidget(r);
        return r;
    };

    addRow(QStringLiteral("home"), QStringLiteral("home"), T(QStringLiteral("홈")), -1, 0, false);
    addRow(QStringLiteral("all"), QStringLiteral("layers"), T(QStringLiteral("전체")), int(st.items.size()), 0, false);
    addRow(QStringLiteral("due"), QStringLiteral("bell"), T(QStringLiteral("오늘 복습")), due, 0, false);
    NavRow* none = addRow(QStringLiteral("none"), QStringLiteral("inbox"), T(QStringLiteral("미분류")), unfiled, 0, false);
    none->onDrop = [](const QList<QString>& ids, const QString& folder) {
        if (!ids.isEmpty())
            flowCalls().moveItems(ids, QString());
        else if (!folder.isEmpty())
            flowCalls().moveFolder(folder, QString());
    };

    auto* section = new QWidget(side);
    QHBoxLayout* sl = row(8);
    section->setLayout(sl);
    sl->setContentsMargins(8, 20, 0, 8);
    QLabel* folders = mkLabel(T(QStringLiteral("폴더")));
    folders->setStyleSheet(sectionStyle());
    sl->addWidget(folders);
    sl->addStretch(1);
    QPushButton* add = mkBtn(T(QStringLiteral("새 폴더")), QStringLiteral("plus"), QString(), true);
    connect(add, &QPushButton::clicked, this, [] { flowCalls().newFolder(QString()); });
    sl->addWidget(add);
    sideLay->addWidget(section);

    QLabel* hint = mkLabel(st.folders.isEmpty() ? T(QStringLiteral("폴더를 만들어 오답을 정리하세요"))
                                                : T(QStringLiteral("드래그로 오답/폴더를 옮길 수 있어요")),
                           QStringLiteral("hint"));
    hint->setContentsMargins(8, 2, 8, 4);
    sideLay->addWidget(hint);

    for (const FolderRow& fr : folderTree(st.folders, st.items, I18n::code())) {
        const Folder& f = st.folders[fr.index];
        const QString id = f.id;
        NavRow* r = addRow(id, QStringLiteral("folder"), f.name, fr.count, fr.depth, true);
        const QPointer<NavRow> anchor(r);
        r->onMenu = [anchor, id] {
            if (anchor)
                flowCalls().folderMenu(anchor, id, QPoint(-1, -1));
        };
        r->onDrop = [id](const QList<QString>& ids, const QString& folder) {
            if (!ids.isEmpty())
                flowCalls().moveItems(ids, id);
            else if (!folder.isEmpty() && folder != id)
                flowCalls().moveFolder(folder, id);
        };
    }

    QLabel* langLabel = mkLabel(langTip());
    langLabel->setStyleSheet(sectionStyle());
    langLabel->setContentsMargins(8, 20, 8, 8);
    sideLay->addWidget(langLabel);

    NavRow* langRow = addRow(QStringLiteral("__lang"), QStringLiteral("globe"), I18n::name(I18n::code()), -1, 0, false);
    langRow->badge = I18n::code().toUpper();
    const QPointer<NavRow> langAnchor(langRow);
    langRow->onClick = [this, langAnchor] {
        if (langAnchor)
            langMenu(langAnchor);
    };
    sideLay->addStretch(1);
    for (NavRow* r : pool) {
        r->hide();
        r->deleteLater();
    }

    if (shown)
        side->show();
    QTimer::singleShot(0, this, [this, scroll] { sideScroll->verticalScrollBar()->setValue(scroll); });
}
