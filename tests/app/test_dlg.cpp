/*
 * Checks the size, layout and placement of Dlg, and the results of confirmBox(), alertBox() and
 * promptBox(). The layout tests build a Dlg and inspect it directly. The box functions block until
 * their dialog closes, so those tests first queue a lambda with whenModal(), which then works the
 * dialog from inside its event loop. The expected colours and sizes rest on the light theme and
 * the 1000 x 700 screen that initTestCase() sets up or checks.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "app/dlg.h"
#include "app/msgbox.h"
#include "app/theme.h"
#include "tests/support/testmain.h"

namespace {

// The screen is pinned at 1000 x 700: at most 960 wide and 644 tall.
constexpr int kMaxW = 960;
// 92 % of the 700 px height; the width limit is 96 % of 1000.
constexpr int kMaxH = 644;

// The fixed size makes minimum and maximum equal, so the layout has exact numbers to work with.
// The block has no parent until a layout takes it.
QWidget* block(int w, int h)
{
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    return b;
}

// Runs f on the modal dialog once its event loop is running and it has the focus. A
// dialog that f leaves open (a failed check) is closed, so the test cannot hang.
void whenModal(std::function<void(QWidget*)> f)
{
    // The timer fires only once an event loop runs, so whenModal() must come before the blocking
    // box call. Lambdas may capture the test's locals by reference because that call keeps the
    // test function on the stack.
    QTimer::singleShot(0, qApp, [f] {
        QWidget* w = QApplication::activeModalWidget();
        // A failed check here only leaves the lambda, not the test function.
        QVERIFY(w);
        const QPointer<QWidget> guard(w);
        // Started before f so that it also covers a check failing inside f. With w as its context,
        // the timer is dropped if the dialog is destroyed first.
        QTimer::singleShot(3000, w, [guard] {
            if (guard)
                guard->close();
        });
        QVERIFY(QTest::qWaitForWindowActive(w));
        f(w);
    });
}

QPushButton* button(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes the palette, so the colour compared in construction() does not depend on the
        // desktop's setting.
        Theme::apply(false);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1000, 700));
    }

    void construction()
    {
        Dlg plain(nullptr, {}, QStringLiteral("folder"));
        QCOMPARE(plain.windowTitle(), QStringLiteral("Vemra"));
        QCOMPARE(plain.body->count(), 0); // an icon alone makes no title row
        QCOMPARE(plain.property("sheet").toString(), QStringLiteral("1"));
        QVERIFY(!plain.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(plain.styleSheet(), QStringLiteral("#dlgContent{background:#ffffff;}"));
        // Left and right add up to 48, top and bottom to 36; the sizing tests count on these sums.
        QCOMPARE(plain.body->contentsMargins(), QMargins(24, 22, 24, 14));

        Dlg titled(nullptr, QStringLiteral("폴더 이동"));
        QCOMPARE(titled.windowTitle(), QStringLiteral("폴더 이동"));
        QCOMPARE(titled.body->count(), 1);
        QList<QLabel*> labels = titled.body->itemAt(0)->widget()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->text(), QStringLiteral("폴더 이동"));
        QCOMPARE(labels[0]->property("cls").toString(), QStringLiteral("h3"));
        QVERIFY(labels[0]->wordWrap());

        Dlg both(nullptr, QStringLiteral("폴더 이동"), QStringLiteral("folder"));
        labels = both.body->itemAt(0)->widget()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        // Measured in device-independent pixels, so the check holds at any pixel ratio.
        QCOMPARE(labels[0]->pixmap().deviceIndependentSize(), QSizeF(23, 23));
    }

    void footer()
    {
        Dlg d(nullptr);
        QLayout* row = d.buttons();
        // A second call must return the same row rather than build another footer.
        QCOMPARE(d.buttons(), row);
        QCOMPARE(row->contentsMargins(), QMargins(24, 6, 24, 20));
        QCOMPARE(row->spacing(), 8);
        QVERIFY(row->itemAt(0)->spacerItem()); // buttons sit at the trailing end
        QCOMPARE(row->parentWidget()->objectName(), QStringLiteral("dlgFooter"));
    }

    void sizing_data()
    {
        QTest::addColumn<int>("pref");
        QTest::addColumn<QSize>("content"); // a fixed block in the body
        QTest::addColumn<bool>("withFooter");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("scrolls");
        // The body's margins add 48 x 36 to the block.
        QTest::newRow("default width, no footer: content + 2")
            << 0 << QSize(100, 50) << false << QSize(440, 88) << false;
        // The height is 50 + 36 for the margins + 2 = 88.
        QTest::newRow("preferred width") << 300 << QSize(100, 50) << false << QSize(300, 88) << false;
        // 700 + 48 = 748, which is more than the default 440.
        QTest::newRow("wider content widens") << 0 << QSize(700, 50) << false << QSize(748, 88) << false;
        // 1000 + 48 = 1048 is cut to 960.
        QTest::newRow("width capped at 96 %") << 0 << QSize(1000, 50) << false << QSize(kMaxW, 88) << false;
        // 800 + 36 + 2 = 838 exceeds 644, so the height is capped and the width becomes 440 + 12 =
        // 452.
        QTest::newRow("taller than 92 % scrolls, 12 px wider")
            << 0 << QSize(100, 800) << false << QSize(452, kMaxH) << true;
        // 950 + 48 = 998 is already past 960, so the extra 12 px cannot show.
        QTest::newRow("scroll bar room stays within the cap")
            << 0 << QSize(950, 800) << false << QSize(kMaxW, kMaxH) << true;
        // The content alone fits; only the footer pushes it past the limit. It scrolls a
        // little, but the rule adds width only when the content alone is too tall.
        QTest::newRow("footer pushes past: no extra width")
            << 0 << QSize(100, 564) << true << QSize(440, kMaxH) << true;
    }
    void sizing()
    {
        QFETCH(int, pref);
        QFETCH(QSize, content);
        QFETCH(bool, withFooter);
        QFETCH(QSize, expected);
        QFETCH(bool, scrolls);
        Dlg d(nullptr, {}, {}, pref);
        d.body->addWidget(block(content.width(), content.height()));
        if (withFooter) {
            d.buttons()->addWidget(new QPushButton(QStringLiteral("확인")));
            // The footer's height depends on the style, so the two checks below prove the row
            // still tests its case: 564 + 36 + 2 = 602 fits, and the footer must add more than 42
            // to pass 644.
            const int fh = d.buttons()->parentWidget()->sizeHint().height();
            QVERIFY(content.height() + 36 + 2 <= kMaxH);
            QVERIFY(content.height() + 36 + fh + 2 > kMaxH);
        }
        d.show();
        // Compared straight after show(), so the size must be settled by then; the scroll bar is
        // looked at only after the window is exposed.
        QCOMPARE(d.size(), expected);
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QScrollBar* bar = d.findChild<QScrollArea*>()->verticalScrollBar();
        QCOMPARE(bar->isVisible(), scrolls);
    }

    // Wrapped text is measured at the dialog's width, not at its one-line width.
    void wrappedTextHeight()
    {
        Dlg d(nullptr, {}, {}, 300);
        // Single letters with spaces between them give the label many places to wrap.
        auto* l = new QLabel(QString(40, QLatin1Char('x')).split(QString()).join(QLatin1Char(' ')).repeated(4));
        l->setWordWrap(true);
        d.body->addWidget(l);
        d.show();
        const int w = d.width();
        QVERIFY(w >= 300);
        // Makes sure the text really takes more than two lines; otherwise the height check below
        // would prove little.
        QVERIFY(l->heightForWidth(w - 48) > 2 * l->fontMetrics().height());
        // At a width of 300 the label gets 300 - 48 = 252 px.
        QCOMPARE(d.height(), l->heightForWidth(w - 48) + 36 + 2);
    }

    void centresOnParentOnce()
    {
        QWidget parent;
        parent.setGeometry(100, 100, 600, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        auto* child = new QWidget(&parent);
        Dlg d(child); // centred on the parent's window, not on the child
        d.body->addWidget(block(100, 50));
        d.show();
        const QPoint c = parent.geometry().center();
        // QRect::center() rounds down, giving (399, 299); less half of 440 x 88 that is (179,
        // 255).
        QCOMPARE(d.pos(), c - QPoint(440 / 2, 88 / 2));

        // Sizing and centring belong to the first show; a later size and position must survive
        // hiding and showing again.
        d.resize(500, 300);
        d.move(10, 20);
        d.hide();
        d.show();
        QCOMPARE(d.size(), QSize(500, 300));
        QCOMPARE(d.pos(), QPoint(10, 20));
    }

    void confirmKeys_data()
    {
        QTest::addColumn<bool>("cancelPreset");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("result");
        QTest::newRow("return presses the default OK") << false << int(Qt::Key_Return) << true;
        QTest::newRow("escape cancels") << false << int(Qt::Key_Escape) << false;
        QTest::newRow("return presses a preset Cancel") << true << int(Qt::Key_Return) << false;
    }
    void confirmKeys()
    {
        QFETCH(bool, cancelPreset);
        QFETCH(int, key);
        QFETCH(bool, result);
        bool checked = false;
        whenModal([&](QWidget* w) {
            QPushButton* ok = button(w, QStringLiteral("확인"));
            QPushButton* cancel = button(w, QStringLiteral("취소"));
            QVERIFY(ok && cancel);
            QPushButton* enter = cancelPreset ? cancel : ok;
            QVERIFY(enter->isDefault());
            QVERIFY(!(cancelPreset ? ok : cancel)->isDefault());
            QCOMPARE(ok->property("kind").toString(), QStringLiteral("pri"));
            QCOMPARE(QApplication::focusWidget(), enter);
            QCOMPARE(w->width(), 420);
            // Cancel comes first, the confirming button last.
            QVERIFY(cancel->x() < ok->x());
            // Set after the checks and before the key that ends the box. A failed check returns
            // early and leaves it false, which fails the test once confirmBox() is back.
            checked = true;
            // Sent to the dialog rather than to a button, so the dialog's own handling of Return
            // and Escape is what gets tested.
            QTest::keyClick(w, Qt::Key(key));
        });
        const BoxDefault preset = cancelPreset ? BoxDefault::Cancel : BoxDefault::Ok;
        QCOMPARE(confirmBox(nullptr, QStringLiteral("삭제할까요?"), preset), result);
        QVERIFY(checked);
    }

    void confirmClosed()
    {
        // Closing the window without pressing a button must count as a refusal.
        whenModal([](QWidget* w) { w->close(); });
        QVERIFY(!confirmBox(nullptr, QStringLiteral("삭제할까요?")));
    }

    // Enter presses no button of its own; only a click (or Escape) ends the box.
    void alertNeedsClick()
    {
        bool stayedOpen = false;
        whenModal([&](QWidget* w) {
            QCOMPARE(w->findChildren<QPushButton*>().size(), 1);
            // Return goes to the focused widget and Enter to the dialog itself, so both routes are
            // tried.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter);
            // Deferred by one turn of the event loop, so a close queued by the keys would show. w
            // is copied because the outer lambda has returned by then. The click is what lets
            // alertBox() return.
            QTimer::singleShot(0, w, [&stayedOpen, w] {
                stayedOpen = w->isVisible();
                QTest::mouseClick(button(w, QStringLiteral("확인")), Qt::LeftButton);
            });
        });
        alertBox(nullptr, QStringLiteral("저장했어요"));
        QVERIFY(stayedOpen);
    }

    void prompt_data()
    {
        QTest::addColumn<QString>("typed"); // replaces the selected initial text
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("return accepts the text") << "새 폴더" << int(Qt::Key_Return) << "새 폴더" << true;
        // An accepted empty text is empty but not null; only cancelling gives a null string.
        QTest::newRow("return on an empty field") << "" << int(Qt::Key_Return) << "" << true;
        QTest::newRow("escape cancels") << "새 폴더" << int(Qt::Key_Escape) << QString() << false;
    }
    void prompt()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, result);
        QFETCH(bool, accepted);
        whenModal([&](QWidget*) {
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(edit);
            // The initial text must start out selected, so that typing replaces it and one
            // Backspace clears it.
            QCOMPARE(edit->selectedText(), QStringLiteral("수학"));
            if (typed.isEmpty())
                QTest::keyClick(edit, Qt::Key_Backspace);
            else {
                // One key event carries the whole text, as Hangul syllables have no key codes of
                // their own to click.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
                QApplication::sendEvent(edit, &press);
            }
            QTest::keyClick(edit, Qt::Key(key));
        });
        // Starts as the opposite of the expected value, so the test fails if promptBox() never
        // writes it.
        bool ok = !accepted;
        const QString r = promptBox(nullptr, QStringLiteral("폴더 이름"), QStringLiteral("수학"), &ok);
        QCOMPARE(ok, accepted);
        QCOMPARE(r, result);
        // Checked separately because QString's == treats null and empty strings as equal.
        QCOMPARE(r.isNull(), !accepted);
    }

    void promptButtons()
    {
        whenModal([](QWidget* w) { QTest::mouseClick(button(w, QStringLiteral("확인")), Qt::LeftButton); });
        // Called without the ok pointer, which is optional; the untouched initial text comes back.
        QCOMPARE(promptBox(nullptr, QStringLiteral("이름"), QStringLiteral("그대로")), QStringLiteral("그대로"));
        whenModal([](QWidget* w) { w->close(); });
        bool ok = true;
        QVERIFY(promptBox(nullptr, QStringLiteral("이름"), QStringLiteral("그대로"), &ok).isNull());
        QVERIFY(!ok);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestDlg)
#include "test_dlg.moc"
