// Pictures of the notebook views for review (written to the build folder's "shots"),
// in both palettes and in a right-to-left layout, with the checks that mirroring
// and the palettes must pass.
#include <QDir>
#include <QScrollArea>

#include "app/i18n.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"
#include "views/cardgrid.h"
#include "views/cardmodel.h"
#include "views/listpage.h"

namespace {

void notebook(Store& s)
{
    // Folder o names a parent that is not in the list, so the pictures also show an orphan beside
    // the nested m1 and m2.
    s.folders = {kit::folder("m", "수학"), kit::folder("m1", "이차함수", "m"), kit::folder("m2", "확률과 통계", "m"),
                 kit::folder("e", "영어"), kit::folder("o", "잃어버린 부모", "gone")};
    const QStringList subjects = {"수학", "영어", "국어", "과학"};
    const QStringList folders = {"m1", "m2", "e", "", "o"};
    const QList<QColor> colours = {QColor(0xf4d9c6), QColor(0xcfe3f7), QColor(0xd9f2d0), QColor(0xf7e9b0)};
    s.items.clear();
    // The lists have different lengths, so subjects and folders pair up differently as i grows: s0
    // is in m1 with the first subject, s5 is in m1 with the second. Item 4 has no photo and item 7
    // no title, to picture those cards too.
    for (int i = 0; i < 9; ++i) {
        Item it = kit::item(QStringLiteral("s%1").arg(i), QStringLiteral("이차방정식 근의 공식 응용 %1번").arg(i + 1),
                            i == 4 ? QStringList() : QStringList{"thumb", "img"});
        it.subject = subjects[i % subjects.size()];
        it.unit = QStringLiteral("%1단원").arg(i + 2);
        it.folderId = folders[i % folders.size()];
        it.difficulty = 1 + i % 5;
        it.status = QStringList{"new", "learning", "mastered"}[i % 3];
        // Odd items are due i days ahead, even ones at once: s3 in three days, s2 now.
        it.nextReview = i % 2 ? nowMs() + qint64(i) * 86400000 : 0;
        it.created = nowMs() - qint64(i) * 86400000;
        // Has to be set before putPhoto(), which copies it.updated into the photo's blobMeta
        // entry.
        it.updated = 1700000000000;
        if (i == 7)
            it.title.clear();
        s.items.append(it);
        if (i != 4)
            putPhoto(s, it, QStringLiteral("thumb"), colours[i % colours.size()]);
    }
}

} // namespace

class TestViewShots : public QObject
{
    Q_OBJECT

    QString dir;

private slots:
    void initTestCase()
    {
        I18n::init();
        memoryKeyring();
        openStore(Store::I(), 11);
        notebook(Store::I());
        dir = qEnvironmentVariable("VEMRA_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/shots");
        QDir().mkpath(dir);
    }

    void shots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light-rtl") << false << true;
    }

    void shots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, rtl);
        // Palette and direction are set before the window is built, so its widgets start out with
        // them. The direction belongs to the whole application, which is why the test puts it back
        // at the end.
        Theme::apply(dark);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QString tag = QStringLiteral("%1%2").arg(dark ? "dark" : "light", rtl ? "-rtl" : "");
        MainWindow w;
        w.resize(1360, 860);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QString& view : {QStringLiteral("home"), QStringLiteral("all"), QStringLiteral("m")}) {
            w.setView(view);
            if (view == QLatin1String("all")) {
                w.state.selectMode = true;
                w.state.selected = {QStringLiteral("s1"), QStringLiteral("s2")};
                // The two fields above are written directly, so the page has to be rendered again
                // for the selection to show in the picture.
                w.renderMain();
            }
            QTest::qWait(80);
            QVERIFY(w.grab().save(QStringLiteral("%1/views-%2-%3.png").arg(dir, view, tag)));
            w.state.selectMode = false;
            w.state.selected.clear();
        }

        // Mirroring: the folder icon and the cards start from the right.
        NavRow* row = navRow(w, QStringLiteral("m1"));
        QVERIFY(row);
        QCOMPARE(row->isRightToLeft(), rtl);
        w.setView(QStringLiteral("all"));
        CardGrid* g = w.list->grid;
        // Waits until the second card has a place; before the layout has run there are no
        // rectangles to compare.
        QTRY_VERIFY(g->visualRect(g->model->index(1)).isValid());
        QTest::qWait(50);
        const QRect first = g->visualRect(g->model->index(0));
        const QRect second = g->visualRect(g->model->index(1));
        // Compares two neighbours in model order: the first card lies further right exactly when
        // the layout is mirrored.
        QCOMPARE(first.left() > second.left(), rtl);

        // The status pill keeps its white body in both palettes, over any photo.
        const QImage shot = g->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // visualRect() is in viewport coordinates, like the grab, but pixel() counts device
        // pixels, hence the factor. The point is 22 px in from the card's right edge and 23 px
        // down; with a right edge of 300 and a ratio of 2, x is 278 * 2 = 556.
        const QColor pill(shot.pixel(int((first.right() - 8 - 14) * dpr), int((first.top() + 8 + 4 + 11) * dpr)));
        QVERIFY2(pill.lightness() > 235, qPrintable(pill.name()));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestViewShots)
#include "test_viewshots.moc"
