#pragma once

#include <QList>
#include <QString>

#include "data/models.h"

// One line of the folder tree as the side navigation lists it.
struct FolderRow
{
    int index = 0; // position in the folder list
    int depth = 0;
    int count = 0; // items in the folder and every folder below it
};

// The folder tree in display order: depth first, each folder followed by its subtree,
// siblings by name. Folders from a server or a backup may name a missing parent or
// form a cycle; those are listed at the top level instead of vanishing with their
// items, so every folder appears exactly once. The walk keeps its own stack, so a
// chain thousands deep is fine. A folder's count matches what its view lists: on a
// cycle that is the whole cycle with everything below it.
QList<FolderRow> folderTree(const QList<Folder>& folders, const QList<Item>& items, const QString& lang);
