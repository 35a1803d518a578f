#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "data/models.h"
#include "views/activity.h"

class QFrame;

// The dashboard's analysis panels, each a titled card built afresh on every rebuild.
namespace HomePanels {

QFrame* calendar(const Activity& activity, int width, QWidget* parent = nullptr);
QFrame* upcoming(const QList<Item>& items, QWidget* parent = nullptr);
QFrame* subjects(const QList<Item>& items, QWidget* parent = nullptr);
QFrame* mistakes(const QList<Item>& items, QWidget* parent = nullptr);
// Adds the ids of its rows to waiting: a photo arriving for one rebuilds the dashboard.
QFrame* repeated(const QList<Item>& items, int width, QSet<QString>& waiting, QWidget* parent = nullptr);
// Takes the place of all the others while the notebook is empty.
QFrame* gettingStarted(QWidget* parent = nullptr);

} // namespace HomePanels
