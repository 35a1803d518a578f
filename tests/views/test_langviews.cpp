// The dashboard's words in the real translation tables.
#include <QDate>
#include <QLocale>

#include <algorithm>

#include "app/i18n.h"
#include "tests/support/testmain.h"
#include "views/homecharts.h"

class TestLangViews : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { I18n::setLang(QStringLiteral("ko")); }

    // The date line orders weekday, day and month as the language does; one English
    // pattern for all read "Sonntag, Dezember 27" and "воскресенье, декабря 27".
    void dateLine_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ko") << "ko" << QStringLiteral("12월 27일 일요일");
        QTest::newRow("en") << "en" << QStringLiteral("Sunday, December 27");
        QTest::newRow("de") << "de" << QStringLiteral("Sonntag, 27. Dezember");
        QTest::newRow("ru") << "ru" << QStringLiteral("воскресенье, 27 декабря");
        QTest::newRow("es") << "es" << QStringLiteral("domingo, 27 de diciembre");
        QTest::newRow("ja") << "ja" << QStringLiteral("12月27日 日曜日");
        // In the digits of the rest of the program.
        QTest::newRow("ar") << "ar" << QStringLiteral("الأحد، 27 ديسمبر");
    }
    void dateLine()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        I18n::setLang(code);
        QCOMPARE(fmtD(QDate(2026, 12, 27), T(QStringLiteral("M월 d일 dddd"))), shown);
    }

    // Every language's pattern names the weekday and the day of the month.
    void datePatterns()
    {
        for (const I18n::Lang& l : I18n::langs()) {
            I18n::setLang(l.first);
            const QString s = fmtD(QDate(2026, 12, 27), T(QStringLiteral("M월 d일 dddd")));
            const bool hangul = std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
            QVERIFY2(s.contains(QStringLiteral("27")), qPrintable(l.first + QStringLiteral(": ") + s));
            QVERIFY2(s.contains(QLocale(l.first).dayName(7)), qPrintable(l.first + QStringLiteral(": ") + s));
            QVERIFY2(l.first == QLatin1String("ko") || !hangul, qPrintable(l.first + QStringLiteral(": ") + s));
        }
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestLangViews)
#include "test_langviews.moc"
