// Recognition jobs: a first pass, orientation trials for a weak reading, and a
// re-run at the size that brings the text to a standard height.

#include "imaging/ocr.h"

#include "app/i18n.h"
#include "imaging/imaging.h"
#include "imaging/ocrprep.h"

#include <algorithm>
#include <cmath>

struct Ocr::St
{
    QImage img;
    double scale = 1;
    Pass best;

    // Orientation trials.
    double trialScale = 1;
    int trialIdx = 0;
    // Below any metric of an empty pass (0), so the first trial is recorded even if it read
    // nothing.
    double trialMetric = -1;
    Pass trialPass;
};

void Ocr::read(const QImage& image, Progress progress, Done done)
{
    queue.append(Job{image, std::move(progress), std::move(done)});
    if (!busy)
        next();
}

void Ocr::next()
{
    if (queue.isEmpty()) {
        busy = false;
        return;
    }
    // Set before passOf(), which can call fail() at once; fail() reports the current job only
    // while busy is set.
    busy = true;
    cur = queue.takeFirst();

    auto st = std::make_shared<St>();
    st->img = cur.img;
    st->scale = Img::ocrScale(st->img.width(), st->img.height());
    if (cur.progress)
        cur.progress(T(QStringLiteral("글자 인식 중")));
    passOf([img = st->img, scale = st->scale] { return Img::ocrPrep(img, scale); },
           [this, st](const Pass& p, const QString& err) { afterFirst(st, p, err); });
}

void Ocr::afterFirst(const std::shared_ptr<St>& st, const Pass& p, const QString& err)
{
    // Only an error of the first pass ends the job. Later passes ignore theirs: the empty Pass
    // that comes with it has metric 0 and cannot beat an earlier reading.
    if (!err.isEmpty()) {
        finish(Pass{}, err);
        return;
    }
    st->best = p;
    if (p.score >= 65 && p.chars > 14)
        sizeStep(st);
    else
        trials(st);
}

void Ocr::trials(const std::shared_ptr<St>& st)
{
    // Trials run with the long side at about 1300 px at most: a 4000 px photo gets 0.325, unless
    // scale is smaller still.
    st->trialScale = std::min(1300.0 / std::max(st->img.width(), st->img.height()), st->scale);

    // One trial per quarter turn, each started when the previous one answered.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [this, st, weak = std::weak_ptr(step)](int k) {
        if (cur.progress)
            cur.progress(T(QStringLiteral("사진 방향 확인 중 ({n}/4)"), {{QStringLiteral("n"), k + 1}}));
        // The step refers to itself weakly, as a strong pointer would form a cycle and never be
        // freed. The pending callback holds the strong one that keeps it alive after trials()
        // returns.
        passOf([img = st->img, k, scale = st->trialScale] { return Img::ocrPrep(Img::rot90(img, k), scale); },
               [this, st, k, self = weak.lock()](const Pass& p, const QString&) {
                 const double m = metric(p);
                 // A tie keeps the smaller turn, so the photo is not turned without a gain.
                 if (m > st->trialMetric) {
                     st->trialMetric = m;
                     st->trialIdx = k;
                     st->trialPass = p;
                 }
                 if (k < 3) {
                     (*self)(k + 1);
                     return;
                 }
                 if (st->trialIdx == 0) {
                     sizeStep(st);
                     return;
                 }
                 if (cur.progress)
                     cur.progress(T(QStringLiteral("돌려서 다시 인식 중")));
                 // The worker turns the photo; the size step may need the turned copy.
                 auto turned = std::make_shared<QImage>();
                 auto prep = [img = st->img, k = st->trialIdx, scale = st->scale, turned] {
                     *turned = Img::rot90(img, k);
                     return Img::ocrPrep(*turned, scale);
                 };
                 passOf(prep, [this, st, turned](const Pass& re, const QString&) {
                     Pass carried = st->trialPass;
                     // Converts the height from the trial's scale to the full one: 13 px at 0.325
                     // are 26 px at 0.65.
                     carried.medH = carried.medH * st->scale / st->trialScale;
                     const Pass& cand = metric(re) >= metric(carried) ? re : carried;
                     if (metric(cand) > metric(st->best)) {
                         st->best = cand;
                         st->img = *turned;
                     }
                     sizeStep(st);
                 });
             });
    };
    (*step)(0);
}

void Ocr::sizeStep(const std::shared_ptr<St>& st)
{
    // No measured line height: nothing to aim for, and the division below would fail.
    if (st->best.medH <= 0) {
        finish(st->best, QString());
        return;
    }
    const double b = std::clamp(32.0 * st->scale / st->best.medH, 0.3, 4.0);
    const double d = std::min(4200.0 / std::max(st->img.width(), st->img.height()), b);
    if (std::abs(d / st->scale - 1) <= 0.35) {
        finish(st->best, QString());
        return;
    }
    if (cur.progress)
        cur.progress(T(QStringLiteral("글자 크기 맞춰 다시 인식 중")));
    passOf([img = st->img, d] { return Img::ocrPrep(img, d); }, [this, st](const Pass& p, const QString&) {
        if (metric(p) > metric(st->best))
            st->best = p;
        finish(st->best, QString());
    });
}

void Ocr::finish(const Pass& p, const QString& err)
{
    // cur is emptied before the callback runs, while busy stays set: a read() made from the
    // callback only queues, and next() below picks it up.
    Done done = std::move(cur.done);
    cur = Job{};
    if (done)
        done(Result{p.text, int(std::lround(p.score)), false}, err);
    next();
}
