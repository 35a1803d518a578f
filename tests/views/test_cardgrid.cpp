#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

#include "app/i18n.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"
#include "views/cardgrid.h"
#include "views/carddelegate.h"
#include "views/cardmodel.h"
#include "views/dragids.h"
#include "views/listpage.h"
#include "views/mainwindow.h"

namespace {

QPoint centre(CardGrid* g, int row)
{
    return g->visualRect(g->model->index(row)).center();
}

void press(QWidget* w, Qt::MouseButton b, QPoint at)
{
    QTest::mousePress(w, b, Qt::NoModifier, at);
}

// Sends the move itself: the drag starts inside it and, on the offscreen screen,
// returns at once, leaving the QDrag to be read before it is deleted.
void moveHeld(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses on the card of row and moves far enough to drag it; the drag, which the
// grid keeps until it is deleted after the release.
QDrag* dragFrom(CardGrid* g, int row)
{
    QWidget* vp = g->viewport();
    press(vp, Qt::LeftButton, centre(g, row));
    moveHeld(vp, centre(g, row) + QPoint(40, 0));
    return g->findChild<QDrag*>();
}

} // namespace

class TestCardGrid : public QObject
{
    Q_OBJECT

    CardGrid* grid(MainWindow& w) { return w.list->grid; }

    // The window on the list of all items, oldest first, shown with its cards laid out.
    CardGrid* shownGrid(MainWindow& w)
    {
        w.state.sort = QStringLiteral("old");
        w.setView(QStringLiteral("all"));
        w.resize(1200, 800);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return nullptr;
        CardGrid* g = grid(w);
        return QTest::qWaitFor([g] { return g->visualRect(g->model->index(1)).left() > 0; }) ? g : nullptr;
    }

private slots:
    void initTestCase()
    {
        startViewTest(7);
    }

    void init()
    {
        Store& s = Store::I();
        s.folders = {kit::folder("f1", "수학")};
        s.items.clear();
        for (int i = 0; i < 6; ++i) {
            Item it = kit::item(QStringLiteral("i%1").arg(i));
            it.created += i;
            s.items.append(it);
        }
    }

    void cellSizes_data()
    {
        QTest::addColumn<int>("usable");
        QTest::addColumn<int>("cell");
        QTest::newRow("451: one wide column") << 451 << 451;
        QTest::newRow("452: two columns") << 452 << 226;
        QTest::newRow("692: three") << 692 << 230;
        QTest::newRow("392") << 392 << 392;
        QTest::newRow("192: never narrower than a card") << 192 << 226;
        QTest::newRow("1492: six") << 1492 << 248;
    }

    void cellSizes()
    {
        QFETCH(int, usable);
        QFETCH(int, cell);
        QCOMPARE(CardGrid::cellFor(usable), QSize(cell, 282));
    }

