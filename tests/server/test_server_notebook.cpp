// The notebook through real HTTP: items with photos as the client uploads them, folders,
// settings, photo downloads with revalidation, and the rules every record follows.
#include <QCryptographicHash>
#include <QJsonArray>

#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// Gives the four-byte prefix followed by size copies of fill, so photo('a', 5000) is 5004 bytes
// long. The same arguments give the same bytes again, which lets a test rebuild the photo it
// expects instead of keeping it.
QByteArray photo(char fill, int size)
{
    QByteArray b(size, fill);
    b.prepend("\xff\xd8\xff\xe0");
    return b;
}

// An answer without an items array reads as an empty list here, so a size of 0 covers both cases.
// Tests that depend on the difference look at the status as well.
QJsonArray items(LocalServer& srv, const QString& token)
{
    return srv.fetch("list", token).json.value("items").toArray();
}

} // namespace

// One server process, started with a quota of 1 MB, serves the whole class. What separates the
// tests is init(), which resets the server and registers both users again, so no test may count on
// records of an earlier one.
class TestServerNotebook : public QObject
{
    Q_OBJECT

    LocalServer srv{{"--quota-mb", "1"}};
    // Filled anew by init(); a token kept from an earlier test belongs to an account from before
    // the reset.
    LocalServer::Account alice, bob;

private slots:
    // A failure here makes Qt Test skip the test functions, and the server's own error text is
    // printed as the reason.
    void initTestCase() { QVERIFY2(srv.start(), qPrintable(srv.error())); }
    // Qt Test runs this before each test function and each data row. If a check in it fails, that
    // test or row is not run.
    void init()
    {
        // Has to come before the accounts are made: the same two names and addresses are
        // registered each time and would otherwise be taken already.
        QVERIFY(srv.reset());
        alice = srv.createUser("alice", "password1", "alice@example.com");
        bob = srv.createUser("bob", "password1", "bob@example.com");
        QVERIFY(!alice.token.isEmpty() && !bob.token.isEmpty());
    }

    // Follows one item through upload, list and download, and checks that the three answers agree
    // on its bytes, types and ETag.
    void qtMultipartUploadIsStoredAsSent()
    {
        const QByteArray img = photo('a', 5000), thumb = photo('b', 300);
        // The value of "updated" needs more than 32 bits, so a server that passed it through a
        // plain int would change it. "future" nests an object, an array and mixed types to show
        // that unknown structure survives too.
        const QJsonObject meta{{"id", "it1"}, {"title", "Q1"}, {"updated", 1700000000123LL},
                               {"future", QJsonObject{{"k", QJsonArray{1, "x"}}}}, {"nextReview", QJsonValue()}};
        const auto u = srv.putItem(alice.token, meta, {{"img", {img, "image/jpeg"}}, {"thumb", {thumb, "image/png"}}});
        QCOMPARE(u.status, 200);
        const QJsonObject etags = u.json.value("etags").toObject();
        // QJsonObject sorts its keys, so this order says nothing about the order of the parts in
        // the upload.
        QCOMPARE(etags.keys(), (QStringList{"img", "thumb"}));
        // The ETag is the SHA-256 of the photo's bytes as 64 lower-case hex digits, with the
        // double quotes as part of the value: 66 characters in total. The same photo therefore
        // gets the same ETag wherever it is stored.
        const QByteArray sha = QCryptographicHash::hash(img, QCryptographicHash::Sha256).toHex();
        QCOMPARE(etags.value("img").toString(), "\"" + QString::fromLatin1(sha) + "\"");

        const QJsonArray list = items(srv, alice.token);
        QCOMPARE(list.size(), 1);
        QJsonObject got = list[0].toObject();
        QCOMPARE(got.value("blobs").toObject(), (QJsonObject{{"img", "image/jpeg"}, {"thumb", "image/png"}}));
        // "blobs" is added by the server to tell which photos an item has. It was not in meta, so
        // it has to go before the two objects can be equal.
        got.remove("blobs");
        QCOMPARE(got, meta); // verbatim: unknown keys, nulls and "updated" untouched

        const auto dl = srv.fetch("blob", alice.token, "&id=it1&k=img");
        QCOMPARE(dl.status, 200);
        QCOMPARE(dl.body, img);
        QCOMPARE(dl.header("content-type"), QByteArray("image/jpeg"));
        // The download must repeat the ETag the upload returned, otherwise a client could not use
        // the value from its own upload to revalidate later.
        QCOMPARE(QString::fromLatin1(dl.header("etag")), etags.value("img").toString());
    }

