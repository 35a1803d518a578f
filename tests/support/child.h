#pragma once

#include <QLatin1String>
#include <QWidget>
#include <QtGlobal>

// The child widget of that type and object name; a test without it cannot go on.
template <class W>
W* child(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}
