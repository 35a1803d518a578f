#pragma once

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QtTest>
#include <QList>
#include <QString>

#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "tests/support/storefixture.h"
#include "tests/support/storekit.h"
#include "views/flowcalls.h"
#include "views/mainwindow.h"
#include "views/navrow.h"

#include <QVBoxLayout>

// What the views asked the workflows for, recorded in place of the real dialogs.
// The real table comes back when the recorder goes.
struct FlowLog
{
    QList<QList<QString>> importAny;
    QList<QList<Flows::Source>> importSources;
    QList<std::pair<QString, QList<QString>>> openDetail;
    QList<QString> folderMenu;
    QList<QString> newFolder;
    QList<std::pair<QString, QString>> moveFolder; // folder, parent
    QList<std::pair<QList<QString>, QString>> moveItems;
    QList<QList<QString>> deleteItems;
    QList<QString> bulkField;
    QList<QList<Item>> print;
    QString pickAnswer = QStringLiteral("f1"); // the folder the chooser "picks"
    bool deleteAnswer = true;
    QImage shot;

    FlowLog()
    {
        FlowCalls& c = flowCalls();
        c.importAny = [this](const QList<QString>& p) { importAny.append(p); };
        c.importSources = [this](const QList<Flows::Source>& s) { importSources.append(s); };
        c.openDetail = [this](const QString& id, const QList<QString>& ids) { openDetail.append({id, ids}); };
        c.folderMenu = [this](QWidget*, const QString& id, const QPoint&) { folderMenu.append(id); };
        c.newFolder = [this](const QString& parent) { newFolder.append(parent); };
        c.moveFolder = [this](const QString& f, const QString& p) { moveFolder.append({f, p}); };
        c.moveItems = [this](const QList<QString>& ids, const QString& f) { moveItems.append({ids, f}); };
        c.deleteItems = [this](const QList<QString>& ids) {
            deleteItems.append(ids);
            return deleteAnswer;
        };
        c.bulkField = [this](const QString& field, const QString&, const QList<std::pair<QString, QString>>&) {
            bulkField.append(field);
        };
        c.pickFolder = [this](const QString&, const QSet<QString>&, const std::function<void(const QString&)>& cb) {
            cb(pickAnswer);
        };
        c.print = [this](QWidget*, const QList<Item>& items) { print.append(items); };
        c.sheetDialog = [](QWidget*) {};
        c.shoot = [this](QWidget*) { return shot; };
    }
    ~FlowLog() { flowCalls() = realFlowCalls(); }
    FlowLog(const FlowLog&) = delete;
    FlowLog& operator=(const FlowLog&) = delete;
};

// Language, light palette and a signed-in notebook of that user, for a views test.
inline void startViewTest(qint64 user)
{
    I18n::init();
    Theme::apply(false);
    memoryKeyring();
    openStore(Store::I(), user);
}

// Writes a photo of one colour as the item's file of that kind, known to be current.
inline void putPhoto(Store& s, const Item& it, const QString& kind, const QColor& colour)
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = s.blobFile(it.id, kind);
    QDir().mkpath(QFileInfo(path).path());
    img.save(path, "PNG");
    s.blobMeta.insert(Store::bkey(it.id, kind), {QByteArray("e"), it.updated});
}

inline QList<QString> sorted(QList<QString> l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// The rows of the side panel's last render (rows of earlier ones wait for deletion).
// NavRow has no meta-object of its own, so no findChildren.
inline QList<NavRow*> navRows(MainWindow& w)
{
    QList<NavRow*> out;
    for (int i = 0; i < w.sideLay->count(); ++i) {
        if (auto* r = dynamic_cast<NavRow*>(w.sideLay->itemAt(i)->widget()))
            out.append(r);
    }
    return out;
}

inline NavRow* navRow(MainWindow& w, const QString& key)
{
    for (NavRow* r : navRows(w)) {
        if (r->key == key)
            return r;
    }
    return nullptr;
}

// Drags data of format over the row and, when the row takes it, drops it there.
inline void dropOn(NavRow* row, const char* format, const QByteArray& data, bool expectAccept = true)
{
    QVERIFY(row);
    QMimeData mime;
    mime.setData(QString::fromLatin1(format), data);
    QDragEnterEvent enter(QPoint(40, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &enter);
    QCOMPARE(enter.isAccepted(), expectAccept);
    if (!expectAccept)
        return;
    QVERIFY(row->dropHover);
    QDropEvent drop(QPointF(40, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &drop);
    QVERIFY(!row->dropHover);
}
