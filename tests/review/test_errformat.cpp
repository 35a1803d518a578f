/*
 * Tests the .err backup format from both sides: parse and readPhoto on hand-built files, and write
 * on real source files. Reader tests send bytes through file() and read(), which also watch that a
 * refused file leaves the caller's record alone. Photos of version 2 are kept as ranges and
 * fetched later from the open file, while those of version 1 are decoded into memory. Writer tests
 * compare the output byte for byte or by its length, then parse it again, so both sides must agree
 * on the layout.
 */
#include <QFile>
#include <QTemporaryDir>

#include "review/errformat.h"
#include "tests/review/errfiles.h"
#include "tests/support/testmain.h"

using namespace ErrFormat;

namespace {

// The reasons shown to the user: damaged, not an .err file, too big to read. They are compared
// word for word, so a new wording in the reader must be repeated here.
const QString DAMAGED = QStringLiteral("파일이 손상됐어요");
const QString NOT_ERR = QStringLiteral(".err 파일이 아니에요");
const QString TOO_BIG = QStringLiteral("파일이 너무 커서 읽을 수 없어요");

// A version-2 file of the given header text, and a version-1 notebook of the given
// members beside "app".
QByteArray v2Text(const QByteArray& head)
{
    // The length is taken from the text itself, so a refusal comes from the contents and not from
    // the length line.
    return errfile::raw(QByteArray::number(head.size()), head);
}
QByteArray v1Text(const QByteArray& members)
{
    return "{\"app\":\"vemra-manager\"," + members + "}";
}

} // namespace

class TestErrFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the files so that no test reuses an earlier one. photoRanges relies on it to find
    // the file that read() wrote last.
    int serial = 0;
    bool untouched = true; // the last failed read left the record as it was

    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.err").arg(++serial));
        writeBytes(path, bytes);
        return path;
    }

    // Reads bytes as a backup; a failed read must leave the record untouched.
    bool read(const QByteArray& bytes, Parsed& p, QString& error)
    {
        p = Parsed{};
        // The sentinel makes an untouched record recognisable: a reader that clears or fills the
        // folders before it fails loses the sentinel or adds to it. An empty record could not show
        // that it had been cleared.
        p.folders.append(QStringLiteral("sentinel"));
        const bool ok = parse(file(bytes), p, error);
        untouched = ok || (p.version == 0 && p.folders.size() == 1 && p.entries.isEmpty());
        return ok;
    }

    // Reads bytes, which must give exactly that error (none: read), leaving the record
    // untouched when refused.
    void readAs(const QByteArray& bytes, const QString& error, Parsed& p)
    {
        // A failing check here returns from this helper but not from the test that called it.
        // Callers must look at QTest::currentTestFailed() before they rely on p.
        QString err;
        QCOMPARE(read(bytes, p, err), error.isEmpty());
        QCOMPARE(err, error);
        QVERIFY(untouched);
    }

