// The helper process and its protocol: one request at a time, one JSON line back.

#include "imaging/ocr.h"

#include "app/i18n.h"
#include "imaging/imaging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A helper that has not answered by then is taken to hang.
constexpr int kPassLimitMs = 120000;
// How long a helper told to end may take before it is killed.
constexpr int kEndWaitMs = 3000;

int seq = 0;

QJsonObject lineObject(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace

namespace {
Ocr* g_ocr = nullptr;
}

Ocr* Ocr::I()
{
    if (!g_ocr)
        g_ocr = new Ocr;
    return g_ocr;
}

void Ocr::release()
{
    delete g_ocr;
    g_ocr = nullptr;
}

Ocr::Ocr()
    : dir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/ocr"))
{
#ifdef Q_OS_WIN
    program = QStringLiteral("powershell.exe");
#else
    program = QCoreApplication::applicationDirPath() + QStringLiteral("/vemra-ocr");
#endif
    limit = new QTimer(this);
    limit->setSingleShot(true);
    limit->setInterval(kPassLimitMs);
    connect(limit, &QTimer::timeout, this, &Ocr::timedOut);

    dirOk = folderSafe();
    clearFolder();
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Ocr::shutdown);
}

Ocr::~Ocr()
{
    shutdown();
}

QString Ocr::engineText()
{
#ifdef Q_OS_WIN
    return T(QStringLiteral("글자 인식 엔진(Windows OCR)을 쓸 수 없어요. Windows 설정 > 언어에서 한국어를 추가하세요."));
#else
    return T(QStringLiteral(
        "글자 인식 엔진(Tesseract 한국어 데이터)을 쓸 수 없어요. tesseract-ocr-kor와 tesseract-ocr-script-hang 패키지를 설치하세요."));
#endif
}

double Ocr::metric(const Pass& p)
{
    return p.score * std::sqrt(p.chars + 1.0);
}

void Ocr::setHelper(const QString& prog, const QStringList& arguments)
{
    program = prog;
    args = arguments;
}

void Ocr::setPassLimit(int ms)
{
    limit->setInterval(ms);
}

// The pass images are the user's photos: they live in a folder only the user can
// enter. A folder that is someone else's, or a link, is not written to.
bool Ocr::folderSafe()
{
    QDir().mkpath(QFileInfo(dir).path());
#ifdef Q_OS_WIN
    return QDir().mkpath(dir);
#else
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
#endif
}

void Ocr::clearFolder()
{
    if (!dirOk)
        return;
    QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        d.remove(name);
}

void Ocr::start()
{
    if (proc)
        return;
    outBuf.clear();
    proc = new QProcess(this);
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    // Nobody reads the helper's diagnostics; a pipe left unread would only fill up.
    proc->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments = args;
#ifdef Q_OS_WIN
    const QString path = dir + QStringLiteral("/ocr.ps1");
    QFile::remove(path);
    QFile::copy(QStringLiteral(":/ocr.ps1"), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    proc->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
        a->flags |= CREATE_NO_WINDOW;
    });
    if (arguments.isEmpty()) {
        arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                     QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-File"),
                     QDir::toNativeSeparators(path)};
    }
#else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    proc->setProcessEnvironment(env);
#endif
    QProcess* p = proc;
    connect(p, &QProcess::readyReadStandardOutput, this, &Ocr::onOutput);
    connect(p, &QProcess::errorOccurred, this, [this, p] { onError(p); });
    connect(p, &QProcess::finished, this, [this, p] { onExit(p); });
    p->start(program, arguments, QIODevice::ReadWrite);
}

// Forgets the helper; the process object goes once its signals are delivered.
void Ocr::dropHelper()
{
    if (!proc)
        return;
    QProcess* p = proc;
    proc = nullptr;
    ready = false;
    limit->stop();
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(kEndWaitMs);
    }
    p->deleteLater();
}

void Ocr::onExit(QProcess* p)
{
    if (proc != p)
        return;
    p->deleteLater();
    proc = nullptr;
    ready = false;
    // No reply can come any more; a pass still waiting is dropped.
    onReply = nullptr;
    limit->stop();
    if (busy)
        fail(engineText());
}

void Ocr::onError(QProcess* p)
{
    if (proc != p)
        return;
    dropHelper();
    fail(engineText());
}

void Ocr::timedOut()
{
    dropHelper();
    fail(engineText());
}

void Ocr::expect(std::function<void(const QJsonObject&)> handler)
{
    onReply = std::move(handler);
    limit->start();
}

