#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include "tests/support/testmain.h"
#include "tools/keyextract.h"
#include "tools/mnemonics.h"

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("VEMRA_SOURCE_DIR");
}

// Every table by its language code.
QMap<QString, QJsonObject> loadTables()
{
    QMap<QString, QJsonObject> out;
    const QDir dir(sourceDir() + QStringLiteral("/resources/lang"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name.chopped(5), QJsonDocument::fromJson(f.readAll()).object());
    }
    return out;
}

QString sites(const QList<KeyExtract::Site>& list)
{
    QStringList out;
    for (const KeyExtract::Site& s : list)
        out << s.file + QLatin1Char(':') + QString::number(s.line);
    return out.join(QStringLiteral(", "));
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void extractorOnFixture()
    {
        const auto r = KeyExtract::scanTree({QFINDTESTDATA("fixture")});
        const QSet<QString> expected = {
            "하나", "둘 {n}개", "이어붙인 글", "따옴표 \"안\" 과 \\ 백슬래시", "원시 \"글\"",
            "데이터 속 글", "줄 바꿈 뒤", "따옴표 글자 뒤", "감싼 글", "변환한 글",
        };
        QCOMPARE(r.keys, expected);
        QCOMPARE(r.nonLiteral.size(), 1);
        QCOMPARE(r.nonLiteral.first().line, 15);
    }

    void placeholderNames()
    {
        QCOMPARE(KeyExtract::placeholders("{n}개 중 {a}, {n}"), QStringList({"a", "n", "n"}));
        QCOMPARE(KeyExtract::placeholders("{ n} {}"), QStringList());
    }

    // Every table under resources/lang: a flat object of non-empty strings whose
    // placeholders match their keys, keyed by exactly the texts of the code.
    void tables()
    {
        const QDir dir(sourceDir() + QStringLiteral("/resources/lang"));
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        // One table for every interface language but Korean, the source.
        QStringList codes;
        for (const QString& f : files)
            codes << f.chopped(5);
        QStringList expected{"ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ms",
                             "nl", "pl", "pt", "ru", "th", "tr", "uk", "vi", "zh-CN", "zh-TW"};
        QCOMPARE(codes, expected);

        const QSet<QString> wanted = KeyExtract::tableKeys(sourceDir());

        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
            QVERIFY2(err.error == QJsonParseError::NoError, qPrintable(name + ": " + err.errorString()));
            QVERIFY2(doc.isObject(), qPrintable(name));
            const QJsonObject obj = doc.object();
            QSet<QString> keys;
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                const QString where = name + QStringLiteral(": ") + it.key();
                QVERIFY2(it.value().isString(), qPrintable(where));
                QVERIFY2(!it.value().toString().isEmpty(), qPrintable(where));
                // A Korean word left in a translation shows as Korean to its reader.
                const QString v = it.value().toString();
                const bool hangul = std::any_of(v.begin(), v.end(), [](QChar c) {
                    const ushort u = c.unicode();
                    return (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F);
                });
                QVERIFY2(!hangul, qPrintable(where + QStringLiteral(" = ") + v));
                QVERIFY2(KeyExtract::placeholders(it.key()) == KeyExtract::placeholders(it.value().toString()),
                         qPrintable(where));
                keys.insert(it.key());
            }
            const QSet<QString> missing = wanted - keys;
            const QSet<QString> stale = keys - wanted;
            QVERIFY2(missing.isEmpty(), qPrintable(name + ": missing " + QStringList(missing.begin(), missing.end()).join(" | ")));
            QVERIFY2(stale.isEmpty(), qPrintable(name + ": not in the code " + QStringList(stale.begin(), stale.end()).join(" | ")));
        }
    }

    // Two source texts that can show on one screen read apart in every table (Russian
    // titled two dashboard panels "Частые ошибки"). tools/i18n-same.txt names the pairs
    // that may share a translation, each for a reason, and only texts the code has.
    void distinctTexts()
    {
        const QSet<QString> wanted = KeyExtract::tableKeys(sourceDir());
        const QList<KeyExtract::SamePair> accepted = KeyExtract::samePairs(sourceDir());
        QVERIFY(!accepted.isEmpty());
        for (const KeyExtract::SamePair& p : accepted) {
            QVERIFY2(wanted.contains(p.a) && wanted.contains(p.b), qPrintable(p.a + QStringLiteral(" | ") + p.b));
        }
        auto allowed = [&accepted](const QString& code, const QString& a, const QString& b) {
            return std::any_of(accepted.begin(), accepted.end(), [&](const KeyExtract::SamePair& p) {
                return ((p.a == a && p.b == b) || (p.a == b && p.b == a)) && (p.codes.isEmpty() || p.codes.contains(code));
            });
        };
        QStringList clashes;
        const QMap<QString, QJsonObject> all = loadTables();
        for (auto t = all.begin(); t != all.end(); ++t) {
            QMap<QString, QStringList> byValue;
            for (auto it = t->begin(); it != t->end(); ++it)
                byValue[it.value().toString()] << it.key();
            for (const QStringList& keys : byValue) {
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    for (qsizetype j = i + 1; j < keys.size(); ++j) {
                        if (!allowed(t.key(), keys[i], keys[j]))
                            clashes << t.key() + QStringLiteral(": ") + keys[i] + QStringLiteral(" | ") + keys[j];
                    }
                }
            }
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }

    // A text that names another (a button in quotes in a hint, a menu in a menu path
    // "더보기 > ...") uses that text's translation, so it names the control as the
    // reader sees it. A quoted name may shorten the one entry it starts ("곡면 보정"):
    // the translation then carries that entry's words before a parenthesis or a slash.
    void quotedNames()
    {
        const QSet<QString> wanted = KeyExtract::tableKeys(sourceDir());
        static const QRegularExpression named(QStringLiteral("[\"'](.+?)[\"']|([^\\s\"']+) > "));
        static const QRegularExpression rest(QStringLiteral("\\s*[(/（].*$"));
        QStringList wrong;
        const QMap<QString, QJsonObject> all = loadTables();
        for (const QString& key : wanted) {
            for (auto m = named.globalMatch(key); m.hasNext();) {
                const auto match = m.next();
                const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                if (name.contains(QLatin1Char('{')))
                    continue;
                QStringList starting;
                for (const QString& k : wanted) {
                    if (k.startsWith(name + QLatin1Char(' ')))
                        starting << k;
                }
                const bool whole = wanted.contains(name);
                if (!whole && starting.size() != 1)
                    continue;
                for (auto t = all.begin(); t != all.end(); ++t) {
                    QString shown = t->value(whole ? name : starting.first()).toString();
                    if (!whole)
                        shown.remove(rest);
                    if (!t->value(key).toString().contains(shown))
                        wrong << t.key() + QStringLiteral(": ") + key + QStringLiteral(" lacks ") + shown;
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The item form tells a recognition error that already carries the failure prefix
    // by the first two letters of "인식 실패"; where they differed (Russian, Ukrainian,
    // Polish) the form showed the prefix twice.
    void failurePrefix()
    {
        const QMap<QString, QJsonObject> all = loadTables();
        for (auto t = all.begin(); t != all.end(); ++t) {
            const QString prefix = t->value(QStringLiteral("인식 실패")).toString().left(2);
            QVERIFY2(t->value(QStringLiteral("인식 실패: {e}")).toString().startsWith(prefix), qPrintable(t.key()));
        }
    }

    // Buttons, check boxes and menu entries show an "&" of a translation or a folder
    // name as it is (Portuguese "Documento P&B" showed "Documento PB", B underlined):
    // every such place of the code escapes its text, so no table escapes its own.
    void mnemonicsEscaped()
    {
        const QList<KeyExtract::Site> found = Mnemonics::unescapedInTree(KeyExtract::codeRoots(sourceDir()));
        QVERIFY2(found.isEmpty(), qPrintable(sites(found)));
        const QMap<QString, QJsonObject> all = loadTables();
        for (auto t = all.begin(); t != all.end(); ++t) {
            for (auto it = t->begin(); it != t->end(); ++it)
                QVERIFY2(!it.value().toString().contains(QLatin1String("&&")), qPrintable(t.key() + QStringLiteral(": ") + it.key()));
        }
    }

    void mnemonicsOnFixture()
    {
        const QList<KeyExtract::Site> found = Mnemonics::unescapedInTree({QFINDTESTDATA("mnemonics")});
        QList<int> lines;
        for (const KeyExtract::Site& s : found)
            lines << s.line;
        QCOMPARE(lines, QList<int>({9, 12, 13, 16}));
    }
};

VEMRA_TEST_MAIN(TestKeys)
#include "test_keys.moc"
