// Organising the notebook: the folder menu and chooser, creating, moving and deleting
// folders, and moving, deleting and bulk-editing items.
#include "capture/flows.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>

#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/popmenu.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/store.h"
#include "data/times.h"
#include "review/sheet.h"
#include "views/mainwindow.h"

namespace {

// Folder and item changes here share one pattern: ask in a modal dialog if needed, check that the
// session and the ids still hold, then save edited copies through Store. Dialogs run a nested
// event loop, so anything looked up before one may be out of date after it. folderMenu() is the
// hub that leads to creating, moving and deleting folders, with pickFolder() supplying the target
// for a move. Bulk edits take their items from the main window's selection, while moving and
// deleting items clear it.
QWidget* win()
{
    return MainWindow::I();
}

// A folder the user picked may have been deleted by a sync while the question was
// open; filing something under it would leave a dangling parent.
bool targetGone(const QString& folderId)
{
    // An empty id means no folder, which is always a valid target.
    if (folderId.isEmpty() || Store::I().folder(folderId))
        return false;
    toast(T(QStringLiteral("그 폴더는 이제 없어요")), win());
    return true;
}

// A small chooser: one combo box, Cancel and a confirming button. The chosen value,
// or a null string when cancelled or when the window or session went away meanwhile.
QString chooseOne(const QString& title, const ComboOptions& options, const QString& okText)
{
    // Taken before the dialog opens, so that g.ok() afterwards can tell whether the window and
    // session are still the ones that asked.
    SessionGuard g(win());
    Dlg d(win(), title, {}, 420);
    QComboBox* box = combo(options, QString());
    d.body->addWidget(box);
    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QPushButton* ok = mkBtn(okText, {}, QStringLiteral("pri"));
    d.buttons()->addWidget(cancel);
    d.buttons()->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    ok->setDefault(true);
    const bool accepted = d.exec() == QDialog::Accepted;
    if (!accepted || !g.ok())
        return {};
    const QString v = box->currentData().toString();
    // Null is reserved for "no answer". A choice whose value is empty, such as no folder, must
    // come back as an empty but non-null string, or callers would take it for a cancel.
    return v.isNull() ? QStringLiteral("") : v;
}

void clearSelection()
{
    if (MainWindow* w = MainWindow::I())
        w->state.selected.clear();
}

} // namespace

void Flows::folderMenu(QWidget* anchor, const QString& folderId, const QPoint& position)
{
    const Folder* f = Store::I().folder(folderId);
    if (!f)
        return;
    // The menu actions run later, so they capture copies of the id and name instead of the Store
    // pointer or the caller's reference.
    const QString id = folderId;
    const QString name = f->name;
    QList<MenuItem> entries;
    entries.append({QStringLiteral("plus"), T(QStringLiteral("하위 폴더")), [id] { newFolder(id); }});
    entries.append({QStringLiteral("pen"), T(QStringLiteral("이름 변경")), [id, name] {
                        SessionGuard g(win());
                        bool ok = false;
                        const QString text = promptBox(win(), T(QStringLiteral("폴더 이름")), name, &ok).trimmed();
                        if (!ok || text.isEmpty() || !g.ok())
                            return;
                        // Looked up again after the prompt: the folder may be gone, and saving a
                        // copy of the fresh record keeps other changes made meanwhile, such as a
                        // new parent.
                        const Folder* now = Store::I().folder(id);
                        if (!now)
                            return;
                        Folder copy = *now;
                        copy.name = text;
                        Store::I().saveFolder(copy);
                    }});
    entries.append({QStringLiteral("folder"), T(QStringLiteral("폴더 이동")), [id, name] {
                        // The folder's own subtree is excluded from the choices, since
                        // moveFolder() would refuse those targets.
                        pickFolder(T(QStringLiteral("\"{name}\" 폴더 이동"), {{QStringLiteral("name"), name}}),
                                   Store::I().descendants(id), [id](const QString& to) { moveFolder(id, to); });
                    }});
    entries.append({QStringLiteral("printer"), T(QStringLiteral("폴더 인쇄")), [id] {
                        // Collected when the entry is clicked, so the printout covers the subtree
                        // as it is then.
                        const QSet<QString> set = Store::I().descendants(id);
                        QList<Item> items;
                        for (const Item& it : Store::I().items) {
                            if (!it.folderId.isEmpty() && set.contains(it.folderId))
                                items.append(it);
                        }
                        Sheet::print(win(), items);
                    }});
    entries.append({QStringLiteral("trash"), T(QStringLiteral("삭제")), [id] { deleteFolder(id); }});
    popMenu(anchor, entries, position);
}

// The callback may receive an empty id, which stands for no folder; it is not called when the
// dialog is cancelled or the session ends.
void Flows::pickFolder(const QString& title, const QSet<QString>& excluded,
                       const std::function<void(const QString&)>& callback)
{
    const QString chosen = chooseOne(title, folderOpts(excluded, QString()), T(QStringLiteral("확인")));
    if (!chosen.isNull() && callback)
        callback(chosen);
}

void Flows::newFolder(const QString& parentId)
{
    QString text = T(QStringLiteral("새 폴더 이름"));
    if (!parentId.isEmpty())
        text += QLatin1Char(' ') + T(QStringLiteral("(상위: {p})"), {{QStringLiteral("p"), Store::I().folderPath(parentId)}});
    SessionGuard g(win());
    bool ok = false;
    const QString name = promptBox(win(), text, QString(), &ok).trimmed();
    // The order matters: g.ok() comes before targetGone(), so a lost session ends quietly without
    // a folder lookup or a toast.
    if (!ok || name.isEmpty() || !g.ok() || targetGone(parentId))
        return;
    Folder f;
    f.id = uid();
    f.name = name;
    f.parentId = parentId;
    f.created = nowMs();
    Store::I().saveFolder(f);
}