    // Covers the three things a second upload can do to a photo: img is replaced, sol is named in
    // the delete list, and orig is not mentioned and so stays.
    void putItemReplacesDeletesAndKeepsKinds()
    {
        QCOMPARE(srv.putItem(alice.token, {{"id", "it1"}},
                         {{"img", {photo('a', 100), "image/jpeg"}}, {"sol", {photo('s', 100), "image/jpeg"}},
                          {"orig", {photo('o', 100), "image/jpeg"}}})
                     .status,
                 200);
        // New img, sol dropped, orig kept although not sent again.
        const auto u = srv.putItem(alice.token, {{"id", "it1"}, {"title", "v2"}},
                                 {{"img", {photo('A', 100), "image/webp"}}}, {"sol"});
        QCOMPARE(u.status, 200);
        // Only photos written by this request get an ETag in the answer: neither the deleted sol
        // nor the untouched orig is listed.
        QCOMPARE(u.json.value("etags").toObject().keys(), QStringList{"img"});
        const QJsonObject item = items(srv, alice.token)[0].toObject();
        QCOMPARE(item.value("title").toString(), QStringLiteral("v2"));
        // The stored type follows the new bytes, so img changes from image/jpeg to image/webp
        // while orig keeps the type of its first upload.
        QCOMPARE(item.value("blobs").toObject(), (QJsonObject{{"img", "image/webp"}, {"orig", "image/jpeg"}}));
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=img").body, photo('A', 100));
        // The item still exists, so this 404 is about the missing photo alone.
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=sol").status, 404);
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=orig").body, photo('o', 100));
    }

    // Each row breaks one rule and keeps the rest of the request valid, so the refusal can be
    // traced to that rule.
    void putItemRefusesWhatItCannotStore_data()
    {
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("del");
        QTest::newRow("unknown part") << QJsonObject{{"id", "x"}} << "file" << QStringList{};
        QTest::newRow("no id") << QJsonObject{{"title", "x"}} << "img" << QStringList{};
        QTest::newRow("id not text") << QJsonObject{{"id", 12}} << "img" << QStringList{};
        // The img part in this row is acceptable. Together with the empty list checked afterwards,
        // the row shows that a bad delete list also keeps the good photo from being stored.
        QTest::newRow("unknown kind in del") << QJsonObject{{"id", "x"}} << "img" << QStringList{"file"};
    }
    // Each row has to end in 400 with an error text, and the list must stay empty: a refused
    // upload is refused whole.
    void putItemRefusesWhatItCannotStore()
    {
        QFETCH(QJsonObject, meta);
        QFETCH(QString, part);
        QFETCH(QStringList, del);
        const auto u = srv.putItem(alice.token, meta, {{part, {photo('a', 10), "image/jpeg"}}}, del);
        QCOMPARE(u.status, 400);
        QVERIFY(!u.json.value("error").toString().isEmpty());
        QCOMPARE(items(srv, alice.token).size(), 0);
    }

    // An empty photo part would be served as an empty download, which no client takes
    // for a photo: it is refused, and nothing of the item is stored.
    void putItemRefusesAnEmptyPhoto()
    {
        // Uses a bare QByteArray because photo('a', 0) would still hold the four prefix bytes and
        // not be empty.
        const auto u = srv.putItem(alice.token, {{"id", "e1"}}, {{"img", {QByteArray(), "image/jpeg"}}});
        QCOMPARE(u.status, 400);
        QVERIFY(!u.json.value("error").toString().isEmpty());
        QCOMPARE(items(srv, alice.token).size(), 0);
    }

