// A batch import of fifty 12-megapixel photos into a signed-in store, recognised by
// the stand-in helper: the time until the last reading is in, the peak resident
// memory of the process, and the worst lateness of a 10 ms heartbeat on the GUI
// thread (the batch waits in nested loops; the interface must keep painting).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include "app/i18n.h"
#include "bench/benchmain.h"
#include "app/theme.h"
#include "capture/flows.h"
#include "data/store.h"
#include "data/tokenvault.h"
#include "imaging/ocr.h"

namespace {

constexpr int kPhotos = 50;

// A page photo: paper on a desk with lines of dark words, 4000 x 3000.
QByteArray photoBytes()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    img.fill(QColor(60, 54, 48));
    QPainter p(&img);
    p.fillRect(QRect(300, 200, 3400, 2600), QColor(246, 244, 238));
    for (int y = 400; y < 2600; y += 90) {
        for (int x = 500; x < 3400; x += 260)
            p.fillRect(QRect(x, y, 200 - (x * 7 + y) % 60, 36), QColor(25, 25, 25));
    }
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 92);
    return out;
}

double peakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// A signed-in user whose notebook lives in the benchmark's HOME; nothing is sent
// anywhere (a closed loopback port).
void signIn()
{
    qputenv("VEMRA_API_BASE", "http://127.0.0.1:9/");
    I18n::init();
    Theme::apply(false);
    Api::I().setVault(std::make_unique<PadVault>(std::make_unique<MemorySecretStore>()));
    User u;
    u.id = 1;
    u.name = QStringLiteral("bench");
    u.verified = true;
    Store::I().applyUser(u);
    Store::I().load();
}

void BM_Batch50(benchmark::State& state)
{
    signIn();
    QTemporaryDir dir;
    const QByteArray bytes = photoBytes();
    QList<QString> paths;
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        paths << path;
    }
    // One strong reading per photo, so every job is one helper pass.
    const QString replies = dir.filePath(QStringLiteral("replies"));
    {
        QFile f(replies);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kPhotos; ++i)
            f.write(QStringLiteral(R"({"lines":[[{"t":"%1.","x":0,"y":0,"w":60,"h":32},)"
                                   R"({"t":"함수와방정식의미분과적분확률수열","x":100,"y":0,"w":512,"h":32}]]})"
                                   "\n")
                        .arg(i + 1)
                        .toUtf8());
    }
    Ocr::I()->setHelper(QStringLiteral(FAKE_OCR), {QStringLiteral("--replies"), replies});

    for (auto _ : state) {
        Store& s = Store::I();
        s.items.clear();
        s.queue.clear();

        // The batch question is answered yes as soon as it is asked.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                for (QPushButton* b : w->findChildren<QPushButton*>()) {
                    if (b->text() == T(QStringLiteral("확인")))
                        b->click();
                }
            }
        });
        answer.start(5);

        int read = 0;
        QMetaObject::Connection c = QObject::connect(&s, &Store::changed, [&s, &read] {
            read = 0;
            for (const Item& it : std::as_const(s.items))
                read += !it.ocr.isEmpty();
        });

        QElapsedTimer wall;
        wall.start();
        Heartbeat beat;
        Flows::importFiles(paths);
        const double saved = wall.elapsed();
        while (read < kPhotos && wall.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        beat.stop();
        state.SetIterationTime(wall.elapsed() / 1000.0);
        QObject::disconnect(c);

        state.counters["items"] = double(s.items.size());
        state.counters["read"] = read;
        state.counters["saved_s"] = saved / 1000.0;
        state.counters["wall_s"] = wall.elapsed() / 1000.0;
        state.counters["peak_rss_MB"] = peakRssMb();
        state.counters["worst_heartbeat_late_ms"] = beat.worstMs();
    }
}

} // namespace

BENCHMARK(BM_Batch50)->Name("Import/batch50_12MP")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
