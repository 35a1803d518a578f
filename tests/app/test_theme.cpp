/*
 * Checks the palette, the colour and font helpers, and the application style sheet in both themes,
 * from computed values up to painted pixels. Qt Test runs the slots in declaration order and they
 * share the one application-wide theme, so the first slot sees it unset and the second initialises
 * it for the rest. Later slots switch it with Theme::apply and compare against the palette that is
 * then current. The sheet is tested twice: as text, by picking out single rules, and as rendered
 * widgets whose pixels are read back.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QImageReader>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/theme.h"
#include "tests/support/testmain.h"

namespace {

// The declarations of the first rule whose selector list is exactly `selector`.
QString rule(const QString& sheet, const QString& selector)
{
    // The anchor at the start of the text or of a line keeps a selector that merely ends with this
    // one from matching. Escaping is needed because selectors hold brackets, which a pattern would
    // read as a character class. The capture runs to the first closing brace, and a rule that
    // isn't found gives an empty string, so the caller's comparison fails.
    const QRegularExpression re(QStringLiteral("(?:^|\\n)") + QRegularExpression::escape(selector) +
                                QStringLiteral("\\{([^}]*)\\}"));
    return re.match(sheet).captured(1);
}

// Reads the middle of the widget, away from borders and rounded corners. The widget's size is in
// logical units and the image's in device pixels, so the two agree at a device pixel ratio of 1.
QColor centre(QWidget* w)
{
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing may read a palette before init.
    void paletteBeforeInit()
    {
        // A default-constructed QColor is invalid, which tells an unfilled palette from one that
        // holds black.
        QVERIFY(!Theme::P().bg.isValid());
        QVERIFY(!Theme::P().warn.isValid());
        QVERIFY(!Theme::dark());
    }

    // The test's session bus points nowhere and the offscreen palette is light.
    void initWithoutSchemeIsLight()
    {
        Theme::init();
        QVERIFY(!Theme::dark());
        QCOMPARE(Theme::P().bg, QColor(0xf5f6fa));
        QCOMPARE(Theme::P().warn, QColor(0xe0a21b));
        QCOMPARE(QApplication::font().pixelSize(), 14);
        QCOMPARE(qApp->styleSheet(), Theme::styleSheet());
    }

    void css_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("expected");
        QTest::newRow("opaque is lower-case hex") << QColor(0xAB, 0xCD, 0xEF) << "#abcdef";
        // Alpha is written as a fraction with three decimals: 128 / 255 = 0.50196 becomes 0.502.
        QTest::newRow("alpha 128") << QColor(1, 2, 3, 128) << "rgba(1,2,3,0.502)";
        QTest::newRow("alpha 0") << QColor(255, 0, 10, 0) << "rgba(255,0,10,0.000)";
        QTest::newRow("alpha 254 is not opaque") << QColor(0, 0, 0, 254) << "rgba(0,0,0,0.996)";
    }
    void css()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, expected);
        QCOMPARE(Theme::css(colour), expected);
    }

    void mix()
    {
        const QColor a(200, 100, 0, 255), b(0, 50, 100, 55);
        QCOMPARE(Theme::mix(a, b, 0), b);
        QCOMPARE(Theme::mix(a, b, 1), a);
        // The weight belongs to the first colour, and alpha is mixed like the other channels: 255
        // * 0.25 + 55 * 0.75 = 105.
        const QColor m = Theme::mix(a, b, 0.25);
        QCOMPARE(m.red(), 50);
        QCOMPARE(m.green(), 63); // 100 * 0.25 + 50 * 0.75 = 62.5
        QCOMPARE(m.blue(), 75);
        QCOMPARE(m.alpha(), 105);
    }

    void subjColor_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("hue");
        // The expected hues fit a running hash, h * 31 + the next UTF-16 unit, taken modulo 360.
        // "A" is 65 itself; "AB" gives 65 * 31 + 66 = 2081, which leaves 281. A change to the hash
        // would recolour every subject.
        QTest::newRow("A") << "A" << 65;
        QTest::newRow("AB") << "AB" << 281;
        QTest::newRow("국어") << "국어" << 239;
        QTest::newRow("수학") << "수학" << 145;
        QTest::newRow("기타") << "기타" << 112;
    }
    void subjColor()
    {
        QFETCH(QString, subject);
        QFETCH(int, hue);
        // A subject keeps its colour in both themes; only the hue depends on the name.
        for (const bool dark : {false, true}) {
            Theme::apply(dark);
            const QColor c = Theme::subjColor(subject);
            QCOMPARE(c.hslHue(), hue);
            QCOMPARE(qRound(c.hslSaturationF() * 100), 55);
            QCOMPARE(qRound(c.lightnessF() * 100), 45);
            QCOMPARE(c.alpha(), 255);
        }
        // An empty name has nothing to hash and gets a fixed grey.
        QCOMPARE(Theme::subjColor(QString()), QColor(0x888888));
    }

    void statusColor()
    {
        QCOMPARE(Theme::statusColor(QStringLiteral("learning")), QColor(0xe8a317));
        QCOMPARE(Theme::statusColor(QStringLiteral("mastered")), QColor(0x1f9d63));
        QCOMPARE(Theme::statusColor(QStringLiteral("new")), QColor(0xd64545));
        // Matching is case-sensitive, so a capitalised status falls back to the same grey as an
        // empty one.
        QCOMPARE(Theme::statusColor(QStringLiteral("Mastered")), QColor(0x999999));
        QCOMPARE(Theme::statusColor(QString()), QColor(0x999999));
    }

    void fontSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("px");
        // QFont rejects pixel sizes of zero or less, so whatever rounds below 1 is raised to 1.
        QTest::newRow("0.4") << 0.4 << 1;
        QTest::newRow("-3") << -3.0 << 1;
        // Together with 13.5 this rules out rounding halves to even, which would turn 12.5 into 12
        // but still pass the next row.
        QTest::newRow("12.5 rounds up") << 12.5 << 13;
        QTest::newRow("13.5 rounds up") << 13.5 << 14;
        QTest::newRow("13.49") << 13.49 << 13;
    }
    void fontSize()
    {
        QFETCH(double, size);
        QFETCH(int, px);
        const QFont f = Theme::font(size, 600);
        QCOMPARE(f.pixelSize(), px);
        QCOMPARE(f.weight(), QFont::DemiBold);
        QCOMPARE(f.letterSpacingType(), QFont::PercentageSpacing);
        QCOMPARE(f.letterSpacing(), 99.5);
    }

    // None of the preferred families exists here; they must land on one Korean face
    // that has the Hangul glyphs, not on a Latin fallback.
    void fontMapsToKoreanFace()
    {
        const QFont f = Theme::font(14, 400);
        // families() returns the names as requested, while QFontInfo reports the face they resolve
        // to.
        QCOMPARE(f.families().constFirst(), QStringLiteral("Pretendard Variable"));
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Noto Sans CJK KR"));
        const QFontMetrics fm(f);
        // The first and last precomposed syllables, a common one between them, and a lone
        // consonant from a separate Unicode block.
        for (const char32_t c : {U'가', U'힣', U'국', U'ㄱ'})
            QVERIFY(fm.inFontUcs4(c));
        for (const char* family : {"Malgun Gothic", "Segoe UI", "Apple SD Gothic Neo"})
            QCOMPARE(QFontInfo(QFont(QString::fromLatin1(family))).family(), QStringLiteral("Noto Sans CJK KR"));
    }

    void styleSheetKeys()
    {
        // Dark comes last because the hand-worked check after the loop reads the dark sheet.
        for (const bool dark : {false, true}) {
            Theme::apply(dark);
            const Palette& p = Theme::P();
            const QString s = Theme::styleSheet();
            // Any "@" left over is a key that was never replaced; the message shows the text
            // around it.
            QVERIFY2(!s.contains(QLatin1Char('@')), qPrintable(s.mid(s.indexOf(QLatin1Char('@')) - 40, 80)));
            // "@ac" must not cut into the longer keys that begin with it.
            QCOMPARE(rule(s, QStringLiteral("QPushButton[kind=\"on\"]")),
                     QStringLiteral("background:%1;border-color:%2;color:%3;")
                         .arg(p.ac2.name(), p.ac.name(), p.actx.name()));
            // Only one declaration of the rule matters here, so this looks for it instead of
            // comparing the whole body.
            QVERIFY(rule(s, QStringLiteral("QFrame[cls=\"selbar\"]"))
                        .contains(QStringLiteral("border:1px solid ") + Theme::css(Theme::mix(p.ac, p.ac2, 0.25))));
            QVERIFY(rule(s, QStringLiteral("QPushButton[kind=\"pri\"]:disabled"))
                        .contains(QStringLiteral("border-color:") + p.line2.name()));
            QVERIFY(rule(s, QStringLiteral("QLabel[cls=\"msgok\"]"))
                        .contains(QStringLiteral("background:") + Theme::css(Theme::mix(p.ok, p.card, 0.12))));
            QVERIFY(rule(s, QStringLiteral("QLabel[cls=\"practice\"]"))
                        .contains(QStringLiteral("background:") + Theme::css(Theme::mix(p.warn, p.card, 0.18))));
            QCOMPARE(rule(s, QStringLiteral("QRadioButton::indicator:checked")),
                     QStringLiteral("border:none;image:url(%1);")
                         .arg(dark ? QStringLiteral(":/img/radio-d.svg") : QStringLiteral(":/img/radio-l.svg")));
        }
        // 12 % of the dark "ok" #38c488 over the dark card #181c2e, worked by hand.
        QVERIFY(rule(Theme::styleSheet(), QStringLiteral("QLabel[cls=\"msgok\"]"))
                    .startsWith(QStringLiteral("background:#1c3039;")));
        Theme::apply(false);
    }

    // The sheet's images go through the image-format plugin, not the SVG module.
    void styleSheetImagesLoad()
    {
        QVERIFY(QImageReader::supportedImageFormats().contains("svg"));
        for (const char* path : {":/img/check.svg", ":/img/chevd.svg", ":/img/radio-l.svg", ":/img/radio-d.svg",
                                 ":/img/google.svg"}) {
            const QImage img(QString::fromLatin1(path));
            QVERIFY2(!img.isNull(), path);
        }
        // A blank image would also load without being null; the centre pixel shows that the
        // drawing was rendered.
        const QImage radio(QStringLiteral(":/img/radio-d.svg"));
        QCOMPARE(radio.pixelColor(radio.width() / 2, radio.height() / 2), QColor(0x7b82ff));
    }

    // Rendered through the application style sheet.
    void sheetPaints()
    {
        // In the dark theme the card is far from white, so the two centre checks below can't both
        // pass on one shared background.
        Theme::apply(true);
        QWidget page;
        auto* v = new QVBoxLayout(&page);
        auto* box = new QFrame;
        // The sheet selects on this property when the widget is polished, so it is set before the
        // page is shown; a later change would need a repolish.
        box->setProperty("cls", QStringLiteral("imgbox"));
        box->setFixedSize(60, 40);
        auto* card = new QFrame;
        card->setProperty("cls", QStringLiteral("card"));
        card->setFixedSize(60, 40);
        auto* check = new QCheckBox;
        check->setChecked(true);
        check->setFixedSize(16, 16);
        v->addWidget(box);
        v->addWidget(card);
        v->addWidget(check);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(centre(box), QColor(Qt::white));
        QCOMPARE(centre(card), Theme::P().card);
        // The indicator is accent-filled with the white check mark drawn over it.
        const QImage ind = check->grab().toImage();
        // Only exact colours count. Antialiased edge pixels match neither, so the minimums stay
        // far below the 256 pixels of the 16 by 16 box.
        int white = 0, accent = 0;
        for (int y = 0; y < ind.height(); ++y)
            for (int x = 0; x < ind.width(); ++x) {
                const QColor c = ind.pixelColor(x, y);
                white += c == QColor(Qt::white);
                accent += c == Theme::P().ac;
            }
        QVERIFY(white > 5);
        QVERIFY(accent > 20);
        Theme::apply(false);
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestTheme)
#include "test_theme.moc"