    // Texts come back exactly as sent, a byte-order mark at their start included.
    void textsAreStoredVerbatim()
    {
        // U+FEFF at the start of a text is dropped by some decoders. The memo consists of nothing
        // else, so a lost mark would turn it into an empty string.
        const QString mark = QString(QChar(0xFEFF));
        QCOMPARE(srv.putItem(alice.token, {{"id", "b1"}, {"title", mark + "제목"}, {"memo", mark}, {"tags", QJsonArray{mark + "t"}}})
                     .status,
                 200);
        QCOMPARE(srv.call("put_folder", {{"id", "f1"}, {"name", mark + "폴더"}}, alice.token).status, 200);
        QCOMPARE(srv.call("put_settings", {{"subjects", QJsonArray{mark + "국어", "수학"}}}, alice.token).status, 200);
        // One list answer carries items, folders and settings, so a single request is enough to
        // check the texts of all three.
        const QJsonObject list = srv.fetch("list", alice.token).json;
        const QJsonObject item = list.value("items").toArray().at(0).toObject();
        QCOMPARE(item.value("title").toString(), mark + "제목");
        QCOMPARE(item.value("memo").toString(), mark);
        QCOMPARE(item.value("tags").toArray().at(0).toString(), mark + "t");
        QCOMPARE(list.value("folders").toArray().at(0).toObject().value("name").toString(), mark + "폴더");
        QCOMPARE(list.value("settings").toObject().value("subjects").toArray().at(0).toString(), mark + "국어");
    }

    // The ids are picked so that other orders give a different result. Sorted by id, or by last
    // change after c is edited, the items would read a, b, c; creation order is c, a, b. The
    // folders work alike: f2 comes before f1 although f1 sorts first and f2 was changed last.
    void listKeepsCreationOrderAcrossUpdates()
    {
        for (const char* id : {"c", "a", "b"})
            QCOMPARE(srv.putItem(alice.token, {{"id", id}}, {}).status, 200);
        QCOMPARE(srv.putItem(alice.token, {{"id", "c"}, {"title", "edited"}}, {}).status, 200);
        QCOMPARE(srv.call("put_folder", {{"id", "f2"}, {"name", "B"}}, alice.token).status, 200);
        QCOMPARE(srv.call("put_folder", {{"id", "f1"}, {"name", "A"}, {"parentId", QJsonValue()}}, alice.token).status,
                 200);
        QCOMPARE(srv.call("put_folder", {{"id", "f2"}, {"name", "B2"}}, alice.token).status, 200);
        const auto r = srv.fetch("list", alice.token);
        QStringList ids, fids;
        for (const QJsonValue& v : r.json.value("items").toArray())
            ids << v.toObject().value("id").toString();
        for (const QJsonValue& v : r.json.value("folders").toArray())
            fids << v.toObject().value("id").toString();
        QCOMPARE(ids, (QStringList{"c", "a", "b"}));
        QCOMPARE(fids, (QStringList{"f2", "f1"}));
        QCOMPARE(r.json.value("folders").toArray()[0].toObject().value("name").toString(), QStringLiteral("B2"));
        // Compares the whole object: the explicit null of parentId has to come back as null, and
        // the server may not add keys of its own.
        QCOMPARE(r.json.value("folders").toArray()[1].toObject(),
                 (QJsonObject{{"id", "f1"}, {"name", "A"}, {"parentId", QJsonValue()}}));
        // Before the first put_settings the key is present with the value null. A missing key
        // would be undefined, for which isNull() is false.
        QVERIFY(r.json.value("settings").isNull());
    }

    // A repeated delete answers 200 like the first, so a client that lost the answer can send it
    // again.
    void deletionsAreIdempotentAndDoNotCascade()
    {
        QCOMPARE(srv.call("put_folder", {{"id", "f1"}, {"name", "A"}}, alice.token).status, 200);
        QCOMPARE(srv.putItem(alice.token, {{"id", "it1"}, {"folderId", "f1"}}, {{"img", {photo('a', 50), "image/jpeg"}}})
                     .status,
                 200);
        QCOMPARE(srv.call("del_folder", {{"id", "f1"}}, alice.token).status, 200);
        // The item still names f1 as its folder and must outlive it: deleting a folder removes no
        // items.
        QCOMPARE(items(srv, alice.token).size(), 1);
        QCOMPARE(srv.call("del_folder", {{"id", "f1"}}, alice.token).status, 200);
        QCOMPARE(srv.call("del_item", {{"id", "it1"}}, alice.token).status, 200);
        QCOMPARE(srv.call("del_item", {{"id", "it1"}}, alice.token).status, 200);
        QCOMPARE(srv.call("del_item", {{"id", "never-was"}}, alice.token).status, 200);
        QCOMPARE(items(srv, alice.token).size(), 0);
        // The photo goes with its item, even though no request named the photo itself.
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=img").status, 404);
        // An unknown id is fine, but a request without any id is malformed and gets 400.
        QCOMPARE(srv.call("del_item", {}, alice.token).status, 400);
    }

