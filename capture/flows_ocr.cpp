// Recognising the text of every item that has a photo and no text yet, one item
// after another, without a dialog of its own.
#include <QCoreApplication>
#include <QTimer>

#include <memory>

#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/toast.h"
#include "capture/flows.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "imaging/ocr.h"
#include "views/mainwindow.h"

namespace {

const QString IMG = QStringLiteral("img");

// One run at a time: a second one would queue the same items behind the first.
bool running = false;

struct Run
{
    QList<QString> ids;
    int n = 0;
    int ok = 0;
    int fail = 0;
    int cur = 0;
    quint64 session = 0;
};

void step(const std::shared_ptr<Run>& run, int i);

void stop()
{
    running = false;
}

// The next item starts from the event loop, never inside the engine's callback or a
// photo wait, so neither is held up by the next item's wait.
void later(const std::shared_ptr<Run>& run, int i)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [run, i] { step(run, i); });
}

void reply(const std::shared_ptr<Run>& run, int i, const Ocr::Result& r, const QString& err)
{
    Store& s = Store::I();
    if (s.session() != run->session) {
        stop();
        return;
    }
    if (r.noEngine) {
        ++run->fail;
        toast(T(QStringLiteral("인식 실패: {e}"), {{QStringLiteral("e"), err}}), MainWindow::I());
        stop();
        return;
    }
    if (!err.isEmpty()) {
        ++run->fail;
        later(run, i + 1);
        return;
    }
    // Read afresh: the item may have been edited or deleted while the engine worked.
    // Text written meanwhile is the user's and stays; such an item is not counted.
    if (const Item* it = s.item(run->ids[i]); it && it->ocr.isEmpty()) {
        if (r.text.isEmpty()) {
            ++run->fail;
        } else {
            Item copy = *it;
            copy.ocr = r.text;
            if (copy.title.isEmpty())
                copy.title = Ocr::guessTitle(r.text);
            if (copy.subject.isEmpty())
                copy.subject = Ocr::guessSubject(r.text);
            s.saveItem(copy, true, {});
            ++run->ok;
        }
    }
    later(run, i + 1);
}

void step(const std::shared_ptr<Run>& run, int i)
{
    if (Store::I().session() != run->session) {
        stop();
        return;
    }
    if (i >= run->n) {
        if (run->fail > 0)
            toast(T(QStringLiteral("글자 인식 끝 — {ok}개 성공, {fail}개 실패"),
                    {{QStringLiteral("ok"), run->ok}, {QStringLiteral("fail"), run->fail}}),
                  MainWindow::I());
        else
            toast(T(QStringLiteral("글자 인식이 끝났어요 ({n}개)"), {{QStringLiteral("n"), run->ok}}), MainWindow::I());
        stop();
        return;
    }
    run->cur = i + 1;
    const SessionGuard g(MainWindow::I());
    const QString path = Flows::waitBlob(run->ids[i], IMG, 30000);
    if (!g.ok()) {
        stop();
        return;
    }
    const QImage image = path.isEmpty() ? QImage() : Img::fromFile(path, 0);
    if (image.isNull()) {
        ++run->fail;
        later(run, i + 1);
        return;
    }
    Ocr::I()->read(
        image,
        [run](const QString& text) {
            toast(QStringLiteral("%1… %2/%3").arg(text).arg(run->cur).arg(run->n), MainWindow::I());
        },
        [run, i](const Ocr::Result& r, const QString& err) { reply(run, i, r, err); });
}

} // namespace

void Flows::ocrAll()
{
    if (running)
        return;
    Store& s = Store::I();
    QList<QString> ids;
    for (const Item& it : std::as_const(s.items)) {
        if (it.ocr.isEmpty() && it.blobs.contains(IMG))
            ids.append(it.id);
    }
    if (ids.isEmpty()) {
        toast(T(QStringLiteral("이미 모든 오답의 글자를 읽었어요")), MainWindow::I());
        return;
    }
    running = true;
    const SessionGuard g(MainWindow::I());
    const QString question = T(QStringLiteral("글자를 아직 읽지 않은 오답 {n}개를 인식할까요?"), {{QStringLiteral("n"), ids.size()}})
                             + QLatin1Char('\n') + T(QStringLiteral("(시간이 조금 걸려요. 인식된 글자는 검색에 쓰여요)"));
    if (!confirmBox(MainWindow::I(), question) || !g.ok()) {
        stop();
        return;
    }
    auto run = std::make_shared<Run>();
    run->ids = ids;
    run->n = int(ids.size());
    run->session = Store::I().session();
    later(run, 0);
}
