// The sign-in window and the settings and shortcut dialogs in the real translation
// tables: no caption or button text cut off in any language, and right to left the
// time, the mixed Korean and Arabic sentence and the English fallbacks keep their order.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextLayout>
#include <QTimeEdit>

#include "account/authwindow.h"
#include "account/dialogs.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "data/models.h"
#include "data/store.h"
#include "tests/support/child.h"
#include "tests/support/fakehttp.h"
#include "tests/support/pixels.h"
#include "tests/support/popups.h"
#include "tests/support/testmain.h"

namespace {

void useLanguage(const QString& code)
{
    I18n::setLang(code);
    QGuiApplication::setLayoutDirection(I18n::rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    Theme::apply(false);
}

// Lays out the window as shown, the deferred passes included.
void settle(QWidget* w)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (w->layout())
            w->layout()->activate();
    }
}

// The visible texts of the widget that do not get the width they ask for: captions and
// other labels that do not wrap, buttons and check boxes.
QStringList cutOff(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const auto* l = qobject_cast<QLabel*>(w);
        const bool text = (l && !l->wordWrap() && !l->text().isEmpty()) || qobject_cast<QAbstractButton*>(w);
        if (text && w->sizeHint().width() > w->width()) {
            const QString t = l ? l->text() : static_cast<QAbstractButton*>(w)->text();
            out << QStringLiteral("%1 (%2 > %3)").arg(t).arg(w->sizeHint().width()).arg(w->width());
        }
    }
    return out;
}

// Where a label's text is drawn, on white.
QRect inkOf(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return Pixels::box(img, [](const QColor& c) { return !Pixels::near(c, Qt::white, 90); });
}

// Whether a right-to-left reader meets the text at first before the text at second:
// whether it stands further right, as a label lays the paragraph out (in the direction
// of its first letter).
bool readsFirst(const QString& text, const QFont& font, qsizetype first, qsizetype second)
{
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    return line.cursorToX(int(first)) > line.cursorToX(int(second));
}

} // namespace

class TestLangScreens : public QObject
{
    Q_OBJECT

    FakeHttp* srv = nullptr;

private slots:
    void initTestCase()
    {
        srv = new FakeHttp(this);
        srv->handler = [](const FakeHttp::Request&) { return FakeHttp::Reply{503, "{}", {}, false}; };
        qputenv("VEMRA_API_BASE", srv->base().toUtf8());
        User u;
        u.id = 7;
        u.name = QStringLiteral("student");
        u.email = QStringLiteral("student@example.com");
        Store::I().applyUser(u);
    }
    void cleanup() { useLanguage(QStringLiteral("ko")); }

    // The pages are 440 px wide whatever the language, and a caption does not wrap.
    void signInPagesFit_data()
    {
        QTest::addColumn<QString>("code");
        for (const I18n::Lang& l : I18n::langs())
            QTest::newRow(qPrintable(l.first)) << l.first;
    }
    void signInPagesFit()
    {
        QFETCH(QString, code);
        useLanguage(code);
        AuthWindow w;
        w.show();
        QStringList cut;
        auto look = [&](const char* page) {
            settle(&w);
            for (const QString& c : cutOff(child<QWidget>(&w, page)))
                cut << QLatin1String(page) + QStringLiteral(": ") + c;
        };
        w.showLogin(QString(), false);
        look("loginPage");
        child<QPushButton>(&w, "signupLink")->click();
        look("registerPage");
        child<QPushButton>(&w, "regLoginLink")->click();
        child<QPushButton>(&w, "forgotLink")->click();
        look("forgotPage");
        w.showVerify(QString());
        child<QPushButton>(&w, "changeEmail")->click();
        look("verifyPage");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
    }