    // Ids are separate for each user. Both users hold an item with the id "shared" at the end,
    // each with its own title and photo.
    void anotherUsersIdAnswersLikeAMissingOne()
    {
        QCOMPARE(srv.putItem(alice.token, {{"id", "shared"}, {"title", "alice"}}, {{"img", {photo('a', 40), "image/jpeg"}}})
                     .status,
                 200);
        QCOMPARE(srv.call("put_folder", {{"id", "fx"}, {"name", "alice"}}, alice.token).status, 200);

        // Reading: bob sees nothing of alice's, and the answers match those of unknown ids.
        QCOMPARE(items(srv, bob.token).size(), 0);
        const auto other = srv.fetch("blob", bob.token, "&id=shared&k=img");
        const auto none = srv.fetch("blob", bob.token, "&id=nothing&k=img");
        QCOMPARE(other.status, 404);
        // The status alone is not enough: a different error text would tell bob that the id exists
        // in someone else's notebook.
        QCOMPARE(other.body, none.body);
        // Writing the same ids makes bob's own records and leaves alice's alone.
        QCOMPARE(srv.call("del_item", {{"id", "shared"}}, bob.token).status, 200);
        // These deletes answer 200 as they do for any unknown id, so the proof that they touched
        // nothing is in the later checks on alice's title, photo and folder count.
        QCOMPARE(srv.call("del_folder", {{"id", "fx"}}, bob.token).status, 200);
        QCOMPARE(srv.putItem(bob.token, {{"id", "shared"}, {"title", "bob"}}, {{"img", {photo('b', 40), "image/jpeg"}}})
                     .status,
                 200);
        QCOMPARE(items(srv, alice.token)[0].toObject().value("title").toString(), QStringLiteral("alice"));
        QCOMPARE(srv.fetch("blob", alice.token, "&id=shared&k=img").body, photo('a', 40));
        QCOMPARE(srv.fetch("blob", bob.token, "&id=shared&k=img").body, photo('b', 40));
        QCOMPARE(srv.fetch("list", alice.token).json.value("folders").toArray().size(), 1);
        // The statistics are kept apart as well: bob's count holds his own item and not alice's.
        QCOMPARE(srv.fetch("me", bob.token).json.value("stats").toObject().value("items").toInt(), 1);
    }

    void blobRevalidatesWithTheETag()
    {
        const auto u = srv.putItem(alice.token, {{"id", "it1"}}, {{"thumb", {photo('t', 64), "image/jpeg"}}});
        // The value already contains its double quotes, so it can go into If-None-Match unchanged.
        const QByteArray etag = u.json.value("etags").toObject().value("thumb").toString().toLatin1();
        // A match is answered with 304, an empty body and the ETag again, so the client goes on
        // using its copy.
        const auto same = srv.fetch("blob", alice.token, "&id=it1&k=thumb", {{"If-None-Match", etag}});
        QCOMPARE(same.status, 304);
        QVERIFY(same.body.isEmpty());
        QCOMPARE(same.header("etag"), etag);
        const auto old = srv.fetch("blob", alice.token, "&id=it1&k=thumb", {{"If-None-Match", "\"stale\""}});
        QCOMPARE(old.status, 200);
        QCOMPARE(old.body, photo('t', 64));
        // If-None-Match uses the weak comparison of HTTP, in which the W/ prefix is ignored. A
        // cache or proxy may have added it.
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=thumb", {{"If-None-Match", "W/" + etag}}).status, 304);
        // Two different refusals: a kind the server does not know is a bad request, while img is a
        // known kind this item has no photo for, hence 404.
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=bogus").status, 400);
        QCOMPARE(srv.fetch("blob", alice.token, "&id=it1&k=img").status, 404);
        QVERIFY(!srv.fetch("blob", alice.token, "&id=it1&k=img").json.value("error").toString().isEmpty());
    }

