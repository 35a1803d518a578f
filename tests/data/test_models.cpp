/*
 * Checks how Item, Folder, User and Settings are read from JSON and written back. The tests parse
 * a literal, build the model with fromJson, and compare single fields or the output of toMeta and
 * toJson. Two themes run through them: odd input leads to a defined fallback instead of an error,
 * and unknown keys of items, folders and settings survive a round trip in extra. No test depends
 * on another.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include "app/i18n.h"
#include "data/models.h"
#include "tests/support/testmain.h"

namespace {
QJsonObject parse(const char* json)
{
    // Text that doesn't parse gives an empty object, so a typo in a literal shows up as default
    // values, not as a parse error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void emptyItem()
    {
        const Item it = Item::fromJson({});
        QVERIFY(it.id.isEmpty());
        QCOMPARE(it.status, QStringLiteral("new"));
        // 3 is also the fallback for unusable values in the lenientInt rows.
        QCOMPARE(it.difficulty, 3);
        QCOMPARE(it.streak + it.reviews + it.wrongCount, 0);
        QCOMPARE(it.nextReview + it.lastReview + it.created + it.updated, 0);
        QVERIFY(it.tags.isEmpty() && it.blobs.isEmpty() && it.extra.isEmpty());
    }

    void lenientInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("difficulty");
        QTest::newRow("string") << QByteArray(R"({"difficulty":"4"})") << 4;
        // Text must be a whole number to count, so "4.5" falls back to 3, while the plain number
        // 4.9 in the next row is cut to 4.
        QTest::newRow("fraction string") << QByteArray(R"({"difficulty":"4.5"})") << 3;
        QTest::newRow("fraction truncates") << QByteArray(R"({"difficulty":4.9})") << 4;
        // Cutting goes toward zero: -4.9 becomes -4, where rounding down would give -5.
        QTest::newRow("negative truncates") << QByteArray(R"({"difficulty":-4.9})") << -4;
        QTest::newRow("bool") << QByteArray(R"({"difficulty":true})") << 3;
        // The reader doesn't clamp to a scale, so code that uses difficulty can meet values such
        // as 9 or -4.
        QTest::newRow("kept as given") << QByteArray(R"({"difficulty":9})") << 9;
        QTest::newRow("null") << QByteArray(R"({"difficulty":null})") << 3;
        // 3000000000 is above the int limit of 2147483647. The default must come out, not a
        // wrapped negative number.
        QTest::newRow("too big") << QByteArray(R"({"difficulty":3000000000})") << 3;
        QTest::newRow("too big double") << QByteArray(R"({"difficulty":1e300})") << 3;
        QTest::newRow("too big string") << QByteArray(R"({"difficulty":"3000000000"})") << 3;
        QTest::newRow("int max") << QByteArray(R"({"difficulty":2147483647})") << 2147483647;
        // Written as a subtraction because 2147483648 doesn't fit an int, so the literal with a
        // minus sign would have a wider type.
        QTest::newRow("int min") << QByteArray(R"({"difficulty":-2147483648})") << int(-2147483647 - 1);
    }
    void lenientInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, difficulty);
        QCOMPARE(Item::fromJson(parse(json.constData())).difficulty, difficulty);
    }

    void lenientLong_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("created");
        QTest::newRow("number") << QByteArray(R"({"created":150})") << qint64(150);
        QTest::newRow("string") << QByteArray(R"({"created":"150"})") << qint64(150);
        // Text for a long value may use an exponent: 1.5 times 100 is 150.
        QTest::newRow("exponent string") << QByteArray(R"({"created":"1.5e2"})") << qint64(150);
        QTest::newRow("garbage") << QByteArray(R"({"created":"abc"})") << qint64(0);
        QTest::newRow("ms time") << QByteArray(R"({"created":1766300000123})") << qint64(1766300000123);
        // This is 2 to the power of 53, plus 1, the first whole number a double can't hold.
        // Reading it through a double would give ...992.
        QTest::newRow("exact big") << QByteArray(R"({"created":9007199254740993})") << qint64(9007199254740993);
        QTest::newRow("out of range") << QByteArray(R"({"created":1e30})") << qint64(0);
        QTest::newRow("out of range string") << QByteArray(R"({"created":"1e30"})") << qint64(0);
        // Text such as "inf" and "nan" can parse as a floating number, but converting that to an
        // integer is undefined in C++, so it has to be caught before the cast.
        QTest::newRow("inf string") << QByteArray(R"({"created":"inf"})") << qint64(0);
        QTest::newRow("nan string") << QByteArray(R"({"created":"nan"})") << qint64(0);
        QTest::newRow("array") << QByteArray(R"({"created":[1]})") << qint64(0);
    }
    void lenientLong()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, created);
        QCOMPARE(Item::fromJson(parse(json.constData())).created, created);
    }

    void lenientString_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::newRow("int") << QByteArray(R"({"id":12})") << "12";
        QTest::newRow("half") << QByteArray(R"({"id":2.5})") << "2.5";
        // Numbers become text with six significant digits, so the rest of a longer fraction is
        // lost.
        QTest::newRow("six digits") << QByteArray(R"({"id":2.718281828})") << "2.71828";
        // One million needs seven digits, one more than the six kept, and so switches to exponent
        // form. A numeric id of that size doesn't keep its plain spelling.
        QTest::newRow("million") << QByteArray(R"({"id":1000000})") << "1e+06";
        QTest::newRow("bool") << QByteArray(R"({"id":true})") << "";
    }
    void lenientString()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QCOMPARE(Item::fromJson(parse(json.constData())).id, id);
    }

    void tagsAndBlobs()
    {
        const Item it = Item::fromJson(parse(
            R"({"tags":["  a b ","",3,"c"],"blobs":{"img":"image/png","thumb":null,"zz":"x","sol":""}})"));
        // "  a b " loses its outer spaces but not the inner one; the empty text and the number 3
        // are dropped.
        QCOMPARE(it.tags, QStringList({"a b", "c"}));
        QCOMPARE(it.blobs.value("img"), QStringLiteral("image/png"));
        // A null type still means that the photo exists, and image/jpeg is filled in.
        QCOMPARE(it.blobs.value("thumb"), QStringLiteral("image/jpeg"));
        // An empty type is kept as it is: the kind counts as present, and no default replaces it.
        QVERIFY(it.blobs.contains("sol") && it.blobs.value("sol").isEmpty());
        // img, thumb and sol remain; "zz" is not a known kind and is left out.
        QCOMPARE(it.blobs.size(), 3);
        QVERIFY(Item::fromJson(parse(R"({"tags":"a"})")).tags.isEmpty());
    }

    void itemRoundTrip()
    {
        const QJsonObject in = parse(R"({"id":"x1","title":"t","status":"learning","streak":2,
            "future":{"k":[1,2]},"img":"data:old","file":"a.png","fileMod":5,"thumb":"t","sol":"s","orig":"o",
            "blobs":{"img":"image/jpeg"},"folderId":"f","lastReview":77,"nextReview":88})");
        const Item it = Item::fromJson(in);
        // The photo and file keys must not land in extra, or toMeta would write them out again
        // with the unknown ones. "future" alone is unknown here.
        QCOMPARE(it.extra.keys(), QStringList({"future"}));
        const QJsonObject out = it.toMeta();
        QCOMPARE(out.value("future"), in.value("future"));
        // Photo data and its description stay out of the meta object, including "blobs", which
        // fromJson does read.
        for (const char* k : {"img", "thumb", "sol", "orig", "file", "fileMod", "blobs"})
            QVERIFY2(!out.contains(QLatin1String(k)), k);
        QCOMPARE(out.value("lastReview").toInteger(), 77);
        QCOMPARE(out.value("nextReview").toInteger(), 88);
        QCOMPARE(out.value("folderId").toString(), QStringLiteral("f"));
        // a second read and write changes nothing
        QCOMPARE(Item::fromJson(out).toMeta(), out);
    }

    void itemNulls()
    {
        Item it;
        it.extra.insert("lastReview", 5); // a stale copy must not survive
        const QJsonObject o = it.toMeta();
        // A missing key would read as undefined, for which isNull is false. This therefore proves
        // that the key is written with an explicit null.
        QVERIFY(o.value("nextReview").isNull());
        QVERIFY(o.value("folderId").isNull());
        // An unset lastReview is left out altogether, unlike nextReview. The 5 planted in extra
        // would show here if extra were copied without regard to the item's own fields.
        QVERIFY(!o.contains("lastReview"));
        QVERIFY(Item::fromJson(o).folderId.isEmpty());
        QCOMPARE(o.value("status").toString(), QStringLiteral("new"));
        QVERIFY(o.value("tags").isArray());
    }

    void folders()
    {
        Folder f;
        f.id = "a";
        f.name = "n";
        f.created = 9;
        f.extra.insert("color", "red");
        const QJsonObject o = f.toJson();
        // A folder without a parent is written with null, and reading that gives an empty parentId
        // again.
        QVERIFY(o.value("parentId").isNull());
        const Folder g = Folder::fromJson(o);
        QVERIFY(g.parentId.isEmpty());
        QCOMPARE(g.extra.keys(), QStringList({"color"}));
        QCOMPARE(g.toJson(), o);
        QCOMPARE(Folder::fromJson(parse(R"({"parentId":"p","created":"12"})")).parentId, QStringLiteral("p"));
    }

    void users()
    {
        const User u = User::fromJson(parse(R"({"id":"42","verified":1,"google":true,"x":1,"created":"2026-01-01"})"));
        QCOMPARE(u.id, 42);
        // The number 1 is not a JSON boolean, so it doesn't make the user verified.
        QVERIFY(!u.verified);
        QVERIFY(u.google);
        const QJsonObject o = u.toJson();
        // Users keep no unknown keys: "x" is gone, while email and name are written though the
        // input had neither. QJsonObject returns its keys sorted, hence the alphabetical list.
        QCOMPARE(o.keys(), QStringList({"created", "email", "google", "id", "name", "verified"}));
        QCOMPARE(User::fromJson(o).toJson(), o);
    }

    void settingsDefaults()
    {
        const Settings d = Settings::defaults();
        QCOMPARE(d.subjects.size(), 7);
        QCOMPARE(d.subjects.first(), QStringLiteral("국어"));
        QCOMPARE(d.errTypes.size(), 6);
        QCOMPARE(d.goal, 10);
        QVERIFY(d.notifyOn);
        QCOMPARE(d.notifyTime, QStringLiteral("19:00"));
        // With false as second argument the given object is ignored: goal 3 doesn't come through.
        QCOMPARE(Settings::fromJson(parse(R"({"goal":3})"), false).toJson(), d.toJson());
        QCOMPARE(Settings::fromJson({}, true).toJson(), d.toJson());
    }

    void settingsFields()
    {
        Settings s = Settings::fromJson(parse(R"({"subjects":[],"errTypes":"x","goal":"7"})"), true);
        // An empty array is a valid choice and stays empty. A value of the wrong type, as for
        // errTypes, brings back the six defaults.
        QVERIFY(s.subjects.isEmpty());
        QCOMPARE(s.errTypes.size(), 6);
        QCOMPARE(s.goal, 7);
        s = Settings::fromJson(parse(R"({"subjects":["a",1," b "]})"), true);
        // Unlike tags, subjects are neither trimmed nor dropped: the number 1 turns into an empty
        // text and keeps its place.
        QCOMPARE(s.subjects, QStringList({"a", "", " b "}));
        QCOMPARE(Settings::fromJson(parse(R"({"goal":"x"})"), true).goal, 10);
    }

    void settingsNotify_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("time");
        QTest::newRow("empty") << QByteArray(R"({"notify":{}})") << true << "19:00";
        QTest::newRow("off") << QByteArray(R"({"notify":{"on":false}})") << false << "19:00";
        QTest::newRow("empty time") << QByteArray(R"({"notify":{"on":false,"time":""}})") << false << "19:00";
        // "no" is text, not a boolean, so the default of true stays, while the valid time beside
        // it is still taken.
        QTest::newRow("on as string") << QByteArray(R"({"notify":{"on":"no","time":"07:30"}})") << true << "07:30";
        QTest::newRow("time number") << QByteArray(R"({"notify":{"time":730}})") << true << "19:00";
    }
    void settingsNotify()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, on);
        QFETCH(QString, time);
        const Settings s = Settings::fromJson(parse(json.constData()), true);
        QCOMPARE(s.notifyOn, on);
        QCOMPARE(s.notifyTime, time);
    }

    void settingsActAndExtra()
    {
        const Settings s = Settings::fromJson(
            parse(R"({"act":{"2026-01-02":[3,2],"2026-01-01":"x","2026-01-03":[1.5,2]},
                      "theme":"dark","notify":{"on":false,"sound":"bell"}})"),
            true);
        QCOMPARE(s.act.value("2026-01-02"), qMakePair(3, 2));
        // value() returns a pair of zeros for a missing key too, so this fixes the counts, not
        // whether the day is stored.
        QCOMPARE(s.act.value("2026-01-01"), qMakePair(0, 0));
        // A count that isn't whole reads as 0 instead of being cut to 1, and the second number is
        // still used.
        QCOMPARE(s.act.value("2026-01-03"), qMakePair(0, 2));
        const QJsonObject o = s.toJson();
        QCOMPARE(o.value("theme").toString(), QStringLiteral("dark"));
        // Unknown keys are kept inside the nested notify object as well, beside the known "on".
        QCOMPARE(o.value("notify").toObject().value("sound").toString(), QStringLiteral("bell"));
        QCOMPARE(o.value("notify").toObject().value("on").toBool(), false);
        QCOMPARE(o.value("act").toObject().value("2026-01-02").toArray(), QJsonArray({3, 2}));
        QCOMPARE(Settings::fromJson(o, true).toJson(), o);
    }

    void statuses()
    {
        const auto l = statusList();
        QCOMPARE(l.size(), 3);
        QCOMPARE(l.at(0).first, QStringLiteral("new"));
        QCOMPARE(l.at(2).second, QStringLiteral("완벽 이해"));
        QCOMPARE(statusName("learning"), QStringLiteral("복습중"));
        // A status that isn't recognised gets a fallback name, and so does an empty one, so
        // callers have a text to show.
        QCOMPARE(statusName("Mastered"), QStringLiteral("새 오답"));
        QCOMPARE(statusName(""), QStringLiteral("새 오답"));
        // The order is part of the check, so adding or moving a kind must be matched here.
        QCOMPARE(KINDS, QStringList({"img", "thumb", "sol", "orig"}));
    }

};

VEMRA_TEST_MAIN(TestModels)
#include "test_models.moc"
