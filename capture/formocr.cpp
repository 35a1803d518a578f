// Recognition inside the item form: runs in the background while the user edits; a
// generation number keeps all but the newest reply away from the widgets, and text
// the user typed meanwhile is never replaced.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/i18n.h"
#include "capture/flows.h"
#include "capture/formctx.h"
#include "data/store.h"
#include "imaging/imaging.h"
#include "imaging/ocr.h"

namespace {

// Reads the text of the question photo and puts it into the form, or into the saved item if the
// dialog has closed by then. scheduleFirst and afterEdit decide whether a run is wanted; run
// fetches the image and hands it to the engine with one callback for progress and one for the
// result. The callbacks share ownership of the FormCtx, so they must check dlg before using its
// widgets.
const QString IMG = QStringLiteral("img");

QString failText(const QString& err)
{
    // Avoids saying it twice: the first two characters of the translated phrase, "인식" in Korean,
    // serve as a test, and an error that already begins with them is shown unchanged.
    const QString prefix = T(QStringLiteral("인식 실패")).left(2);
    if (err.startsWith(prefix))
        return err;
    return T(QStringLiteral("인식 실패: {e}"), {{QStringLiteral("e"), err}});
}

// A reply after the form closed completes the saved item, unless its text was
// written meanwhile (by the user elsewhere, or another device).
void completeStored(const FormCtx& ctx, const SessionGuard& session, const Ocr::Result& r, const QString& err)
{
    // A form that was cancelled without a save leaves the store alone, as does a failed or empty
    // reply.
    if (!ctx.saved || !err.isEmpty() || r.text.isEmpty() || !session.ok())
        return;
    Store& s = Store::I();
    const Item* it = s.item(ctx.item.id);
    if (!it || !it->ocr.isEmpty())
        return;
    Item copy = *it;
    copy.ocr = r.text;
    s.saveItem(copy, true, {});
}

QString statusFor(const Ocr::Result& r, bool filled)
{
    if (r.text.isEmpty())
        return T(QStringLiteral("인식된 글자가 없어요 — 글자가 또렷하게 보이도록 문제 부분만 잘라 보세요"));
    if (!filled)
        return T(QStringLiteral("인식 완료 — 직접 고친 내용은 그대로 두었어요"));
    const QMap<QString, QVariant> n{{QStringLiteral("n"), r.score}};
    // A score of 60 gets the plain message, 59 the one with advice on taking a better photo.
    if (r.score >= 60)
        return T(QStringLiteral("인식 완료 (정확도 약 {n}%)"), n);
    return T(QStringLiteral("인식 완료 (정확도 약 {n}%) — 낮은 편이에요. 밝은 곳에서 반듯하게 찍으면 좋아져요"), n);
}

} // namespace

void FormOcr::run(const std::shared_ptr<FormCtx>& ctx)
{
    if (!ctx->alive())
        return;
    // Taking a new number makes replies of earlier runs stale. The text is noted at the same
    // moment, to tell later whether the user typed during the run.
    const int gen = ++ctx->ocrGeneration;
    const QString startText = ctx->ocrEdit->toPlainText();
    ctx->ocrButton->setEnabled(false);
    ctx->ocrStatus->setText(T(QStringLiteral("글자 인식 준비 중…")));

    QImage image;
    if (ctx->newBlobs.contains(IMG)) {
        image = Img::fromBytes(ctx->newBlobs.value(IMG), 0);
    } else {
        image = Flows::loadItemImage(ctx->item.id, IMG, 0);
        if (!ctx->alive())
            return;
    }
    if (image.isNull()) {
        // A newer run started during the wait owns the row now.
        if (gen == ctx->ocrGeneration) {
            ctx->ocrStatus->setText(T(QStringLiteral("이미지를 열 수 없어요")));
            ctx->ocrButton->setEnabled(true);
        }
        return;
    }

    // ctx->guard also fails once the dialog is gone, so a reply that arrives after closing needs a
    // guard without a window to check the session.
    const SessionGuard session(nullptr);
    Ocr::I()->read(
        image,
        [ctx, gen](const QString& text) {
            if (ctx->dlg && gen == ctx->ocrGeneration)
                ctx->ocrStatus->setText(text + QStringLiteral("…"));
        },
        [ctx, gen, startText, session](const Ocr::Result& r, const QString& err) {
            // Tested before the generation: with the dialog gone, completeStored's own check for
            // existing text decides.
            if (!ctx->dlg) {
                completeStored(*ctx, session, r, err);
                return;
            }
            if (gen != ctx->ocrGeneration || !session.ok())
                return;
            ctx->ocrButton->setEnabled(true);
            if (!err.isEmpty()) {
                ctx->ocrStatus->setText(failText(err));
                return;
            }
            // If the box held "" at the start and "abc" now, the user typed and the text stays.
            // Title and subject are judged separately below and filled only where empty.
            const bool filled = ctx->ocrEdit->toPlainText() == startText;
            if (filled) {
                ctx->ocrEdit->setPlainText(r.text);
                ctx->lastRecognized = r.text;
            }
            if (ctx->titleEdit->text().trimmed().isEmpty())
                ctx->titleEdit->setText(Ocr::guessTitle(r.text));
            if (ctx->subjectCombo->currentData().toString().isEmpty()) {
                const QString subject = Ocr::guessSubject(r.text);
                // A guessed subject is selected only if the list has it; a guess never adds an
                // entry.
                const int at = subject.isEmpty()
                                   ? -1
                                   : ctx->subjectCombo->findData(subject, Qt::UserRole,
                                                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (at >= 0)
                    ctx->subjectCombo->setCurrentIndex(at);
            }
            ctx->ocrStatus->setText(statusFor(r, filled));
        });
}

void FormOcr::scheduleFirst(const std::shared_ptr<FormCtx>& ctx)
{
    const bool hasPhoto = ctx->newBlobs.contains(IMG) || ctx->item.blobs.contains(IMG);
    if (!ctx->item.ocr.isEmpty() || !hasPhoto || !ctx->dlg)
        return;
    // With the dialog as context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(50, ctx->dlg, [ctx] { run(ctx); });
}

void FormOcr::afterEdit(const std::shared_ptr<FormCtx>& ctx)
{
    if (!ctx->alive())
        return;
    const QString text = ctx->ocrEdit->toPlainText();
    // lastRecognized begins as the item's text at opening, so untouched text is read again too:
    // "x=1" in both starts a run, while a box changed to "x=2" is kept.
    if (text.trimmed().isEmpty() || text == ctx->lastRecognized)
        run(ctx);
}
