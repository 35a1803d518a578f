/*
 * Checks how Korean source strings are translated, how language tags map to supported codes and
 * how the starting language is picked. Korean text is itself the lookup key, so a string without a
 * translation comes back unchanged. setLang() changes both the current language and the stored
 * "lang" setting, while init() reads that setting and otherwise goes by the system's languages.
 * The tests share this state, so it is reset after each of them.
 */
#include <QSettings>

#include "app/i18n.h"
#include "tests/support/testmain.h"

class TestI18n : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: setLang() writes the "lang" setting, so clearing first would leave "ko"
    // stored for the next test.
    void cleanup() { I18n::setLang(QStringLiteral("ko")); QSettings().clear(); }

    void precedence_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // table entry, then built-in pair, then the Korean source
        QTest::newRow("en table beats pair") << "en" << "오프라인" << "Offline (table)";
        // No table entry is expected to win here, so the built-in English pair shows through.
        QTest::newRow("en pair") << "en" << "동기화됨" << "Synced";
        QTest::newRow("en table only") << "en" << "새 오답" << "New";
        QTest::newRow("en falls to korean") << "en" << "없는 글" << "없는 글";
        // An empty or non-string table value counts as no entry, so the lookup goes on and ends at
        // the source text.
        QTest::newRow("en empty value skipped") << "en" << "빈 값" << "빈 값";
        QTest::newRow("en non-string skipped") << "en" << "숫자 값" << "숫자 값";
        QTest::newRow("de gets english pairs") << "de" << "동기화됨" << "Synced";
        QTest::newRow("de own table") << "de" << "오프라인" << "Offline (Tabelle)";
        QTest::newRow("ja own pair") << "ja" << "동기화됨" << "同期済み";
        // Japanese has pairs of its own and does not borrow the English ones, unlike de, fr, it
        // and vi in this table. A string missing there stays Korean.
        QTest::newRow("ja no english pairs") << "ja" << "폴더 열기" << "폴더 열기";
        QTest::newRow("ja table beats pair") << "ja" << "오프라인" << "オフライン（表）";
        QTest::newRow("zh-TW pair") << "zh-TW" << "오프라인" << "離線";
        QTest::newRow("fr english pair") << "fr" << "폴더 열기" << "Open folder";
        // A table that cannot be read or does not exist must not cost the language its built-in
        // pairs.
        QTest::newRow("broken table keeps pairs") << "it" << "오프라인" << "Offline";
        QTest::newRow("missing table keeps pairs") << "vi" << "열기" << "Open";
        QTest::newRow("ko is the source") << "ko" << "동기화됨" << "동기화됨";
        // The trailing space makes this a different key; the text is not trimmed before the
        // lookup.
        QTest::newRow("exact lookup") << "en" << "동기화됨 " << "동기화됨 ";
    }
    void precedence()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        I18n::setLang(lang);
        QCOMPARE(T(text), expected);
    }

    void placeholders()
    {
        I18n::setLang(QStringLiteral("en"));
        QCOMPARE(T("변경 {n}개 대기 중", {{"n", 3}}), QStringLiteral("3 changes waiting"));
        // A placeholder without a value stays in the text as it is.
        QCOMPARE(T("변경 {n}개 대기 중", {}), QStringLiteral("{n} changes waiting"));
        I18n::setLang(QStringLiteral("ko"));
        QCOMPARE(T("변경 {n}개 대기 중", {{"n", 3}}), QStringLiteral("변경 3개 대기 중"));
        // replacements run in key order over the whole current text
        QCOMPARE(T("{a}/{b}", {{"a", "{b}"}, {"b", 2}}), QStringLiteral("2/2"));
        // {a} is replaced first, giving "2/{b}", then {b} becomes "{a}". The pass for a is already
        // over, so that text stays. In the case above, the {b} put in by a is still to come and
        // turns into 2.
        QCOMPARE(T("{a}/{b}", {{"a", 2}, {"b", "{a}"}}), QStringLiteral("2/{a}"));
        // Placeholder names are case-sensitive.
        QCOMPARE(T("{N}{n}", {{"n", 1}}), QStringLiteral("{N}1"));
        QCOMPARE(T("{x}", {{"y", 1}}), QStringLiteral("{x}"));
        I18n::setLang(QStringLiteral("en"));
        // The pattern is looked up before values go in. "{a}/{b}" has an English entry of its own;
        // "1/2" would not be found under that key.
        QCOMPARE(T("{a}/{b}", {{"a", 1}, {"b", 2}}), QStringLiteral("1 of 2"));
    }

    void match_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("code");
        // Traditional Chinese is told by script (Hant) or by region (HK, MO, TW); the other zh
        // tags here go to zh-CN. Case and the choice of "-" or "_" make no difference.
        QTest::newRow("zh-Hant-HK") << "zh-Hant-HK" << "zh-TW";
        QTest::newRow("zh_MO") << "zh_MO" << "zh-TW";
        QTest::newRow("zh_tw") << "zh_tw" << "zh-TW";
        QTest::newRow("ZH-TW") << "ZH-TW" << "zh-TW";
        QTest::newRow("zh-SG") << "zh-SG" << "zh-CN";
        QTest::newRow("zh-Hans") << "zh-Hans" << "zh-CN";
        QTest::newRow("zh") << "zh" << "zh-CN";
        // "in" is the old ISO 639 code for Indonesian, which some systems still report.
        QTest::newRow("in-ID") << "in-ID" << "id";
        QTest::newRow("spaced EN_us") << "  EN_us " << "en";
        QTest::newRow("pt-BR") << "pt-BR" << "pt";
        QTest::newRow("ko-KR") << "ko-KR" << "ko";
        // An unsupported language gives an empty code and no default. Picking a fallback is left
        // to choose().
        QTest::newRow("nb-NO") << "nb-NO" << "";
        QTest::newRow("spaces") << "   " << "";
        QTest::newRow("empty subtag") << "-en" << "";
    }
    void match()
    {
        QFETCH(QString, tag);
        QFETCH(QString, code);
        QCOMPARE(I18n::match(tag), code);
    }

    void names()
    {
        // Adding a language means updating this count. The two lines below pin the ends of the
        // list.
        QCOMPARE(I18n::langs().size(), 21);
        QCOMPARE(I18n::langs().first().first, QStringLiteral("ko"));
        QCOMPARE(I18n::langs().last().first, QStringLiteral("ar"));
        QCOMPARE(I18n::name(QStringLiteral("xx")), QStringLiteral("xx"));
        // name() wants the exact code: "zh-tw" is returned as given, although match() would accept
        // it.
        QCOMPARE(I18n::name(QStringLiteral("zh-tw")), QStringLiteral("zh-tw"));
        QCOMPARE(I18n::name(QStringLiteral("ar")), QStringLiteral("العربية"));
        for (const auto& l : I18n::langs()) {
            I18n::setLang(l.first);
            QCOMPARE(I18n::rtl(), l.first == QLatin1String("ar"));
        }
    }

    void choose()
    {
        // A known stored code wins over the system list. Otherwise the first system language that
        // matches is taken, so nb-NO is passed over for de-DE, and English is the last resort. An
        // unknown stored code counts as none.
        QCOMPARE(I18n::choose(QStringLiteral("fr"), {QStringLiteral("de-DE")}), QStringLiteral("fr"));
        QCOMPARE(I18n::choose(QString(), {QStringLiteral("nb-NO"), QStringLiteral("de-DE")}),
                 QStringLiteral("de"));
        QCOMPARE(I18n::choose(QString(), {QStringLiteral("nb-NO")}), QStringLiteral("en"));
        QCOMPARE(I18n::choose(QStringLiteral("klingon"), {QStringLiteral("ja-JP")}), QStringLiteral("ja"));
    }

    void initStoredChoice()
    {
        QSettings().setValue(QStringLiteral("lang"), QStringLiteral("fr"));
        I18n::init();
        QCOMPARE(I18n::code(), QStringLiteral("fr"));
        QCOMPARE(T("폴더 열기"), QStringLiteral("Open folder"));
    }

    void initIgnoresUnknownStored()
    {
        QSettings().setValue(QStringLiteral("lang"), QStringLiteral("xx"));
        I18n::init();
        // The code that init() falls back to depends on the machine's languages, so the test can
        // just rule out the unknown one.
        QVERIFY(I18n::code() != QLatin1String("xx"));
        // not rewritten by init
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("xx"));
    }

    void setLangStores()
    {
        I18n::setLang(QStringLiteral("de"));
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("de"));
        QCOMPARE(I18n::code(), QStringLiteral("de"));
    }

    // Run on its own with LANGUAGE=nb_NO:de_DE (see CMakeLists.txt).
    void initFromSystem()
    {
        // Both spellings are accepted, with hyphen and with underscore. The test is skipped where
        // the environment does not pin the languages, since the result would then be the machine's
        // own.
        const QStringList ui = QLocale::system().uiLanguages();
        if (!ui.contains(QStringLiteral("nb-NO")) && !ui.contains(QStringLiteral("nb_NO")))
            QSKIP("system languages are not the pinned nb-NO, de-DE");
        // A stored choice would win over the system languages.
        QSettings().remove(QStringLiteral("lang"));
        I18n::init();
        // Norwegian is not supported, so the second language in the list decides.
        QCOMPARE(I18n::code(), QStringLiteral("de"));
    }
};

VEMRA_TEST_MAIN(TestI18n)
#include "test_i18n.moc"
