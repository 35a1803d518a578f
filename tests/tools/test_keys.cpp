#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "tests/support/testmain.h"
#include "tools/keyextract.h"

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("VEMRA_SOURCE_DIR");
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
};

VEMRA_TEST_MAIN(TestKeys)
#include "test_keys.moc"
