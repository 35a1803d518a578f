#include "review/errfile.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "capture/worker.h"
#include "data/store.h"
#include "review/errformat.h"
#include "review/errmerge.h"
#include "review/errfile_parts.h"

int ErrFile::importFiles(const QList<QString>& paths, QWidget* parent)
{
    const ErrFileParts::WaitCursor busy;
    // Reading a file and writing its photos take long: they run on workers, and the
    // window paints and the store syncs meanwhile, with input held back. Signed out
    // (or the window gone) during a wait, the import stops and saves nothing more.
    const SessionGuard g(parent);
    Store& st = Store::I();
    int total = 0;
    int damaged = 0;
    bool stopped = false;
    QStringList unread; // one line per file that could not be taken
    for (const QString& path : paths) {
        ErrFormat::Parsed parsed;
        QString error;
        const bool read = onWorker([&] { return ErrFormat::parse(path, parsed, error); }, Qt::WaitCursor);
        if (!g.ok())
            return total;
        if (read) {
            ErrMerge::Merge merge(st, path, parsed);
            while (!merge.done()) {
                ErrMerge::Batch batch = merge.next();
                if (!batch.jobs.isEmpty())
                    onWorker(
                        [&batch] {
                            ErrMerge::Merge::prepare(batch);
                            return true;
                        },
                        Qt::WaitCursor);
                if (!g.ok()) {
                    ErrMerge::Merge::discard(batch);
                    return total + merge.outcome().imported;
                }
                merge.commit(batch);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (!g.ok())
                    return total + merge.outcome().imported;
            }
            const ErrMerge::Outcome& o = merge.outcome();
            total += o.imported;
            damaged += o.damaged;
            if (o.writeFailed) {
                stopped = true;
                break;
            }
            continue;
        }
        const QString line = QFileInfo(path).fileName() + QStringLiteral(": ")
                             + (error.isEmpty() ? T(QStringLiteral("읽을 수 없어요")) : error);
        toast(line, parent);
        unread.append(line);
    }

    // The last toast is the one left to read, so it carries every failure.
    QStringList lines;
    if (unread.size() == 1)
        lines << unread.first();
    else if (unread.size() > 1)
        lines << T(QStringLiteral("파일 {n}개를 읽지 못했어요"), {{QStringLiteral("n"), int(unread.size())}});
    QString count = T(QStringLiteral(".err 에서 {n}개를 불러왔어요"), {{QStringLiteral("n"), total}});
    if (damaged > 0)
        count += QStringLiteral(" · ") + T(QStringLiteral("손상된 {n}개는 건너뛰었어요"), {{QStringLiteral("n"), damaged}});
    lines << count;
    if (stopped)
        lines << T(QStringLiteral("사진을 저장하지 못해 멈췄어요"));
    toast(lines.join(QLatin1Char('\n')), parent);
    return total;
}

void ErrFile::importDialog(QWidget* parent)
{
    const SessionGuard g(parent);
    const QStringList paths = QFileDialog::getOpenFileNames(parent, T(QStringLiteral(".err 파일 불러오기")),
                                                            ErrFileParts::lastDir(), QStringLiteral("*.err"));
    if (!g.ok() || paths.isEmpty())
        return;
    QSettings().setValue(QStringLiteral("errDir"), QFileInfo(paths.first()).absolutePath());
    importFiles(paths, parent);
}
