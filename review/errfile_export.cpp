#include "review/errfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QSettings>

#include <algorithm>
#include <atomic>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "capture/flows.h"
#include "data/store.h"
#include "review/errexport.h"
#include "review/errfile_parts.h"
#include "review/errformat.h"

namespace {

// One budget for all photo downloads of an export: a slow service costs minutes, not
// the 60 s per photo that thousands of photos would add up to.
constexpr int PHOTO_WAIT_MS = 60000;
constexpr qint64 ALL_WAITS_MS = 5 * 60 * 1000;

} // namespace

void ErrFile::exportDialog(QWidget* parent)
{
    const QString name = T(QStringLiteral("Vemra-백업")) + QLatin1Char('-') + fmtDate(nowMs()) + QStringLiteral(".err");
    const SessionGuard g(parent);
    QString path = QFileDialog::getSaveFileName(parent, T(QStringLiteral(".err 파일로 내보내기 / 공유")),
                                                ErrFileParts::lastDir() + QLatin1Char('/') + name,
                                                QStringLiteral("*.err"));
    if (!g.ok() || path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".err");
    QSettings().setValue(QStringLiteral("errDir"), QFileInfo(path).absolutePath());
    exportTo(path, parent);
}

bool ErrFile::exportTo(const QString& path, QWidget* parent)
{
    const ErrFileParts::WaitCursor busy;
    const SessionGuard g(parent);
    Store& st = Store::I();
    const QList<Item> items = st.items;

    // Owned here, but a child of the window, which may go away during a wait.
    struct Box
    {
        QPointer<QProgressDialog> d;
        ~Box() { delete d.data(); }
    } box{new QProgressDialog(parent)};
    auto* bar = new QProgressBar(box.d);
    bar->setTextVisible(false); // the label says how far it is
    box.d->setBar(bar);
    box.d->setMinimumWidth(360);
    box.d->setWindowModality(Qt::WindowModal);
    box.d->setMinimumDuration(500);
    box.d->setCancelButtonText(T(QStringLiteral("취소")));
    box.d->setRange(0, std::max(1, int(items.size())));
    box.d->setAutoReset(false);
    box.d->setAutoClose(false);
    auto going = [&] { return g.ok() && box.d && !box.d->wasCanceled(); };
    // The window keeps painting while the notebook is read; input waits until the box
    // with its cancel button is up.
    QElapsedTimer sincePump;
    sincePump.start();
    auto pump = [&] {
        if (sincePump.elapsed() < 20)
            return;
        QCoreApplication::processEvents(box.d && box.d->isVisible() ? QEventLoop::AllEvents
                                                                     : QEventLoop::ExcludeUserInputEvents);
        sincePump.restart();
    };

    const QDeadlineTimer budget(ALL_WAITS_MS);
    auto pathFor = [&](const Item& it, const QString& kind) -> QString {
        if (st.blobFresh(it, kind))
            return st.blobFile(it.id, kind);
        if (budget.hasExpired() || !going())
            return {};
        const int ms = int(std::min<qint64>(PHOTO_WAIT_MS, budget.remainingTime()));
        const QString file = Flows::waitBlob(it.id, kind, ms);
        return g.ok() ? file : QString();
    };
    auto step = [&](int n, int total) {
        const QString text = T(QStringLiteral("불러오는 중… {a}/{b}"), {{QStringLiteral("a"), n}, {QStringLiteral("b"), total}});
        if (n % 5 == 0)
            toast(text, parent);
        if (box.d) {
            box.d->setLabelText(text);
            box.d->setValue(n - 1);
        }
        pump();
        return going();
    };
    const std::optional<ErrExport::Plan> plan = ErrExport::plan(st, items, pathFor, step);
    if (!g.ok())
        return false;
    if (!plan || !going()) {
        toast(T(QStringLiteral("내보내기를 취소했어요")), parent);
        return false;
    }

    if (box.d) {
        box.d->setLabelText(T(QStringLiteral("내보내는 중…")));
        box.d->setRange(0, 1000);
    }
    // The copy runs on a worker: it touches nothing but files, and a disk that cannot
    // keep up stalls the worker, not the window.
    std::atomic<qint64> written{0};
    std::atomic<bool> stop{false};
    QList<qsizetype> dropped; // photos the store replaced or removed since they were measured
    QFuture<ErrFormat::WriteResult> job = QtConcurrent::run([&] {
        return ErrFormat::write(
            path, plan->header, plan->sources,
            [&](qint64 done, qint64) {
                written = done;
                return !stop.load();
            },
            &dropped);
    });
    qint64 total = 0;
    for (const ErrFormat::Source& src : plan->sources)
        total += src.len;
    QTimer wake; // the loop below looks at the worker this often
    wake.start(30);
    while (!job.isFinished()) {
        if (box.d)
            box.d->setValue(int(total > 0 ? written.load() * 1000 / total : 0));
        if (!going())
            stop = true;
        QCoreApplication::processEvents(
            (box.d && box.d->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)
            | QEventLoop::WaitForMoreEvents);
    }
    const ErrFormat::WriteResult r = job.result();
    if (!g.ok())
        return false;
    if (r == ErrFormat::WriteResult::Cancelled) {
        toast(T(QStringLiteral("내보내기를 취소했어요")), parent);
        return false;
    }
    if (r != ErrFormat::WriteResult::Ok) {
        toast(T(QStringLiteral("저장하지 못했어요: {e}"), {{QStringLiteral("e"), path}}), parent);
        return false;
    }
    int unrestorable = plan->unrestorable;
    for (const qsizetype i : dropped)
        unrestorable += plan->sources[i].kind == QLatin1String("img");
    QString done = T(QStringLiteral(".err 파일로 내보냈어요"));
    if (unrestorable > 0)
        done += QStringLiteral(" · ")
                + T(QStringLiteral("문제 사진이 없어 되살릴 수 없는 오답 {n}개"), {{QStringLiteral("n"), unrestorable}});
    toast(done, parent);
    return true;
}
