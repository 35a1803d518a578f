#pragma once

#include <QList>
#include <QString>

#include "app/dlg.h"

struct Item;

// One item in full with the actions on it, paging through the caller's list. The page
// is rebuilt from the store after every action of its own, on paging and when a photo
// of the shown item arrives; the dialog closes itself once the item is gone.
class DetailDlg : public Dlg
{
    Q_OBJECT

public:
    DetailDlg(QWidget* parent, const QList<QString>& ids, int index);
    ~DetailDlg() override;

    void draw();
    void review(const QString& id, bool right);

    QList<QString> ids;
    int index = 0;
    bool showAnswer = false;
    QWidget* page = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void go(int to);
    void arrow(int key);
    QWidget* photoColumn(const Item& it);
    QWidget* infoColumn(const Item& it);
    void edit(const QString& id);
    void move(const QString& id);
    void print(const QString& id);
    void savePhoto(const QString& id);
    void remove(const QString& id);
};
