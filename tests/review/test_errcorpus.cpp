/*
 * Replays stored files through checkReader and then ErrMerge::merge, and checks the notebook that
 * results. A refused file is fine as long as a reason was given; a file that reads is merged into
 * a freshly opened store, whose folders must form a tree of bounded depth and whose items must
 * have a photo and a known folder.
 */
#include <QDir>
#include <QFile>
#include <QHash>

#include "data/store.h"
#include "review/errmerge.h"
#include "tests/review/errcheck.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"

// The fuzz corpus as a regression test: every file goes through the reader and, when it
// reads, through the merge into an empty notebook.
class TestErrCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { memoryKeyring(); }

    void corpus_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(qEnvironmentVariable("VEMRA_SOURCE_DIR") + QStringLiteral("/tests/review/corpus"));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        // An empty or misplaced corpus fails here instead of passing with no rows.
        QVERIFY(!names.isEmpty());
        for (const QString& n : names)
            QTest::newRow(qPrintable(n)) << dir.filePath(n);
    }

    void corpus()
    {
        QFETCH(QString, path);
        ErrFormat::Parsed parsed;
        const QString why = checkReader(path, parsed);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // A refusal leaves the version at 0, so there is nothing to merge.
        if (parsed.version == 0)
            return;

        Store& st = Store::I();
        st.dropSession();
        clearUserData();
        openStore(st, 1);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const ErrMerge::Outcome o = ErrMerge::merge(st, f, parsed);
        st.stepTimer.stop();
        QVERIFY(!o.writeFailed);
        QVERIFY(o.imported + o.damaged <= parsed.entries.size());

        QHash<QString, QString> parents;
        for (const Folder& fo : st.folders) {
            QVERIFY(!ErrMerge::reservedId(fo.id));
            parents.insert(fo.id, fo.parentId);
        }
        for (const Folder& fo : st.folders) {
            int d = 0;
            // Walks up to the root. A missing parent fails the first check, and a cycle, which
            // would never end, fails the second.
            for (QString at = fo.parentId; !at.isEmpty(); at = parents.value(at)) {
                QVERIFY2(parents.contains(at), qPrintable(fo.id));
                QVERIFY2(++d < ErrMerge::MAX_DEPTH, qPrintable(fo.id));
            }
        }
        for (const Item& it : st.items) {
            QVERIFY(Store::safeId(it.id));
            QVERIFY(!st.readBlob(it.id, QStringLiteral("img")).isEmpty());
            QVERIFY(it.folderId.isEmpty() || parents.contains(it.folderId));
        }
    }
};

VEMRA_TEST_GUI_MAIN(TestErrCorpus)
#include "test_errcorpus.moc"