private slots:
    // The length line: digits only, at most what follows; blanks around it are trimmed.
    void lengthLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        const QByteArray head = QJsonDocument(errfile::header({})).toJson(QJsonDocument::Compact);
        const QByteArray n = QByteArray::number(head.size());
        // The two rows after this one show what is tolerated: blanks on either side of the digits,
        // and bytes after the header, which belong to the binary part.
        QTest::newRow("exact") << errfile::raw(n, head) << true;
        QTest::newRow("blanks around") << errfile::raw(" " + n + " ", head) << true;
        QTest::newRow("shorter header, rest binary") << errfile::raw(QByteArray::number(head.size()), head, "xyz") << true;
        QTest::newRow("negative") << errfile::raw("-" + n, head) << false;
        QTest::newRow("plus sign") << errfile::raw("+" + n, head) << false;
        QTest::newRow("not digits") << errfile::raw("12a", head) << false;
        QTest::newRow("empty") << errfile::raw("", head) << false;
        // One byte more than the file holds is the smallest length that must be refused.
        QTest::newRow("beyond the file") << errfile::raw(QByteArray::number(head.size() + 1), head) << false;
        QTest::newRow("huge") << errfile::raw("99999999999999999999999", head) << false;
        // This is 2^64 + 1, which would wrap round to 1 in unchecked 64-bit arithmetic and look
        // like a plausible length.
        QTest::newRow("past 64 bits") << errfile::raw("18446744073709551617", head) << false;
        QTest::newRow("no line feed") << QByteArray("VEMRAERR2 123") << false;
        QTest::newRow("magic only") << QByteArray("VEMRAERR2 ") << false;
        QTest::newRow("header cut short") << errfile::raw(n, head.left(head.size() - 1)) << false;
        // From here on the length is right and the header itself is at fault: no JSON, JSON that
        // is not an object, or items of the wrong type.
        QTest::newRow("header not json") << errfile::raw("5", "hello") << false;
        QTest::newRow("header an array") << errfile::raw("2", "[]") << false;
        QTest::newRow("items not an array") << errfile::raw("11", "{\"items\":1}") << false;
    }

    void lengthLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        Parsed p;
        QString error;
        QCOMPARE(read(bytes, p, error), ok);
        // Once the opening magic matches, a bad length or header is reported as damage. A file
        // without that magic may instead be reported as not being an .err file.
        QCOMPARE(error, ok ? QString() : DAMAGED);
        QVERIFY(untouched);
        if (ok)
            QCOMPARE(p.version, 2);
    }

    // Every photo range must lie wholly inside the binary part (here 10 bytes, after
    // some header bytes); anything else marks the entry damaged, never a short read.
    void photoRanges_data()
    {
        QTest::addColumn<QJsonValue>("img");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<qint64>("off");
        QTest::addColumn<qint64>("len");
        auto r = [](QJsonValue off, QJsonValue len) { return QJsonValue(QJsonObject{{"off", off}, {"len", len}}); };
        QTest::newRow("whole") << r(0, 10) << false << qint64(0) << qint64(10);
        // The end may touch the end of the binary part: 7 + 3 = 10 is accepted, while 7 + 4 = 11
        // further down is one byte too many.
        QTest::newRow("tail") << r(7, 3) << false << qint64(7) << qint64(3);
        // A null stands for no photo. It gives the same position -1 and length 0 as a bad range,
        // but does not mark the entry as damaged.
        QTest::newRow("null") << QJsonValue() << false << qint64(-1) << qint64(0);
        QTest::newRow("one past the end") << r(7, 4) << true << qint64(-1) << qint64(0);
        QTest::newRow("starts past the end") << r(11, 1) << true << qint64(-1) << qint64(0);
        QTest::newRow("negative off") << r(-1, 5) << true << qint64(-1) << qint64(0);
        QTest::newRow("negative len") << r(2, -5) << true << qint64(-1) << qint64(0);
        QTest::newRow("zero len") << r(2, 0) << true << qint64(-1) << qint64(0);
        // The sum exceeds the largest 64-bit value, so a check of the form off + len <= size could
        // wrap to a negative number and let it through. The next row does the same with the
        // length.
        QTest::newRow("sum overflows") << r(qint64(9223372036854775000LL), qint64(1000)) << true << qint64(-1) << qint64(0);
        QTest::newRow("len overflows") << r(5, qint64(9223372036854775807LL)) << true << qint64(-1) << qint64(0);
        // Numbers that are not whole or do not fit 64 bits must be refused, not rounded or cut to
        // something that happens to fit.
        QTest::newRow("huge double") << r(1e300, 1) << true << qint64(-1) << qint64(0);
        QTest::newRow("fraction") << r(1.5, 2) << true << qint64(-1) << qint64(0);
        QTest::newRow("text numbers") << r("0", "10") << true << qint64(-1) << qint64(0);
        QTest::newRow("missing len") << QJsonValue(QJsonObject{{"off", 0}}) << true << qint64(-1) << qint64(0);
        QTest::newRow("not an object") << QJsonValue(5) << true << qint64(-1) << qint64(0);
    }

    void photoRanges()
    {
        QFETCH(QJsonValue, img);
        QFETCH(bool, damaged);
        QFETCH(qint64, off);
        QFETCH(qint64, len);
        // The solution photo has a valid range in each row, so the test also shows that one bad
        // photo does not take the other with it.
        QJsonObject it{{"id", "a"}, {"img", img}, {"sol", QJsonObject{{"off", 0}, {"len", 1}}}};
        const QByteArray bytes = errfile::v2(errfile::header({it}), "0123456789");
        Parsed p;
        QString error;
        QVERIFY(read(bytes, p, error));
        QCOMPARE(p.entries.size(), 1);
        const Entry& e = p.entries[0];
        QCOMPARE(e.damaged, damaged);
        QVERIFY(!e.obj.contains("img") && !e.obj.contains("sol") && !e.obj.contains("orig"));
        // The header's length differs from row to row, so the start of the ten binary bytes is
        // counted back from the end. Stored positions are absolute in the file, not relative to
        // the binary part.
        const qint64 base = bytes.size() - 10;
        QCOMPARE(e.img.pos, off < 0 ? -1 : base + off);
        QCOMPARE(e.img.len, len);
        QCOMPARE(e.sol.pos, base); // the other photo reads as given

        QFile f(dir.filePath(QStringLiteral("f%1.err").arg(serial)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray out;
        // Reading an absent photo succeeds and gives no bytes; false is left for a range that
        // cannot be read in full.
        QVERIFY(readPhoto(f, e.img, out));
        // The ten digits are all different, so a range that is off by one shows up in the bytes
        // and not just in the length.
        QCOMPARE(out, off < 0 ? QByteArray() : QByteArray("0123456789").mid(off, len));
    }

    // Ranges are kept, not copied: items sharing one range read the same bytes, and a
    // file cut after it was read gives no short photo.
    void sharedAndVanishingRanges()
    {
        const QByteArray bin(4096, 'p');
        const QByteArray bytes = errfile::v2(errfile::header({errfile::item("a", 0, 4096), errfile::item("b", 0, 4096)}), bin);
        const QString path = file(bytes);
        Parsed p;
        QString error;
        QVERIFY(parse(path, p, error));
        QCOMPARE(p.entries.size(), 2);
        QCOMPARE(p.entries[0].img.pos, p.entries[1].img.pos);
        QVERIFY(p.entries[0].img.bytes.isEmpty());

        // Takes away the last byte of the shared range, after its position was checked against the
        // old file size. readPhoto must notice this by itself.
        QVERIFY(QFile::resize(path, bytes.size() - 1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray out;
        QVERIFY(!readPhoto(f, p.entries[0].img, out));
        QVERIFY(out.size() < 4096);
    }

    // What one file may bring: entries up to the caps, and a JSON text whose parsed
    // form stays near its own size. Beyond, the file is refused as too big.
    void caps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("entries");
        const QByteArray tiny = "{\"id\":\"a\"}";
        auto items = [&](qint64 n) { return "\"items\":[" + errfile::repeat(tiny, n) + "]"; };
        auto head = [](const QByteArray& members) { return v2Text("{" + members + "}"); };
        QTest::newRow("items at the cap") << head(items(MAX_ITEMS)) << QString() << int(MAX_ITEMS);
        QTest::newRow("one item more") << head(items(MAX_ITEMS + 1)) << TOO_BIG << 0;
        QTest::newRow("version 1, one item more") << v1Text(items(MAX_ITEMS + 1)) << TOO_BIG << 0;
        QTest::newRow("folders") << head("\"folders\":[" + errfile::repeat("{\"id\":\"f\"}", MAX_FOLDERS + 1) + "]") << TOO_BIG << 0;
        QTest::newRow("subjects") << head("\"settings\":{\"subjects\":[" + errfile::repeat("\"s\"", MAX_LIST + 1) + "]}") << TOO_BIG << 0;
        QTest::newRow("error types at the cap") << head("\"settings\":{\"errTypes\":[" + errfile::repeat("\"e\"", MAX_LIST) + "]}")
                                                << QString() << 0;
        QTest::newRow("error types") << head("\"settings\":{\"errTypes\":[" + errfile::repeat("\"e\"", MAX_LIST + 1) + "]}") << TOO_BIG
                                     << 0;
        // The folder path belongs to the single-item form of version 1, hence the "type" and
        // "item" members here.
        QTest::newRow("folder path") << v1Text("\"type\":\"err\",\"item\":{},\"folderPath\":[" + errfile::repeat("\"A\"", MAX_LIST + 1) + "]")
                                     << TOO_BIG << 0;
        // Inside one item, where no entry cap looks.
        QTest::newRow("tiny arrays") << head("\"items\":[{\"id\":\"a\",\"tags\":[" + errfile::repeat("[1]", MAX_CONTAINERS) + "]}]") << TOO_BIG
                                     << 0;
        // The ones alone reach the cap, and the other values in the header take the total past it.
        QTest::newRow("tiny values") << head("\"items\":[{\"id\":\"a\",\"tags\":[" + errfile::repeat("1", MAX_VALUES) + "]}]") << TOO_BIG << 0;
        // Brackets, commas and escaped quotes inside strings are text.
        QTest::newRow("punctuation in strings")
            << head("\"items\":[{\"id\":\"a\\\"\",\"memo\":\"" + QByteArray(MAX_VALUES + 10, ',') + QByteArray(MAX_CONTAINERS + 10, '[')
                    + "\\\\\"}]")
            << QString() << 1;
    }

    void caps()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, entries);
        Parsed p;
        readAs(bytes, error, p);
        // readAs may have failed inside the helper; p then says nothing useful about the entries.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(int(p.entries.size()), entries);
    }

    void versionOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("entries");
        auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
        const QString url = errfile::dataUrl("abc");
        // The inner item carries a photo of its own with other bytes, so the check for "abc" in
        // versionOne shows which of the two was taken.
        QTest::newRow("single item")
            << json({{"app", "vemra-manager"}, {"type", "err"}, {"item", QJsonObject{{"id", "x"}, {"img", errfile::dataUrl("inner")}}}, {"img", url},
                     {"folderPath", QJsonArray{"A", "B"}}})
            << QString() << 1;
        // The number 3 among the items is no object, yet it still becomes an entry, one without
        // photos, hence two entries.
        QTest::newRow("notebook") << json({{"app", "vemra-manager"}, {"items", QJsonArray{QJsonObject{{"id", "x"}, {"img", url}}, 3}},
                                           {"settings", QJsonObject{}}, {"folders", QJsonArray{QJsonObject{{"id", "f"}}}}})
                                  << QString() << 2;
        QTest::newRow("app in other case") << json({{"app", "Vemra-Manager"}, {"items", QJsonArray{}}}) << NOT_ERR << 0;
        QTest::newRow("app missing") << json({{"items", QJsonArray{}}}) << NOT_ERR << 0;
        QTest::newRow("neither form") << json({{"app", "vemra-manager"}, {"type", "err"}}) << NOT_ERR << 0;
        // A file that does not start out as JSON at all is no backup, whereas the JSON text cut
        // short two rows below is a damaged one.
        QTest::newRow("a picture renamed") << errfile::png(1) << NOT_ERR << 0;
        QTest::newRow("empty file") << QByteArray() << NOT_ERR << 0;
        QTest::newRow("json cut short") << json({{"app", "vemra-manager"}, {"items", QJsonArray{}}}).chopped(3) << DAMAGED << 0;
        QTest::newRow("other magic version") << QByteArray("VEMRAERR3 2\n{}") << NOT_ERR << 0;
    }

    void versionOne()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(int, entries);
        Parsed p;
        readAs(bytes, error, p);
        if (QTest::currentTestFailed() || !error.isEmpty())
            return;
        QCOMPARE(p.version, 1);
        QCOMPARE(p.entries.size(), entries);
        const Entry& e = p.entries[0];
        QCOMPARE(e.img.bytes, QByteArray("abc"));
        // The entry count tells the two accepted forms apart: the single item gives one entry, the
        // notebook two.
        if (entries == 1) { // single item: only the top-level photos count, the path is kept
            QCOMPARE(e.folderPath, (QStringList{"A", "B"}));
            QVERIFY(!p.hasSettings);
        } else {
            QVERIFY(p.hasSettings);
            QVERIFY(!e.obj.contains("img"));
            QCOMPARE(p.folders.size(), 1);
            QVERIFY(!p.entries[1].img.present());
        }
    }

    // A photo text that yields no bytes is a damaged photo; a value that is no text is none.
    void versionOnePhotos()
    {
        // The text of "a" has a comma but no base64 characters after it, and "b" has no comma, so
        // both decode to nothing. The number in "c" and the empty text in "d" count as no photo,
        // and the thumbnail of "c" does not stand in for the missing one.
        const QJsonArray items{QJsonObject{{"id", "a"}, {"img", "data:image/png;base64,@@@@"}},
                               QJsonObject{{"id", "b"}, {"img", "no comma"}},
                               QJsonObject{{"id", "c"}, {"img", 12}, {"thumb", errfile::dataUrl("t")}},
                               QJsonObject{{"id", "d"}, {"img", ""}, {"sol", errfile::dataUrl("s")}}};
        Parsed p;
        QString err;
        QVERIFY(read(QJsonDocument(QJsonObject{{"app", "vemra-manager"}, {"items", items}}).toJson(), p, err));
        QCOMPARE(p.entries.size(), 4);
        QVERIFY(p.entries[0].damaged);
        QVERIFY(p.entries[1].damaged);
        QVERIFY(!p.entries[2].damaged && !p.entries[2].img.present());
        QVERIFY(!p.entries[3].damaged && !p.entries[3].img.present());
        QCOMPARE(p.entries[3].sol.bytes, QByteArray("s"));
    }

    void dataUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("abc") << "data:image/png;base64,YWJj" << QByteArray("abc");
        QTest::newRow("anything before the comma") << "x,YWJj" << QByteArray("abc");
        QTest::newRow("blanks and line breaks skipped") << "d,YW\nJ j" << QByteArray("abc");
        // Covers the two base64 characters that are neither letters nor digits: +/8= decodes to
        // the bytes FB FF. The length 2 is given explicitly for the expected value.
        QTest::newRow("plus and slash") << ",+/8=" << QByteArray("\xfb\xff", 2);
        QTest::newRow("no comma") << "YWJj" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        // The data starts after the first comma; a later one is skipped like a blank, so YW,Jj
        // still decodes as YWJj.
        QTest::newRow("second comma is data") << "a,YW,Jj" << QByteArray("abc");
    }

    void dataUrls()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(fromDataUrl(text), bytes);
    }

    // The writer: the exact preamble, a compact header, the sources back to back; and
    // a backup is written whole or not at all.
    void writer()
    {
        const QString a = dir.filePath(QStringLiteral("a.bin"));
        const QString b = dir.filePath(QStringLiteral("b.bin"));
        const QByteArray big(3 * 1024 * 1024 + 17, 'B'); // crosses the copy chunks
        writeBytes(a, "AAAA");
        writeBytes(b, big);
        const QJsonObject head = header(5, QJsonObject{{"goal", 3}}, QJsonArray{},
                                        QJsonArray{errfile::item("x", 0, 4), errfile::item("y", 4, big.size())});
        const QString out = dir.filePath(QStringLiteral("out.err"));
        qint64 last = 0;
        // Returning false cancels the copy, so the result Ok also proves that the total was right
        // on each call.
        QCOMPARE(write(out, head, {{a, 4, -1, {}, {}}, {b, big.size(), -1, {}, {}}}, [&](qint64 done, qint64 total) {
                     last = done;
                     return total == 4 + big.size();
                 }),
                 WriteResult::Ok);
        QCOMPARE(last, 4 + big.size());
        const QByteArray json = QJsonDocument(head).toJson(QJsonDocument::Compact);
        QVERIFY(!json.contains('\n'));
        QCOMPARE(fileBytes(out), "VEMRAERR2 " + QByteArray::number(json.size()) + "\n" + json + "AAAA" + big);

        Parsed p;
        QString error;
        QVERIFY(parse(out, p, error));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray photo;
        QVERIFY(readPhoto(f, p.entries[1].img, photo));
        QCOMPARE(photo, big);
        // The later writes aim at the same path, and some platforms do not let an open file be
        // replaced.
        f.close();

        // A source that changed since it was measured and fills no reference, a
        // cancel, a target that cannot be opened: the earlier backup stays as it was.
        const QByteArray before = fileBytes(out);
        // The file holds four bytes, so a stated length of 5 finds it too short and 3 too long.
        // With -1 as the item there is no reference that could be set to null, so the whole write
        // is refused, unlike in changedSources.
        QCOMPARE(write(out, head, {{a, 5, -1, {}, {}}}), WriteResult::SourceChanged);
        QCOMPARE(write(out, head, {{a, 3, -1, {}, {}}}), WriteResult::SourceChanged);
        QCOMPARE(write(out, head, {{dir.filePath("gone"), 3, -1, {}, {}}}), WriteResult::SourceChanged);
        QCOMPARE(write(out, head, {{b, big.size(), -1, {}, {}}}, [](qint64, qint64) { return false; }), WriteResult::Cancelled);
        QCOMPARE(fileBytes(out), before);
        QCOMPARE(write(dir.filePath("no/such/dir/x.err"), head, {}), WriteResult::OpenFailed);
    }

    // Photos the store replaced or removed between measuring and copying: each goes as
    // null, the rest of the backup is written, and every other photo reads back whole.
    void changedSources_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<qsizetype>>("dropped");
        // A change is a letter for the source and what happens to it, several separated by blanks.
        // The second column lists the indices of the sources that must be reported as dropped, in
        // ascending order.
        QTest::newRow("none") << "" << QList<qsizetype>{};
        QTest::newRow("cut short") << "b-short" << QList<qsizetype>{1};
        QTest::newRow("grown, found after the whole copy") << "b-grown" << QList<qsizetype>{1};
        QTest::newRow("removed, the last") << "d-gone" << QList<qsizetype>{3};
        QTest::newRow("two") << "a-gone c-short" << QList<qsizetype>{0, 2};
        QTest::newRow("same length, new bytes: copied") << "b-same" << QList<qsizetype>{};
    }

    void changedSources()
    {
        QFETCH(QString, change);
        QFETCH(QList<qsizetype>, dropped);
        // x has img a; y has img b (crossing copy chunks) and sol c; z has img d.
        QMap<QString, QByteArray> bytes{{"a", "AAAA"}, {"b", QByteArray(3 * 1024 * 1024 + 17, 'B')}, {"c", "CCCCC"}, {"d", "DDD"}};
        // Source i belongs to the item at this index, under this key. The writer needs the pair to
        // find the reference it must set to null.
        const QList<std::pair<qsizetype, QString>> owners{{0, "img"}, {1, "img"}, {1, "sol"}, {2, "img"}};
        QJsonArray items{QJsonObject{{"id", "x"}}, QJsonObject{{"id", "y"}}, QJsonObject{{"id", "z"}}};
        QList<Source> sources;
        qint64 off = 0;
        for (int i = 0; i < 4; ++i) {
            const QString name = QString(QChar('a' + i));
            const QString path = dir.filePath(name + ".photo");
            writeBytes(path, bytes[name]);
            QJsonObject it = items[owners[i].first].toObject();
            it[owners[i].second] = errfile::ref(off, bytes[name].size());
            items[owners[i].first] = it;
            sources.append({path, bytes[name].size(), owners[i].first, owners[i].second, {}});
            off += bytes[name].size();
        }
        // The header is built from the lengths measured so far, and the files change only after
        // this, just as the store may change them during an export.
        const QJsonObject head = header(5, {}, {}, items);
        for (const QString& c : change.split(' ', Qt::SkipEmptyParts)) {
            const QString path = dir.filePath(c.left(1) + ".photo");
            if (c.endsWith("gone"))
                QFile::remove(path);
            else if (c.endsWith("grown"))
                writeBytes(path, bytes[c.left(1)] + "+");
            else if (c.endsWith("short"))
                writeBytes(path, bytes[c.left(1)].chopped(1));
            else
                writeBytes(path, bytes[c.left(1)] = QByteArray(bytes[c.left(1)].size(), 'N'));
        }

        const QString out = dir.filePath(QStringLiteral("changed.err"));
        // Starts with a value that is no index, so the row without changes passes only if write
        // empties the list.
        QList<qsizetype> got{-1};
        QCOMPARE(write(out, head, sources, {}, &got), WriteResult::Ok);
        QCOMPARE(got, dropped);
        // Same header length, the binary part back to back and nothing after it.
        const QByteArray file = fileBytes(out);
        const QByteArray first = QJsonDocument(head).toJson(QJsonDocument::Compact);
        // The preamble is the ten bytes of "VEMRAERR2 ", the digits of the length and a line feed.
        // A null is shorter than the reference it replaces, yet the header must still take up the
        // length first written, or the photos would not start at this point.
        const qint64 base = 10 + QByteArray::number(first.size()).size() + 1 + first.size();
        qint64 kept = 0;
        for (int i = 0; i < 4; ++i)
            kept += dropped.contains(i) ? 0 : sources[i].len;
        // Dropped photos leave no gap, so the ones after them move forward: with "a" gone, "b"
        // starts at 0 and not at 4. The reads below succeed only if the references in the header
        // moved along.
        QCOMPARE(qint64(file.size()), base + kept);
        QVERIFY(file.startsWith("VEMRAERR2 " + QByteArray::number(first.size()) + '\n'));

        Parsed p;
        QString error;
        QVERIFY(parse(out, p, error));
        QCOMPARE(p.entries.size(), 3);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (int i = 0; i < 4; ++i) {
            const Entry& e = p.entries[owners[i].first];
            const Photo& ph = owners[i].second == "img" ? e.img : e.sol;
            // A dropped photo must look absent, not broken, so that importing the backup does not
            // count its item as damaged.
            QVERIFY(!e.damaged);
            QCOMPARE(ph.present(), !dropped.contains(i));
            QByteArray photo;
            QVERIFY(readPhoto(f, ph, photo));
            QCOMPARE(photo, dropped.contains(i) ? QByteArray() : bytes[QString(QChar('a' + i))]);
        }
    }

    void emptyNotebook()
    {
        const QString out = dir.filePath(QStringLiteral("empty.err"));
        QCOMPARE(write(out, header(1, {}, {}, {}), {}), WriteResult::Ok);
        Parsed p;
        QString error;
        QVERIFY(parse(out, p, error));
        // An empty settings object still counts as having settings, unlike the single-item form,
        // which carries none.
        QVERIFY(p.entries.isEmpty() && p.folders.isEmpty() && p.hasSettings);
        // With no sources the file ends with the header's closing brace, without any filler or
        // line feed after it.
        QVERIFY(fileBytes(out).endsWith('}'));
    }
};

VEMRA_TEST_MAIN(TestErrFormat)
#include "test_errformat.moc"
