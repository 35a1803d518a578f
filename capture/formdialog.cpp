// The item form: every field of an item, its question and solution photos, and the
// save through the store.
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/imageview.h"
#include "app/msgbox.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "capture/editor.h"
#include "capture/flows.h"
#include "capture/form.h"
#include "capture/formctx.h"
#include "data/store.h"
#include "imaging/camera.h"
#include "imaging/imaging.h"

namespace {

// Builds the item form, runs it as a modal dialog and writes the result to the store. Form::open
// lays out the widgets, keeps the shared ones in a FormCtx and the rest in Fields, and connects
// each button to a handler above it. The handlers collect new photo bytes in newBlobs and note the
// solution photo in item.blobs, so photo changes stay in the form until save merges them into the
// stored item. Photo waits and nested dialogs run their own event loops, during which the session
// can end, so handlers check alive() again before touching widgets.
const QString IMG = QStringLiteral("img");
const QString THUMB = QStringLiteral("thumb");
const QString SOL = QStringLiteral("sol");
const QString ORIG = QStringLiteral("orig");

using Ctx = std::shared_ptr<FormCtx>;

// The widgets whose values the save reads.
struct Fields
{
    QComboBox* errType = nullptr;
    QComboBox* difficulty = nullptr;
    QComboBox* status = nullptr;
    QComboBox* folder = nullptr;
    QLineEdit* unit = nullptr;
    QLineEdit* source = nullptr;
    QLineEdit* tags = nullptr;
    QPlainTextEdit* memo = nullptr;
    QPlainTextEdit* answer = nullptr;
};

QLineEdit* lineEdit(const QString& text, const QString& placeholder)
{
    auto* e = new QLineEdit(text);
    e->setPlaceholderText(placeholder);
    return e;
}

QPlainTextEdit* textEdit(const QString& text, const QString& placeholder, int height)
{
    auto* e = new QPlainTextEdit(text);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(height);
    // Tab moves on to the next field instead of typing a tab character into the text.
    e->setTabChangesFocus(true);
    return e;
}

ComboOptions choices(const QStringList& values)
{
    // The first entry carries an empty string as its data, so leaving it selected saves the field
    // as empty, whatever the translated label says.
    ComboOptions out{{QString(), T(QStringLiteral("(선택)"))}};
    for (const QString& v : values)
        out.append({v, v});
    return out;
}

QString value(const QComboBox* c)
{
    // Reads the data behind the entry, not its label, which may be translated. With nothing
    // selected the QVariant is invalid and the result is an empty string.
    return c->currentData(Qt::UserRole).toString();
}

// Shows the question and solution photos; false when the form went away during a wait.
bool showPhotos(const Ctx& ctx)
{
    const QString& id = ctx->item.id;
    // Bytes in newBlobs win over the stored photo, so an edit shows at once although it is not
    // saved yet. With no photo in either place the box is left as it is.
    if (ctx->newBlobs.contains(IMG)) {
        ctx->photoBox->setImage(Img::fromBytes(ctx->newBlobs.value(IMG), 1600));
    } else if (ctx->item.blobs.contains(IMG)) {
        // The wait spins an event loop for up to 20 seconds. User input is held back, but the
        // session can still end and take the dialog with it, so the boxes may only be touched
        // after the alive() check.
        const QString path = Flows::waitBlob(id, IMG, 20000);
        if (!ctx->alive())
            return false;
        if (!path.isEmpty()) {
            ctx->photoBox->setPath(path);
        } else {
            // The item lists a photo but no file could be had, so the box is emptied and says why.
            ctx->photoBox->setImage(QImage());
            ctx->photoBox->view->setPlaceholder(T(QStringLiteral("이 사진은 아직 내려받지 못했어요 (오프라인)")));
        }
    }

    QImage sol;
    if (ctx->newBlobs.contains(SOL)) {
        sol = Img::fromBytes(ctx->newBlobs.value(SOL), 1400);
    } else if (ctx->item.blobs.contains(SOL)) {
        const QString path = Flows::waitBlob(id, SOL, 20000);
        if (!ctx->alive())
            return false;
        if (!path.isEmpty())
            sol = Img::fromFile(path, 1400);
    }
    // The panel also stays visible when the item lists a solution photo that could not be loaded,
    // because the delete button sits inside it. It is hidden only when there is neither a picture
    // nor an entry.
    ctx->solutionPanel->setVisible(!sol.isNull() || ctx->item.blobs.contains(SOL));
    ctx->solutionBox->setImage(sol);
    return true;
}

// Edits the question photo again, handing the editor the current photo and, if there is one, the
// original. A missing original leaves orig null and the edit goes on; a missing photo ends it with
// a message. Each load may wait, hence the alive() check after each.
void editPhoto(const Ctx& ctx)
{
    const QString& id = ctx->item.id;
    QImage orig;
    if (ctx->newBlobs.contains(ORIG))
        orig = Img::fromBytes(ctx->newBlobs.value(ORIG), 2400);
    else if (ctx->item.blobs.contains(ORIG))
        orig = Flows::loadItemImage(id, ORIG, 2400);
    if (!ctx->alive())
        return;
    const QImage photo = ctx->newBlobs.contains(IMG) ? Img::fromBytes(ctx->newBlobs.value(IMG), 0)
                                                      : Flows::loadItemImage(id, IMG, 0);
    if (!ctx->alive())
        return;
    if (photo.isNull()) {
        toast(T(QStringLiteral("이미지를 열 수 없어요")), ctx->dlg);
        return;
    }
    const auto r = Editor::run(ctx->dlg, Img::scaleTo(photo, 2400), orig, false, T(QStringLiteral("문제 사진 다시 편집")), {});
    if (!ctx->alive() || !r)
        return;
    // Photo and thumbnail are replaced together so that they keep showing the same picture. ORIG
    // is left alone, so another edit gets the same original again.
    ctx->newBlobs.insert(IMG, r->jpeg);
    ctx->newBlobs.insert(THUMB, r->thumb);
    // showPhotos may wait for the solution photo, so recognition is considered only if the form
    // outlived that wait.
    if (showPhotos(ctx))
        FormOcr::afterEdit(ctx);
}

// Common end of both ways to add a solution photo. The same image serves as photo and as original,
// and a null image or a cancelled edit changes nothing.
void editSolution(const Ctx& ctx, const QImage& image)
{
    if (image.isNull())
        return;
    const auto r = Editor::run(ctx->dlg, image, image, true, T(QStringLiteral("해설/정답 사진 편집")), {});
    if (!ctx->alive() || !r)
        return;
    // Both entries are needed: newBlobs holds the bytes to save, while item.blobs marks the photo
    // as present. Setting the mark also takes back an earlier deletion in this form, which
    // mergeInto recognises by the missing mark.
    ctx->newBlobs.insert(SOL, r->jpeg);
    ctx->item.blobs.insert(SOL, QStringLiteral("image/jpeg"));
    showPhotos(ctx);
}

void addSolutionFile(const Ctx& ctx)
{
    // Starts in the remembered folder, or in the user's pictures folder when none is remembered.
    const QString start =
        QSettings().value(QStringLiteral("lastDir"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).toString();
    const QString path = QFileDialog::getOpenFileName(ctx->dlg, T(QStringLiteral("해설 사진 추가")), start,
                                                      T(QStringLiteral("이미지")) + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    if (!ctx->alive() || path.isEmpty())
        return;
    QImage img = Img::fromFile(path, 2400);
    if (img.isNull()) {
        toast(T(QStringLiteral("이미지를 열 수 없어요")), ctx->dlg);
        return;
    }
    // Enhancement is optional: when it yields nothing, the picture goes to the editor as it was
    // loaded.
    if (auto better = Img::autoEnhance(img))
        img = *better;
    editSolution(ctx, img);
}

void shootSolution(const Ctx& ctx)
{
    const QImage photo = Camera::shoot(ctx->dlg);
    if (!ctx->alive() || photo.isNull())
        return;
    editSolution(ctx, Img::normalize(photo, 2400));
}

// Adds a subject and selects it in the form. The name goes into the settings at once, so
// cancelling the form afterwards does not take it back.
void addSubject(const Ctx& ctx)
{
    bool ok = false;
    const QString name = promptBox(ctx->dlg, T(QStringLiteral("새 과목 이름")), {}, &ok).trimmed();
    if (!ctx->alive() || !ok || name.isEmpty())
        return;
    Store& s = Store::I();
    if (!s.settings.subjects.contains(name)) {
        s.settings.subjects.append(name);
        s.saveSettings();
    }
    QComboBox* c = ctx->subjectCombo;
    // The list was filled from s.subjects(), not from settings.subjects, so the entry itself is
    // looked up. An existing name is just selected; the match is case sensitive, so "math" gets
    // its own entry beside "Math".
    int at = c->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        c->addItem(name, name);
        at = c->count() - 1;
    }
    c->setCurrentIndex(at);
}

// The form's fields as the widgets hold them, on top of the form's own item.
Item fromWidgets(const FormCtx& ctx, const Fields& f)
{
    // Starting from the form's item keeps what no widget shows, such as the id and the photo list.
    // Short fields are trimmed, while memo, answer and recognised text are taken exactly as typed.
    Item it = ctx.item;
    it.title = ctx.titleEdit->text().trimmed();
    it.subject = value(ctx.subjectCombo);
    it.unit = f.unit->text().trimmed();
    it.source = f.source->text().trimmed();
    it.errType = value(f.errType);
    it.status = value(f.status);
    it.folderId = value(f.folder);
    it.difficulty = value(f.difficulty).toInt();
    it.tags = commaList(f.tags->text());
    it.memo = f.memo->toPlainText();
    it.answer = f.answer->toPlainText();
    it.ocr = ctx.ocrEdit->toPlainText();
    return it;
}

// The stored copy with only what the form changed since it was opened (or last saved)
// laid over it: the sync may have brought newer reviews, text or photos meanwhile.
Item mergeInto(Item out, const Item& mine, const FormCtx& ctx)
{
    const Item& base = ctx.base;
    // Copies one field, named by a member pointer, if the form's value differs from base. Say the
    // form opened with memo "a" and the sync has since stored "b": an untouched memo is still "a"
    // in both mine and base, so "b" stays. If the user typed "c", it differs from base and
    // replaces "b". When both sides changed a field, the form wins.
    auto take = [&](auto Item::*m) {
        if (mine.*m != base.*m)
            out.*m = mine.*m;
    };
    take(&Item::title);
    take(&Item::subject);
    take(&Item::unit);
    take(&Item::source);
    take(&Item::errType);
    take(&Item::difficulty);
    take(&Item::tags);
    take(&Item::folderId);
    take(&Item::memo);
    take(&Item::answer);
    take(&Item::status);
    take(&Item::ocr);
    // A solution photo counts as deleted only if base had it and the form no longer does. One that
    // the sync added after opening was never in base, so it survives the save.
    if (base.blobs.contains(SOL) && !ctx.item.blobs.contains(SOL))
        out.blobs.remove(SOL);
    if (ctx.newBlobs.contains(SOL))
        out.blobs.insert(SOL, ctx.item.blobs.value(SOL, QStringLiteral("image/jpeg")));
    return out;
}

void save(const Ctx& ctx, const Fields& f, bool& result)
{
    // When the session has ended but the dialog is still there, the dialog is closed without
    // writing, since the store may now hold another session's items.
    if (!ctx->alive()) {
        if (ctx->dlg)
            ctx->dlg->reject();
        return;
    }
    Store& s = Store::I();
    const Item mine = fromWidgets(*ctx, f);
    Item copy = mine;
    // An item not in the store yet has nothing to merge with and is written whole. Once stored,
    // each save starts from the present stored copy.
    if (ctx->stored) {
        const Item* now = s.item(ctx->item.id);
        // Deleted while the form was open: saving would bring the item back, so the form closes
        // instead. The alert runs its own event loop, so the dialog is checked again before
        // reject().
        if (!now) {
            alertBox(ctx->dlg, T(QStringLiteral("이 오답은 그사이 삭제되어 저장하지 않았어요")));
            if (ctx->dlg)
                ctx->dlg->reject();
            return;
        }
        copy = mergeInto(*now, mine, *ctx);
    }
    // The generated title goes into copy, not into mine, so base keeps the empty title. If the
    // photos fail and the user saves again, mine and base are both still empty and the stored
    // title stays.
    if (copy.title.isEmpty())
        copy.title = T(QStringLiteral("오답")) + QLatin1Char(' ') + fmtDT(nowMs());
    s.lastSubject = copy.subject;
    s.lastFolder = copy.folderId;

    const QStringList lost = s.saveItem(copy, true, ctx->newBlobs);
    // This state is updated before the lost photos are looked at, because the fields are stored
    // either way. From here on a save merges, open() returns true even if the user then cancels,
    // and a late recognition reply may complete the item.
    ctx->stored = true;
    // Moving base forward makes the next save write only what changes after this one. Otherwise
    // fields already saved would count as changed again and overwrite newer synced values.
    ctx->base = mine;
    ctx->base.blobs = ctx->item.blobs;
    result = true;
    ctx->saved = true;
    if (!lost.isEmpty()) {
        // The fields are stored; the photos stay in the form for another try.
        alertBox(ctx->dlg, T(QStringLiteral("사진을 저장하지 못했어요. 저장 공간을 확인한 다음 다시 저장해 주세요.")));
        return;
    }
    // The message belongs to the dialog's parent because accept() closes the dialog right after
    // it.
    toast(T(QStringLiteral("저장했어요")), ctx->dlg->parentWidget());
    ctx->dlg->accept();
}

} // namespace

bool Form::open(QWidget* parent, const Item& item, bool isNew, const QMap<QString, QByteArray>& blobs)
{
    // On the heap: the parent may go (the session ends) while the dialog runs.
    auto* dlg = new Dlg(parent, isNew ? T(QStringLiteral("오답 정보 입력")) : T(QStringLiteral("오답 정보 수정")), {}, 960);
    const QPointer<Dlg> dlgGuard(dlg);
    auto ctx = std::make_shared<FormCtx>(dlg, item, blobs);
    // Asks the store rather than isNew, which only selects the window title.
    ctx->stored = Store::I().item(item.id) != nullptr;
    bool result = false;
    Store& s = Store::I();

    auto* rowWidget = new QWidget;
    auto* cols = new QHBoxLayout(rowWidget);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(20);

    // Left: the question photo.
    auto* left = new QWidget;
    left->setMinimumWidth(240);
    left->setMaximumWidth(320);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    ctx->photoBox = new ImageBox(nullptr, false);
    ctx->photoBox->setBoxMaxHeight(560);
    lv->addWidget(ctx->photoBox);
    QPushButton* reedit = mkBtn(T(QStringLiteral("사진 다시 편집")), QStringLiteral("crop"), {}, true);
    lv->addWidget(reedit, 0, Qt::AlignLeft);
    lv->addStretch(1);
    cols->addWidget(left, 0, Qt::AlignTop);

    // Right: the fields.
    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(12);

    ctx->titleEdit = lineEdit(item.title, T(QStringLiteral("예) 2024 6월 모의고사 13번")));
    rv->addWidget(field(T(QStringLiteral("제목")), ctx->titleEdit));

    // The save handler below copies this struct, so each pointer must be set before that connect;
    // a later assignment would not reach the handler.
    Fields f;
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    ctx->subjectCombo = combo(choices(s.subjects()), item.subject);
    QPushButton* plus = iconBtn(QStringLiteral("plus"), T(QStringLiteral("과목 추가")), true);
    grid->addWidget(field(T(QStringLiteral("과목")), rowW({ctx->subjectCombo, plus}, true)), 0, 0);
    f.unit = lineEdit(item.unit, T(QStringLiteral("예) 이차함수 / 3단원")));
    grid->addWidget(field(T(QStringLiteral("단원")), f.unit), 0, 1);
    f.source = lineEdit(item.source, T(QStringLiteral("교재·시험명, 쪽수")));
    grid->addWidget(field(T(QStringLiteral("출처")), f.source), 1, 0);
    f.errType = combo(choices(s.errTypes()), item.errType);
    grid->addWidget(field(T(QStringLiteral("오류 유형")), f.errType), 1, 1);
    rv->addLayout(grid);

    ComboOptions levels;
    // The label is translated, but the data is the bare digit that fromWidgets turns back into a
    // number: entry 4 carries "4" and is saved as 4.
    for (int n = 1; n <= 5; ++n)
        levels.append({QString::number(n), T(QStringLiteral("난이도 {n} / 5"), {{QStringLiteral("n"), n}})});
    // An unset difficulty of 0 has no entry and is shown as 3. That differs from base, so the
    // first save stores 3 even if the user never touched the box; an empty status becomes "new" in
    // the same way.
    f.difficulty = combo(levels, QString::number(item.difficulty == 0 ? 3 : item.difficulty));
    f.status = combo(statusList(), item.status.isEmpty() ? QStringLiteral("new") : item.status);
    f.folder = combo(folderOpts(), item.folderId);
    QHBoxLayout* three = row(8);
    three->setContentsMargins(0, 0, 0, 0);
    three->addWidget(field(T(QStringLiteral("난이도")), f.difficulty), 1);
    three->addWidget(field(T(QStringLiteral("상태")), f.status), 1);
    three->addWidget(field(T(QStringLiteral("폴더")), f.folder), 1);
    rv->addLayout(three);

    // The tags are joined for editing, and fromWidgets takes the line apart again with commaList.
    f.tags = lineEdit(item.tags.join(QStringLiteral(", ")), T(QStringLiteral("쉼표로 구분: 함수, 그래프")));
    rv->addWidget(field(T(QStringLiteral("태그")), f.tags));
    f.memo = textEdit(item.memo, T(QStringLiteral("왜 틀렸는지, 다음엔 어떻게 풀지 적어두세요")), 96);
    rv->addWidget(field(T(QStringLiteral("틀린 이유 / 메모")), f.memo));
    f.answer = textEdit(item.answer, T(QStringLiteral("정답 / 풀이 요약")), 96);
    rv->addWidget(field(T(QStringLiteral("정답 / 풀이")), f.answer));
    ctx->ocrEdit = textEdit(item.ocr, T(QStringLiteral("사진 속 글자를 자동으로 읽어 와요.")), 110);
    rv->addWidget(field(T(QStringLiteral("인식된 글자 (OCR · 검색에 쓰여요)")), ctx->ocrEdit));

    auto* ocrRow = new QWidget;
    QHBoxLayout* orow = row(8);
    orow->setContentsMargins(0, 0, 0, 0);
    ocrRow->setLayout(orow);
    ctx->ocrButton = mkBtn(T(QStringLiteral("다시 인식")), QStringLiteral("sparkles"), {}, true);
    ctx->ocrStatus = mkLabel(QString(), QStringLiteral("hint"));
    orow->addWidget(ctx->ocrButton);
    orow->addWidget(ctx->ocrStatus, 1);
    rv->addWidget(ocrRow);

    QPushButton* solFile = mkBtn(T(QStringLiteral("해설 사진 추가")), QStringLiteral("image"), {}, true);
    QPushButton* solCam = mkBtn(T(QStringLiteral("해설 촬영")), QStringLiteral("camera"), {}, true);
    rv->addWidget(rowW({solFile, solCam, nullptr}, false));

    ctx->solutionPanel = new QWidget;
    auto* sv = new QVBoxLayout(ctx->solutionPanel);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(6);
    sv->addWidget(mkLabel(T(QStringLiteral("해설/정답 사진")), QStringLiteral("hint")));
    ctx->solutionBox = new ImageBox(nullptr, false);
    ctx->solutionBox->setBoxMaxHeight(360);
    sv->addWidget(ctx->solutionBox);
    QPushButton* solDel = mkBtn(T(QStringLiteral("해설 사진 삭제")), {}, QStringLiteral("bad"), true);
    sv->addWidget(solDel, 0, Qt::AlignLeft);
    rv->addWidget(ctx->solutionPanel);

    cols->addWidget(right, 1);
    dlg->body->addWidget(rowWidget);
    // Named for the tests and the gallery.
    ctx->photoBox->setObjectName(QStringLiteral("photoBox"));
    ctx->titleEdit->setObjectName(QStringLiteral("titleEdit"));
    ctx->subjectCombo->setObjectName(QStringLiteral("subjectCombo"));
    ctx->ocrEdit->setObjectName(QStringLiteral("ocrEdit"));
    ctx->ocrButton->setObjectName(QStringLiteral("ocrButton"));
    ctx->ocrStatus->setObjectName(QStringLiteral("ocrStatus"));
    ctx->solutionPanel->setObjectName(QStringLiteral("solutionPanel"));
    ctx->solutionBox->setObjectName(QStringLiteral("solutionBox"));

    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QPushButton* saveBtn = mkBtn(T(QStringLiteral("저장")), QStringLiteral("save"), QStringLiteral("pri"));
    dlg->buttons()->addWidget(cancel);
    dlg->buttons()->addWidget(saveBtn);

    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    // result is a local captured by reference. That holds because the connection ends with dlg,
    // which is gone before open() returns. The handlers share ownership of ctx, while ctx only
    // points at the dialog through a QPointer, so neither keeps the other alive.
    QObject::connect(saveBtn, &QPushButton::clicked, dlg, [ctx, f, &result] { save(ctx, f, result); });
    QObject::connect(reedit, &QPushButton::clicked, dlg, [ctx] { editPhoto(ctx); });
    QObject::connect(plus, &QPushButton::clicked, dlg, [ctx] { addSubject(ctx); });
    QObject::connect(solFile, &QPushButton::clicked, dlg, [ctx] { addSolutionFile(ctx); });
    QObject::connect(solCam, &QPushButton::clicked, dlg, [ctx] { shootSolution(ctx); });
    // Drops the unsaved bytes as well as the mark in the photo list. The stored photo is untouched
    // until save, where mergeInto sees the missing mark; showPhotos then hides the panel.
    QObject::connect(solDel, &QPushButton::clicked, dlg, [ctx] {
        ctx->newBlobs.remove(SOL);
        ctx->item.blobs.remove(SOL);
        showPhotos(ctx);
    });
    QObject::connect(ctx->ocrButton, &QPushButton::clicked, dlg, [ctx] { FormOcr::run(ctx); });

    // Showing the photos may wait, and if the session ends meanwhile the dialog is never run. The
    // first recognition is only scheduled here; its timer fires inside exec().
    if (showPhotos(ctx)) {
        FormOcr::scheduleFirst(ctx);
        ctx->titleEdit->setFocus(Qt::OtherFocusReason);
        dlg->exec();
    }
    // If the parent has already deleted the dialog, the guard is null and the delete does nothing.
    delete dlgGuard.data();
    return result;
}
