// Turning photos into items: one photo through the editor and the form, or many at
// once in a batch that corrects, saves and recognises them without dialogs.
#include "capture/flows.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>

#include <memory>
#include <optional>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/toast.h"
#include "capture/editor.h"
#include "capture/form.h"
#include "capture/worker.h"
#include "data/store.h"
#include "data/times.h"
#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "review/errfile.h"
#include "views/mainwindow.h"

namespace {

// Larger than any photo a phone or scanner makes; anything bigger is not read.
constexpr qint64 kMaxFileBytes = qint64(64) << 20;
constexpr int kWorkSide = 2400;

QWidget* win()
{
    return MainWindow::I();
}

// A cheap look before anything is read: a regular file of a sane size whose first
// bytes some image reader accepts.
bool looksLikeImage(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() <= 0 || fi.size() > kMaxFileBytes)
        return false;
    QImageReader r(path);
    return r.canRead();
}

// The file as a source; a null image when it cannot be read or decoded. Runs on a
// pool thread.
Flows::Source readSource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file may have grown since it was looked at.
    QByteArray bytes = f.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return {};
    QImage img = Img::fromBytes(bytes, 0);
    if (img.isNull())
        return {};
    return {img, bytes};
}

// The photos of one import, produced one at a time so that a batch holds a single
// decoded photo, never all of them. at() may run on a pool thread.
struct Feed
{
    int count = 0;
    std::function<Flows::Source(int)> at;
};

Feed memoryFeed(const QList<Flows::Source>& sources)
{
    return {int(sources.size()), [sources](int i) { return sources.at(i); }};
}

// One photo of the feed, read and decoded off the GUI thread.
Flows::Source fetch(const Feed& feed, int i)
{
    const auto at = feed.at;
    return onWorker([at, i] { return at(i); });
}

QImage corrected(const QImage& img)
{
    const QImage s = Img::scaleTo(img, kWorkSide);
    const std::optional<QImage> e = Img::autoEnhance(s);
    return e ? *e : s;
}

// One batch photo, corrected, scanned and encoded.
struct Prepared
{
    bool ok = false;
    QByteArray jpeg;
    QByteArray thumb;
    QByteArray orig;
};

Prepared prepare(const Flows::Source& src)
{
    if (src.img.isNull())
        return {};
    Img::Params params;
    params.cleanColor = true;
    Img::Cache cache;
    const QImage result = Img::applyFilter(corrected(src.img), QStringLiteral("scan"), params, cache);
    return {true, Img::jpeg(result, 90), Img::thumb(result), src.bytes};
}

// The recognition of a batch's items, one at a time: each waits as its saved photo,
// not as an image in memory, so a long batch holds no queue of pictures.
struct Recognition
{
    SessionGuard guard{nullptr};
    QList<QString> ids; // saved, not yet read
    int queued = 0;
    bool busy = false;
    bool loopDone = false;
    bool stopped = false;
    bool engineGone = false; // items saved after this are never read
    QString engineError; // said once: at once, or with the batch's own summary
    int ok = 0;
    int fail = 0;
};
using RecPtr = std::shared_ptr<Recognition>;

void pump(const RecPtr& r);

QString fallbackTitle(const Item& it)
{
    return T(QStringLiteral("오답")) + QLatin1Char(' ') + fmtDT(it.created);
}

// An item whose text could not be read still gets its dated title; its text stays
// empty.
void titleUnread(const QString& id)
{
    const Item* it = Store::I().item(id);
    if (!it || !it->title.isEmpty())
        return;
    Item copy = *it;
    copy.title = fallbackTitle(copy);
    Store::I().saveItem(copy, true, {});
}

