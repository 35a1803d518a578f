#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

#include "capture/flows.h"
#include "data/models.h"

class QWidget;

// The workflows and dialogs the notebook views start. The views call them through
// this one table, so a test can replace an entry by a recorder and see what a click,
// drop or paste asks for without running the modal dialogs behind it.
struct FlowCalls
{
    std::function<void(const QList<QString>&)> importAny;
    std::function<void(const QList<Flows::Source>&)> importSources;
    std::function<void(const QString&, const QList<QString>&)> openDetail;
    std::function<void(QWidget*, const QString&, const QPoint&)> folderMenu;
    std::function<void(const QString&)> newFolder;
    std::function<void(const QString&, const QString&)> moveFolder;
    std::function<void(const QList<QString>&, const QString&)> moveItems;
    std::function<bool(const QList<QString>&)> deleteItems;
    std::function<void(const QString&, const QString&, const QList<std::pair<QString, QString>>&)> bulkField;
    std::function<void(const QString&, const QSet<QString>&, const std::function<void(const QString&)>&)> pickFolder;
    std::function<void(QWidget*, const QList<Item>&)> print;
    std::function<void(QWidget*)> sheetDialog;
    std::function<QImage(QWidget*)> shoot;
};

// The table in use; it starts with the real workflows.
FlowCalls& flowCalls();
// The real workflows, for putting them back.
FlowCalls realFlowCalls();
