#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

struct Item;

// Study figures per day, computed afresh from the notebook whenever they are shown.
struct Activity
{
    QHash<QString, int> reviews; // day key -> review answers given that day
    QHash<QString, int> added;   // day key -> items created that day
    int streak = 0;              // consecutive active days up to today (or yesterday)
    int best = 0;                // longest run of active days, never below streak

    // From the signed-in store: its day map and items.
    static Activity compute();
    // From a day map and items; compute() passes the store's.
    static Activity compute(const QMap<QString, QPair<int, int>>& act, const QList<Item>& items);

    // Reviews plus additions on that day; 0 for a day without either.
    int n(const QString& day) const;
};