void onRead(const RecPtr& r, const QString& id, const Ocr::Result& res, const QString& err)
{
    r->busy = false;
    if (r->stopped)
        return;
    if (!r->guard.ok()) {
        r->stopped = true;
        return;
    }
    if (!err.isEmpty()) {
        if (res.noEngine) {
            // The engine is gone: every other photo would fail the same way.
            r->stopped = true;
            r->engineGone = true;
            titleUnread(id);
            for (const QString& left : std::as_const(r->ids))
                titleUnread(left);
            r->ids.clear();
            r->engineError = T(QStringLiteral("인식 실패: {e}"), {{QStringLiteral("e"), err}});
            if (r->loopDone)
                toast(r->engineError, win());
            return;
        }
        ++r->fail;
        titleUnread(id);
    } else if (const Item* it = Store::I().item(id)) {
        // The user may have typed text, a title or a subject meanwhile; only gaps are filled.
        Item copy = *it;
        bool changed = false;
        if (copy.ocr.isEmpty() && !res.text.isEmpty()) {
            copy.ocr = res.text;
            changed = true;
        }
        if (copy.title.isEmpty()) {
            copy.title = Ocr::guessTitle(res.text);
            if (copy.title.isEmpty())
                copy.title = fallbackTitle(copy);
            changed = true;
        }
        if (copy.subject.isEmpty()) {
            copy.subject = Ocr::guessSubject(res.text);
            changed = changed || !copy.subject.isEmpty();
        }
        if (changed)
            Store::I().saveItem(copy, true, {});
        ++r->ok;
    }
    pump(r);
}

void pump(const RecPtr& r)
{
    if (r->stopped || r->busy)
        return;
    if (!r->guard.ok()) {
        r->stopped = true;
        return;
    }
    // Items deleted while they waited are passed over, neither read nor counted.
    while (!r->ids.isEmpty() && !Store::I().item(r->ids.first()))
        r->ids.removeFirst();
    if (r->ids.isEmpty()) {
        if (r->loopDone && r->queued > 0) {
            r->stopped = true;
            if (r->fail > 0)
                toast(T(QStringLiteral("글자 인식 끝 — {ok}개 성공, {fail}개 실패"),
                        {{QStringLiteral("ok"), r->ok}, {QStringLiteral("fail"), r->fail}}),
                      win());
            else
                toast(T(QStringLiteral("글자 인식이 끝났어요 ({n}개)"), {{QStringLiteral("n"), r->ok}}), win());
        }
        return;
    }
    r->busy = true;
    const QString id = r->ids.takeFirst();
    const QString path = Store::I().blobFile(id, QStringLiteral("img"));
    // Decoded off the GUI thread and without a nested loop: this runs from replies.
    auto* watch = new QFutureWatcher<QImage>(qApp);
    QObject::connect(watch, &QFutureWatcher<QImage>::finished, watch, [watch, r, id] {
        watch->deleteLater();
        const QImage img = watch->result();
        if (!r->guard.ok()) {
            r->busy = false;
            r->stopped = true;
            return;
        }
        if (img.isNull()) {
            r->busy = false;
            ++r->fail;
            titleUnread(id);
            pump(r);
            return;
        }
        Ocr::I()->read(img, {}, [r, id](const Ocr::Result& res, const QString& err) { onRead(r, id, res, err); });
    });
    watch->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path] { return Img::fromFile(path, 0); }));
}

QString savedText(int saved, int unreadable)
{
    QString text = T(QStringLiteral("{n}개 저장 완료"), {{QStringLiteral("n"), saved}});
    if (unreadable > 0)
        text += QStringLiteral(" · ") + T(QStringLiteral("읽지 못한 파일 {n}개"), {{QStringLiteral("n"), unreadable}});
    return text;
}

void batch(const Feed& feed, int unreadable)
{
    SessionGuard g(win());
    auto rec = std::make_shared<Recognition>();
    rec->guard = g;
    int saved = 0;
    int lost = 0;
    for (int i = 0; i < feed.count; ++i) {
        toast(T(QStringLiteral("자동 보정 중… {a}/{b}"), {{QStringLiteral("a"), i + 1}, {QStringLiteral("b"), feed.count}}),
              win());
        const auto at = feed.at;
        const Prepared p = onWorker([at, i] { return prepare(at(i)); });
        if (!g.ok())
            return;
        if (!p.ok) {
            ++unreadable;
            continue;
        }
        const Item item = Flows::newItem();
        const QStringList failed = Store::I().saveItem(
            item, true, {{QStringLiteral("img"), p.jpeg}, {QStringLiteral("thumb"), p.thumb}, {QStringLiteral("orig"), p.orig}});
        ++saved;
        if (failed.contains(QStringLiteral("img"))) {
            ++lost;
            titleUnread(item.id);
            continue;
        }
        if (rec->engineGone) {
            titleUnread(item.id);
            continue;
        }
        rec->ids.append(item.id);
        ++rec->queued;
        pump(rec);
    }
    QString text = savedText(saved, unreadable);
    if (lost > 0)
        text += QStringLiteral(" · ") + T(QStringLiteral("사진을 저장하지 못한 오답 {n}개"), {{QStringLiteral("n"), lost}});
    // A toast replaces the one before: a failure of the engine during the loop goes
    // with the summary instead of being overwritten by it.
    if (!rec->engineError.isEmpty())
        text += QLatin1Char('\n') + rec->engineError;
    toast(text, win());
    rec->loopDone = true;
    pump(rec);
}

