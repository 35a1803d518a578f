#pragma once

#include <QEventLoop>
#include <QMap>
#include <QTemporaryDir>

#include "data/api.h"
#include "data/models.h"
#include "tests/support/localserver.h"
#include "tests/support/storefixture.h"

// Puts an item with photos (kind to file bytes) on the server through the client, as
// the sender would, and waits for the answer.
inline ApiResult uploadItem(const QString& id, qint64 updated, const QMap<QString, QByteArray>& photos)
{
    QTemporaryDir dir;
    Api::Files files;
    for (auto p = photos.begin(); p != photos.end(); ++p) {
        const QString path = dir.filePath(p.key());
        writeBytes(path, p.value());
        files.insert(p.key(), {path, QStringLiteral("image/jpeg")});
    }
    Item it;
    it.id = id;
    it.updated = updated;
    ApiResult got;
    QEventLoop loop;
    Api::I().putItem(it.toMeta(), files, {}, [&](const ApiResult& r) {
        got = r;
        loop.quit();
    });
    loop.exec();
    return got;
}

// How many photo downloads the server was asked for.
inline int blobRequests(LocalServer& srv)
{
    int n = 0;
    for (const LocalServer::Request& r : srv.requests())
        n += r.action == QLatin1String("blob");
    return n;
}
