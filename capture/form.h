#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "data/models.h"

class QWidget;

namespace Form {

// The item form; true when the user saved. blobs are new photo bytes by kind.
bool open(QWidget* parent, const Item& item, bool isNew, const QMap<QString, QByteArray>& blobs = {});

} // namespace Form