void Flows::moveFolder(const QString& folderId, const QString& parentId)
{
    Store& s = Store::I();
    // Putting A under its own child B would make each the ancestor of the other and cut both off
    // from the top level.
    if (!parentId.isEmpty() && s.descendants(folderId).contains(parentId)) {
        toast(T(QStringLiteral("자기 하위 폴더로는 이동할 수 없어요")), win());
        return;
    }
    const Folder* f = s.folder(folderId);
    // Choosing the present parent saves nothing, which avoids a pointless write.
    if (!f || f->parentId == parentId || targetGone(parentId))
        return;
    Folder copy = *f;
    copy.parentId = parentId;
    s.saveFolder(copy);
}

void Flows::deleteFolder(const QString& folderId)
{
    Store& s = Store::I();
    const Folder* f = s.folder(folderId);
    if (!f)
        return;
    // Builds copies of the subtree's items with their folder cleared and saves nothing itself. It
    // runs twice: once to count for the question, and again after the answer for the copies that
    // are saved.
    auto affected = [&s, folderId] {
        const QSet<QString> set = s.descendants(folderId);
        QList<Item> out;
        for (const Item& it : s.items) {
            if (!it.folderId.isEmpty() && set.contains(it.folderId)) {
                Item copy = it;
                copy.folderId.clear();
                out.append(copy);
            }
        }
        return out;
    };
    const QString text = T(QStringLiteral("\"{name}\" 폴더를 삭제할까요?"), {{QStringLiteral("name"), f->name}}) +
                         QLatin1Char('\n') +
                         T(QStringLiteral("하위 폴더도 함께 삭제되고, 안의 오답 {n}개는 '미분류'로 이동합니다. (오답은 삭제되지 않아요)"),
                           {{QStringLiteral("n"), affected().size()}});
    SessionGuard g(win());
    // The folder may have been deleted elsewhere while the question was open; then nothing is left
    // to do.
    if (!confirmBox(win(), text) || !g.ok() || !s.folder(folderId))
        return;
    // The tree and the items may have changed while the question was open.
    const QSet<QString> set = s.descendants(folderId);
    const QList<Item> items = affected();
    // Items are released before their folders go, so no saved item points at a deleted folder in
    // between.
    if (!items.isEmpty())
        s.saveItems(items);
    s.deleteFolders(set);
    // state.view holds a folder id while a folder is shown. The set was taken before the deletion,
    // so it still tells whether that folder was among those removed.
    if (MainWindow* w = MainWindow::I(); w && set.contains(w->state.view))
        w->setView(QStringLiteral("all"));
}

void Flows::moveItems(const QList<QString>& ids, const QString& folderId)
{
    Store& s = Store::I();
    if (targetGone(folderId))
        return;
    QList<Item> copies;
    for (const QString& id : ids) {
        // Ids that no longer exist are skipped. An empty folderId takes the items out of their
        // folders.
        if (const Item* it = s.item(id)) {
            Item copy = *it;
            copy.folderId = folderId;
            copies.append(copy);
        }
    }
    s.saveItems(copies);
    clearSelection();
    toast(T(QStringLiteral("{n}개를 이동했어요"), {{QStringLiteral("n"), ids.size()}}), win());
}

// Returns true only after the deletion was requested; an empty list, a cancel or a lost session
// gives false, and the selection then stays.
bool Flows::deleteItems(const QList<QString>& ids)
{
    if (ids.isEmpty())
        return false;
    SessionGuard g(win());
    // Deleting cannot be undone: a stray Enter cancels.
    if (!confirmBox(win(), T(QStringLiteral("오답 {n}개를 완전히 삭제할까요?"), {{QStringLiteral("n"), ids.size()}}),
                    BoxDefault::Cancel) ||
        !g.ok())
        return false;
    Store::I().deleteItems(ids);
    clearSelection();
    toast(T(QStringLiteral("삭제했어요")), win());
    return true;
}

void Flows::bulkField(const QString& field, const QString& label, const QList<std::pair<QString, QString>>& choices)
{
    if (!MainWindow::I())
        return;
    const QString value = chooseOne(T(QStringLiteral("{label} 일괄 변경"), {{QStringLiteral("label"), label}}), choices,
                                    T(QStringLiteral("적용")));
    // Fetched again because the window may have closed while the chooser was open.
    MainWindow* w = MainWindow::I();
    // Only null stops here; an empty value is a real choice and clears the field.
    if (value.isNull() || !w)
        return;
    Store& s = Store::I();
    QList<Item> copies;
    // The selection is read after the dialog, so the change applies to what is selected now.
    // as_const keeps the loop from detaching the shared container.
    for (const QString& id : std::as_const(w->state.selected)) {
        const Item* it = s.item(id);
        if (!it)
            continue;
        Item copy = *it;
        if (field == QLatin1String("subject"))
            copy.subject = value;
        else if (field == QLatin1String("errType"))
            copy.errType = value;
        else if (field == QLatin1String("status"))
            copy.status = value;
        copies.append(copy);
    }
    s.saveItems(copies);
}
