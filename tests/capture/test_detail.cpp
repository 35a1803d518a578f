// The item detail dialog: paging, the answer, reviews, deleting, the escaped facts, and
// the copy of a photo saved under a name the user chose.

#include <QBuffer>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/imageview.h"
#include "capture/detail.h"
#include "capture/detaildialog.h"
#include "capture/savecopy.h"
#include "tests/capture/flowkit.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

using namespace flowkit;

namespace {

// Matches a label whose entire text is two numbers around a slash, such as "2 / 3"; the anchors
// keep out labels that just contain such a pair. It returns null when no visible label matches,
// and the callers read through the result at once, so it belongs on a dialog that is already
// shown.
QLabel* counter(QWidget* d)
{
    static const QRegularExpression re(QStringLiteral("^\\d+ / \\d+$"));
    // Queued layout and show events run first, so that the visibility read below is the current
    // one.
    QCoreApplication::processEvents();
    for (QLabel* l : d->findChildren<QLabel*>()) {
        if (l->isVisible() && re.match(l->text()).hasMatch())
            return l;
    }
    return nullptr;
}

// The search runs over the label's raw text. For a rich-text label that is the HTML source, which
// factsAreEscaped() depends on. Null means that no visible label holds the part.
QLabel* labelWith(QWidget* d, const QString& part)
{
    QCoreApplication::processEvents();
    for (QLabel* l : d->findChildren<QLabel*>()) {
        if (l->isVisible() && l->text().contains(part))
            return l;
    }
    return nullptr;
}

// Adds up the photo boxes on screen; a box under a hidden parent does not count. In answerToggle()
// the question photo alone gives 1, and an open solution photo makes it 2.
int visibleBoxes(QWidget* d)
{
    QCoreApplication::processEvents();
    int n = 0;
    for (const ImageBox* b : d->findChildren<ImageBox*>())
        n += b->isVisible();
    return n;
}

} // namespace