    // The Korean sentence comes first: in an Arabic paragraph it stands to the right of
    // the Arabic one, not left of it as in a paragraph that the address made English.
    void verifySentencesInOrder()
    {
        useLanguage(QStringLiteral("ar"));
        AuthWindow w;
        w.show();
        w.showVerify(QString());
        const QString text = child<QLabel>(&w, "verifyInfo")->text();
        const qsizetype ko = text.indexOf(QStringLiteral("메일의"));
        const qsizetype ar = text.indexOf(T("Vemra를 쓰려면 이메일 인증이 필요해요.").left(4));
        QVERIFY(ko >= 0 && ar > ko);
        QVERIFY2(readsFirst(text, w.font(), ko, ar), qPrintable(text));
    }

    // The account's rows read in the caption's order right to left: the address before
    // its state, the questions' count before the folders'.
    void accountRowsInOrder()
    {
        useLanguage(QStringLiteral("ar"));
        Store& st = Store::I();
        st.items = {Item(), Item(), Item()};
        st.folders = {Folder()};
        User u = st.user;
        u.verified = true;
        st.applyUser(u);
        QString email, counts;
        QFont font;
        whenNextModal(nullptr, [&](QWidget* d) {
            for (QLabel* l : d->findChildren<QLabel*>()) {
                if (l->text().contains(u.email))
                    email = l->text();
            }
            counts = child<QLabel>(d, "accountCounts")->text();
            font = d->font();
            d->close();
        });
        Dialogs::account(nullptr);
        st.items.clear();
        st.folders.clear();
        const QString verified = T(QStringLiteral("인증됨"));
        QVERIFY2(readsFirst(email, font, email.indexOf(u.email), email.indexOf(verified)), qPrintable(email));
        QVERIFY2(readsFirst(counts, font, counts.indexOf(QLatin1Char('3')), counts.indexOf(QLatin1Char('1'))), qPrintable(counts));
    }

    // The time edit shows 19:00 as 19:00, not 00:19.
    void reminderTimeLeftToRight()
    {
        useLanguage(QStringLiteral("ar"));
        Store::I().settings.notifyTime = QStringLiteral("19:05");
        QString shown;
        whenNextModal(nullptr, [&shown](QWidget* d) {
            shown = child<QTimeEdit>(d, "notifyTime")->text();
            d->close();
        });
        Dialogs::settings(nullptr);
        QCOMPARE(shown, QStringLiteral("19:05"));
    }

    // "Sync now" has no Arabic text: its row's label still starts at the leading
    // (right) edge like the Arabic ones, not beside its key cap on the far side.
    void shortcutRowsLineUp()
    {
        useLanguage(QStringLiteral("ar"));
        QRect fallback, arabic;
        QString nearestCap;
        whenNextModal(nullptr, [&](QWidget* d) {
            int right = -1;
            for (QLabel* l : d->findChildren<QLabel*>()) {
                const QString t = l->text();
                if ((t == QStringLiteral("←") || t == QStringLiteral("→")) && l->mapTo(d, QPoint(0, 0)).x() > right) {
                    right = l->mapTo(d, QPoint(0, 0)).x();
                    nearestCap = t;
                }
            }
            for (QLabel* l : d->findChildren<QLabel*>()) {
                const QRect ink = inkOf(l).translated(l->mapTo(d, QPoint(0, 0)));
                if (l->text().contains(QStringLiteral("Sync now")))
                    fallback = ink;
                else if (l->text() == T(QStringLiteral("검색")))
                    arabic = ink;
            }
            d->close();
        });
        Dialogs::shortcuts(nullptr);
        QVERIFY(fallback.isValid() && arabic.isValid());
        // The arrows: → goes back right to left, so it stands next to "previous".
        QCOMPARE(nearestCap, QStringLiteral("→"));
        QVERIFY2(std::abs(fallback.right() - arabic.right()) <= 4,
                 qPrintable(QStringLiteral("%1 %2").arg(fallback.right()).arg(arabic.right())));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestLangScreens)
#include "test_langscreens.moc"