    // Resizing the window moves the grid across its breakpoints: the cells follow the
    // viewport and the cards wrap into as many columns as fit.
    void resizeAcrossBreakpoints()
    {
        MainWindow w;
        w.setView(QStringLiteral("all"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CardGrid* g = grid(w);
        for (int width : {1400, 900, 760, 700}) {
            w.resize(width, 800);
            QTRY_COMPARE(g->delegate->size, CardGrid::cellFor(g->usableWidth()));
            QTRY_COMPARE(g->gridSize(), g->delegate->size);
            const int cols = std::max(1, g->usableWidth() / g->delegate->size.width());
            QTRY_COMPARE(g->visualRect(g->model->index(cols - 1)).top(), g->visualRect(g->model->index(0)).top());
            if (cols < 6)
                QTRY_VERIFY(g->visualRect(g->model->index(cols)).top() > g->visualRect(g->model->index(0)).top());
        }
    }

    void clicks()
    {
        FlowLog log; // a click opens the detail dialog, which would wait for the user
        MainWindow w;
        w.setView(QStringLiteral("all"));
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CardGrid* g = grid(w);
        QTRY_VERIFY(g->visualRect(g->model->index(1)).left() > 0);
        QWidget* vp = g->viewport();
        QSignalSpy clicked(g, &CardGrid::cardClicked);
        const QString first = g->model->ids[0];

        press(vp, Qt::RightButton, centre(g, 0));
        QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, centre(g, 0));
        QCOMPARE(clicked.size(), 0);

        press(vp, Qt::LeftButton, centre(g, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 1));
        QCOMPARE(clicked.size(), 0);

        press(vp, Qt::LeftButton, centre(g, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(vp->width() - 2, vp->height() - 2));
        QCOMPARE(clicked.size(), 0);

        press(vp, Qt::LeftButton, centre(g, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 0));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toString(), first);

        // A small wobble is still a click; a drag is not.
        const int d = QApplication::startDragDistance();
        press(vp, Qt::LeftButton, centre(g, 0));
        moveHeld(vp, centre(g, 0) + QPoint(2 * d - 1, 0));
        QVERIFY(!g->dragging);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 0) + QPoint(2 * d - 1, 0));
        QCOMPARE(clicked.size(), 2);
        press(vp, Qt::LeftButton, centre(g, 0));
        moveHeld(vp, centre(g, 0) + QPoint(2 * d, 0));
        QVERIFY(g->dragging);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 0));
        QCOMPARE(clicked.size(), 2);
    }

    // Three selected cards (one of them filtered off screen) dragged onto a folder row
    // move together; the picture carries the count. An unselected card goes alone.
    void dragSelectedOntoFolder()
    {
        FlowLog log;
        Store& s = Store::I();
        putPhoto(s, s.items[0], QStringLiteral("thumb"), Qt::red);
        s.items[0].blobs.insert(QStringLiteral("thumb"), QStringLiteral("image/png"));
        for (Item& it : s.items)
            it.subject = QStringLiteral("수학");
        s.items[5].subject = QStringLiteral("영어");
        MainWindow w;
        w.state.subject = QStringLiteral("수학");
        CardGrid* g = shownGrid(w);
        QVERIFY(g);

        const QString pressed = g->model->ids[0];
        w.state.selected = {pressed, g->model->ids[1], QStringLiteral("i5")};
        QWidget* vp = g->viewport();
        auto* drag = dragFrom(g, 0);
        QVERIFY(drag);
        const QByteArray payload = drag->mimeData()->data(QString::fromLatin1(ITEMS_MIME));
        QCOMPARE(drag->mimeData()->formats(), QStringList{QString::fromLatin1(ITEMS_MIME)});
        QCOMPARE(sorted(decodeDragIds(payload)), sorted(w.state.selected.values()));
        const QImage pic = drag->pixmap().toImage();
        QCOMPARE(pic.size(), QSize(120, 90) * pic.devicePixelRatio());
        QCOMPARE(QColor(pic.pixel(5, 80)), QColor(Qt::red));
        QCOMPARE(QColor(pic.pixel(94 * pic.devicePixelRatio(), 17 * pic.devicePixelRatio())), Theme::P().ac);

        NavRow* row = navRow(w, QStringLiteral("f1"));
        QVERIFY(row);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(ITEMS_MIME), payload);
        QDragEnterEvent enter(QPoint(20, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(log.moveItems.size(), 1);
        QCOMPARE(sorted(log.moveItems[0].first), sorted(w.state.selected.values()));
        QCOMPARE(log.moveItems[0].second, QStringLiteral("f1"));
        delete mime;
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 0));

        // An unselected card carries only itself, and its picture no badge.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        press(vp, Qt::LeftButton, centre(g, 2));
        moveHeld(vp, centre(g, 2) + QPoint(40, 0));
        drag = g->findChild<QDrag*>();
        QVERIFY(drag);
        QCOMPARE(decodeDragIds(drag->mimeData()->data(QString::fromLatin1(ITEMS_MIME))), QList<QString>{g->model->ids[2]});
        QVERIFY(drag->pixmap().isNull()); // no photo, no picture
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 2));
    }

    // Ids may hold commas (they come in through backups): dragging "x,y" next to "x"
    // moves "x,y" alone.
    void commaInIdDragsThatItemAlone()
    {
        FlowLog log;
        Store& s = Store::I();
        s.items = {kit::item("x,y", "comma"), kit::item("x", "plain")};
        s.items[1].created += 1;
        MainWindow w;
        CardGrid* g = shownGrid(w);
        QVERIFY(g);
        QCOMPARE(g->model->ids[0], QStringLiteral("x,y"));
        w.state.selected = {QStringLiteral("x,y")};

        QWidget* vp = g->viewport();
        auto* drag = dragFrom(g, 0);
        QVERIFY(drag);
        const QByteArray payload = drag->mimeData()->data(QString::fromLatin1(ITEMS_MIME));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, centre(g, 0));
        dropOn(navRow(w, QStringLiteral("f1")), ITEMS_MIME, payload);
        QCOMPARE(log.moveItems.size(), 1);
        QCOMPARE(log.moveItems[0].first, QList<QString>{QStringLiteral("x,y")});
    }

    // A title with a line break paints on one line, as if the break were a space: no
    // second line is lost below the box without its "…".
    void titleOnOneLine()
    {
        Store& s = Store::I();
        s.items = {kit::item("n", QStringLiteral("이차방정식 근의 공식\n판별식을 이용한 풀이 과정 정리")),
                   kit::item("s", QStringLiteral("이차방정식 근의 공식 판별식을 이용한 풀이 과정 정리"))};
        s.items[1].created += 1;
        MainWindow w;
        CardGrid* g = shownGrid(w);
        QVERIFY(g);
        const QImage shot = g->viewport()->grab().toImage();
        const auto title = [&](int row) {
            const QRect r = g->visualRect(g->model->index(row));
            return shot.copy(QRect(r.left() + 8, r.top() + 8 + 176, r.width() - 16, 30));
        };
        QCOMPARE(title(0), title(1));
    }

    // The photo comes from the thumbnail, from the edited photo when no thumbnail file
    // exists, and otherwise a placeholder stands in; arrivals repaint the card.
    void photoFallback()
    {
        Store& s = Store::I();
        s.items = {kit::item("t", "t", {"thumb", "img"}), kit::item("m", "m", {"thumb", "img"}),
                   kit::item("n", "n", {"img"})};
        s.items[1].created += 1;
        s.items[2].created += 2;
        putPhoto(s, s.items[0], QStringLiteral("thumb"), Qt::red);
        putPhoto(s, s.items[0], QStringLiteral("img"), Qt::blue);
        putPhoto(s, s.items[1], QStringLiteral("img"), Qt::green);
        QFile::remove(s.blobFile(QStringLiteral("m"), QStringLiteral("thumb")));
        MainWindow w;
        w.setView(QStringLiteral("all"));
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CardGrid* g = grid(w);
        QTRY_VERIFY(g->visualRect(g->model->index(2)).left() > 0);
        auto photoAt = [g](const QString& id) {
            const int row = int(g->model->ids.indexOf(id));
            const QRect r = g->visualRect(g->model->index(row));
            const QImage shot = g->viewport()->grab().toImage();
            const qreal dpr = shot.devicePixelRatio();
            return QColor(shot.pixel(int((r.left() + 40) * dpr), int((r.top() + 120) * dpr)));
        };
        // Photos are read off the GUI thread and painted when they arrive.
        QTRY_COMPARE(photoAt("t"), QColor(Qt::red));
        QTRY_COMPARE(photoAt("m"), QColor(Qt::green));
        QCOMPARE(photoAt("n"), QColor(Qt::white)); // nothing cached yet: white, icon in the middle

        putPhoto(s, s.items[2], QStringLiteral("img"), Qt::yellow);
        w.list->blobReady(QStringLiteral("n"));
        QTRY_COMPARE(photoAt("n"), QColor(Qt::yellow));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestCardGrid)
#include "test_cardgrid.moc"
