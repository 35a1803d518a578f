#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "data/models.h"
#include "review/errformat.h"

class Store;

// Building a version-2 backup of the store: every photo is first located and measured,
// the header is built from those lengths, and only then are the files streamed out
// (ErrFormat::write), so no photo is ever held in memory.
namespace ErrExport {

struct Plan
{
    QJsonObject header;
    QList<ErrFormat::Source> sources;
    int unrestorable = 0; // items written without a question photo
};

// The file that holds one photo of an item, or empty when there is none.
using PathFn = std::function<QString(const Item& item, const QString& kind)>;
// Called before item n (from 1) of total; false stops the plan.
using StepFn = std::function<bool(int n, int total)>;

// Works on the given snapshot of the items; folders and settings are read from the
// store after the last photo was located. Empty when step stopped it.
std::optional<Plan> plan(const Store& store, const QList<Item>& items, const PathFn& pathFor, const StepFn& step = {});

} // namespace ErrExport
