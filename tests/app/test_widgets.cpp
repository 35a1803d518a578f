/*
 * Checks the helpers that build small widgets: buttons, labels, rows, drop-downs, fields, tags,
 * stars and badges. Tests read back properties, sizes and item data, and where looks matter they
 * grab the painted widget and examine its pixels. A slot whose name ends in _data fills a table,
 * and Qt Test then runs the slot of the same name once per row. The theme, the layout direction
 * and the store's folders are shared by the whole process, so a test that changes one puts it back
 * for the tests that follow.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/elide.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/models.h"
#include "data/store.h"
#include "tests/support/pixels.h"
#include "tests/support/testmain.h"

using Pixels::strongest;

namespace {

// Objects given to deleteLater() wait for a DeferredDelete event, and a test slot doesn't return
// to the event loop between its lines. Sending just that event type, for every receiver (nullptr),
// carries out the waiting deletions now and leaves other posted events queued.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, except that initTestCase comes
// first wherever it stands. Widgets made without a parent are held by a unique_ptr or handed to a
// host widget's layout, so they are freed even when a failed check returns from the slot early.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Only a text without right-to-left letters, in a right-to-left layout, becomes an
    // isolated left-to-right run.
    void bidiIsolation_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isolated");
        QTest::newRow("left to right") << false << QStringLiteral("9 changes waiting") << false;
        QTest::newRow("english fallback") << true << QStringLiteral("9 changes waiting") << true;
        // Hangul letters run left to right, so the text counts as having no right-to-left letters,
        // though it opens with a bracket, which has no direction of its own.
        QTest::newRow("korean notice") << true << QStringLiteral("(필수) 동의합니다.") << true;
        QTest::newRow("arabic with digits") << true << QStringLiteral("الأسئلة: 9") << false;
        // Nothing to isolate: an empty text must come back empty, not as three bare control
        // characters.
        QTest::newRow("empty") << true << QString() << false;
    }
    void bidiIsolation()
    {
        QFETCH(bool, rtl);
        QFETCH(QString, text);
        QFETCH(bool, isolated);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QString out = bidiIsolated(text);
        // The direction belongs to the whole application. It is restored before the comparisons
        // because a failing QCOMPARE returns from the slot at once and would leave later tests
        // right to left.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // U+200F is the right-to-left mark, U+2066 opens a left-to-right isolate and U+2069 closes
        // it. The mark has to be first: the first strong character decides a paragraph's
        // direction, and what is inside an isolate doesn't count for that.
        QCOMPARE(out, isolated ? QString(QChar(0x200F)) + QChar(0x2066) + text + QChar(0x2069) : text);
        // An isolated run sits in a right-to-left paragraph, so a label aligns it with
        // the right-to-left texts around it.
        QCOMPARE(out.isRightToLeft(), isolated || text.isRightToLeft());
    }

    // An icon and its text stay one centred group on a wide button, the icon on the
    // leading side. Right to left, Qt's own drawing left the icon in the middle and put
    // the text at the far edge.
    // Icon and label stay one centred group, in both directions. Buttons with the icon
    // after the label (detail dialog's "next", the review's "end") are small ones, at the
    // width they ask for.
    void wideIconButton_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("after");
        QTest::newRow("left to right") << false << false;
        QTest::newRow("right to left") << true << false;
        QTest::newRow("left to right, icon after") << false << true;
        QTest::newRow("right to left, icon after") << true << true;
    }
    void wideIconButton()
    {
        QFETCH(bool, rtl);
        QFETCH(bool, after);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        Theme::apply(false);
        std::unique_ptr<QPushButton> b(mkBtn(QStringLiteral("Google 계정으로 로그인")));
        if (after)
            iconAfterText(b.get());
        // A plain red square can't be mistaken for the caption or the button's background when the
        // pixels are searched below.
        QPixmap red(18, 18);
        red.fill(Qt::red);
        b->setIcon(QIcon(red));
        b->setIconSize(QSize(18, 18));
        // Measured after the icon is set, so that the hint has room for it. The 400 px width
        // leaves plenty of spare space, which is what would pull icon and text apart.
        b->resize(after ? b->sizeHint().width() : 400, 42);
        b->show();
        const QImage img = b->grab().toImage();
        // Restored only after the grab, since painting depends on it, and before the checks, which
        // may return early.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        const QRect icon = Pixels::box(img, [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
        const QColor tx = Theme::P().tx;
        const QRect text = Pixels::box(img, [&tx](const QColor& c) { return Pixels::near(c, tx, 40); });
        QVERIFY(icon.isValid() && text.isValid());
        // Right to left swaps the sides, and so does putting the icon after the text; doing both
        // cancels out. So the icon is on the right for (rtl, leading) and (ltr, after), and on the
        // left for the other two.
        const bool iconOnTheRight = rtl != after;
        // QRect::right() is the last column inside the rectangle, so parts that touch give 1 and
        // an overlap gives 0 or less. An icon ending at column 117 with text starting at 124 gives
        // 7, which passes.
        const int gap = iconOnTheRight ? icon.left() - text.right() : text.left() - icon.right();
        QVERIFY2(gap > 0 && gap < 12, qPrintable(QStringLiteral("gap %1").arg(gap)));
        const QRect group = icon | text;
        // The middle of icon and text together may be off by 4 px: on an image 400 wide it has to
        // lie from 196 to 204.
        QVERIFY2(std::abs(group.center().x() - img.width() / 2) <= 4,
                 qPrintable(QStringLiteral("%1-%2 of %3").arg(group.left()).arg(group.right()).arg(img.width())));
    }

    // An "&" of a translation or a folder name shows as itself on a button, never as the
    // mark of a mnemonic (Portuguese "Documento P&B" showed "Documento PB", B underlined).
    void ampersandOnButton()
    {
        std::unique_ptr<QPushButton> b(mkBtn(QStringLiteral("Documento P&B")));
        // The empty key sequence means that Qt finds no shortcut letter in the text.
        QCOMPARE(QKeySequence::mnemonic(b->text()), QKeySequence());
        QCOMPARE(b->text(), QStringLiteral("Documento P&&B"));
        // Every "&" is doubled by itself, even one beside another, so "&&" turns into four and is
        // painted as two again.
        QCOMPARE(noMnemonic(QStringLiteral("A & B && C")), QStringLiteral("A && B &&&& C"));
    }

    // Applied before the first test and before any _data slot, as buttons_data() already reads
    // colours from the palette.
    void initTestCase() { Theme::apply(false); }

    void buttons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("small");
        QTest::addColumn<QColor>("iconColour");
        // The colours are copied into the rows here, so buttons() has to run under the same light
        // theme for its icons to match them.
        const Palette& p = Theme::P();
        QTest::newRow("pri draws white") << "pri" << false << QColor(Qt::white);
        QTest::newRow("bad") << "bad" << true << p.bad;
        QTest::newRow("ok") << "ok" << false << p.ok;
        QTest::newRow("flat draws text colour") << "flat" << true << p.tx;
        QTest::newRow("no kind") << "" << false << p.tx;
    }
    void buttons()
    {
        QFETCH(QString, kind);
        QFETCH(bool, small);
        QFETCH(QColor, iconColour);
        QWidget parent;
        // The parent on the stack owns the button and deletes it at the end of the row, so no
        // unique_ptr is used here.
        QPushButton* b = mkBtn(QStringLiteral("저장"), QStringLiteral("save"), kind, small, &parent);
        QCOMPARE(b->parent(), &parent);
        QCOMPARE(b->text(), QStringLiteral("저장"));
        // An empty kind leaves the property out altogether, so no kind rule matches.
        QCOMPARE(b->property("kind").isValid(), !kind.isEmpty());
        if (!kind.isEmpty())
            QCOMPARE(b->property("kind").toString(), kind);
        // A property that was never set reads as an invalid variant, whose string is empty; a
        // normal button thus passes with or without btnSize.
        QCOMPARE(b->property("btnSize").toString(), small ? QStringLiteral("sm") : QString());
        QCOMPARE(b->iconSize(), small ? QSize(15, 15) : QSize(17, 17));
        // The ratio 1.0 asks for the same pixmap size whatever the screen's scaling. Only rgb() is
        // compared, which leaves the alpha of the drawn pixel out.
        const QColor drawn = strongest(b->icon().pixmap(QSize(18, 18), 1.0).toImage());
        QCOMPARE(drawn.rgb(), iconColour.rgb());
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        // In a dialog Qt makes push buttons auto-default, so that Enter could press one that
        // merely has the focus; these must not be.
        QVERIFY(!b->autoDefault());
        QVERIFY(!b->isDefault());
    }

    void buttonWithoutIcon()
    {
        std::unique_ptr<QPushButton> b(mkBtn(QStringLiteral("확인")));
        QVERIFY(b->icon().isNull());
        QVERIFY(!b->parent());
        setKind(b.get(), QStringLiteral("on"));
        QCOMPARE(b->property("kind").toString(), QStringLiteral("on"));
        // Clearing the kind later differs from never giving one: the property stays, holding an
        // empty string, whereas mkBtn() without a kind doesn't set it.
        setKind(b.get(), QString());
        QVERIFY(b->property("kind").isValid());
        QCOMPARE(b->property("kind").toString(), QString());
    }

    void iconButton()
    {
        // With no caption, the given name is all that tells what the button does, so it must reach
        // both the tooltip and the accessible name for screen readers.
        std::unique_ptr<QPushButton> b(iconBtn(QStringLiteral("x"), QStringLiteral("닫기"), true));
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->property("kind").isValid());
        QCOMPARE(b->property("iconOnly").toString(), QStringLiteral("1"));
        QCOMPARE(b->property("btnSize").toString(), QStringLiteral("sm"));
        QCOMPARE(b->toolTip(), QStringLiteral("닫기"));
        QCOMPARE(b->accessibleName(), QStringLiteral("닫기"));
        QVERIFY(!b->icon().isNull());
    }

    // The size rules of the style sheet reach the buttons (heights and widths there are
    // of the contents, inside a 1 px border).
    void buttonSizesFromSheet()
    {
        Theme::apply(false);
        QWidget w;
        auto* h = new QHBoxLayout(&w);
        QPushButton* normal = mkBtn(QStringLiteral("보통"));
        QPushButton* small = mkBtn(QStringLiteral("작게"), {}, {}, true);
        QPushButton* ic = iconBtn(QStringLiteral("more"), QStringLiteral("더 보기"));
        QPushButton* icSmall = iconBtn(QStringLiteral("more"), QStringLiteral("더 보기"), true);
        for (QPushButton* b : {normal, small, ic, icSmall})
            h->addWidget(b);
        w.show();
        // Sizes from the style sheet and the layout are settled once the window is shown; read
        // earlier, the heights could still be defaults.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(normal->height(), 36);
        QCOMPARE(small->height(), 30);
        QCOMPARE(ic->size(), QSize(36, 36));
        QCOMPARE(icSmall->size(), QSize(30, 30));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("none") << "" << false;
        QTest::newRow("hint") << "hint" << true;
        QTest::newRow("memo") << "memo" << true;
        QTest::newRow("insight") << "insight" << true;
        QTest::newRow("msgok") << "msgok" << true;
        QTest::newRow("msgerr") << "msgerr" << true;
        QTest::newRow("sub") << "sub" << true;
        QTest::newRow("h3") << "h3" << false;
        QTest::newRow("fl") << "fl" << false;
    }
    void labels()
    {
        QFETCH(QString, cls);
        QFETCH(bool, wrap);
        std::unique_ptr<QLabel> l(mkLabel(QStringLiteral("문제"), cls));
        QCOMPARE(l->property("cls").isValid(), !cls.isEmpty());
        QCOMPARE(l->property("cls").toString(), cls);
        QCOMPARE(l->wordWrap(), wrap);
        // Of the classes listed, just "memo" lets the user select its text with the mouse.
        const bool selectable = l->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        QCOMPARE(selectable, cls == QLatin1String("memo"));
    }

    // A title or a server's error text that looks like markup is shown as it is.
    void labelTextIsPlain()
    {
        const QString text = QStringLiteral("<b>x</b> <img src=\"file:///etc/passwd\"> &amp;");
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        QLabel* plain = mkLabel(text, QStringLiteral("memo"));
        QLabel* rich = mkLabel(QStringLiteral("<b>굵게</b>"), {}, nullptr, Qt::RichText);
        v->addWidget(plain);
        v->addWidget(rich);
        QCOMPARE(plain->textFormat(), Qt::PlainText);
        QCOMPARE(rich->textFormat(), Qt::RichText);
        // Plain text is laid out character by character: the markup takes room.
        QVERIFY(plain->sizeHint().width() > plain->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")));
        // Interpreted tags take no room, so the label is narrower than its source string, even
        // with the remaining letters in bold.
        QVERIFY(rich->sizeHint().width() < rich->fontMetrics().horizontalAdvance(QStringLiteral("<b>굵게</b>")));
    }

    void rows()
    {
        QHBoxLayout* h = row(6);
        QCOMPARE(h->spacing(), 6);
        QCOMPARE(h->contentsMargins(), QMargins());
        // The layout comes back without an owner, so whoever calls row() must install it in a
        // widget or delete it.
        QVERIFY(!h->parent());
        delete h;

        // (a, null, b): the stretch pushes b to the trailing end.
        auto* a = new QPushButton(QStringLiteral("a"));
        auto* b = new QPushButton(QStringLiteral("b"));
        // The row widget becomes the parent of a and b, so only w is held here. The null pointer
        // turns into a layout item of its own, which is why the count is 3.
        std::unique_ptr<QWidget> w(rowW({a, nullptr, b}));
        auto* lay = qobject_cast<QHBoxLayout*>(w->layout());
        QCOMPARE(lay->count(), 3);
        QCOMPARE(lay->spacing(), 8);
        QVERIFY(lay->itemAt(1)->spacerItem());
        QCOMPARE(lay->stretch(0), 0);
        QCOMPARE(lay->stretch(1), 1);
        w->resize(400, 40);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(a->x(), 0);
        // The last column of a 400 px wide row is 0 + 400 - 1 = 399, so b touches the trailing
        // edge with no margin.
        QCOMPARE(b->geometry().right(), 399);

        auto* c = new QLineEdit;
        auto* d = new QPushButton(QStringLiteral("d"));
        // With true, the first widget takes the spare width (stretch 1). Without it, as in the row
        // above, the first widget has stretch 0.
        std::unique_ptr<QWidget> first(rowW({c, d}, true));
        auto* fl = qobject_cast<QHBoxLayout*>(first->layout());
        QCOMPARE(fl->stretch(0), 1);
        QCOMPARE(fl->stretch(1), 0);
    }

    void combos_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("index");
        QTest::newRow("found") << "b" << 1;
        QTest::newRow("missing selects first") << "z" << 0;
        QTest::newRow("case-sensitive") << "B" << 0;
        // An empty current value is looked up like any other and finds the third entry, whose
        // value is empty; it doesn't mean "nothing chosen" and fall back to the first.
        QTest::newRow("empty value") << "" << 2;
    }
    void combos()
    {
        QFETCH(QString, current);
        QFETCH(int, index);
        std::unique_ptr<QComboBox> c(combo({{QStringLiteral("a"), QStringLiteral("가")},
                                            {QStringLiteral("b"), QStringLiteral("나")},
                                            {QString(), QStringLiteral("없음")}},
                                           current));
        QCOMPARE(c->count(), 3);
        QCOMPARE(c->currentIndex(), index);
        QCOMPARE(c->itemText(1), QStringLiteral("나"));
        QCOMPARE(c->itemData(1, Qt::UserRole).toString(), QStringLiteral("b"));
        QCOMPARE(c->cursor().shape(), Qt::PointingHandCursor);
    }

    // Short of room, a label and a drop-down end their text in "…" (painted as the plain
    // widget paints the shortened text) and ask for a few letters' width only; with room
    // they paint as the plain widgets do.
    void elision_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        // The full text needs more than 300 px, as the size hints checked below confirm, so 130
        // has to cut it and 600 leaves it whole.
        QTest::newRow("narrow") << 130 << true;
        QTest::newRow("wide") << 600 << false;
    }
    void elision()
    {
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString text = QStringLiteral("Cambiar el estado de las preguntas seleccionadas");
        QWidget win;
        auto* lay = new QVBoxLayout(&win);
        ElideLabel* label = new ElideLabel(text);
        auto* plainLabel = new QLabel;
        QComboBox* box = combo({{QStringLiteral("a"), text}, {QStringLiteral("b"), QStringLiteral("b")}});
        auto* plainBox = new QComboBox;
        // Each helper is paired with a plain Qt widget of exactly the same size, as their grabbed
        // images are compared whole.
        for (QWidget* w : std::initializer_list<QWidget*>{label, plainLabel, box, plainBox}) {
            lay->addWidget(w);
            w->setFixedSize(width, 34);
            // Otherwise the window would give the focus to one of them when shown, and its focus
            // frame would spoil the comparison.
            w->setFocusPolicy(Qt::NoFocus); // the same look for both
        }
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));

        // The small minimum lets a layout squeeze the widget, while the size hint still asks for
        // the whole text. Neither hint is changed by the fixed size set above.
        QVERIFY(label->minimumSizeHint().width() < 60);
        QVERIFY(box->minimumSizeHint().width() < 110);
        QVERIFY(label->sizeHint().width() > 300);
        QVERIFY(box->sizeHint().width() > 300);

        const QString labelText = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
        // Guards the test data itself: if the font made the text fit at 130 px, or not at 600, the
        // image comparison would prove nothing about cutting.
        QCOMPARE(labelText != text, cut);
        plainLabel->setText(labelText);
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        // The style decides how much of the box is left for text beside the arrow and the frame,
        // so the expected text is shortened to this field and not to the whole width.
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        const QString boxText = cut ? box->fontMetrics().elidedText(text, Qt::ElideRight, field.width()) : text;
        QVERIFY(!cut || boxText.endsWith(QChar(0x2026)));
        // The first item added to an empty drop-down becomes the current one, so it is painted
        // without choosing it.
        plainBox->addItem(boxText);
        QCOMPARE(label->grab().toImage(), plainLabel->grab().toImage());
        QCOMPARE(box->grab().toImage(), plainBox->grab().toImage());
    }

    // A title from a file may hold line breaks; on one line they are spaces.
    void oneLineTexts()
    {
        // "\r\n" counts as one break and gives one space; a tab and Unicode's line separator are
        // replaced as well.
        QCOMPARE(oneLine(QStringLiteral("a\nb\r\nc\td") + QChar::LineSeparator + QStringLiteral("e")),
                 QStringLiteral("a b c d e"));
        QCOMPARE(ElideLabel(QStringLiteral("x\ny")).text(), QStringLiteral("x y"));
    }

    void emptyCombo()
    {
        std::unique_ptr<QComboBox> c(combo({}, QStringLiteral("x")));
        QCOMPARE(c->count(), 0);
        // With no entries there is no first one to fall back on, so the index stays -1 and the
        // unknown value is ignored.
        QCOMPARE(c->currentIndex(), -1);
    }

    void fields()
    {
        auto* edit = new QLineEdit;
        std::unique_ptr<QWidget> f(field(QStringLiteral("제목"), edit));
        auto* v = qobject_cast<QVBoxLayout*>(f->layout());
        QVERIFY(v);
        QCOMPARE(v->spacing(), 5);
        QCOMPARE(v->contentsMargins(), QMargins());
        auto* cap = qobject_cast<QLabel*>(v->itemAt(0)->widget());
        QCOMPARE(cap->text(), QStringLiteral("제목"));
        QCOMPARE(cap->property("cls").toString(), QStringLiteral("fl"));
        // The caption is on top and the editor below it. The editor now belongs to the field
        // widget, so freeing f frees it too.
        QCOMPARE(v->itemAt(1)->widget(), edit);
        QCOMPARE(f->minimumWidth(), 150);
    }

    void clearing()
    {
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        auto* w1 = new QLabel(QStringLiteral("1"));
        auto* w2 = new QLabel(QStringLiteral("2"));
        auto* w3 = new QLabel(QStringLiteral("3"));
        auto* nested = new QHBoxLayout;
        lay->addWidget(w1);
        lay->addLayout(nested);
        nested->addWidget(w2);
        nested->addWidget(w3);
        lay->addStretch(1);
        host.show();
        // A QPointer turns null when its object is destroyed, which shows below what is already
        // gone and what is still waiting.
        QPointer<QWidget> p1(w1), p2(w2), p3(w3);
        QPointer<QLayout> pn(nested);

        clearLayout(lay);
        QCOMPARE(lay->count(), 0);
        QVERIFY(pn.isNull()); // deleted once, at once
        // Until they are deleted the widgets are still children of the host, so without hiding
        // they would stay on screen with no layout to place them. w2 and w3 show that the nested
        // layout is emptied too.
        for (QWidget* w : {w1, w2, w3})
            QVERIFY(w->isHidden());
        QVERIFY(p1 && p2 && p3); // deletion waits for the event loop
        flushDeletes();
        QVERIFY(!p1 && !p2 && !p3);

        // A null layout is accepted and nothing happens; the test passes by not crashing.
        clearLayout(nullptr);
    }

    void tags_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tags()
    {
        QFETCH(bool, dark);
        Theme::apply(dark);
        const QColor c(0x2a, 0x80, 0xd0);
        Tag t(QStringLiteral("<i>수학</i>"), c);
        QCOMPARE(t.textFormat(), Qt::PlainText);
        // On the dark theme the text colour is mixed with white, on the light one it is the given
        // colour itself. The background uses the same rgb in both: 0x2a, 0x80, 0xd0 is 42, 128,
        // 208.
        const QColor fg = dark ? Theme::mix(c, Qt::white, 0.55) : c;
        QCOMPARE(t.styleSheet(), QStringLiteral("background:rgba(42,128,208,0.129);color:%1;border-radius:6px;"
                                                "padding:1px 8px;font-size:11px;font-weight:600;")
                                     .arg(fg.name()));
        // Maximum keeps a layout from stretching the tag beyond its text.
        QCOMPARE(t.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(t.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // Back to the light theme, which badges() below relies on for its colours.
        Theme::apply(false);
    }

    // Three filled stars, then two faint outlines, each a star's width plus one apart.
    void stars()
    {
        const qreal r = qApp->devicePixelRatio();
        const QPixmap pm = starsPix(3, 14);
        // Five stars of 14 and four gaps of 1 make 74 logical pixels; the pixmap itself is larger
        // by the screen's ratio.
        QCOMPARE(pm.size(), QSize(qRound(74 * r), qRound(14 * r)));
        QCOMPARE(pm.devicePixelRatio(), r);
        const QImage img = pm.toImage();
        for (int i = 0; i < 5; ++i) {
            // Star i starts at i * 15 and its middle is 7 further on: the first at 7, the fourth
            // at 52. The results are scaled to device pixels because the image is read in those.
            const QPoint centre(qRound((i * 15 + 7) * r), qRound(8 * r));
            const QColor c = img.pixelColor(centre);
            if (i < 3) {
                QCOMPARE(c.alpha(), 255);
                QCOMPARE(c.rgb(), QColor(0xf0a81c).rgb());
            } else {
                QCOMPARE(c.alpha(), 0); // outline only
                // The strip holds this one star's box, and even its strongest pixel may have an
                // alpha of no more than 70 out of 255.
                QVERIFY(strongest(img.copy(QRect(qRound(i * 15 * r), 0, qRound(14 * r), img.height()))).alpha() <= 70);
            }
        }
        std::unique_ptr<QLabel> l(starsLabel(2));
        // The label's stars are 12 high: 5 * 12 + 4 = 64.
        QCOMPARE(l->pixmap().deviceIndependentSize(), QSizeF(64, 12));
        QCOMPARE(l->toolTip(), QStringLiteral("난이도 2 / 5"));
    }

    void badges()
    {
        const Palette& p = Theme::P();
        Item mastered;
        mastered.status = QStringLiteral("mastered");
        // A mastered item gets no badge at all: the result is null, which a caller has to handle.
        QVERIFY(!dueBadge(mastered));

        Item fresh; // next review 0: due at once
        std::unique_ptr<QLabel> due(dueBadge(fresh));
        QCOMPARE(due->text(), T(QStringLiteral("복습할 때")));
        QVERIFY(due->toolTip().isEmpty());
        QVERIFY(due->styleSheet().contains(QStringLiteral("background:rgba(208,58,74,0.122);color:#d03a4a;")));

        Item later;
        later.status = QStringLiteral("learning");
        // Three calendar days ahead at 23:00. Depending on the hour the test runs, about three to
        // four times 24 hours are left, and the badge must read D-3 in every case.
        later.nextReview = QDateTime(QDate::currentDate().addDays(3), QTime(23, 0)).toMSecsSinceEpoch();
        std::unique_ptr<QLabel> d3(dueBadge(later));
        QCOMPARE(d3->text(), QStringLiteral("D-3"));
        QCOMPARE(d3->toolTip(), QStringLiteral("다음 복습 ") + fmtDate(later.nextReview));
        QVERIFY(d3->styleSheet().contains(QStringLiteral("background:%1;color:%2;").arg(p.bg.name(), p.sub.name())));
        QCOMPARE(d3->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    }

    void folderOptions_data()
    {
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("expected"); // "id=label"
        // The first entry has an empty id and stands for the top level. Each level below the first
        // adds two spaces before the branch sign: A1 under A gets two, the folder under A1 gets
        // four.
        QTest::newRow("whole tree, depth first by name")
            << QStringList() << QString()
            << QStringList{"=(미분류 / 최상위)", "a=A", "a1=  └ A1", "a1x=    └ 깊이", "a2=  └ A2", "b=B"};
        // Leaving out "a" also drops a1, a1x and a2, as they are reached only through it.
        QTest::newRow("excluded with its subtree") << QStringList{"a"} << QString()
                                                   << QStringList{"=(미분류 / 최상위)", "b=B"};
        QTest::newRow("excluded child, own root text")
            << QStringList{"a1"} << QStringLiteral("폴더 없음")
            << QStringList{"=폴더 없음", "a=A", "a2=  └ A2", "b=B"};
    }
    void folderOptions()
    {
        QFETCH(QStringList, exclude);
        QFETCH(QString, root);
        QFETCH(QStringList, expected);
        // An empty parent puts a folder at the top level. The texts are read as UTF-8 because some
        // names are Korean.
        auto fo = [](const char* id, const char* name, const char* parent) {
            Folder f;
            f.id = QString::fromUtf8(id);
            f.name = QString::fromUtf8(name);
            f.parentId = QString::fromUtf8(parent);
            return f;
        };
        // Listed out of order; a folder with an empty id (it would list the top level
        // again, without end) and one whose parent is gone are not reached.
        Store::I().folders = {fo("b", "B", ""),        fo("a2", "A2", "a"),   fo("a1x", "깊이", "a1"),
                              fo("a", "A", ""),        fo("a1", "A1", "a"),   fo("", "이름 없는 id", ""),
                              fo("lost", "고아", "gone")};
        QStringList got;
        for (const auto& [id, label] : folderOpts(QSet<QString>(exclude.begin(), exclude.end()), root))
            got << id + QLatin1Char('=') + label;
        QCOMPARE(got, expected);
        // The options feed a combo directly.
        std::unique_ptr<QComboBox> c(combo(folderOpts(), QStringLiteral("a1")));
        QCOMPARE(c->currentText(), QStringLiteral("  └ A1"));
        // The store is one object for the whole process, so these folders would otherwise be seen
        // by later code.
        Store::I().folders.clear();
    }
};

// The include below is needed because a class with Q_OBJECT is declared in a .cpp file: its
// generated meta-object code must be compiled together with the class, or linking fails.
VEMRA_TEST_WIDGETS_MAIN(TestWidgets)
#include "test_widgets.moc"
