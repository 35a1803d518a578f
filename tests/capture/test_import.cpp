// Photos into items: the batch on generated photos through the fake recognition
// helper, the routing of files, and the defaults of a new item.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "capture/flows.h"
#include "data/times.h"
#include "imaging/ocr.h"
#include "tests/capture/flowkit.h"
#include "tests/review/errfiles.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"
#include "views/mainwindow.h"

using namespace flowkit;

namespace {

const int kWait = 60000;

// One reading of a numbered maths question, strong enough for a single pass.
QByteArray mathReading(int n)
{
    const QStringList words{QStringLiteral("%1.").arg(n), "함수와", "방정식의", "미분과", "적분", "확률", "수열"};
    QString line;
    int x = 10;
    for (const QString& w : words) {
        if (!line.isEmpty())
            line += QLatin1Char(',');
        line += QStringLiteral(R"({"t":"%1","x":%2,"y":10,"w":%3,"h":32})").arg(w).arg(x).arg(w.size() * 32);
        x += int(w.size()) * 32 + 40;
    }
    return QStringLiteral(R"({"lines":[[%1]]})").arg(line).toUtf8();
}

QString mathTitle(int n)
{
    return QStringLiteral("%1번 함수와 방정식의 미분과 적분 확률 수열").arg(n);
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> win;
    QTemporaryDir tmp;
    int runs = 0;
    QString logFile;

    // The fake helper answers requests with these lines, in order.
    void helper(const QList<QByteArray>& replies, const QStringList& extra = {})
    {
        ++runs;
        const QString r = tmp.filePath(QStringLiteral("replies%1").arg(runs));
        QFile f(r);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (const QByteArray& l : replies)
            f.write(l + '\n');
        f.close();
        logFile = tmp.filePath(QStringLiteral("log%1").arg(runs));
        Ocr::I()->shutdown();
        Ocr::I()->setHelper(QStringLiteral(FAKE_OCR), QStringList{"--replies", r, "--log", logFile} + extra);
    }

    // How many lines of the helper's log start with what.
    int helperLog(const QByteArray& what) const
    {
        QFile f(logFile);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& l : f.readAll().split('\n'))
            n += l.startsWith(what);
        return n;
    }