// The tests read the dialog's own members, such as index, showAnswer and page, next to what it
// draws. The directory tmp lasts for the whole run and two tests write mine.jpg into it. Another
// file left there would break the listing at the end of copyOverKeepsTargetOnFailure().
class TestDetail : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase() { setUp(); }

    // Qt Test runs this before each test function and each data row, so a test may delete or edit
    // items freely. The three items differ on purpose: "a" has neither answer nor solution photo,
    // "b" has both, and "c" has the solution photo without a written answer.
    void init()
    {
        freshStore();
        Item a = kit::item("a", QStringLiteral("가"));
        Item b = kit::item("b", QStringLiteral("나"), {"sol"});
        b.answer = QStringLiteral("정답 3");
        Item c = kit::item("c", QStringLiteral("다"), {"sol"});
        // The items go straight into the list rather than through saveItem(); a test that needs
        // real photo bytes saves them itself.
        Store::I().items = {a, b, c};
    }

    void pagingWithButtonsAndKeys()
    {
        // Starting in the middle leaves room in both directions. The index counts from 0 while the
        // counter shows it from 1, so index 1 reads "2 / 3".
        DetailDlg d(nullptr, {"a", "b", "c"}, 1);
        d.show();
        QCOMPARE(counter(&d)->text(), QStringLiteral("2 / 3"));
        QTest::keyClick(&d, Qt::Key_Right);
        QCOMPARE(d.index, 2);
        // The disabled button and the ignored key are checked apart, since a key press can reach
        // the dialog without going through the button.
        QVERIFY(!button(&d, QStringLiteral("다음"))->isEnabled());
        QTest::keyClick(&d, Qt::Key_Right); // past the end: nothing
        QCOMPARE(d.index, 2);
        QCOMPARE(counter(&d)->text(), QStringLiteral("3 / 3"));
        click(&d, QStringLiteral("이전"));
        click(&d, QStringLiteral("이전"));
        QCOMPARE(d.index, 0);
        QVERIFY(!button(&d, QStringLiteral("이전"))->isEnabled());
        QTest::keyClick(&d, Qt::Key_Left);
        QCOMPARE(d.index, 0);

        // Mirrored: Right goes back, Left goes on.
        d.setLayoutDirection(Qt::RightToLeft);
        QTest::keyClick(&d, Qt::Key_Left);
        QCOMPARE(d.index, 1);
        QTest::keyClick(&d, Qt::Key_Right);
        QCOMPARE(d.index, 0);
        // Pressing a key at either end must not close the dialog either.
        QVERIFY(d.isVisible());

        // The keys page from wherever the focus is, not only from the dialog itself.
        d.setLayoutDirection(Qt::LeftToRight);
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // An abstract button uses the arrow keys itself to move the focus. Sending Right to a
        // focused button therefore shows that the dialog gets the key before the button does.
        QPushButton* right = button(&d, QStringLiteral("복습: 맞음"));
        right->setFocus();
        QTest::keyClick(right, Qt::Key_Right);
        QCOMPARE(d.index, 1);
        // Paging away from the focused review button must not count as pressing it.
        QCOMPARE(Store::I().item("a")->reviews, 0);
    }

    // Zoomed to 1:1, the focused photo pans with Left and Right; fitted again, they page.
    void zoomedPhotoPansWithArrows()
    {
        Store& s = Store::I();
        // At 3000 px the photo is far wider than the 1120 px dialog, so showing it 1:1 leaves
        // something to scroll sideways.
        QImage big(3000, 1200, QImage::Format_RGB32);
        big.fill(Qt::gray);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        QVERIFY(buf.open(QIODevice::WriteOnly) && big.save(&buf, "JPEG"));
        Item a = *s.item("a");
        // An empty return value is the success case of saveItem().
        QVERIFY(s.saveItem(a, false, {{QStringLiteral("img"), jpeg}}).isEmpty());

        DetailDlg d(nullptr, {"a", "b"}, 0);
        d.resize(1120, 800);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCoreApplication::processEvents();
        ImageBox* box = nullptr;
        for (ImageBox* b : d.findChildren<ImageBox*>()) {
            if (b->isVisible())
                box = b;
        }
        QVERIFY(box);
        // The photo may be loaded after the dialog is shown, so this polls; a click before that
        // would have no image to zoom.
        QTRY_VERIFY(!box->view->image().isNull());
        // A click switches between fitted and 1:1. It must also give the box the focus, because
        // the arrow keys go to the focused widget.
        QTest::mouseClick(box->view, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(box->view->isFull());
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(box->horizontalScrollBar()->maximum() > 0);

        // If the box let this key through, the dialog would page to index 1. A moved scroll bar
        // with the index still 0 shows that the box used it.
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(d.index, 0);
        QVERIFY(box->horizontalScrollBar()->value() > 0);
        QTest::keyClick(box, Qt::Key_Left);
        QCOMPARE(box->horizontalScrollBar()->value(), 0);
        QCOMPARE(d.index, 0);

        // The second click fits the photo again. The same key on the same focused box now has
        // nothing to scroll and reaches the dialog.
        QTest::mouseClick(box->view, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!box->view->isFull());
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(d.index, 1);
    }

    void idOutsideTheListShowsItAlone()
    {
        // Detail::open() returns when the dialog is closed, and a failed check inside the callback
        // leaves just the callback. The flag is set after those checks, so a failed check or a
        // dialog that did not open fails the test here too.
        bool checked = false;
        whenModal([&checked](QWidget* d) {
            QCOMPARE(counter(d)->text(), QStringLiteral("1 / 1"));
            QVERIFY(!button(d, QStringLiteral("이전"))->isEnabled());
            QVERIFY(!button(d, QStringLiteral("다음"))->isEnabled());
            checked = true;
            click(d, QStringLiteral("닫기"));
        });
        // Item "c" is in the store but not in the list passed along, so the dialog pages through a
        // list made of "c" alone.
        Detail::open(nullptr, QStringLiteral("c"), {"a", "b"});
        QVERIFY(checked);
    }

    void answerToggle_data()
    {
        QTest::addColumn<QString>("id");
        // Whether the button that opens the answer exists at all; boxesOpen counts the visible
        // photos after it was pressed, the question photo included.
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("answerShown");
        QTest::addColumn<int>("boxesOpen");
        QTest::newRow("neither") << "a" << false << false << 1;
        QTest::newRow("answer and photo") << "b" << true << true << 2;
        QTest::newRow("photo only") << "c" << true << false << 2;
    }

    void answerToggle()
    {
        QFETCH(QString, id);
        QFETCH(bool, toggle);
        DetailDlg d(nullptr, {id}, 0);
        d.show();
        // An item with nothing to reveal must have no such button, not a disabled one.
        QCOMPARE(button(&d, QStringLiteral("정답/해설 보기")) != nullptr, toggle);
        if (toggle)
            click(&d, QStringLiteral("정답/해설 보기"));
        // Reads as an implication: if the answer text is visible, then showAnswer must be true.
        QVERIFY(!labelWith(&d, QStringLiteral("정답 3")) || d.showAnswer);
        QTEST(labelWith(&d, QStringLiteral("정답 3")) != nullptr, "answerShown");
        QTEST(visibleBoxes(&d), "boxesOpen");
    }

    // A review redraws the same item with its new counts and keeps the answer open;
    // so does a photo arriving for it. Paging closes the answer.
    void reviewAndArrivalKeepTheAnswerOpen()
    {
        DetailDlg d(nullptr, {"a", "b"}, 1);
        d.show();
        click(&d, QStringLiteral("정답/해설 보기"));
        click(&d, QStringLiteral("복습: 맞음"));
        // Read from the store after the click, so these checks cover what was recorded and not
        // just what the dialog draws.
        const Item* b = Store::I().item("b");
        QCOMPARE(b->reviews, 1);
        QCOMPARE(b->streak, 1);
        QVERIFY(b->nextReview > 0);
        QCOMPARE(d.index, 1);
        // The button's text has turned to "hide", which shows that the redrawn page still has the
        // answer open.
        QVERIFY(button(&d, QStringLiteral("정답 숨기기")));
        QVERIFY(labelWith(&d, QStringLiteral("복습 1회 · 오답 0회 · 연속 정답 1")));
        QVERIFY(labelWith(&d, QStringLiteral("다음 복습")));
        QCOMPARE(lastToast(&d), QStringLiteral("맞음으로 기록했어요"));

        // A redraw puts a new widget into page, so a changed pointer tells that one took place. It
        // need not happen inside the emit, hence the polling.
        QWidget* before = d.page;
        emit Store::I().blobReady(QStringLiteral("b"), QStringLiteral("sol"));
        QTRY_VERIFY(d.page != before);
        QVERIFY(button(&d, QStringLiteral("정답 숨기기")));

        // Arrivals for other items draw nothing.
        before = d.page;
        emit Store::I().blobReady(QStringLiteral("a"), QStringLiteral("img"));
        // Gives a wrongly queued redraw time to run; without the wait the unchanged pointer would
        // prove nothing.
        QTest::qWait(20);
        QCOMPARE(d.page, before);

        QTest::keyClick(&d, Qt::Key_Left);
        QVERIFY(!d.showAnswer);
    }

    // A redraw requested just before the dialog goes away must not run on it.
    void arrivalAfterTheDialogEnded()
    {
        {
            DetailDlg d(nullptr, {"a"}, 0);
            emit Store::I().blobReady(QStringLiteral("a"), QStringLiteral("img"));
        }
        // There is no value to compare. The wait runs the event loop, where a redraw still queued
        // for the destroyed dialog would crash.
        QTest::qWait(20);
    }

    void itemGoneClosesTheDialog()
    {
        DetailDlg d(nullptr, {"a", "b"}, 0);
        d.show();
        // The arrival sent after the deletion asks for a redraw of an item that the store no
        // longer has. The dialog must then close, although "b" is still in its list.
        Store::I().deleteItems({QStringLiteral("a")});
        emit Store::I().blobReady(QStringLiteral("a"), QStringLiteral("img"));
        QTRY_VERIFY(!d.isVisible());
    }

    void deleteAsksThenCloses()
    {
        DetailDlg d(nullptr, {"a", "b"}, 0);
        d.show();
        // The answer has to be arranged before the click, because the click does not return until
        // the question is closed.
        whenModal([](QWidget* m) { click(m, T(QStringLiteral("취소"))); });
        click(&d, QStringLiteral("삭제"));
        QVERIFY(Store::I().item("a"));
        QVERIFY(d.isVisible());

        QString question;
        whenModal([&question](QWidget* m) {
            question = texts(m);
            click(m, T(QStringLiteral("확인")));
        });
        click(&d, QStringLiteral("삭제"));
        // The text was read inside the question, so an empty string here would mean that it did
        // not open.
        QCOMPARE(question, QStringLiteral("이 오답을 삭제할까요?"));
        QVERIFY(!Store::I().item("a"));
        // Exactly one deletion is queued: the cancelled attempt added none and the confirmed one
        // was not queued twice.
        QCOMPARE(queued(Store::I(), "delItem", "a"), 1);
        QVERIFY(!d.isVisible());
    }

    void moveRedrawsWithTheNewFolder()
    {
        Store::I().folders = {kit::folder("F", QStringLiteral("오답 모음"))};
        DetailDlg d(nullptr, {"b"}, 0);
        d.show();
        click(&d, QStringLiteral("정답/해설 보기"));
        // The callback picks the folder by its id, "F", while the redrawn dialog shows it by name.
        whenModal([](QWidget* m) {
            choose(m, QStringLiteral("F"));
            click(m, T(QStringLiteral("확인")));
        });
        click(&d, QStringLiteral("이동"));
        QCOMPARE(Store::I().item("b")->folderId, QStringLiteral("F"));
        QVERIFY(labelWith(&d, QStringLiteral("오답 모음")));
        QVERIFY(d.showAnswer);
    }

    void editClosesTheDialogEvenWhenCancelled()
    {
        DetailDlg d(nullptr, {"a", "b"}, 0);
        d.show();
        QString formTitle;
        whenModal([&formTitle](QWidget* form) {
            // The title is kept to show that the edit form really opened before it was cancelled.
            formTitle = form->windowTitle();
            click(form, T(QStringLiteral("취소")));
        });
        click(&d, QStringLiteral("정보 수정"));
        QCOMPARE(formTitle, QStringLiteral("오답 정보 수정"));
        QVERIFY(!d.isVisible());
        QCOMPARE(Store::I().item("a")->title, QStringLiteral("가"));
    }

    // Synced text is the user's own: markup in it is shown, never interpreted.
    void factsAreEscaped()
    {
        Store& s = Store::I();
        s.folders = {kit::folder("F", QStringLiteral("<i>폴더</i>"))};
        // A reference into the store's list, so the edits below change the stored item; they must
        // be made before the dialog draws it.
        Item& a = s.items[0];
        a.unit = QStringLiteral("<img src=x>");
        a.source = QStringLiteral("A & B");
        a.tags = {QStringLiteral("<b>")};
        a.folderId = QStringLiteral("F");
        DetailDlg d(nullptr, {"a"}, 0);
        d.show();
        QLabel* facts = labelWith(&d, QStringLiteral("단원"));
        QVERIFY(facts);
        // The label interprets markup, which is why the values have to be escaped; a plain-text
        // label would show them as they are.
        QCOMPARE(facts->textFormat(), Qt::RichText);
        const QString html = facts->text();
        QVERIFY(html.contains(QStringLiteral("&lt;img src=x&gt;")));
        QVERIFY(html.contains(QStringLiteral("A &amp; B")));
        QVERIFY(html.contains(QStringLiteral("#&lt;b&gt;")));
        QVERIFY(html.contains(QStringLiteral("&lt;i&gt;폴더&lt;/i&gt;")));
        // Rules out a second, unescaped copy of the value next to the escaped one.
        QVERIFY(!html.contains(QStringLiteral("<img")));
    }

    // Saving over a file of the user's while the cached photo goes away under the file
    // dialog: the user's file stays whole and the failure is said; a later save works.
    void saveAsOverAnExistingFile()
    {
        Store& s = Store::I();
        Item a = *s.item("a");
        a.title = QStringLiteral("1/2: 답?");
        s.saveItem(a, false, {{QStringLiteral("img"), kit::jpeg("photo")}});
        s.persistNow(); // the photo in its place, not under a temporary name
        const QString cached = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        const QString target = tmp.filePath(QStringLiteral("mine.jpg"));
        QVERIFY(writeBytes(target, "keep"));

        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        DetailDlg d(nullptr, {"a"}, 0);
        d.show();
        // Both rounds use the same dialog. In the first the photo vanishes and "keep" must
        // survive; in the second the photo is back and must replace "keep". This also shows that a
        // failed save leaves the dialog usable.
        for (const bool removeSource : {true, false}) {
            QString proposed;
            whenModal([&](QWidget* w) {
                auto* fd = qobject_cast<QFileDialog*>(w);
                QVERIFY(fd);
                // This is the object name of the name field in Qt's own file dialog; a native
                // dialog has no such child.
                auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                // The name is filled in once the folder has been read.
                QTRY_VERIFY_WITH_TIMEOUT(!name->text().isEmpty(), 20000);
                proposed = name->text();
                // The photo is removed while the file dialog is open, so it still existed when the
                // save began.
                if (removeSource)
                    QVERIFY(QFile::remove(cached));
                // Replacing an existing file is confirmed first.
                whenModal(
                    [](QWidget* box) {
                        // This second watcher is set up before accept(), which opens the question
                        // and waits for it. Passing fd as the exception keeps it from taking the
                        // file dialog, still the active modal window at that moment, for the
                        // question.
                        auto* mb = qobject_cast<QMessageBox*>(box);
                        QVERIFY(mb);
                        mb->button(QMessageBox::Yes)->click();
                    },
                    fd);
                // Into the name field itself: selectFile() leaves a focused field alone,
                // and whether it has the focus yet depends on the machine's pace.
                name->setText(target);
                // accept() is protected in QFileDialog but public in QDialog. The cast makes the
                // call possible, and being virtual it still runs the file dialog's own version.
                static_cast<QDialog*>(fd)->accept();
            });
            click(&d, QStringLiteral("저장"));
            // The slash, the colon and the question mark of "1/2: 답?" each become an underscore;
            // the space stays.
            QCOMPARE(proposed, QStringLiteral("1_2_ 답_.jpg"));
            if (removeSource) {
                QCOMPARE(fileBytes(target), QByteArray("keep"));
                QCOMPARE(lastToast(&d), QStringLiteral("사진을 저장하지 못했어요"));
                // Puts the photo back where the second round expects it.
                QVERIFY(writeBytes(cached, kit::jpeg("photo")));
            } else {
                QCOMPARE(fileBytes(target), kit::jpeg("photo"));
                QCOMPARE(lastToast(&d), QStringLiteral("저장했어요"));
            }
        }
    }

    // A photo saved a moment ago waits under a temporary name until the state that lists
    // it is written; that happening while the file dialog is open still saves it.
    void savePhotoPutInPlaceMeanwhile()
    {
        Store& s = Store::I();
        QVERIFY(s.saveItem(*s.item("a"), false, {{QStringLiteral("img"), kit::jpeg("new")}}).isEmpty());
        // The state has not been written since the save, so this is the temporary place; the path
        // changes once persistNow() runs below.
        const QString waiting = s.blobFile(QStringLiteral("a"), QStringLiteral("img"));
        QVERIFY(QFile::exists(waiting));
        // A directory of its own, so that tmp still holds nothing but mine.jpg for the listing in
        // the copy test.
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("fresh.jpg"));
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

        DetailDlg d(nullptr, {"a"}, 0);
        d.show();
        whenModal([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            QVERIFY(fd);
            auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            // Writing the state moves the photo while the file dialog is open. A path remembered
            // from before the dialog would now lead nowhere, yet the save has to find the photo.
            s.persistNow();
            QVERIFY(s.blobFile(QStringLiteral("a"), QStringLiteral("img")) != waiting);
            QVERIFY(!QFile::exists(waiting));
            // The target does not exist yet, so no question about replacing it follows and no
            // second watcher is needed.
            name->setText(target);
            static_cast<QDialog*>(fd)->accept();
        });
        click(&d, QStringLiteral("저장"));
        QCOMPARE(fileBytes(target), kit::jpeg("new"));
        QCOMPARE(lastToast(&d), QStringLiteral("저장했어요"));
    }

    void proposedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("forbidden only") << "/:*" << "___";
        // Neighbouring forbidden characters are not merged: the slash and the quote after "b" give
        // two underscores.
        QTest::newRow("path and quotes") << "a\\b/\"c\"<d>|e?" << "a_b__c__d__e_";
        QTest::newRow("control characters") << QStringLiteral("탭\t줄\n끝\r\x01\x7f") << "탭_줄_끝___";
        // The limit is 100 UTF-16 units. In the row after this one, 99 letters and one surrogate
        // pair make 101 units; a cut at 100 would keep half of the pair, so just the 99 letters
        // remain.
        QTest::newRow("long") << QString(300, QChar(0xAC00)) << QString(100, QChar(0xAC00));
        // A cut never splits a character outside the basic plane.
        QTest::newRow("long, astral at the cut")
            << QString(99, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") << QString(99, QLatin1Char('a'));
    }

    void proposedFileName()
    {
        QFETCH(QString, title);
        // The name comes back without an extension; the file dialog test sees ".jpg" added to it.
        QTEST(SaveCopy::fileName(title), "name");
    }

    // The target is replaced only by a whole copy: a source that went away meanwhile,
    // the cached file itself or a file inside the cache leave everything as it was.
    void copyOverKeepsTargetOnFailure()
    {
        const QString cache = tmp.filePath(QStringLiteral("blobs"));
        const QString src = cache + QStringLiteral("/x_img");
        QVERIFY(writeBytes(src, "photo"));
        const QString target = tmp.filePath(QStringLiteral("mine.jpg"));
        QVERIFY(writeBytes(target, "keep"));

        QVERIFY(!SaveCopy::copyOver(tmp.filePath(QStringLiteral("gone")), target, cache));
        QCOMPARE(fileBytes(target), QByteArray("keep"));
        // Source and target are one file here, and no cache folder is given that could be the
        // reason for refusing.
        QVERIFY(!SaveCopy::copyOver(src, src, QString()));
        QVERIFY(!SaveCopy::copyOver(src, cache + QStringLiteral("/y_img"), cache));
        // Spelled with "..", this path still leads to the cached source file itself.
        QVERIFY(!SaveCopy::copyOver(src, cache + QStringLiteral("/../blobs/x_img"), cache));
        QCOMPARE(fileBytes(src), QByteArray("photo"));
        // A refused copy must not leave even an empty file behind.
        QVERIFY(!QFile::exists(cache + QStringLiteral("/y_img")));

        QVERIFY(SaveCopy::copyOver(src, target, cache));
        QCOMPARE(fileBytes(target), QByteArray("photo"));
        // No temporary file may stay beside the target. The blobs directory does not appear, since
        // the listing covers files alone.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList({"mine.jpg"}));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the code that moc generates for it has
// to be included after the class.
VEMRA_TEST_WIDGETS_MAIN(TestDetail)
#include "test_detail.moc"