void Ocr::onOutput()
{
    if (!proc)
        return;
    outBuf += proc->readAllStandardOutput();
    for (qsizetype nl; proc && (nl = outBuf.indexOf('\n')) >= 0;) {
        const QByteArray line = outBuf.left(nl).trimmed();
        outBuf.remove(0, nl + 1);
        if (line.isEmpty())
            continue;
        const QJsonObject obj = lineObject(line);
        if (obj.value(QLatin1String("ready")).toBool()) {
            ready = true;
            const QJsonValue max = obj.value(QLatin1String("max"));
            const double m = max.toDouble(-1);
            maxSide = max.isDouble() && m == std::floor(m) ? std::max(1000, max.toInt()) : 2600;
        }
        if (obj.value(QLatin1String("error")).toString() == QLatin1String("no-engine")) {
            fail(engineText());
            continue;
        }
        if (onReply) {
            limit->stop();
            auto handler = std::move(onReply);
            onReply = nullptr;
            handler(obj);
        }
    }
}

void Ocr::pass(const QImage& image, PassDone callback)
{
    passOf([image] { return image; }, std::move(callback));
}

void Ocr::passOf(std::function<QImage()> prepare, PassDone callback)
{
    // Without its private folder no image can reach the helper: every pass would fail
    // alike, so the engine counts as unusable and every waiting job ends now.
    if (!dirOk && !(dirOk = folderSafe())) {
        fail(T(QStringLiteral("글자 인식에 쓰는 폴더를 쓸 수 없어요: {d}"), {{QStringLiteral("d"), QDir::toNativeSeparators(dir)}}));
        return;
    }
    seq++;
    const QString file = dir + QStringLiteral("/p%1.png").arg(seq % 8);

    const int g = gen;
    // The helper starts while the image is being prepared.
    start();
    if (gen != g)
        return; // the helper failed to start and the job has been ended

    // Preparing and encoding a photo takes a good part of a second: a worker does it,
    // so the window keeps painting while a job runs.
    const int side = maxSide;
    QFuture<double> work = QtConcurrent::run([prepare = std::move(prepare), side, file] {
        const QImage image = prepare();
        const QImage img = Img::scaleTo(image, side);
        QFile::remove(file);
        QFile f(file);
        // Fast PNG compression: the file lives for one request.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            img.save(&f, "PNG", 80);
        // Heights come back in pixels of what was sent; the caller measures on its own image.
        return image.isNull() ? 1.0
                              : double(std::max(image.width(), image.height())) / std::max(img.width(), img.height());
    });
    work.then(this, [this, g, file, callback = std::move(callback)](double back) mutable {
        if (gen != g) {
            // The job was ended meanwhile.
            QFile::remove(file);
            return;
        }
        // The helper may have ended by itself while the image was prepared.
        start();
        if (gen != g)
            return;
        auto send = [this, file, back, callback = std::move(callback)]() mutable {
            expect([file, back, callback = std::move(callback)](const QJsonObject& obj) {
                QFile::remove(file);
                if (obj.contains(QLatin1String("error"))) {
                    callback(Pass{}, T(QStringLiteral("인식 실패: {e}"),
                                       {{QStringLiteral("e"), obj.value(QLatin1String("error")).toString()}}));
                    return;
                }
                Pass p = parse(obj);
                p.medH *= back;
                callback(p, QString());
            });
            proc->write(QDir::toNativeSeparators(file).toUtf8() + '\n');
        };
        if (ready) {
            send();
            return;
        }
        expect([this, send = std::move(send)](const QJsonObject& obj) mutable {
            if (obj.value(QLatin1String("ready")).toBool()) {
                send();
                return;
            }
            // Anything else before the ready line: the helper does not speak our protocol.
            dropHelper();
            fail(engineText());
        });
    });
}

void Ocr::fail(const QString& message)
{
    ++gen;
    onReply = nullptr;
    limit->stop();
    // Taken out before any callback runs: a callback may queue new jobs, and those
    // start afresh instead of failing with these.
    QList<Job> ended = std::exchange(queue, {});
    if (busy) {
        ended.prepend(std::exchange(cur, Job{}));
        busy = false;
    }
    Result empty;
    empty.noEngine = true;
    for (const Job& j : ended) {
        if (j.done)
            j.done(empty, message);
    }
}

void Ocr::shutdown()
{
    if (proc) {
        QProcess* p = proc;
        proc = nullptr;
        ready = false;
        onReply = nullptr;
        limit->stop();
        p->disconnect(this);
        if (p->state() == QProcess::Running) {
            p->write("\n");
            p->closeWriteChannel();
            if (!p->waitForFinished(kEndWaitMs)) {
                p->kill();
                p->waitForFinished(kEndWaitMs);
            }
        }
        delete p;
    }
    clearFolder();
}
