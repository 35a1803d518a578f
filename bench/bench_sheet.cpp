// Exam sheets and card printing on a large notebook: 200 questions with answers and
// solution photos into a PDF, and 1 000 cards to a PDF printer. Reports wall time,
// the peak resident memory of the process and the PDF's size per page.
// Run one benchmark per process for a clean memory peak (--benchmark_filter).

#include "bench/benchmain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "app/app.h"
#include "data/store.h"
#include "data/tokenvault.h"
#include "imaging/imaging.h"
#include "review/cardprint.h"
#include "review/sheetio.h"
#include "review/sheetlayout.h"

namespace {

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

QByteArray photo(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 3));
    for (int y = 40; y < h; y += 60)
        p.drawLine(30, y, w - 30 - (seed * 37 + y) % 400, y);
    p.end();
    return Img::jpeg(img, 85);
}

// A signed-in store with n items, each with a question photo and, when sol is set,
// a solution photo and an answer.
QList<Item> notebook(int n, bool sol)
{
    Store& s = Store::I();
    if (s.user.id == 0) {
        Api::I().setVault(std::make_unique<PadVault>(std::make_unique<MemorySecretStore>()));
        User u;
        u.id = 1;
        u.name = QStringLiteral("bench");
        u.verified = true;
        s.applyUser(u);
        s.load();
    }
    const QByteArray q = photo(2000, 1500, 1);
    const QByteArray a = photo(1200, 900, 2);
    QList<Item> out;
    for (int i = 0; i < n; ++i) {
        Item it;
        it.id = QStringLiteral("b%1").arg(i, 5, 10, QLatin1Char('0'));
        it.title = QStringLiteral("문제 %1").arg(i);
        it.subject = QStringLiteral("수학");
        it.unit = QStringLiteral("함수");
        QMap<QString, QByteArray> blobs{{QStringLiteral("img"), q}};
        if (sol) {
            it.answer = QStringLiteral("정답은 ③ 이고, 풀이는 양변을 2로 나누어 x = 3 을 얻는다.");
            it.memo = QStringLiteral("부호 실수 주의");
            blobs.insert(QStringLiteral("sol"), a);
        }
        s.saveItem(it, true, blobs);
        out << *s.item(it.id);
    }
    return out;
}

void BM_sheet200(benchmark::State& state)
{
    const QList<Item> items = notebook(200, true);
    QTemporaryDir dir;
    const double before = peakMb();
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
        Sheet::Opt opt;
        opt.title = QStringLiteral("기말고사 대비");
        if (!Sheet::writePdf(path, items, opt)) {
            state.SkipWithError("writePdf failed");
            return;
        }
        bytes = QFileInfo(path).size();
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        info.waitForFinished();
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        pages = m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    state.counters["peak_MB"] = peakMb();
    state.counters["setup_MB"] = before;
    state.counters["pages"] = pages;
    state.counters["KB_per_page"] = pages > 0 ? double(bytes) / 1024.0 / pages : 0;
}

void BM_cards1000(benchmark::State& state)
{
    const QList<Item> items = notebook(1000, false);
    QTemporaryDir dir;
    const double before = peakMb();
    qint64 bytes = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.filePath(QStringLiteral("cards.pdf")));
        if (!Sheet::printCards(printer, items, false, 2)) {
            state.SkipWithError("printCards failed");
            return;
        }
        bytes = QFileInfo(dir.filePath(QStringLiteral("cards.pdf"))).size();
    }
    state.counters["peak_MB"] = peakMb();
    state.counters["setup_MB"] = before;
    state.counters["MB"] = double(bytes) / 1024.0 / 1024.0;
}

// Answer text wrapped to a sheet column: 8 000 zero-width characters (one line, each
// character adds nothing to its width) and a long ordinary answer of many lines.
void BM_wrapZeroWidth(benchmark::State& state)
{
    const QString text(8000, QChar(0x200B));
    qsizetype lines = 0;
    for (auto _ : state)
        lines = Sheet::wrapText(Sheet::F(26), text, 508).size();
    state.counters["lines"] = double(lines);
}

void BM_wrapLong(benchmark::State& state)
{
    const QString text =
        QStringLiteral("정답은 ③ 이고, 풀이는 양변을 2로 나누어 x = 3 을 얻는다. The roots are (x=2, x=3). ").repeated(100);
    qsizetype lines = 0;
    for (auto _ : state)
        lines = Sheet::wrapText(Sheet::F(26), text, 508).size();
    state.counters["chars"] = double(text.size());
    state.counters["lines"] = double(lines);
}

} // namespace

BENCHMARK(BM_wrapZeroWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wrapLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sheet200)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_cards1000)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("VEMRA_API_BASE", "http://127.0.0.1:9/"); // nothing listens: no upload goes anywhere
    return runBenchmarks<QApplication>(argc, argv, [] {
        Store::I().dropSession();
        shutDownServices();
    });
}