    QString photo(const QString& name, int seed)
    {
        const QString path = tmp.filePath(name);
        QImage page = Fixture::textPage(600, 800, seed % 3 - 1.0);
        if (!page.save(path, "JPG", 90))
            return {};
        return path;
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = tmp.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    QString toastNow() const { return lastToast(win.get()); }

private slots:
    void initTestCase() { win = startWindow(); }

    void cleanupTestCase()
    {
        Ocr::release();
        win.reset();
    }

    void init() { resetWindow(*win); }

    // A dozen files, three of them no photos; recognition fills the gaps of the saved
    // items without touching what the user typed meanwhile, and a failed reading
    // writes nothing.
    void batchOfFiles()
    {
        Store& s = Store::I();
        s.folders = {kit::folder("F", QStringLiteral("모의고사"))};
        win->setView(QStringLiteral("F"));

        QList<QString> paths;
        for (int i = 0; i < 9; ++i)
            paths << photo(QStringLiteral("p%1.jpg").arg(i), i);
        QVERIFY(!paths.contains(QString()));
        QFile whole(paths.first());
        QVERIFY(whole.open(QIODevice::ReadOnly));
        paths.insert(3, file(QStringLiteral("cut.jpg"), whole.read(300)));
        paths.insert(6, file(QStringLiteral("notes.txt"), "not a photo\n"));
        // Looks like a JPEG but is far beyond any photo's size: never read.
        const QString huge = tmp.filePath(QStringLiteral("huge.jpg"));
        {
            QFile h(huge);
            QVERIFY(h.open(QIODevice::WriteOnly));
            h.write(QByteArray("\xFF\xD8\xFF\xE0", 4));
            QVERIFY(h.resize(qint64(3) << 30));
        }
        paths << huge;
        QCOMPARE(paths.size(), 12);

        QList<QByteArray> replies;
        for (int n = 1; n <= 9; ++n)
            replies << (n == 5 ? QByteArray(R"({"error":"boom"})") : mathReading(n));
        helper(replies);

        // The user types into the first item as soon as it exists, before its reading.
        QMetaObject::Connection typing = connect(&s, &Store::changed, this, [&s] {
            if (s.items.size() == 1 && s.items[0].title.isEmpty()) {
                s.items[0].title = QStringLiteral("내 제목");
                s.items[0].ocr = QStringLiteral("typed");
            }
        });
        QString question;
        whenModal([&question](QWidget* d) {
            question = texts(d);
            click(d, T(QStringLiteral("확인")));
        });
        Flows::importFiles(paths);
        disconnect(typing);

        QVERIFY(question.startsWith(QStringLiteral("10장을 모두 자동으로 보정")));
        QCOMPARE(s.items.size(), 9);
        QCOMPARE(toastNow(), QStringLiteral("9개 저장 완료 · 읽지 못한 파일 3개"));
        for (const Item& it : s.items) {
            QCOMPARE(it.folderId, QStringLiteral("F"));
            QCOMPARE(it.blobs.keys(), QStringList({"img", "orig", "thumb"}));
            QVERIFY(Store::safeId(it.id));
        }
        // The original is the file as it came, byte for byte.
        whole.seek(0);
        QCOMPARE(s.readBlob(s.items[0].id, QStringLiteral("orig")), whole.readAll());

        QTRY_COMPARE_WITH_TIMEOUT(toastNow(), QStringLiteral("글자 인식 끝 — 8개 성공, 1개 실패"), kWait);
        QCOMPARE(s.items[0].title, QStringLiteral("내 제목"));
        QCOMPARE(s.items[0].ocr, QStringLiteral("typed"));
        QCOMPARE(s.items[0].subject, QStringLiteral("수학"));
        // A failed reading leaves the text alone but still dates the title.
        QCOMPARE(s.items[4].title, QStringLiteral("오답 ") + fmtDT(s.items[4].created));
        QCOMPARE(s.items[4].ocr, QString());
        QCOMPARE(s.items[4].subject, QString());
        for (int n : {2, 3, 4, 6, 7, 8, 9}) {
            const Item& it = s.items[n - 1];
            QCOMPARE(it.title, mathTitle(n));
            QCOMPARE(it.subject, QStringLiteral("수학"));
            QVERIFY(it.ocr.contains(QStringLiteral("방정식의")));
        }
        QCOMPARE(helperLog("start"), 1);
    }

    // Without an engine the batch says so once and stops; no text is written, but
    // every item gets its dated title.
    void batchWithoutEngine()
    {
        helper({}, {"--hello", R"({"error":"no-engine"}\n)"});
        QList<Flows::Source> sources;
        for (int i = 0; i < 3; ++i)
            sources.append({Fixture::textPage(400, 500, 0), {}});
        whenModal([](QWidget* d) { click(d, T(QStringLiteral("확인"))); });
        Flows::importSources(sources);
        QCOMPARE(Store::I().items.size(), 3);
        // When the engine fails while the batch still runs, the failure comes with the
        // batch's summary rather than being replaced by it.
        const QString failed = QStringLiteral("인식 실패: ") + Ocr::engineText();
        QTRY_VERIFY_WITH_TIMEOUT(toastNow().endsWith(failed), kWait);
        const QString shown = toastNow();
        QVERIFY(shown == failed || shown == QStringLiteral("3개 저장 완료\n") + failed);
        QTest::qWait(300);
        QCOMPARE(toastNow(), shown);
        for (const Item& it : Store::I().items) {
            QCOMPARE(it.ocr, QString());
            QCOMPARE(it.title, QStringLiteral("오답 ") + fmtDT(it.created));
        }
        QCOMPARE(helperLog("start"), 1);
    }

    // Items deleted before their reading are not brought back, whether the engine has
    // them already or they still wait their turn; neither counts as a failure.
    void deletedBeforeReading()
    {
        helper({mathReading(1), mathReading(2), mathReading(3)}, {"--delay", "3000"});
        Store& s = Store::I();
        whenModal([](QWidget* d) { click(d, T(QStringLiteral("확인"))); });
        QList<Flows::Source> sources;
        for (int i = 0; i < 3; ++i)
            sources.append({Fixture::textPage(400, 500, i), {}});
        Flows::importSources(sources);
        QCOMPARE(s.items.size(), 3);
        const QString second = s.items[1].id;
        s.deleteItems({s.items[0].id, s.items[2].id});
        QTRY_COMPARE_WITH_TIMEOUT(toastNow(), QStringLiteral("글자 인식이 끝났어요 (1개)"), kWait);
        QCOMPARE(s.items.size(), 1);
        QCOMPARE(s.items[0].id, second);
        QCOMPARE(s.items[0].title, mathTitle(2));
        QCOMPARE(helperLog("req "), 2); // the one deleted in time is never read
    }

    // One photo: corrected, edited, then filed through the form, which reads its text.
    void singlePhotoThroughEditorAndForm()
    {
        helper({mathReading(4)});
        Store& s = Store::I();
        s.folders = {kit::folder("F")};
        win->setView(QStringLiteral("F"));
        const QString path = photo(QStringLiteral("one.jpg"), 0);

        QString editorTitle;
        whenModal([&editorTitle](QWidget* editor) {
            editorTitle = editor->windowTitle();
            click(editor, T(QStringLiteral("완료")));
            whenModal(
                [](QWidget* form) {
                    auto* title = form->findChild<QLineEdit*>(QStringLiteral("titleEdit"));
                    QVERIFY(title);
                    title->setText(QStringLiteral("직접 쓴 제목"));
                    click(form, T(QStringLiteral("저장")));
                },
                editor);
        });
        Flows::importAny({path});
        QCOMPARE(editorTitle, QStringLiteral("사진 편집"));
        QCOMPARE(s.items.size(), 1);
        const Item& it = s.items[0];
        QCOMPARE(it.title, QStringLiteral("직접 쓴 제목"));
        QCOMPARE(it.folderId, QStringLiteral("F"));
        QCOMPARE(it.blobs.keys(), QStringList({"img", "orig", "thumb"}));
        QCOMPARE(s.readBlob(it.id, QStringLiteral("orig")), fileBytes(path));
    }

    // Declining the batch edits one by one; a cancelled editor drops the photos after it.
    void oneByOneStopsAtTheFirstCancel()
    {
        helper({mathReading(1)});
        QList<QString> paths;
        for (int i = 0; i < 3; ++i)
            paths << photo(QStringLiteral("o%1.jpg").arg(i), i);
        int editors = 0;
        whenModal([&editors](QWidget* question) {
            click(question, T(QStringLiteral("취소")));
            whenModal(
                [&editors](QWidget* editor) {
                    ++editors;
                    click(editor, T(QStringLiteral("완료")));
                    whenModal(
                        [&editors](QWidget* form) {
                            click(form, T(QStringLiteral("저장")));
                            whenModal(
                                [&editors](QWidget* second) {
                                    ++editors;
                                    click(second, T(QStringLiteral("취소")));
                                },
                                form);
                        },
                        editor);
                },
                question);
        });
        Flows::importFiles(paths);
        QCOMPARE(editors, 2);
        QCOMPARE(Store::I().items.size(), 1);
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Backups go first, whatever the order and the case of their extension.
    void backupsBeforeImages()
    {
        const QByteArray pic = errfile::png(90);
        const QString backup = file(QStringLiteral("old.ERR"),
                                    errfile::v2(errfile::header({errfile::item("bk1", 0, pic.size())}), pic));
        const QString path = photo(QStringLiteral("after.jpg"), 1);
        bool backupFirst = false;
        whenModal([&backupFirst](QWidget* editor) {
            backupFirst = Store::I().item(QStringLiteral("bk1")) != nullptr;
            click(editor, T(QStringLiteral("취소")));
        });
        Flows::importAny({path, backup});
        QVERIFY(backupFirst);
        QCOMPARE(Store::I().items.size(), 1);
    }

    void nothingToImport()
    {
        const QString txt = file(QStringLiteral("a.txt"), "text");
        const QString dir = tmp.filePath(QStringLiteral("folder.png"));
        QDir().mkpath(dir);
        for (const QList<QString>& paths : {QList<QString>{txt}, QList<QString>{dir, tmp.filePath("missing.jpg")},
                                             QList<QString>{}}) {
            clearToast(win.get());
            Flows::importAny(paths);
            QCOMPARE(toastNow(), paths.isEmpty() ? QString() : QStringLiteral("이미지 파일이 없어요"));
            QVERIFY(Store::I().items.isEmpty());
        }
    }

    void newItemPlace_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("lastFolder");
        QTest::addColumn<QString>("lastSubject");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("subject");
        QTest::newRow("folder shown") << "F" << "G" << "" << "영어" << "F" << "영어";
        QTest::newRow("list of all: last folder") << "all" << "G" << "수학" << "영어" << "G" << "수학";
        QTest::newRow("dashboard: last folder gone") << "home" << "gone" << "" << "" << "" << "";
        QTest::newRow("due") << "due" << "" << "" << "" << "" << "";
        QTest::newRow("unfiled view") << "none" << "G" << "" << "" << "G" << "";
    }

    void newItemPlace()
    {
        QFETCH(QString, view);
        Store& s = Store::I();
        s.folders = {kit::folder("F"), kit::folder("G")};
        QFETCH(QString, lastFolder);
        QFETCH(QString, lastSubject);
        QFETCH(QString, filter);
        s.lastFolder = lastFolder;
        s.lastSubject = lastSubject;
        win->state.view = view;
        win->state.subject = filter;
        const qint64 before = nowMs();
        const Item it = Flows::newItem();
        QTEST(it.folderId, "folder");
        QTEST(it.subject, "subject");
        QVERIFY(it.created >= before && it.created == it.updated);
        QCOMPARE(it.status, QStringLiteral("new"));
        QCOMPARE(it.difficulty, 3);
        QVERIFY(Store::safeId(it.id));
        QVERIFY(!s.item(it.id)); // made, not saved
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestImport)
#include "test_import.moc"
