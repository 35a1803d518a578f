// The main window on a small screen (1024 × 700) in every interface language, with
// the real translation tables.
#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QScreen>

#include "app/app.h"
#include "app/i18n.h"
#include "app/retire.h"
#include "app/theme.h"
#include "tests/support/testmain.h"
#include "tests/views/viewkit.h"
#include "views/listpage.h"

namespace {

// A few questions in a deep folder, as a notebook looks after a week.
void fill(Store& s)
{
    s.folders = {kit::folder("m", "수학"), kit::folder("m1", "이차함수와 그래프의 활용", "m"),
                 kit::folder("m2", "판별식과 근의 공식 심화 문제 모음", "m1")};
    s.items.clear();
    for (int i = 0; i < 6; ++i) {
        Item it = kit::item(QStringLiteral("q%1").arg(i), QStringLiteral("이차방정식 근의 공식 응용 문제 %1번").arg(i + 1));
        it.subject = s.settings.subjects.value(i % 3);
        it.errType = s.settings.errTypes.value(i % 4);
        it.folderId = i % 2 ? QStringLiteral("m2") : QString();
        it.wrongCount = i;
        it.created = nowMs() - qint64(i) * 86400000;
        s.items.append(it);
    }
}

QPushButton* moreButton(MainWindow& w)
{
    for (QPushButton* b : w.header->findChildren<QPushButton*>()) {
        if (b->property("iconOnly").toString() == QLatin1String("1") && !w.headBtns.contains(b))
            return b;
    }
    return nullptr;
}

// Lets the renders and relayouts that a change started run, and the old windows go.
void settle(MainWindow& w)
{
    QTRY_VERIFY(!w.renderTimer.isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startViewTest(21);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 700));
    }
    void cleanup()
    {
        I18n::setLang(QStringLiteral("ko"));
        App::applyLook();
    }

    // For a new user (empty notebook, default subjects and error types in the language)
    // and after a week of use, on the dashboard, a list in selection mode and a deep
    // folder: the window can be as small as the screen and the "…" menu is on it.
    void fitsSmallScreen_data()
    {
        QTest::addColumn<QString>("lang");
        for (const I18n::Lang& l : I18n::langs())
            QTest::newRow(qPrintable(l.first)) << l.first;
    }
    void fitsSmallScreen()
    {
        QFETCH(QString, lang);
        I18n::setLang(lang);
        App::applyLook();
        Store& s = Store::I();
        s.settings = Settings::defaults();
        s.items.clear();
        s.folders.clear();

        MainWindow w;
        w.resize(1024, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QPushButton* more = moreButton(w);
        QVERIFY(more);
        const auto check = [&](const char* where) {
            settle(w);
            const QString what = QStringLiteral("%1 on %2").arg(lang, QLatin1String(where));
            QVERIFY2(w.minimumSizeHint().width() <= 1024, qPrintable(what + QString::number(w.minimumSizeHint().width())));
            QVERIFY2(w.minimumSizeHint().height() <= 700, qPrintable(what));
            QVERIFY2(w.minimumSize().width() <= 1024, qPrintable(what + QString::number(w.minimumSize().width())));
            QCOMPARE(w.size(), QSize(1024, 700));
            const QRect r(more->mapTo(&w, QPoint(0, 0)), more->size());
            QVERIFY2(w.rect().contains(r), qPrintable(what));
        };
        w.setView(QStringLiteral("home"));
        check("an empty dashboard");
        w.setView(QStringLiteral("all"));
        check("an empty list");
        fill(s);
        w.setView(QStringLiteral("home"));
        check("the dashboard");
        w.state.selectMode = true;
        w.state.selected = {QStringLiteral("q1")};
        w.setView(QStringLiteral("all"));
        check("a list in selection mode");
        w.setView(QStringLiteral("m2"));
        check("a deep folder");
    }

    // A window at the screen's size stays that size through changes of language.
    void languageChangeKeepsSize()
    {
        Store& s = Store::I();
        s.settings = Settings::defaults();
        fill(s);
        App app;
        app.mainWin = new MainWindow(nullptr);
        app.mainWin->setView(QStringLiteral("m2"));
        app.mainWin->setGeometry(0, 0, 1024, 700);
        app.mainWin->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWin));
        for (const I18n::Lang& l : I18n::langs()) {
            I18n::setLang(l.first);
            app.rebuildMain();
            settle(*app.mainWin);
            deleteRetired();
            QVERIFY2(app.mainWin->size() == QSize(1024, 700),
                     qPrintable(l.first + QStringLiteral(" %1").arg(app.mainWin->width())));
        }
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestLanguages)
#include "test_languages.moc"
