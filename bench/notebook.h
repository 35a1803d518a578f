/*
 * Fills a store with a notebook whose field values repeat from run to run with the same standard
 * library, as one generator with a fixed seed picks them. fillNotebook replaces the store's
 * folders and items, laying the folder tree first because items refer to folders by id.
 * writeThumbs comes after it, since it names its files from those items. Both take a photos count
 * that should agree: one marks items as having a thumbnail, the other writes the image.
 */
#pragma once

// A large notebook for the view and start-up benchmarks: 8 top-level folders with 4
// sub-folders of 5 each (200 in all), items in store order newest first, the first
// photos of them with a thumbnail on disk.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <random>

#include "data/store.h"
#include "imaging/imaging.h"

// The 200 folders, each top-level one followed by its sub-folders.
inline void addFolderTree(QList<Folder>& folders)
{
    // One counter numbers the folders of every level, so ids are unique and follow list order. The
    // id takes n before the increment and the name after it: the first folder is f0000 with a 1 in
    // its name.
    int n = 0;
    auto add = [&](const QString& parent) {
        Folder f;
        f.id = QStringLiteral("f%1").arg(n++, 4, 10, QLatin1Char('0'));
        f.name = QStringLiteral("단원 %1").arg(n);
        f.parentId = parent;
        folders.append(f);
        return f.id;
    };
    // 8 * (1 + 4 * (1 + 5)) = 200. A parent is appended before its children because they need the
    // id that add returns.
    for (int a = 0; a < 8; ++a) {
        const QString top = add(QString());
        for (int b = 0; b < 4; ++b) {
            const QString mid = add(top);
            for (int c = 0; c < 5; ++c)
                add(mid);
        }
    }
}

inline void fillNotebook(Store& st, int count, int photos)
{
    std::mt19937 rng(11);
    st.folders.clear();
    st.items.clear();
    addFolderTree(st.folders);
    const QStringList subjects = {QStringLiteral("국어"), QStringLiteral("수학"), QStringLiteral("영어"),
                                  QStringLiteral("과학"), QStringLiteral("사회")};
    const QStringList words = {QStringLiteral("이차함수"), QStringLiteral("확률"), QStringLiteral("문법"),
                               QStringLiteral("독해"), QStringLiteral("화학 반응"), QStringLiteral("미분")};
    std::uniform_int_distribution<int> pickFolder(0, int(st.folders.size()) - 1);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const qint64 base = 1700000000000;
    for (int i = 0; i < count; ++i) {
        Item it;
        it.id = QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'));
        it.title = words[pick(rng) % words.size()] + QStringLiteral(" %1번").arg(pick(rng) % 500);
        it.subject = subjects[pick(rng) % subjects.size()];
        it.unit = QStringLiteral("단원 %1").arg(pick(rng) % 40);
        it.memo = QStringLiteral("메모 %1").arg(i);
        it.difficulty = 1 + pick(rng) % 5;
        // The remainder is 0 about one time in four, which leaves that share of the items outside
        // any folder.
        it.folderId = pick(rng) % 4 ? st.folders.at(pickFolder(rng)).id : QString();
        it.created = base - qint64(i) * 60000; // store order is newest first
        it.updated = it.created;
        it.nextReview = pick(rng) % 3 ? base + qint64(pick(rng)) * 1000 : 0;
        it.status = QStringList{"new", "learning", "mastered"}[pick(rng) % 3];
        if (i < photos)
            it.blobs.insert(QStringLiteral("thumb"), QStringLiteral("image/jpeg"));
        st.items.append(it);
    }
}

// Thumbnails as the editor makes them: 520 px JPEGs, one file per item.
inline void writeThumbs(Store& st, int photos)
{
    QDir().mkpath(st.blobDir());
    for (int i = 0; i < photos; ++i) {
        QImage img(520, 390, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i % 360, 60, 240));
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setFont(QFont(QString(), 40));
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
        p.end();
        // Needs photos to be at most the number of items, as the index is not checked here.
        const Item& it = st.items[i];
        QFile f(st.blobFile(it.id, QStringLiteral("thumb")));
        if (f.open(QIODevice::WriteOnly))
            f.write(Img::thumb(img));
        st.blobMeta.insert(Store::bkey(it.id, QStringLiteral("thumb")), {QByteArray("e"), it.updated});
    }
}
