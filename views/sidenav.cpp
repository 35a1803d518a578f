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

NavRow* newRow(QWidget* side)
{
    auto* r = new NavRow(side);
    r->setFixedHeight(36);
    r->setMouseTracking(true);
    r->setCursor(Qt::PointingHandCursor);
    r->setAcceptDrops(true);
    r->setAttribute(Qt::WA_Hover);
    return r;
}

} // namespace

void MainWindow::renderSide()
{
    const int scroll = sideScroll->verticalScrollBar()->value();
    const Store& st = Store::I();
    const QList<FolderRow> tree = folderTree(st.folders, st.items, I18n::code());

    // The panel: the four views, the folders' head and hint, a row per folder, the
    // language head and row, a stretch. Everything stays where it is and is reset as
    // new: making, polishing and deleting a thousand rows per render, or taking them
    // out and putting them back (each lays the panel out again), would cost more than
    // the render itself. Only the number of folder rows changes.
    auto* folderHead = side->findChild<QWidget*>(QStringLiteral("folderHead"), Qt::FindDirectChildrenOnly);
    auto* hint = side->findChild<QLabel*>(QStringLiteral("folderHint"), Qt::FindDirectChildrenOnly);
    auto* langHead = side->findChild<QLabel*>(QStringLiteral("langHead"), Qt::FindDirectChildrenOnly);
    const bool built = folderHead && hint && langHead;
    const int folderRows = built ? sideLay->count() - 9 : 0;
    const int rows = int(tree.size());
    // Each row that shows in a shown panel lays the whole panel out at once: quadratic
    // for a deep tree of new rows. Built hidden, the panel lays out once.
    const bool shown = side->isVisible() && rows > folderRows;
    if (shown)
        side->hide();

    if (!built) {
        clearLayout(sideLay);
        for (int i = 0; i < 4; ++i)
            sideLay->addWidget(newRow(side));
        // Made with their parents, so that their style sheets are applied once, as
        // they show.
        folderHead = new QWidget(side);
        folderHead->setObjectName(QStringLiteral("folderHead"));
        QHBoxLayout* sl = row(8);
        folderHead->setLayout(sl);
        sl->setContentsMargins(8, 20, 0, 8);
        QLabel* folders = mkLabel(T(QStringLiteral("폴더")), QString(), folderHead);
        folders->setStyleSheet(sectionStyle());
        sl->addWidget(folders);
        sl->addStretch(1);
        QPushButton* add = mkBtn(T(QStringLiteral("새 폴더")), QStringLiteral("plus"), QString(), true, folderHead);
        connect(add, &QPushButton::clicked, this, [] { flowCalls().newFolder(QString()); });
        sl->addWidget(add);
        sideLay->addWidget(folderHead);
        hint = mkLabel(QString(), QStringLiteral("hint"), side);
        hint->setObjectName(QStringLiteral("folderHint"));
        hint->setContentsMargins(8, 2, 8, 4);
        sideLay->addWidget(hint);
        langHead = mkLabel(langTip(), QString(), side);
        langHead->setObjectName(QStringLiteral("langHead"));
        langHead->setStyleSheet(sectionStyle());
        langHead->setContentsMargins(8, 20, 8, 8);
        sideLay->addWidget(langHead);
        sideLay->addWidget(newRow(side));
        sideLay->addStretch(1);
    }
    for (int i = folderRows; i < rows; ++i)
        sideLay->insertWidget(6 + i, newRow(side));
    for (int i = rows; i < folderRows; ++i) {
        QLayoutItem* item = sideLay->takeAt(6 + rows);
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    hint->setText(st.folders.isEmpty() ? T(QStringLiteral("폴더를 만들어 오답을 정리하세요"))
                                       : T(QStringLiteral("드래그로 오답/폴더를 옮길 수 있어요")));

    int unfiled = 0, due = 0;
    for (const Item& it : st.items) {
        unfiled += it.folderId.isEmpty();
        due += it.isDue();
    }

    // Row n of the panel (0 to 3 the views, then the folders, the language last), reset
    // as new; repainted only when it shows something else.
    auto setRow = [this](int at, const QString& key, const QString& icon, const QString& label, const QString& pill,
                         int depth, bool isFolder) {
        auto* r = static_cast<NavRow*>(sideLay->itemAt(at)->widget());
        const bool active = key == state.view;
        if (r->hover || r->dropHover || r->icon != icon || r->label != label || r->badge != pill || r->active != active
            || r->depth != depth || r->isFolder != isFolder)
            r->update();
        r->onMenu = nullptr;
        r->onDrop = nullptr;
        r->hover = false;
        r->dropHover = false;
        r->pressPos = QPoint();
        r->key = key;
        r->icon = icon;
        r->label = label;
        r->badge = pill;
        r->active = active;
        r->depth = depth;
        r->isFolder = isFolder;
        r->onClick = [this, key] {
            state.view = key;
            state.selected.clear();
            render();
        };
        return r;
    };

    setRow(0, QStringLiteral("home"), QStringLiteral("home"), T(QStringLiteral("홈")), QString(), 0, false);
    setRow(1, QStringLiteral("all"), QStringLiteral("layers"), T(QStringLiteral("전체")),
           QString::number(st.items.size()), 0, false);
    setRow(2, QStringLiteral("due"), QStringLiteral("bell"), T(QStringLiteral("오늘 복습")), QString::number(due), 0,
           false);
    NavRow* none = setRow(3, QStringLiteral("none"), QStringLiteral("inbox"), T(QStringLiteral("미분류")),
                          QString::number(unfiled), 0, false);
    none->onDrop = [](const QList<QString>& ids, const QString& folder) {
        if (!ids.isEmpty())
            flowCalls().moveItems(ids, QString());
        else if (!folder.isEmpty())
            flowCalls().moveFolder(folder, QString());
    };

    for (int i = 0; i < rows; ++i) {
        const FolderRow& fr = tree[i];
        const Folder& f = st.folders[fr.index];
        const QString id = f.id;
        NavRow* r = setRow(6 + i, id, QStringLiteral("folder"), f.name, QString::number(fr.count), fr.depth, true);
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

    NavRow* langRow = setRow(7 + rows, QStringLiteral("__lang"), QStringLiteral("globe"), I18n::name(I18n::code()),
                             I18n::code().toUpper(), 0, false);
    const QPointer<NavRow> langAnchor(langRow);
    langRow->onClick = [this, langAnchor] {
        if (langAnchor)
            langMenu(langAnchor);
    };

    if (shown)
        side->show();
    QTimer::singleShot(0, this, [this, scroll] { sideScroll->verticalScrollBar()->setValue(scroll); });
}
