#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "data/models.h"
#include "views/activity.h"

class QFrame;

// The dashboard's analysis panels, each a titled card built afresh on every rebuild.
namespace HomePanels {

QFrame* calendar(const Activity& activity, int width);
QFrame* upcoming(const QList<Item>& items);
QFrame* subjects(const QList<Item>& items);
QFrame* mistakes(const QList<Item>& items);
// Adds the ids of its rows to waiting: a photo arriving for one rebuilds the dashboard.
QFrame* repeated(const QList<Item>& items, int width, QSet<QString>& waiting);
// Takes the place of all the others while the notebook is empty.
QFrame* gettingStarted();

} // namespace HomePanels
