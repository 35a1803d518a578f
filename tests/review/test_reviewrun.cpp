#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/i18n.h"
#include "app/imageview.h"
#include "app/theme.h"
#include "data/store.h"
#include "review/review.h"
#include "review/session.h"
#include "tests/support/popups.h"
#include "tests/support/storefixture.h"
#include "tests/support/testmain.h"
#include "views/mainwindow.h"

namespace {

constexpr qint64 DAY = 86400000;

Item question(const QString& id, int streak = 0, const QString& status = QStringLiteral("new"))
{
    Item it;
    it.id = id;
    it.title = id;
    it.streak = streak;
    it.status = status;
    it.created = nowMs() - 40 * DAY;
    return it;
}

QStringList labels(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    }
    return out;
}

QPushButton* button(const QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisibleTo(w))
            return b;
    }
    return nullptr;
}

// The message the last toast put over the window.
QString toastText(const QWidget* win)
{
    for (const QLabel* l : win->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->graphicsEffect())
            return l->text();
    }
    return {};
}

// A key as the user types it: to whatever holds the focus in the dialog.
void key(Session& s, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to && to->window() == &s ? to : static_cast<QWidget*>(&s), Qt::Key(k), mods);
}

// Runs f on the next modal dialog other than the one showing now (the one that opens
// next), and closes it if f leaves it open, so a failed check cannot hang the test.
void whenModal(std::function<void(QWidget*)> f)
{
    whenNextModal(QApplication::activeModalWidget(), std::move(f));
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Plays a script of key events to whatever holds the focus in the run, as the window
// system delivers them: "+K" press, "-K" release, "~K" a repeat of a held key (repeated
// release and press), "." the event loop runs (time passes between keystrokes; without
// it, the next event arrives with the one before), "out" the window loses the focus.
void play(Session& s, const QString& script)
{
    static const QHash<QString, std::pair<Qt::Key, QString>> keys{
        {"Space", {Qt::Key_Space, " "}}, {"Return", {Qt::Key_Return, "\r"}}, {"Enter", {Qt::Key_Enter, "\r"}},
        {"1", {Qt::Key_1, "1"}},         {"2", {Qt::Key_2, "2"}},             {"Left", {Qt::Key_Left, ""}},
        {"Right", {Qt::Key_Right, ""}},  {"Tab", {Qt::Key_Tab, "\t"}}};
    auto send = [&s](QEvent::Type type, const std::pair<Qt::Key, QString>& k, bool repeat) {
        QWidget* to = QApplication::focusWidget();
        QKeyEvent e(type, k.first, Qt::NoModifier, k.second, repeat);
        QCoreApplication::sendEvent(to && to->window() == &s ? to : static_cast<QWidget*>(&s), &e);
    };
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".")) {
            settle();
        } else if (step == QLatin1String("out")) {
            QEvent e(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(&s, &e);
        } else {
            const auto k = keys.value(step.mid(1));
            QVERIFY2(k.first, qPrintable(step));
            if (step.startsWith('+'))
                send(QEvent::KeyPress, k, false);
            else if (step.startsWith('-'))
                send(QEvent::KeyRelease, k, false);
            else {
                send(QEvent::KeyRelease, k, true);
                send(QEvent::KeyPress, k, true);
            }
        }
    }
}

} // namespace

class TestReviewRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        memoryKeyring();
        I18n::init();
        Theme::apply(false);
    }

    void init() { emptyNotebook(1); }

    void cleanup() { endNotebook(); }

    // Keys move through the run; each answer moves its item on the ladder and says so.
    void keysDriveTheLadder()
    {
        Store& st = Store::I();
        st.items = {question("a"), question("b", 3, "learning"), question("c", 2, "learning")};
        Session s(nullptr, st.items, false);
        s.show();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        settle();

        key(s, Qt::Key_1); // the answer side is not showing yet: not an answer
        key(s, Qt::Key_Right);
        QCOMPARE(s.index(), 0);
        key(s, Qt::Key_Space);
        QVERIFY(s.isRevealed());
        key(s, Qt::Key_2, Qt::ControlModifier); // not an answer
        key(s, Qt::Key_1, Qt::AltModifier);
        QCOMPARE(s.index(), 0);
        const qint64 before = nowMs();
        key(s, Qt::Key_2);
        QCOMPARE(s.index(), 1);
        QVERIFY(!s.isRevealed());
        const Item* a = st.item("a");
        QCOMPARE(a->status, QStringLiteral("learning"));
        QCOMPARE(a->streak, 1);
        QCOMPARE(daysUntil(a->nextReview), 1);
        QVERIFY(a->lastReview >= before);
        QCOMPARE(toastText(&s), QStringLiteral("맞았어요 · 1일 뒤에 다시 나와요"));

        settle();
        key(s, Qt::Key_Return);
        QVERIFY(s.isRevealed());
        settle();
        key(s, Qt::Key_Right); // the fourth right answer in a row
        const Item* b = st.item("b");
        QCOMPARE(b->status, QStringLiteral("mastered"));
        QCOMPARE(daysUntil(b->nextReview), 14);
        // Mastered items are never due again, and the toast says no more than that.
        QCOMPARE(toastText(&s), QStringLiteral("완전 정복! 이제 복습 일정에서 빠져요"));
        QVERIFY(!b->isDue());

        settle();
        key(s, Qt::Key_Enter, Qt::KeypadModifier);
        settle();
        key(s, Qt::Key_Left);
        const Item* c = st.item("c");
        QCOMPARE(c->status, QStringLiteral("learning"));
        QCOMPARE(c->streak, 0);
        QCOMPARE(c->wrongCount, 1);
        QCOMPARE(daysUntil(c->nextReview), 1);
        QCOMPARE(toastText(&s), QStringLiteral("괜찮아요 · 내일 다시 나와요"));
        QCOMPARE(st.settings.act.value(dayKey(0)), qMakePair(3, 2));

        // Summary: 2 right, 1 wrong.
        settle();
        QCOMPARE(s.index(), 3);
        const QStringList text = labels(s.page());
        QVERIFY(text.contains(QStringLiteral("복습 완료!")));
        QVERIFY(text.contains(QStringLiteral("67%")));
        QCOMPARE(text.mid(text.indexOf(QStringLiteral("맞음")) - 1, 1), QStringList{"2"});
        QCOMPARE(text.mid(text.indexOf(QStringLiteral("틀림")) - 1, 1), QStringList{"1"});
        QVERIFY(text.contains(QStringLiteral("1일 연속 학습 중 · 오늘 3/10문제")));
        QVERIFY(text.contains(QStringLiteral("틀린 문제는 내일 다시 나와요. 기억이 남아 있을 때 한 번 더 풀어 보면 효과가 커요.")));
        QVERIFY(button(s.page(), QStringLiteral("틀린 1문제 다시 풀기")));
        key(s, Qt::Key_2); // keys of a question do nothing on the summary
        QCOMPARE(st.settings.act.value(dayKey(0)).first, 3);
    }

    // Only a deliberate press after the answer side shows, with the key that showed it
    // up again, answers: never a doubled or held key, nor the focus a button was given.
    void keysAnswerOnlyWhenMeant_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("answered"); // -1: none; else 1 for right, 0 for wrong
        QTest::newRow("Space twice") << "+Space -Space . +Space -Space ." << -1;
        QTest::newRow("Space twice, arriving together") << "+Space -Space +Space -Space ." << -1;
        QTest::newRow("Space held") << "+Space . ~Space ~Space ~Space -Space ." << -1;
        QTest::newRow("Return held") << "+Return . ~Return ~Return -Return ." << -1;
        QTest::newRow("Return, then Enter") << "+Return -Return . +Enter -Enter ." << -1;
        QTest::newRow("2 while Space is down") << "+Space . +2 -2 -Space ." << -1;
        QTest::newRow("2 repeating") << "+Space -Space . ~2 ~2 ." << -1;
        QTest::newRow("Space, then 2") << "+Space -Space . +2 -2 ." << 1;
        QTest::newRow("Return, then Left") << "+Return -Return . +Left -Left ." << 0;
        QTest::newRow("release went to another window") << "+Space . out . +2 -2 ." << 1;
        QTest::newRow("Space pressed anew, its release missed") << "+Space . +Space . +Right" << 1;
    }
    void keysAnswerOnlyWhenMeant()
    {
        QFETCH(QString, keys);
        QFETCH(int, answered);
        Store& st = Store::I();
        st.items = {question("a"), question("b")};
        Session s(nullptr, st.items, false);
        s.show();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        settle();
        play(s, keys);
        QCOMPARE(s.index(), answered < 0 ? 0 : 1);
        QCOMPARE(s.rightCount(), answered == 1 ? 1 : 0);
        QCOMPARE(s.wrongCount(), answered == 0 ? 1 : 0);
        QCOMPARE(st.item("a")->reviews, answered < 0 ? 0 : 1);
        if (answered < 0) {
            QVERIFY(s.isRevealed());
            // The answer page gives no button the focus, and Tab brings none of them.
            QPushButton* ok = button(s.page(), QStringLiteral("맞았어요"));
            QPushButton* bad = button(s.page(), QStringLiteral("틀렸어요"));
            QVERIFY(ok && bad);
            for (int i = 0; i < 6; ++i) {
                QVERIFY(QApplication::focusWidget() != ok && QApplication::focusWidget() != bad);
                play(s, "+Tab -Tab .");
            }
        }
    }

    // The second press of a double click answers nothing, wherever the first click left
    // the pointer; a click of its own does.
    void doubleClickIsNoAnswer()
    {
        Store& st = Store::I();
        st.items = {question("a")};
        Session s(nullptr, st.items, false);
        s.show();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        QTest::mouseClick(button(s.page(), QStringLiteral("정답 보기")), Qt::LeftButton);
        settle();
        QPushButton* ok = button(s.page(), QStringLiteral("맞았어요"));
        QVERIFY(ok);
        // As the window system delivers it: a press, the double click, a release.
        QTest::mousePress(ok, Qt::LeftButton);
        QTest::mouseDClick(ok, Qt::LeftButton);
        QTest::mouseRelease(ok, Qt::LeftButton);
        QCOMPARE(s.index(), 0);
        QCOMPARE(st.item("a")->reviews, 0);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(s.index(), 1);
        QCOMPARE(s.rightCount(), 1);
    }

    // A practice run shows the same pages and leaves the notebook as it was.
    void practiceRecordsNothing()
    {
        Store& st = Store::I();
        st.items = {question("a"), question("b")};
        const QJsonObject before = st.items[0].toMeta();
        Session s(nullptr, st.items, true);
        s.show();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        QVERIFY(labels(s.page()).contains(QStringLiteral("연습 · 기록 안 됨")));
        for (int i = 0; i < 2; ++i) {
            settle();
            key(s, Qt::Key_Space);
            settle();
            key(s, Qt::Key_2);
        }
        QCOMPARE(s.rightCount(), 2);
        QCOMPARE(st.items[0].toMeta(), before);
        QVERIFY(st.settings.act.isEmpty());
        QVERIFY(st.queue.isEmpty());
        QVERIFY(toastText(&s).isEmpty());
        const QStringList text = labels(s.page());
        QVERIFY(text.contains(QStringLiteral("연습 끝!")));
        QVERIFY(!text.join('|').contains(QStringLiteral("연속 학습 중")));
    }

    void summaryTitleAndGoal_data()
    {
        QTest::addColumn<int>("goal");
        QTest::addColumn<int>("earlier"); // answers given today before the run
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("all right, goal 0 counts as 1")
            << 0 << 0 << "RR" << "완벽해요!" << "1일 연속 학습 중 · 오늘 2/1문제 — 오늘 목표 달성!";
        QTest::newRow("goal not reached") << 5 << 1 << "RW" << "복습 완료!" << "1일 연속 학습 중 · 오늘 3/5문제";
        QTest::newRow("goal reached exactly") << 3 << 1 << "WW" << "복습 완료!"
                                              << "1일 연속 학습 중 · 오늘 3/3문제 — 오늘 목표 달성!";
    }

    void summaryTitleAndGoal()
    {
        QFETCH(int, goal);
        QFETCH(int, earlier);
        QFETCH(QString, answers);
        QFETCH(QString, title);
        QFETCH(QString, line);
        Store& st = Store::I();
        st.settings.goal = goal;
        if (earlier)
            st.settings.act.insert(dayKey(0), {earlier, 0});
        st.items = {question("a"), question("b")};
        Session s(nullptr, st.items, false);
        for (QChar c : answers) {
            key(s, Qt::Key_Space);
            key(s, c == 'R' ? Qt::Key_2 : Qt::Key_1);
        }
        const QStringList text = labels(s.page());
        QVERIFY2(text.contains(title), qPrintable(text.join('|')));
        QVERIFY2(text.contains(line), qPrintable(text.join('|')));
        QCOMPARE(!button(s.page(), QStringLiteral("틀린 %1문제 다시 풀기").arg(answers.count('W'))),
                 !answers.contains('W'));
    }

    // What the answer side shows when the item has no answer text or solution photo.
    void answerSide_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sol");
        QTest::addColumn<bool>("hint");
        QTest::newRow("nothing saved") << QString() << false << true;
        QTest::newRow("solution photo only") << QString() << true << false;
        QTest::newRow("answer text only") << QStringLiteral("x = 3") << false << false;
    }

    void answerSide()
    {
        QFETCH(QString, answer);
        QFETCH(bool, sol);
        QFETCH(bool, hint);
        Item it = question("a");
        it.answer = answer;
        it.memo = QStringLiteral("부호 실수");
        if (sol)
            it.blobs.insert(QStringLiteral("sol"), QStringLiteral("image/jpeg"));
        Store::I().items = {it};
        Session s(nullptr, {it}, false);
        QVERIFY(button(s.page(), QStringLiteral("정답 보기")));
        QVERIFY(!labels(s.page()).contains(QStringLiteral("부호 실수")));
        QTest::mouseClick(button(s.page(), QStringLiteral("정답 보기")), Qt::LeftButton);
        settle();
        const QStringList text = labels(s.page());
        QCOMPARE(text.contains(QStringLiteral("등록된 정답/해설이 없어요. 스스로 판단해 보세요.")), hint);
        QVERIFY(text.contains(QStringLiteral("부호 실수")));
        QCOMPARE(answer.isEmpty(), !text.contains(answer));
        QCOMPARE(s.page()->findChildren<ImageBox*>().size(), sol ? 2 : 1);
        QVERIFY(button(s.page(), QStringLiteral("맞았어요")));
    }

    // The toast that names an answer's outcome covers none of the run's buttons, on
    // the next question (its photo as tall as the dialog allows, "Show answer" low
    // down) and on the summary.
    void toastKeepsClearOfButtons()
    {
        Store& st = Store::I();
        QList<Item> items;
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b")}) {
            Item it = question(id);
            it.blobs.insert(QStringLiteral("img"), QStringLiteral("image/png"));
            QImage tall(600, 1400, QImage::Format_RGB32);
            tall.fill(Qt::darkCyan);
            const QString path = st.blobFile(id, QStringLiteral("img"));
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(tall.save(path, "PNG"));
            st.blobMeta.insert(Store::bkey(id, QStringLiteral("img")), {QByteArray("e"), it.updated});
            items << it;
        }
        st.items = items;
        Session s(nullptr, items, false);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        const auto clear = [&s] {
            const QLabel* pill = nullptr;
            for (const QLabel* l : s.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                pill = l->graphicsEffect() && l->isVisible() ? l : pill;
            QVERIFY(pill);
            for (const QPushButton* b : s.findChildren<QPushButton*>()) {
                if (!b->isVisible())
                    continue;
                const QRect r(b->mapTo(&s, QPoint(0, 0)), b->size());
                QVERIFY2(!pill->geometry().intersects(r), qPrintable(b->text()));
            }
        };
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(button(s.page(), QStringLiteral("정답 보기")), Qt::LeftButton);
            settle();
            QTest::mouseClick(button(s.page(), QStringLiteral("맞았어요")), Qt::LeftButton);
            settle();
            QTRY_VERIFY(s.page()->isVisible());
            QCoreApplication::sendPostedEvents(); // the new page laid out
            clear();
        }
        QCOMPARE(s.index(), 2);
    }

    // Sync deleted an item mid-run: its question still shows, but its answer goes
    // nowhere and counts for nothing, and its photos are not waited for.
    void deletedItemIsSkipped()
    {
        Store& st = Store::I();
        Item a = question("a");
        a.blobs.insert(QStringLiteral("img"), QStringLiteral("image/jpeg"));
        st.items = {a, question("b")};
        Session s(nullptr, st.items, false);
        st.deleteItems({QStringLiteral("a")});
        st.queue.clear();
        settle();
        const QWidget* page = s.page();
        emit st.blobReady(QStringLiteral("a"), QStringLiteral("img"));
        settle();
        QCOMPARE(s.page(), page); // no redraw for a photo that no longer belongs to anything

        key(s, Qt::Key_Space);
        QVERIFY(labels(s.page()).contains(QStringLiteral("a")));
        key(s, Qt::Key_1);
        QCOMPARE(s.index(), 1);
        QCOMPARE(s.skippedCount(), 1);
        QCOMPARE(s.wrongCount(), 0);
        QVERIFY(!st.item("a"));
        QVERIFY(st.settings.act.isEmpty());
        QVERIFY(st.queue.isEmpty());

        key(s, Qt::Key_Space);
        key(s, Qt::Key_2);
        QCOMPARE(s.rightCount(), 1);
        const QStringList text = labels(s.page());
        QVERIFY(text.contains(QStringLiteral("완벽해요!")));
        QVERIFY(text.contains(QStringLiteral("삭제된 오답 1개는 건너뛰었어요")));
        QVERIFY(!button(s.page(), QStringLiteral("틀린 1문제 다시 풀기")));

        // The photo of the current, still stored question redraws it.
        st.items = {a};
        Session t(nullptr, st.items, false);
        const QWidget* before = t.page();
        emit st.blobReady(QStringLiteral("a"), QStringLiteral("img"));
        QCOMPARE(t.page(), before); // deferred
        settle();
        QVERIFY(t.page() != before);
    }

    // The user signed out and someone else signed in while the run was open: the
    // answer must not land in the other notebook.
    void answerAfterSessionChangeRecordsNothing()
    {
        Store& st = Store::I();
        st.items = {question("q")};
        Session s(nullptr, st.items, false);
        s.show();
        key(s, Qt::Key_Space);
        st.dropSession();
        openStore(st, 2);
        st.items = {question("q")};
        key(s, Qt::Key_2);
        QCOMPARE(st.item("q")->reviews, 0);
        QVERIFY(st.settings.act.isEmpty());
        QVERIFY(st.queue.isEmpty());
        QVERIFY(!s.isVisible()); // the run ends
    }

    // The redo button ends the run and starts a practice run of the wrong questions,
    // which can redo its own wrong questions as practice again.
    void redoStartsPracticeRuns()
    {
        Store& st = Store::I();
        st.items = {question("a"), question("b"), question("c")};
        QStringList seen;
        int practiceRuns = 0;
        std::function<void(QWidget*)> step = [&](QWidget* w) {
            auto* s = qobject_cast<Session*>(w);
            if (!s)
                return;
            seen << QString::number(s->isPractice());
            practiceRuns += s->isPractice();
            while (s->index() < 3 && s->page() && !labels(s->page()).contains(QStringLiteral("연습 끝!")) &&
                   !labels(s->page()).contains(QStringLiteral("복습 완료!"))) {
                key(*s, Qt::Key_Space);
                // Wrong on a and c, right on b; wrong on everything when practising.
                const bool right = !s->isPractice() && labels(s->page()).contains(QStringLiteral("b"));
                key(*s, right ? Qt::Key_2 : Qt::Key_1);
            }
            QPushButton* again = button(s->page(), QStringLiteral("틀린 2문제 다시 풀기"));
            if (again && practiceRuns < 2) {
                whenModal(step);
                again->click();
            } else {
                s->accept();
            }
        };
        whenModal(step);
        Review::run(nullptr, st.items, false);
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, QStringList({"0", "1", "1"}));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Only the first run was recorded, and its end wrote the state file.
        QCOMPARE(st.settings.act.value(dayKey(0)), qMakePair(3, 1));
        QCOMPARE(st.item("a")->wrongCount, 1);
        QVERIFY(!st.unsaved());
    }

    void emptyRunsOpenNothing()
    {
        QWidget host;
        host.show();
        Review::run(&host, {}, false);
        QCOMPARE(toastText(&host), QStringLiteral("복습할 오답이 없어요"));
        Review::start(&host);
        QCOMPARE(toastText(&host), QStringLiteral("먼저 오답을 추가하세요"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The options dialog: due, the current list (mastered included) and everything
    // not mastered; an empty choice keeps the dialog open.
    void optionsDialog()
    {
        Store& st = Store::I();
        Item later = question("later");
        later.nextReview = nowMs() + 3 * DAY;
        Item done = question("done", 5, "mastered");
        done.nextReview = nowMs() + 10 * DAY;
        st.items = {question("due1"), later, done};
        MainWindow w;
        w.state.ids = {QStringLiteral("done"), QStringLiteral("gone")};

        QStringList radios;
        QString shown;
        QList<QString> reviewed;
        whenModal([&](QWidget* dlg) {
            for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
                radios << r->text();
            auto* mix = dlg->findChild<QCheckBox*>();
            QVERIFY(mix && mix->isChecked());
            mix->setChecked(false);
            st.items.removeAt(0); // due list of the dialog stays as it was built
            dlg->findChildren<QRadioButton*>().at(1)->click();
            whenModal([&](QWidget* run) {
                auto* s = qobject_cast<Session*>(run);
                if (s) {
                    shown = labels(s->page()).join('|');
                    reviewed << QStringLiteral("%1").arg(s->isPractice());
                }
                run->close();
            });
            button(dlg, QStringLiteral("시작"))->click();
        });
        Review::start(&w);
        QCOMPARE(radios, QStringList({"오늘 복습할 오답 (1개)", "현재 목록 전체 (1개)", "모든 오답(마스터 제외) (2개)"}));
        QVERIFY2(shown.contains(QStringLiteral("done")), qPrintable(shown));
        QCOMPARE(reviewed, QList<QString>{"0"});

        // Nothing in the chosen list: a message, and the dialog stays.
        w.state.ids.clear();
        bool stayed = false;
        whenModal([&](QWidget* dlg) {
            dlg->findChildren<QRadioButton*>().at(1)->click();
            button(dlg, QStringLiteral("시작"))->click();
            stayed = dlg->isVisible() && QApplication::activeModalWidget() == dlg;
            QCOMPARE(toastText(dlg), QStringLiteral("복습할 오답이 없어요"));
            dlg->close();
        });
        Review::start(&w);
        QVERIFY(stayed);
    }

    // The header's review button and the R key open the options dialog.
    void mainWindowOpensReview()
    {
        Store::I().items = {question("a")};
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QStringList titles;
        auto note = [&titles](QWidget* dlg) {
            titles << dlg->windowTitle();
            dlg->close();
        };
        whenModal(note);
        QPushButton* review = nullptr; // a narrow header shows the icon alone
        for (QPushButton* b : w.header->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("복습") || b->property("label").toString() == QStringLiteral("복습"))
                review = b;
        }
        QVERIFY(review && review->isEnabled());
        QTest::mouseClick(review, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        whenModal(note);
        QTest::keyClick(&w, Qt::Key_R);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(titles, QStringList({"복습 시작", "복습 시작"}));
    }
};

VEMRA_TEST_MAIN_APP(QApplication, TestReviewRun)
#include "test_reviewrun.moc"
