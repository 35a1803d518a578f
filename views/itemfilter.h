#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "data/models.h"
#include "views/viewstate.h"

// Whether a view names a folder (every other view lists without a folder restriction).
bool isFolderView(const QString& view);

// The items of a view in the order shown: the view's restriction, the exact filters,
// the search, then a stable sort. folders holds the folder shown and every folder below
// it (only read on a folder view); lang names the collation of the text sorts.
QList<Item> visibleItems(const QList<Item>& items, const ViewState& state, const QSet<QString>& folders,
                         const QString& lang);
// The same items as pointers into items, for callers that only read them before items
// changes.
QList<const Item*> visibleRefs(const QList<Item>& items, const ViewState& state, const QSet<QString>& folders,
                               const QString& lang);