void importFeed(const Feed& feed, int unreadable)
{
    if (feed.count <= 0)
        return;
    SessionGuard g(win());
    if (feed.count == 1) {
        const Flows::Source src = fetch(feed, 0);
        if (!g.ok())
            return;
        if (src.img.isNull()) {
            toast(T(QStringLiteral("이미지 파일이 없어요")), win());
            return;
        }
        Flows::addFlow(src);
        return;
    }
    const QString question =
        T(QStringLiteral("{n}장을 모두 자동으로 보정(종이 펴기·기울기·하얗게 스캔·마킹 지우기)하고 글자까지 인식해서 한 번에 저장할까요?"),
          {{QStringLiteral("n"), feed.count}}) +
        QLatin1Char('\n') + T(QStringLiteral("(취소를 누르면 한 장씩 편집합니다)"));
    const bool all = confirmBox(win(), question);
    if (!g.ok())
        return;
    if (all) {
        batch(feed, unreadable);
        return;
    }
    for (int i = 0; i < feed.count; ++i) {
        const Flows::Source src = fetch(feed, i);
        if (!g.ok())
            return;
        if (src.img.isNull())
            continue;
        if (!Flows::addFlow(src) || !g.ok())
            return;
    }
}

} // namespace

Item Flows::newItem()
{
    Store& s = Store::I();
    Item it;
    it.id = uid();
    const MainWindow* w = MainWindow::I();
    if (!s.lastSubject.isEmpty())
        it.subject = s.lastSubject;
    else if (w)
        it.subject = w->state.subject;
    static const QStringList notFolders{QStringLiteral("all"), QStringLiteral("none"), QStringLiteral("due"),
                                        QStringLiteral("home")};
    if (w && !notFolders.contains(w->state.view))
        it.folderId = w->state.view;
    else if (s.folder(s.lastFolder))
        it.folderId = s.lastFolder;
    it.created = it.updated = nowMs();
    return it;
}

bool Flows::addFlow(const Source& source)
{
    SessionGuard g(win());
    toast(T(QStringLiteral("자동 보정 중… (종이 찾기 · 펴기 · 기울기)")), win());
    const QImage img = source.img;
    const auto [fixed, reset] = onWorker([img] { return std::pair(corrected(img), Img::scaleTo(img, kWorkSide)); });
    if (!g.ok())
        return false;
    const std::optional<EditResult> r = Editor::run(win(), fixed, reset, true, T(QStringLiteral("사진 편집")), QString());
    if (!r || !g.ok())
        return false;
    const Item item = newItem();
    const QMap<QString, QByteArray> photos{
        {QStringLiteral("img"), r->jpeg},
        {QStringLiteral("thumb"), r->thumb},
        {QStringLiteral("orig"), source.bytes.isEmpty() ? Img::jpeg(source.img, 92) : source.bytes},
    };
    return Form::open(win(), item, true, photos);
}

void Flows::importSources(const QList<Source>& sources)
{
    importFeed(memoryFeed(sources), 0);
}

void Flows::importFiles(const QList<QString>& paths)
{
    QList<QString> images;
    int unreadable = 0;
    for (const QString& p : paths) {
        if (looksLikeImage(p))
            images.append(p);
        else
            ++unreadable;
    }
    if (images.isEmpty()) {
        toast(T(QStringLiteral("이미지 파일이 없어요")), win());
        return;
    }
    importFeed({int(images.size()), [images](int i) { return readSource(images.at(i)); }}, unreadable);
}

void Flows::importAny(const QList<QString>& paths)
{
    QList<QString> backups;
    QList<QString> images;
    for (const QString& p : paths)
        (p.toLower().endsWith(QLatin1String(".err")) ? backups : images).append(p);
    if (!backups.isEmpty()) {
        SessionGuard g(win());
        ErrFile::importFiles(backups, win());
        if (!g.ok())
            return;
    }
    if (!images.isEmpty())
        importFiles(images);
}