    void idsOutsideTheUnreservedSetRoundTrip()
    {
        // If the id went into the URL unescaped, it would end at "&" and "k=img" would be read as
        // a parameter. The item has just a sol photo, so a misread id or kind cannot give the
        // right answer by chance.
        const QString id = QStringLiteral("a b/ㄱ&k=img");
        QCOMPARE(srv.putItem(alice.token, {{"id", id}}, {{"sol", {photo('s', 30), "image/jpeg"}}}).status, 200);
        // toPercentEncoding escapes everything outside letters, digits and "-._~", which makes the
        // id "a%20b%2F%E3%84%B1%26k%3Dimg". The "&k=sol" that follows is then the one real
        // separator.
        const QString extra = "&id=" + QString::fromLatin1(QUrl::toPercentEncoding(id)) + "&k=sol";
        const auto dl = srv.fetch("blob", alice.token, extra);
        QCOMPARE(dl.status, 200);
        QCOMPARE(dl.body, photo('s', 30));
    }

    // Two saves one after the other, as from two devices: the second replaces the settings, but
    // days of activity known from the first are not lost.
    void settingsAreStoredVerbatimWithActivityMerged()
    {
        QCOMPARE(srv.call("put_settings",
                          {{"goal", 5},
                           {"custom", "kept"},
                           {"act", QJsonObject{{"2024-05-01", QJsonArray{5, 4}}, {"2024-05-02", QJsonArray{1, 1}}}}},
                          alice.token)
                     .status,
                 200);
        QCOMPARE(srv.call("put_settings",
                          {{"goal", 7},
                           {"act", QJsonObject{{"2024-05-01", QJsonArray{3, 3}}, {"2024-05-03", QJsonArray{2, 0}}}}},
                          alice.token)
                     .status,
                 200);
        // For 2024-05-01 the stored [5, 4] wins over the lower [3, 3] sent later. 2024-05-02 stays
        // although the second save lacks it, and 2024-05-03 is new and added.
        const QJsonObject s = srv.fetch("list", alice.token).json.value("settings").toObject();
        QCOMPARE(s.value("goal").toInt(), 7);
        QVERIFY(!s.contains("custom")); // the object is replaced, only the days are merged
        QCOMPARE(s.value("act").toObject(), (QJsonObject{{"2024-05-01", QJsonArray{5, 4}},
                                                         {"2024-05-02", QJsonArray{1, 1}},
                                                         {"2024-05-03", QJsonArray{2, 0}}}));
        // Alice's two saves must not show up for bob, who has saved nothing so far.
        QVERIFY(srv.fetch("list", bob.token).json.value("settings").isNull());

        // A count that is no whole 64-bit number reads as 0.
        QCOMPARE(srv.call("put_settings", {{"act", QJsonObject{{"2024-06-01", QJsonArray{1e300, 2.5}}}}}, bob.token)
                     .status,
                 200);
        // 1e300 is far beyond 64 bits and 2.5 is not whole. Both become 0, but the day itself
        // stays in the record and the request is accepted.
        QCOMPARE(srv.fetch("list", bob.token).json.value("settings").toObject().value("act").toObject(),
                 (QJsonObject{{"2024-06-01", QJsonArray{0, 0}}}));
    }

    void quotaRefusesGrowthWith413()
    {
        // The quota is 1 MB here.
        QCOMPARE(srv.putItem(alice.token, {{"id", "big"}}, {{"img", {photo('a', 700 * 1024), "image/jpeg"}}}).status,
                 200);
        // The stored photo has 700 * 1024 + 4 = 716804 bytes. Another 409604 would make 1126408,
        // more than 1 MB, so this upload has to fail although it would fit by itself.
        const auto over = srv.putItem(alice.token, {{"id", "more"}}, {{"img", {photo('b', 400 * 1024), "image/jpeg"}}});
        QCOMPARE(over.status, 413);
        QVERIFY(over.json.value("error").toString().contains("1 MB"));
        // The refused item leaves no record behind, not even one without its photo.
        QCOMPARE(items(srv, alice.token).size(), 1);
        // Replacing a photo counts only the difference.
        QCOMPARE(srv.putItem(alice.token, {{"id", "big"}}, {{"img", {photo('c', 900 * 1024), "image/jpeg"}}}).status,
                 200);
        const auto me = srv.fetch("me", alice.token).json.value("stats").toObject();
        // 900 * 1024 + 4 = 921604: the new photo with its four prefix bytes. Neither the replaced
        // photo nor the refused one is counted, and the JSON of the item is not part of the sum.
        QCOMPARE(me.value("bytes").toInteger(), 900 * 1024 + 4);
        QCOMPARE(me.value("quota_mb").toInt(), 1);
    }

