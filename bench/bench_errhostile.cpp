// Backups from outside, as a classmate might send them: files made to cost memory or
// time. Each goes through the real import into a signed-in notebook and reports its
// time and its peak memory above the level before it. A stored photo that is a
// decompression bomb is shown as the detail dialog and the card list would show it.
// The files are generated here, in a temporary folder.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "app/imageview.h"
#include "app/pixcache.h"
#include "bench/benchmain.h"
#include "bench/peakmem.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "review/errfile.h"
#include "tests/review/errfiles.h"

namespace {

QString scratch(const QString& name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

QString save(const QString& name, const QByteArray& bytes)
{
    const QString path = scratch(name);
    if (!writeBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray v2(const QByteArray& members, const QByteArray& bin = {})
{
    const QByteArray head = "{\"app\":\"vemra-manager\",\"version\":2," + members + "}";
    return errfile::raw(QByteArray::number(head.size()), head, bin);
}

// Units until the text is about mb megabytes.
QByteArray fill(const QByteArray& unit, qint64 mb)
{
    return errfile::repeat(unit, (mb << 20) / (unit.size() + 1));
}

// One import of the file into an empty notebook, with its time and peak memory.
void importOnce(benchmark::State& state, const QString& path)
{
    int imported = 0;
    double peak = 0;
    Store& st = Store::I();
    for (auto _ : state) {
        state.PauseTiming();
        st.dropSession();
        clearUserData();
        openStore(st, 7);
        state.ResumeTiming();
        const PeakMemory p;
        imported = ErrFile::importFiles({path}, nullptr);
        peak = std::max(peak, p.mbAbove());
        state.PauseTiming();
        st.stepTimer.stop();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["imported"] = imported;
    state.counters["folders"] = double(st.folders.size());
    state.counters["subjects"] = double(st.settings.subjects.size());
    state.counters["queued"] = double(st.queue.size());
    state.counters["peak_MB_above_base"] = peak;
}

// A header of 63 MB (just within the header cap) of items of a few bytes, all on one
// photo: refused by the caps.
void BM_TinyItems(benchmark::State& state)
{
    static const QString path = [] {
        const QByteArray photo = errfile::png(1);
        const QByteArray unit = "{\"id\":\"t\",\"img\":{\"off\":0,\"len\":" + QByteArray::number(photo.size()) + "}}";
        return save(QStringLiteral("tiny.err"), v2("\"items\":[" + fill(unit, 63) + "]", photo));
    }();
    importOnce(state, path);
}
BENCHMARK(BM_TinyItems)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A version-1 file of 96 MB of tiny items, each with its own photo: refused.
void BM_TinyItemsVersion1(benchmark::State& state)
{
    static const QString path = [] {
        return save(QStringLiteral("tiny1.err"),
                    "{\"app\":\"vemra-manager\",\"items\":[" + fill("{\"id\":\"a\",\"img\":\"data:,YQ==\"}", 96) + "]}");
    }();
    importOnce(state, path);
}
BENCHMARK(BM_TinyItemsVersion1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A header of 64 MB as a real notebook writes it, but without question photos: all of
// it is read and every item looked at, none taken. What the largest header costs.
void BM_LargeHeader(benchmark::State& state)
{
    static const QString path = [] {
        QByteArray items;
        for (int i = 0; items.size() < (64 << 20) - 1024; ++i) {
            if (i)
                items += ',';
            items += QStringLiteral("{\"id\":\"it%1\",\"title\":\"이차방정식의 근과 계수 %1\",\"subject\":\"수학\",\"unit\":\"\","
                                    "\"source\":\"\",\"errType\":\"계산 실수\",\"difficulty\":3,\"tags\":[\"t1\"],"
                                    "\"folderId\":\"f12\",\"memo\":\"\",\"answer\":\"\",\"status\":\"new\",\"streak\":0,"
                                    "\"reviews\":0,\"wrongCount\":0,\"nextReview\":0,\"lastReview\":0,\"created\":1700000000000,"
                                    "\"updated\":1700000000123,\"ocr\":\"다음 이차방정식의 두 근을 α, β 라 할 때 α + β 의 값은?\","
                                    "\"img\":null,\"sol\":null,\"orig\":null}")
                         .arg(i)
                         .toUtf8();
        }
        return save(QStringLiteral("large.err"), v2("\"items\":[" + items + "]"));
    }();
    importOnce(state, path);
}
BENCHMARK(BM_LargeHeader)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// n folders in a chain, every tenth closing a cycle with the one nine before it.
void BM_Folders(benchmark::State& state)
{
    const int n = int(state.range(0));
    QByteArray folders;
    for (int i = 0; i < n; ++i) {
        folders += (i ? "," : "") + QStringLiteral("{\"id\":\"f%1\",\"name\":\"단원 %1\",\"parentId\":\"f%2\"}")
                                        .arg(i)
                                        .arg(i % 10 == 9 ? i - 9 : i + 1)
                                        .toUtf8();
    }
    importOnce(state, save(QStringLiteral("folders%1.err").arg(n), v2("\"folders\":[" + folders + "]")));
}
BENCHMARK(BM_Folders)->Arg(20000)->Arg(105000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Subjects(benchmark::State& state)
{
    const int n = int(state.range(0));
    QByteArray list;
    for (int i = 0; i < n; ++i)
        list += (i ? "," : "") + QStringLiteral("\"과목 %1\"").arg(i).toUtf8();
    importOnce(state, save(QStringLiteral("subjects%1.err").arg(n), v2("\"settings\":{\"subjects\":[" + list + "]}")));
}
BENCHMARK(BM_Subjects)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A photo in the cache that is a decompression bomb (a grey PNG of 15 000 x 15 000
// pixels in about 220 KB), shown in a photo box and as a card thumbnail.
void BM_BombDisplay(benchmark::State& state)
{
    static const QString path = [] {
        QImage img(15000, 15000, QImage::Format_Grayscale8);
        img.fill(255);
        QImageWriter w(scratch(QStringLiteral("bomb_img")), "png");
        w.setCompression(9);
        if (!w.write(img))
            qFatal("cannot write the bomb");
        return w.fileName();
    }();
    // The program has decoded photos before, with whatever that set up.
    if (Img::fromBytes(errfile::png(3), 0).isNull())
        qFatal("cannot decode a photo");
    double peak = 0;
    bool shown = false;
    for (auto _ : state) {
        const PeakMemory p;
        ImageView view;
        view.setPath(path);
        const QPixmap thumb = PixCache::get(path, 120, 90);
        shown = !view.image().isNull() || !thumb.isNull();
        peak = std::max(peak, p.mbAbove());
    }
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
    state.counters["decoded"] = shown;
    state.counters["peak_MB_above_base"] = peak;
}
BENCHMARK(BM_BombDisplay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv, [] { Store::I().dropSession(); });
}
