// Exam sheets: the layout, the PDF on disk (read back with poppler), file naming and
// copying, the options dialog, and card printing to a PDF printer.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <functional>
#include <memory>

#include "app/i18n.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "review/cardprint.h"
#include "review/sheet.h"
#include "review/sheetio.h"
#include "review/sheetlayout.h"
#include "tests/support/storefixture.h"
#include "tests/support/popups.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

using namespace Sheet;

namespace {

// The image is filled with c, its top-left quarter is painted black, and the result is encoded as
// JPEG at quality 85. The integer halves round down, so odd sizes give a slightly smaller black
// part.
QByteArray photo(int w, int h, QColor c = QColor(40, 90, 160))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::black);
    return Img::jpeg(img, 85);
}

// Runs a poppler tool; its standard output, or a failure.
QString poppler(const QString& tool, const QStringList& args)
{
    // waitForFinished() also returns false when the tool never started, so a missing program, a
    // run of over 60 seconds and a non-zero exit code all come back as the same null string.
    // Callers can't tell these from a tool that printed nothing.
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns -1 when pdfinfo failed or printed no "Pages:" line, so a caller's check such as pages >=
// 3 fails on an unreadable file too.
int pdfPages(const QString& path)
{
    const QString info = poppler(QStringLiteral("pdfinfo"), {path});
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Pages count from 1. Giving the same number to -f and -l limits the output to one page, -layout
// keeps the text where it stands on the page, and the final "-" sends it to standard output, where
// poppler() reads it.
QString pdfText(const QString& path, int page)
{
    return poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                    QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Page p rendered at 150 dpi, as the sheet's own units.
QImage pdfPage(const QString& path, int page)
{
    // The folder and the PNG in it are deleted on return; the QImage has been loaded into memory
    // by then. -singlefile stops pdftoppm from adding a page number to the name, which is why the
    // result is found at stem + ".png". If rendering failed, the image is null and its width is 0.
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("p"));
    poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), path, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// Rows y0..y1 hold nothing but white (within a little anti-aliasing).
bool blankRows(const QImage& img, int y0, int y1)
{
    // y1 itself is not looked at, and both ends are clamped to the image. An empty range or a null
    // image therefore counts as blank, so callers have to check the image's size first.
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 235)
                return false;
    return true;
}

// The characters from first to last, as one text.
QString range(char32_t first, char32_t last)
{
    // Both ends are included. Code points above U+FFFF are appended as two QChars, so 0x11FC0 to
    // 0x11FF1 gives 50 characters but a string of size 100.
    QString s;
    for (char32_t c = first; c <= last; ++c)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// An empty title falls back to the id. The fixed subject matters to dialogFlow(), which counts its
// appearances on the page to learn how many questions were printed.
Item question(const QString& id, const QString& title = {})
{
    Item it = kit::item(id, title.isEmpty() ? id : title);
    it.subject = QStringLiteral("수학");
    return it;
}

// The extent a block paints: its lowest pixel in page units.
double blockBottom(const Block& b)
{
    // A question's box starts 48 units below the block's position: at y 200 with a box 300 high,
    // the bottom is 548.
    if (b.kind == Block::Question)
        return b.pos.y() + 48 + b.box.height();
    // The first baseline of an answer block lies 72 units down if the block carries a number,
    // otherwise 36, and each further line adds 36. A numbered block at y 100 with three lines ends
    // at 100 + 72 + 72 + 10 = 254.
    const double top = b.number ? 72 : 36;
    double bottom = b.pos.y() + top + 36 * (b.lines.size() - 1) + 10; // descent of the last line
    // A photo starts 18 units above the place where the next baseline would have been. For the
    // same three-line block that is 100 + 72 + 108 - 18 = 262, plus the height of the box.
    if (b.photo)
        bottom = b.pos.y() + top + 36 * b.lines.size() - 18 + b.box.height();
    return bottom;
}

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the _data slots, which
// feed rows to the test of the same name. The tests share the one Store::I(), so init() sets it up
// afresh and cleanup() drops its session around each test function and each data row.
class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        clearUserData();
        memoryKeyring();
        openStore(Store::I(), 7);
    }
    // Runs after failed and skipped tests as well, so an early return from a QVERIFY doesn't carry
    // the session into the next test.
    void cleanup() { Store::I().dropSession(); }

    // The widths are narrow enough for the F(26) font that each text has to break at least once;
    // the test fails on a row that fits on one line.
    void wrapKeepsClusters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("latin") << QStringLiteral("the quick brown fox jumps over the lazy dog") << 80;
        QTest::newRow("emoji pairs") << QStringLiteral("😀😃😄😁😆😅🤣😂🙂🙃😉😊😇") << 40;
        QTest::newRow("thai") << QStringLiteral("ภาษาไทยมีสระและวรรณยุกต์ที่ซ้อนกันอยู่บนตัวอักษร") << 60;
        QTest::newRow("hindi") << QStringLiteral("हिन्दी में संयुक्ताक्षर होते हैं जैसे क्षत्रिय") << 60;
        // The accents are separate combining marks: e, U+0302 and U+0301 are three code units but
        // one cluster. The hex escapes end properly only because the letters after them, n and t,
        // are not hex digits.
        QTest::newRow("vietnamese decomposed") << QString::fromUtf8("Tie\xcc\x82\xcc\x81ng Vie\xcc\xa3\xcc\x82t") << 30;
        QTest::newRow("arabic") << QStringLiteral("اللغة العربية تكتب من اليمين إلى اليسار") << 60;
        // Qt's boundary finder reports breaks inside the pairs of these.
        QTest::newRow("tamil supplement") << range(0x11FC0, 0x11FF1) << 60;
        // 20 code points from the first range and 10 from the second, each a surrogate pair, so 30
        // characters in 60 code units.
        QTest::newRow("sinhala archaic numbers") << range(0x111E1, 0x111F4) + range(0x11FC0, 0x11FC9) << 50;
    }
    // Lines never split a grapheme cluster or a surrogate pair, join back to the text,
    // and fit the width unless a single cluster is wider.
    void wrapKeepsClusters()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        const QFont font = F(26);
        const QStringList lines = wrapText(font, text, width);
        QVERIFY(lines.size() > 1);
        // Joining with nothing between the lines means that wrapText() must leave the spaces at a
        // break in one of the lines; dropping them would fail here.
        QCOMPARE(lines.join(QString()), text);
        qsizetype at = 0;
        // The finder runs over the whole text, with at as the offset where the current line
        // starts, because a line looked at alone would show a boundary at its start even when the
        // cut fell inside a cluster.
        QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
        for (const QString& line : lines) {
            bf.setPosition(at);
            QVERIFY2(bf.isAtBoundary(), qPrintable(line));
            QVERIFY(!line.isEmpty());
            // The boundary check alone isn't enough: where the finder reports a break inside a
            // surrogate pair, a split pair would pass it. Looking at the line's first and last
            // code units catches that.
            QVERIFY2(!line.front().isLowSurrogate() && !line.back().isHighSurrogate(), qPrintable(line));
            at += line.size();
            QTextBoundaryFinder one(QTextBoundaryFinder::Grapheme, line);
            // A line counts as a single cluster if the first boundary after its start is its end.
            // A lone surrogate pair is accepted separately, since the finder may report a break in
            // its middle. Such lines may be wider than the limit, because they can't be divided
            // further.
            const bool single = one.toNextBoundary() == line.size() || (line.size() == 2 && line[0].isHighSurrogate());
            QVERIFY2(single || QFontMetricsF(textFont(font, line)).horizontalAdvance(line) <= width, qPrintable(line));
        }
    }

    // The rows are extremes for a line breaker: U+200B allows a break after each character, 8000
    // U+200D form one cluster with no place to break, and the run of m has no word boundary
    // inside.
    void wrapIsLinear_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero-width spaces") << QString(8000, QChar(0x200B));
        QTest::newRow("one cluster of joiners") << QString(8000, QChar(0x200D));
        QTest::newRow("one long word") << QString(8000, QLatin1Char('m'));
        QTest::newRow("ordinary answer")
            << QStringLiteral("정답은 ③ 이고, 풀이는 양변을 2로 나누어 x = 3 을 얻는다. The roots are (x=2, x=3). ").repeated(125);
    }
    // Each line is measured as a whole a few times at most, whatever the text: the
    // characters measured grow with the text, not with its square.
    void wrapIsLinear()
    {
        QFETCH(QString, text);
        const QFontMetricsF fm(F(26));
        qsizetype measured = 0;
        // This overload takes the measuring function from the caller. The lambda adds up the
        // length of each string it is asked to measure, so the cost is counted in characters and
        // doesn't depend on the speed of the machine.
        const QStringList lines = wrapText(
            [&](QStringView s) {
                measured += s.size();
                return fm.horizontalAdvance(s.toString());
            },
            text, 508);
        QCOMPARE(lines.join(QString()), text);
        // For 8000 characters the limit is 32000. Measuring each prefix of such a text once would
        // already come to about 32 million.
        QVERIFY2(measured <= 4 * text.size(), qPrintable(QString::number(measured)));
    }

    void wrapKeepsLineFeeds()
    {
        // A line feed ends a line and is not kept in it, and two in a row give an empty line. The
        // parentheses around the list are needed, as the macro would otherwise split it at its
        // commas.
        QCOMPARE(wrapText(F(26), QStringLiteral("a\n\nb"), 500), (QStringList{"a", "", "b"}));
        // An empty text still gives one empty line, not an empty list, so callers can count on a
        // first line.
        QCOMPARE(wrapText(F(26), QString(), 500), QStringList{QString()});
    }

    void planGeometry_data()
    {
        // Each row sets the options and one photo size per item, and the expected page count; -1
        // leaves the count unchecked, so only the geometry is tested. A plan without any items
        // still has two pages.
        QTest::addColumn<int>("cols");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QList<QSize>>("photos"); // invalid size: no photo
        QTest::addColumn<int>("answerLines");     // lines of the first item's answer
        QTest::addColumn<int>("pages");

        QTest::newRow("empty") << 2 << true << false << QList<QSize>{} << 0 << 2;
        QTest::newRow("one without photo") << 2 << true << false << QList<QSize>{QSize()} << 0 << 2;
        QTest::newRow("tall photo, space, two columns") << 2 << true << true << QList<QSize>{QSize(300, 2400), QSize(300, 2400), QSize(300, 2400)} << 0 << 3;
        QTest::newRow("tall photo, one column, no header") << 1 << false << true << QList<QSize>{QSize(1000, 2400)} << 0 << 2;
        QTest::newRow("long answer") << 2 << true << false << QList<QSize>{QSize(800, 600)} << 150 << 3;
        // The round brackets make a list of 30 equal sizes; braces, as in the rows above, would
        // list the elements themselves.
        QTest::newRow("many small") << 2 << true << false << QList<QSize>(30, QSize(800, 500)) << 3 << -1;
    }
    // Nothing runs below the last line a block may reach; columns stay inside the
    // content width; numbers run in order; every answer line is placed once.
    void planGeometry()
    {
        QFETCH(int, cols);
        QFETCH(bool, header);
        QFETCH(bool, space);
        QFETCH(QList<QSize>, photos);
        QFETCH(int, answerLines);
        QFETCH(int, pages);

        QList<Item> items;
        QList<Photo> img, sol;
        for (int i = 0; i < photos.size(); ++i) {
            Item it = question(QStringLiteral("q%1").arg(i));
            if (i == 0 && answerLines > 0) {
                QStringList lines;
                for (int k = 0; k < answerLines; ++k)
                    lines << QStringLiteral("line %1").arg(k);
                it.answer = lines.join(QLatin1Char('\n'));
            }
            items << it;
            // The photo lists run parallel to the items, so each item adds one entry to both, even
            // where there is no picture. Solutions get a default Photo throughout.
            img << Photo{QStringLiteral("x"), photos[i]};
            sol << Photo{};
        }
        Opt opt;
        opt.cols = cols;
        opt.header = header;
        opt.space = space;
        opt.title = QStringLiteral("T");
        const QList<Page> plan = Sheet::plan(items, opt, img, sol);
        if (pages > 0)
            QCOMPARE(plan.size(), pages);
        QVERIFY(plan.first().first);

        const double colW = colWidth(cols);
        // nextQ and nextA hold the index expected next for questions and for answers. They run on
        // across columns and pages, which is how a skipped, repeated or misplaced item shows up.
        int nextQ = 0, nextA = 0, answerCount = 0;
        for (const Page& p : plan) {
            for (const Block& b : p.blocks) {
                // The half unit here and in the checks below allows for rounding in floating-point
                // positions.
                QVERIFY2(blockBottom(b) <= BOTTOM + 0.5, qPrintable(QStringLiteral("block %1 bottom %2").arg(b.index).arg(blockBottom(b))));
                QVERIFY(b.pos.y() >= p.colTop - 0.5);
                // Content lies between x 90 and 1150 in page units. The width is raised to at
                // least 0 because an unset QSizeF is -1 wide, which would move the right edge to
                // the left.
                QVERIFY(b.pos.x() >= 90 && b.pos.x() + std::max(b.box.width(), 0.0) <= 1150.5);
                QVERIFY(b.box.width() <= colW + 0.5);
                if (b.kind == Block::Question) {
                    QCOMPARE(b.index, nextQ++);
                } else {
                    // Only the first block of an answer has number set; the blocks that carry a
                    // long answer on to another column or page don't. Counting the numbered ones
                    // thus gives each item once, while the lines of item 0 are summed over all its
                    // blocks.
                    if (b.number)
                        QCOMPARE(b.index, nextA++);
                    if (b.index == 0)
                        answerCount += int(b.lines.size());
                }
            }
        }
        QCOMPARE(nextQ, int(items.size()));
        // Items without an answer need a numbered block as well, otherwise this count would fall
        // short.
        QCOMPARE(nextA, int(items.size()));
        if (answerLines > 0)
            QCOMPARE(answerCount, answerLines); // the caption shares the first line
    }

    // The PDF read back: page count and size, the footers counting every page, the
    // texts, and nothing painted between the content's bottom and the footer.
    void pdfOnDisk()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils missing");
        Store& s = Store::I();
        QList<Item> items;
        const QList<QSize> sizes{{900, 2600}, {1200, 800}, {600, 600}};
        // Each item covers a different case: p0 has a tall photo and a long answer in two scripts,
        // p1 has a memo, and p2 has neither answer nor memo, which brings out the notice for
        // missing answers.
        for (int i = 0; i < sizes.size(); ++i) {
            Item it = question(QStringLiteral("p%1").arg(i), QStringLiteral("문제 %1").arg(i));
            if (i == 0)
                it.answer = QString(QStringLiteral("ภาษาไทย العربية ")).repeated(60);
            if (i == 1)
                it.memo = QStringLiteral("메모 내용");
            QVERIFY(s.saveItem(it, true, {{QStringLiteral("img"), photo(sizes[i].width(), sizes[i].height())}}).isEmpty());
            // The sheet is built from the item as the store hands it back after saving, not from
            // the local it.
            items << *s.item(it.id);
        }
        // This item is never saved and has no photo; it exists only in the list. It brings the
        // total to the four questions looked for on the first page.
        Item none = question(QStringLiteral("nophoto"), QStringLiteral("사진 없는 문제"));
        items << none;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
        Opt opt;
        opt.title = QStringLiteral("중간고사 대비");
        opt.space = true;
        QString why;
        QVERIFY2(writePdf(path, items, opt, &why), qPrintable(why));

        const int pages = pdfPages(path);
        QVERIFY(pages >= 3);
        const QString info = poppler(QStringLiteral("pdfinfo"), {path});
        // pdfinfo adds "(A4)" to the page size when the dimensions match that format.
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
        QVERIFY(info.contains(QStringLiteral("sheet")));

        const QString first = pdfText(path, 1);
        QVERIFY(first.contains(opt.title));
        QVERIFY(first.contains(QStringLiteral("총 4문항")));
        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString t = pdfText(path, p);
            // The text layer drops the spaces of "- p / N -".
            QVERIFY2(QString(t).remove(QLatin1Char(' ')).contains(QStringLiteral("-%1/%2-").arg(p).arg(pages)), qPrintable(t));
            all += t;
        }
        QVERIFY(all.contains(QStringLiteral("정답 및 해설")));
        QVERIFY(all.contains(QStringLiteral("사진 없는 문제")));
        QVERIFY(all.contains(QStringLiteral("메모: 메모 내용")));
        QVERIFY(all.contains(QStringLiteral("(등록된 정답/해설이 없어요)")));

        for (int p = 1; p <= pages; ++p) {
            const QImage img = pdfPage(path, p);
            // A4 is 210 by 297 mm, which at 150 dpi is 1240 by 1754 pixels; one row of rounding is
            // allowed in the height. Checking the size first also keeps a page that failed to
            // render from passing blankRows() as blank.
            QCOMPARE(img.width(), 1240);
            QVERIFY(std::abs(img.height() - 1754) <= 1);
            // At this resolution a pixel row equals a page unit. The footer is expected in rows
            // 1686 to 1715, with a white band above it and another from 1720 down to the edge of
            // the page.
            QVERIFY2(blankRows(img, 1650, 1686), qPrintable(QStringLiteral("page %1").arg(p)));
            QVERIFY(blankRows(img, 1720, 1754));
            QVERIFY(!blankRows(img, 1686, 1716)); // the footer itself
        }
    }

    // A sheet of 120 questions: the subject line starts right of every number, the
    // three-digit ones too, and the PDF's text layer holds every number and every digit
    // of the answers, as the pages show them.
    void manyQuestions()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils missing");
        QList<Item> items;
        for (int i = 0; i < 120; ++i) {
            Item it = question(QStringLiteral("m%1").arg(i), QStringLiteral("문제 %1").arg(i + 1));
            it.unit = QStringLiteral("이차방정식");
            it.answer = QStringLiteral("(x=%1, x=%2)").arg(i).arg(i + 7);
            items << it;
        }
        Opt opt;
        opt.title = QStringLiteral("Midterm 2 대비");

        const QFont numberFont = F(34, true);
        int numbered = 0;
        // Both lists hold one default Photo for each item, so the plan is made without pictures.
        for (const Page& p : Sheet::plan(items, opt, QList<Photo>(items.size()), QList<Photo>(items.size()))) {
            for (const Block& b : p.blocks) {
                if (b.kind != Block::Question)
                    continue;
                const QString n = QStringLiteral("%1.").arg(b.index + 1);
                // Measured in the bold 34 font, for instance for "120.", the widest case. The
                // subject line must start at least 8 units after that, yet still in the left half
                // of the column.
                const double numberRight = QFontMetricsF(textFont(numberFont, n)).horizontalAdvance(n);
                QVERIFY2(b.metaX >= numberRight + 8, qPrintable(n));
                QVERIFY(b.metaX < colWidth(opt.cols) / 2);
                ++numbered;
            }
        }
        // Makes sure the loop really saw each question; with an empty plan the checks inside it
        // would never have run.
        QCOMPARE(numbered, 120);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.pdf"));
        QString why;
        QVERIFY2(writePdf(path, items, opt, &why), qPrintable(why));
        const QString text = poppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Midterm 2 대비")), qPrintable(text.left(200)));
        for (int i = 0; i < 120; ++i) {
            // The number must stand at the start of the text or after white space, so "1." is not
            // also found inside "11." or "21.". The titles hold the same numbers, but without a
            // dot.
            const QRegularExpression number(QStringLiteral("(^|\\s)%1\\.").arg(i + 1));
            QCOMPARE(text.count(number), 2); // the question and its answer
            const QString answer = QStringLiteral("(x=%1, x=%2)").arg(i).arg(i + 7);
            QVERIFY2(text.contains(answer), qPrintable(answer));
        }
    }

    // A target that can't be written (a folder that can't be made, which holds as root
    // too): failure and no file; the dialog alerts instead of showing a result.
    void unwritableTarget()
    {
        QTemporaryDir dir;
        QString why;
        // The parent folder doesn't exist and writePdf() is not to create it. The listing below
        // includes hidden entries, so a temporary file left behind fails the test too.
        QVERIFY(!writePdf(dir.filePath(QStringLiteral("missing/a.pdf")), {question(QStringLiteral("a"))}, Opt{}, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

        Store::I().saveItem(question(QStringLiteral("u1")), true);
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir(downloads).removeRecursively();
        // A plain file now has the name of the downloads folder, so the folder can't be created
        // there. It is removed again after the dialog, since a later test needs a real folder at
        // this path.
        QVERIFY(writeBytes(downloads, "a file where the folder should be"));
        QString alert;
        // The timer is set before Sheet::dialog() blocks, so it fires inside the dialog's own
        // event loop, when the dialog is the active modal widget. Setting it afterwards would be
        // too late.
        QTimer::singleShot(0, qApp, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            QList<QRadioButton*> radios = d->findChildren<QRadioButton*>();
            // The click lands 8 pixels from the left edge at half height, on the round indicator.
            // value(3) is the choice of all items, which dialogFlow() uses as well.
            QTest::mouseClick(radios.value(3), Qt::LeftButton, {}, QPoint(8, radios.value(3)->height() / 2));
            // Has to be set up before the click on the button below, because that click is what
            // brings up the alert. The handler collects the alert's texts and then presses its
            // buttons to close it.
            whenNextModal(d, [&alert](QWidget* a) {
                for (QLabel* l : a->findChildren<QLabel*>())
                    alert += l->text();
                for (QPushButton* b : a->findChildren<QPushButton*>())
                    QTest::mouseClick(b, Qt::LeftButton);
            });
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == T(QStringLiteral("PDF 만들기")))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        Sheet::dialog(nullptr);
        QFile::remove(downloads);
        QVERIFY2(alert.contains(QStringLiteral("시험지를 만들지 못했어요")), qPrintable(alert));
    }

    void names_data()
    {
        // Each forbidden character becomes one underscore and runs aren't merged, so "c?*d" turns
        // into "c__d". If nothing usable is left, the default name is used.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("base");
        QTest::newRow("reserved") << QStringLiteral("a/b:c?*d<e>|f") << QStringLiteral("a_b_c__d_e__f");
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("오답");
        QTest::newRow("leading dots") << QStringLiteral("..hidden") << QStringLiteral("hidden");
        QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("오답");
        QTest::newRow("control") << QStringLiteral("a\tb\x01") << QStringLiteral("a_b_");
        QTest::newRow("50 chars") << QString(50, QLatin1Char('x')) << QString(40, QLatin1Char('x'));
        // The limit is 40 code units. After 39 letters the cut would fall between the two halves
        // of the emoji, so the whole pair is left out and 39 remain.
        QTest::newRow("pair at the cut") << QString(39, QLatin1Char('x')) + QStringLiteral("😀yy") << QString(39, QLatin1Char('x'));
    }
    void names()
    {
        QFETCH(QString, title);
        QFETCH(QString, base);
        QCOMPARE(fileBase(title), base);
    }

    void uniqueNames()
    {
        QTemporaryDir dir;
        const QDateTime when(QDate(2026, 3, 4), QTime(9, 5));
        const QString a = uniquePath(dir.path(), QStringLiteral("시험"), when);
        QCOMPARE(QFileInfo(a).fileName(), QStringLiteral("시험_2026-03-04_0905.pdf"));
        // The file has to exist before the second call: with the same title and minute, it is what
        // makes uniquePath() add "_2".
        QVERIFY(writeBytes(a, "x"));
        const QString b = uniquePath(dir.path(), QStringLiteral("시험"), when);
        QCOMPARE(QFileInfo(b).fileName(), QStringLiteral("시험_2026-03-04_0905_2.pdf"));
    }

    // Save as: an existing target is replaced only by a complete copy; the source
    // itself is refused, also through a link.
    void copies()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.pdf"));
        const QString dst = dir.filePath(QStringLiteral("dst.pdf"));
        QVERIFY(writeBytes(src, QByteArray(3 << 20, 'S')));
        QVERIFY(writeBytes(dst, "old"));
        QVERIFY(saveCopy(src, dst));
        QCOMPARE(fileBytes(dst), QByteArray(3 << 20, 'S'));

        QVERIFY(writeBytes(dst, "keep"));
        // With the source gone the copy can't succeed, and the old content has to survive; a copy
        // that emptied the target before reading the source would fail here.
        QFile::remove(src);
        QVERIFY(!saveCopy(src, dst));
        QCOMPARE(fileBytes(dst), QByteArray("keep"));

        const QString link = dir.filePath(QStringLiteral("link.pdf"));
        QVERIFY(QFile::link(dst, link));
        // The link leads to dst itself, so comparing the path strings wouldn't be enough to notice
        // that source and target are the same file.
        QVERIFY(!saveCopy(dst, link));
        QVERIFY(!saveCopy(dst, dst));
        QCOMPARE(fileBytes(dst), QByteArray("keep"));
        // Only dst.pdf and link.pdf may remain, as src.pdf was deleted above. Hidden files are
        // listed too, so a leftover partial copy would make three.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 2);
    }

    // The options dialog: without a main window the current list is chosen and empty,
    // so the button only says so; all items with a maximum of 2 make a two-question
    // sheet in the downloads folder and the result dialog names it.
    void dialogFlow()
    {
        Store& s = Store::I();
        for (int i = 0; i < 3; ++i)
            s.saveItem(question(QStringLiteral("d%1").arg(i)), true, {{QStringLiteral("img"), photo(400, 300)}});

        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Starting without the folder means that the single PDF counted at the end can only come
        // from this run, and that the dialog has to create the folder itself.
        QDir(downloads).removeRecursively();
        QString resultText;
        bool sawEmpty = false;
        QTimer::singleShot(0, qApp, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            QList<QRadioButton*> radios = d->findChildren<QRadioButton*>();
            QCOMPARE(radios.size(), 4);
            QVERIFY(radios[1]->isChecked());
            QPushButton* make = nullptr;
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == T(QStringLiteral("PDF 만들기")))
                    make = b;
            QVERIFY(make);
            QTest::mouseClick(make, Qt::LeftButton);
            sawEmpty = d->isVisible(); // empty range: still open
            QTest::mouseClick(radios[3], Qt::LeftButton, {}, QPoint(8, radios[3]->height() / 2)); // on the indicator
            // The field is recognised only by its starting text "0", so another field showing 0,
            // or a different starting value, would break this search.
            QLineEdit* max = nullptr;
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                if (e->text() == QStringLiteral("0"))
                    max = e;
            QVERIFY(max);
            // Selecting first makes the typed 2 replace the 0 rather than join it.
            max->selectAll();
            QTest::keyClicks(max, QStringLiteral("2"));
            // Set up before the second click, which opens the result dialog. The handler keeps the
            // label with the count and file name, then presses the close button so that the test
            // can go on.
            whenNextModal(d, [&resultText](QWidget* r) {
                for (QLabel* l : r->findChildren<QLabel*>())
                    if (l->text().contains(QStringLiteral("문항 · ")))
                        resultText = l->text();
                for (QPushButton* b : r->findChildren<QPushButton*>())
                    if (b->text() == T(QStringLiteral("닫기")))
                        QTest::mouseClick(b, Qt::LeftButton);
            });
            QTest::mouseClick(make, Qt::LeftButton);
        });
        Sheet::dialog(nullptr);
        QVERIFY(sawEmpty);
        QVERIFY2(resultText.startsWith(QStringLiteral("2문항 · 오답 시험지_")), qPrintable(resultText));
        const QStringList files = QDir(downloads).entryList({QStringLiteral("*.pdf")});
        QCOMPARE(files.size(), 1);
        // Each question prints its subject once, so two hits on page 1 mean two questions,
        // although three were saved. Without poppler only this last check is left out.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfText(QDir(downloads).filePath(files[0]), 1).count(QStringLiteral("수학")), 2);
    }

    // Cards on a PDF printer: a long answer goes on over further pages in full, and
    // a printer that can't be painted on is a failure.
    void cardsToPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils missing");
        Store& s = Store::I();
        Item a = question(QStringLiteral("c1"), QStringLiteral("카드 하나"));
        QStringList lines;
        // 119 equal lines and one different one at the end. The count further down shows that no
        // line is lost or printed twice at a page break, and the last line that the answer was
        // printed to its end.
        for (int k = 0; k < 120; ++k)
            lines << (k == 119 ? QStringLiteral("the very last line") : QStringLiteral("answer line"));
        a.answer = lines.join(QLatin1Char('\n'));
        a.blobs.insert(QStringLiteral("sol"), QStringLiteral("image/jpeg"));
        s.saveItem(a, true, {{QStringLiteral("img"), photo(800, 1400)}, {QStringLiteral("sol"), photo(800, 1400)}});
        Item b = question(QStringLiteral("c2"), QStringLiteral("카드 둘 (x=2)"));
        b.answer = QStringLiteral("(x=2, x=3)");
        s.saveItem(b, true);
        const QList<Item> items{*s.item(QStringLiteral("c1")), *s.item(QStringLiteral("c2"))};

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.filePath(QStringLiteral("cards.pdf")));
        QVERIFY(printCards(printer, items, true, 2));
        const QString path = dir.filePath(QStringLiteral("cards.pdf"));
        const int pages = pdfPages(path);
        QVERIFY(pages >= 2);
        QString all;
        for (int p = 1; p <= pages; ++p)
            all += pdfText(path, p);
        QCOMPARE(all.count(QStringLiteral("answer line")), 119);
        QVERIFY(all.contains(QStringLiteral("the very last line")));
        // The text layer reads what the cards show, digits included.
        QVERIFY2(all.contains(QStringLiteral("카드 둘 (x=2)")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("정답/풀이: (x=2, x=3)")));

        // The folder doesn't exist, so painting can't begin on this printer, and printCards() has
        // to report that through its return value.
        QPrinter broken(QPrinter::HighResolution);
        broken.setOutputFormat(QPrinter::PdfFormat);
        broken.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
        QVERIFY(!printCards(broken, items, false, 1));
    }

    // Cancelling the system print dialog prints nothing.
    void printCancelled()
    {
        Store::I().saveItem(question(QStringLiteral("k1")), true);
        bool sawPrintDialog = false;
        QTimer::singleShot(0, qApp, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            // The inner timer is queued before the click below, which opens the system print
            // dialog and blocks until it closes. It then fires inside that dialog's event loop and
            // rejects it; without it the test would hang there.
            QTimer::singleShot(0, qApp, [&] {
                // The cast gives null if some other window is the active modal one, so
                // sawPrintDialog becomes true only for a real QPrintDialog.
                auto* pd = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                sawPrintDialog = pd != nullptr;
                if (pd)
                    pd->reject();
            });
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == T(QStringLiteral("인쇄")))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        Sheet::print(nullptr, {*Store::I().item(QStringLiteral("k1"))});
        QVERIFY(sawPrintDialog);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end of it; without that include the class's meta-object code would be missing at link time.
VEMRA_TEST_WIDGETS_MAIN(TestSheet)
#include "test_sheet.moc"