    // The action doubles as the row name, and "post" tells which method it accepts: reading goes
    // by GET, changing by POST.
    void accessRulesOfTheActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("post");
        for (const char* a : {"list", "blob"})
            QTest::newRow(a) << a << false;
        for (const char* a : {"put_item", "del_item", "put_folder", "del_folder", "put_settings"})
            QTest::newRow(a) << a << true;
    }
    void accessRulesOfTheActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, post);
        // The last argument leaves the account unverified. It still gets a token, and that token
        // must lead to 403 and not to the 401 of an unknown caller.
        const auto carol = srv.createUser("carol", "password1", "carol@example.com", false);
        // Sends the action by its proper method with a plausible id. No item x exists, so 401 and
        // 403 also show that access is decided before any record is looked up.
        auto send = [&](const QString& token) {
            return post ? srv.call(action, {{"id", "x"}}, token) : srv.fetch(action, token, "&id=x&k=img");
        };
        const auto anon = send({});
        QCOMPARE(anon.status, 401);
        const auto unverified = send(carol.token);
        QCOMPARE(unverified.status, 403);
        // Compared with the JSON value true, so a 1 or the text "true" would not pass.
        QCOMPARE(unverified.json.value("verify"), QJsonValue(true));
        QVERIFY(!unverified.json.value("error").toString().isEmpty());
        // The other method is refused before anything else.
        const auto wrong = post ? srv.fetch(action, alice.token) : srv.call(action, {}, alice.token);
        // Alice is verified and signed in, which rules out 401 and 403 and leaves the method as
        // the reason.
        QCOMPARE(wrong.status, 405);
        QVERIFY(!wrong.json.value("error").toString().isEmpty());
    }

    // Errors that arise before an action does its work must still be JSON with an "error" text,
    // since clients read that field.
    void malformedRequestsGetJsonErrors()
    {
        QCOMPARE(srv.fetch("no_such_action").status, 400);
        QVERIFY(!srv.fetch("no_such_action").json.value("error").toString().isEmpty());
        // Sent with alice's token so that the request gets past the access check and fails on its
        // body.
        QCOMPARE(srv.post("app_api.php?a=put_folder", "{not json", "application/json", {{"Authorization", "Bearer " + alice.token.toUtf8()}}).status,
                 400);
        QCOMPARE(srv.post("app_api.php?a=login", "username=a", "application/x-www-form-urlencoded").status, 415);
        // 2 << 20 is 2097152 bytes, or 2 MiB. The body built from it is well-formed JSON, so its
        // size is the one thing to refuse.
        const QByteArray huge(2 << 20, 'x');
        const auto big = srv.post("app_api.php?a=put_folder", "{\"id\":\"" + huge + "\"}", "application/json",
                                  {{"Authorization", "Bearer " + alice.token.toUtf8()}});
        QCOMPARE(big.status, 413);
        QVERIFY(!big.json.value("error").toString().isEmpty());
        QCOMPARE(srv.get("nothing-here").status, 404);
        QVERIFY(!srv.get("nothing-here").json.value("error").toString().isEmpty());
    }

    // The pages are fetched without a token: they have to be readable before anyone has an
    // account. The lang attribute in the HTML shows which language was really served.
    void legalPagesServeBothLanguages()
    {
        for (const char* page : {"terms.php", "privacy.php"}) {
            const auto ko = srv.get(QString::fromLatin1(page) + "?lang=ko");
            const auto en = srv.get(QString::fromLatin1(page) + "?lang=en");
            QCOMPARE(ko.status, 200);
            QCOMPARE(en.status, 200);
            QVERIFY(ko.header("content-type").startsWith("text/html"));
            QVERIFY(ko.body.contains("lang=\"ko\""));
            QVERIFY(en.body.contains("lang=\"en\""));
        }
    }
};

// The class is defined in a .cpp file, so the code moc generates for it has to be included after
// it; without that include the Q_OBJECT class does not link.
VEMRA_TEST_MAIN(TestServerNotebook)
#include "test_server_notebook.moc"
