#pragma once

#include <QList>
#include <QSet>
#include <QString>

// What the main window shows: the view, the search, the filters, the sort and the
// selection. A plain value; a new window after a change of language gets a copy.
struct ViewState
{
    QString view = QStringLiteral("home"); // "home", "all", "due", "none" or a folder id
    QString query;                         // the search field's text as typed
    QString subject;                       // exact filters; empty = any
    QString errType;
    QString status;
    QString sort = QStringLiteral("new"); // "new", "old", "subject", "title", "due", "diff"
    bool selectMode = false;
    QSet<QString> selected;
    QList<QString> ids; // the items on screen, in screen order
};
