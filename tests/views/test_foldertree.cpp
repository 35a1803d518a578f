#include <QSet>

#include "tests/support/storekit.h"
#include "tests/support/testmain.h"
#include "views/foldertree.h"

namespace {

Item in(const QString& id, const QString& folder)
{
    Item it = kit::item(id);
    it.folderId = folder;
    return it;
}

// "name:depth:count" per row, in display order.
QStringList rows(const QList<Folder>& folders, const QList<Item>& items)
{
    QStringList out;
    for (const FolderRow& r : folderTree(folders, items, QStringLiteral("ko")))
        out << QStringLiteral("%1:%2:%3").arg(folders[r.index].name).arg(r.depth).arg(r.count);
    return out;
}

} // namespace

class TestFolderTree : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data()
    {
        QTest::addColumn<QList<Folder>>("folders");
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QStringList>("expected");

        using kit::folder;
        // Siblings by name with numbers read as numbers; counts take the subtree in.
        QTest::newRow("tree") << QList<Folder>{folder("a", "수학 10"), folder("b", "수학 2"), folder("c", "함수", "b"),
                                               folder("d", "극한", "c"), folder("e", "빈 폴더", "b")}
                              << QList<Item>{in("1", "d"), in("2", "c"), in("3", "a"), in("4", ""), in("5", "gone")}
                              << QStringList{"수학 2:0:2", "빈 폴더:1:0", "함수:1:2", "극한:2:1", "수학 10:0:1"};
        // A parent that is not there: the folder and its items stay in view.
        QTest::newRow("missing parent") << QList<Folder>{folder("a", "A", "nowhere"), folder("b", "B", "a")}
                                        << QList<Item>{in("1", "b")} << QStringList{"A:0:1", "B:1:1"};
        // A cycle lists each member at the top; each counts the whole cycle, as its
        // view lists it. A child of a member stays under it.
        QTest::newRow("cycle") << QList<Folder>{folder("a", "A", "b"), folder("b", "B", "a"), folder("c", "C", "a"),
                                                folder("r", "R")}
                               << QList<Item>{in("1", "a"), in("2", "b"), in("3", "c"), in("4", "r")}
                               << QStringList{"A:0:3", "C:1:1", "B:0:3", "R:0:1"};
        QTest::newRow("own parent") << QList<Folder>{folder("a", "A", "a"), folder("b", "B", "a")}
                                    << QList<Item>{in("1", "b")} << QStringList{"A:0:1", "B:1:1"};
        // A second record of an id would show one view twice.
        QTest::newRow("duplicate id") << QList<Folder>{folder("a", "A"), folder("a", "A2")} << QList<Item>{in("1", "a")}
                                      << QStringList{"A:0:1"};
    }

    void shapes()
    {
        QFETCH(QList<Folder>, folders);
        QFETCH(QList<Item>, items);
        QFETCH(QStringList, expected);
        QCOMPARE(rows(folders, items), expected);
    }

    // A chain far deeper than any call stack would take: every folder once, each a
    // level deeper, and the bottom item counted all the way up.
    void deepChain()
    {
        const int n = 20000;
        QList<Folder> folders;
        for (int i = 0; i < n; ++i)
            folders.append(kit::folder(QString::number(i), QStringLiteral("f"), i ? QString::number(i - 1) : QString()));
        const QList<FolderRow> tree = folderTree(folders, {in("x", QString::number(n - 1))}, QStringLiteral("ko"));
        QCOMPARE(tree.size(), n);
        for (int i = 0; i < n; i += 997) {
            QCOMPARE(tree[i].index, i);
            QCOMPARE(tree[i].depth, i);
            QCOMPARE(tree[i].count, 1);
        }
    }
};

VEMRA_TEST_MAIN(TestFolderTree)
#include "test_foldertree.moc"
