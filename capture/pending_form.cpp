// Placeholder until the item form and the photo waits land; the file goes with them.
#include "capture/detail.h"
#include "capture/flows.h"
#include "capture/form.h"

bool Form::open(QWidget*, const Item&, bool, const QMap<QString, QByteArray>&)
{
    return false;
}

void Flows::ocrAll() {}

QString Flows::waitBlob(const QString&, const QString&, int)
{
    return {};
}

QImage Flows::loadItemImage(const QString&, const QString&, int)
{
    return {};
}

void Flows::openDetail(const QString&, const QList<QString>&) {}
