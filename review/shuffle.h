#pragma once

#include <QList>

#include <algorithm>
#include <random>

// The list in a uniformly random order, from a generator freshly seeded by the
// system's random source on every call.
template <typename T>
QList<T> shuffled(QList<T> list)
{
    std::random_device rd;
    std::mt19937 gen(rd());
    std::shuffle(list.begin(), list.end(), gen);
    return list;
}
