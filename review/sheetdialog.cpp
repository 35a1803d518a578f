// The exam-sheet options dialog, the writing of the PDF and the result dialog.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <random>

#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/store.h"
#include "review/sheet.h"
#include "review/sheetio.h"
#include "views/mainwindow.h"

namespace Sheet {

namespace {

// One choice in the dialog, with its own copies of the items, so later changes in the store do not
// reach it.
struct Range
{
    QString label;
    QList<Item> items;
};

// Returns four entries in a fixed order, empty ones included: selected, current list, due, all.
// dialog relies on the first two positions and uses the index as the button id.
QList<Range> ranges()
{
    Store& s = Store::I();
    QList<Range> r{{T(QStringLiteral("선택한 오답")), {}},
                   {T(QStringLiteral("현재 목록")), {}},
                   {T(QStringLiteral("오늘 복습할 오답")), {}},
                   {T(QStringLiteral("모든 오답")), {}}};
    // Without a main window there is no selection or list, and the first two entries stay empty.
    if (MainWindow* w = MainWindow::I()) {
        // Walks the store rather than the selection, so selected items come in store order. The
        // current list below keeps the order of the view instead.
        for (const Item& it : s.items) {
            if (w->state.selected.contains(it.id))
                r[0].items.append(it);
        }
        for (const QString& id : w->state.ids) {
            // An id the store no longer knows is left out.
            if (const Item* it = s.item(id))
                r[1].items.append(*it);
        }
    }
    for (const Item& it : s.items) {
        if (it.isDue())
            r[2].items.append(it);
        r[3].items.append(it);
    }
    return r;
}

} // namespace

// Gathers the options, writes the PDF once the dialog has closed, then shows the result. The lists
// are taken once at the start, so the counts on the buttons match what is printed.
void dialog(QWidget* parent)
{
    const QList<Range> lists = ranges();
    Dlg d(parent, T(QStringLiteral("오답 시험지 만들기")), QStringLiteral("filetext"), 520);
    d.body->addWidget(mkLabel(T(QStringLiteral("고른 오답 사진들을 한 장의 시험지(PDF)로 합칩니다. 번호가 매겨지고, 정답·해설 페이지가 뒤에 붙어요.")),
                              QStringLiteral("hint")));
    auto* title = new QLineEdit(T(QStringLiteral("오답 시험지")));
    d.body->addWidget(field(T(QStringLiteral("시험지 제목")), title));
    QLabel* rangeLabel = mkLabel(T(QStringLiteral("문제 범위")));
    rangeLabel->setStyleSheet(QStringLiteral("font-weight:700;"));
    d.body->addWidget(rangeLabel);

    auto* group = new QButtonGroup(&d);
    for (int i = 0; i < lists.size(); ++i) {
        auto* rb = new QRadioButton(noMnemonic(lists[i].label + QStringLiteral(" (") +
                                               T(QStringLiteral("{n}개"), {{QStringLiteral("n"), int(lists[i].items.size())}}) +
                                               QStringLiteral(")")));
        group->addButton(rb, i);
        d.body->addWidget(rb);
    }
    // Starts on the selection when there is one, otherwise on the current list, even if that is
    // empty too.
    group->button(lists[0].items.isEmpty() ? 1 : 0)->setChecked(true);

    auto* maxEdit = new QLineEdit(QStringLiteral("0"));
    QComboBox* cols = combo({{QStringLiteral("2"), T(QStringLiteral("2단 (시험지 스타일)"))}, {QStringLiteral("1"), T(QStringLiteral("1단"))}},
                            QStringLiteral("2"));
    QHBoxLayout* r = row(8);
    r->addWidget(field(T(QStringLiteral("최대 문항 수 (0 = 전부)")), maxEdit), 1);
    r->addWidget(field(T(QStringLiteral("단 수")), cols), 1);
    d.body->addLayout(r);

    auto* shuffle = new QCheckBox(noMnemonic(T(QStringLiteral("문제 순서 섞기"))));
    auto* header = new QCheckBox(noMnemonic(T(QStringLiteral("학교·이름·날짜·점수 칸 넣기"))));
    header->setChecked(true);
    auto* space = new QCheckBox(noMnemonic(T(QStringLiteral("문항마다 풀이 공간 추가"))));
    auto* answers = new QCheckBox(noMnemonic(T(QStringLiteral("정답·해설 페이지 포함"))));
    answers->setChecked(true);
    for (QCheckBox* c : {shuffle, header, space, answers})
        d.body->addWidget(c);

    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    d.buttons()->addWidget(cancel);
    QPushButton* make = mkBtn(T(QStringLiteral("PDF 만들기")), QStringLiteral("file"), QStringLiteral("pri"));
    d.buttons()->addWidget(make);

    // Filled by the button's handler and read after exec returns, so both must live outside the
    // lambda, which holds them by reference.
    QList<Item> chosen;
    Opt opt;
    QObject::connect(make, &QPushButton::clicked, &d, [&] {
        // checkedId is -1 when no button is checked; max turns that into the first list instead of
        // an invalid index.
        const int id = std::max(0, group->checkedId());
        QList<Item> list = lists[id].items;
        // The dialog stays open, so another range can be picked.
        if (list.isEmpty()) {
            toast(T(QStringLiteral("문제로 쓸 오답이 없어요")), &d);
            return;
        }
        // Shuffled before the cut below, so a limit of 10 on 30 items gives ten random ones.
        // Without shuffling it gives the first ten.
        if (shuffle->isChecked()) {
            std::mt19937 gen(std::random_device{}());
            std::shuffle(list.begin(), list.end(), gen);
        }
        // Text that is no number reads as 0, which like a negative value means no limit. A limit
        // of 12 on 8 items changes nothing either.
        const int max = maxEdit->text().toInt(nullptr, 10);
        if (max > 0 && max < list.size())
            list = list.mid(0, max);
        opt.cols = cols->currentData().toString().toInt();
        opt.answers = answers->isChecked();
        opt.header = header->isChecked();
        opt.space = space->isChecked();
        // A title of nothing but spaces counts as empty and gets the default.
        opt.title = title->text().trimmed();
        if (opt.title.isEmpty())
            opt.title = T(QStringLiteral("오답 시험지"));
        chosen = list;
        d.accept();
    });

    SessionGuard guard(parent);
    // The guard is taken before exec and asked after it, because the session can end while the
    // dialog is open.
    if (d.exec() != QDialog::Accepted || !guard.ok())
        return;

    toast(T(QStringLiteral("시험지를 만드는 중…")), parent);
    // Override cursors stack, so this needs exactly one restoreOverrideCursor, placed before the
    // returns that follow the writing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the toast and the cursor appear before the writing holds up this thread. User input is
    // left out, so no click can start a second sheet meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Creates the folder when it is missing and does nothing when it exists.
    QDir().mkpath(dir);
    const QString path = uniquePath(dir, fileBase(opt.title), QDateTime::currentDateTime());
    QString why;
    const bool ok = writePdf(path, chosen, opt, &why);
    QApplication::restoreOverrideCursor();
    // Asked again because events have run since the last check, and parent is used below.
    if (!guard.ok())
        return;
    if (!ok) {
        alertBox(parent, T(QStringLiteral("시험지를 만들지 못했어요: {e}"), {{QStringLiteral("e"), QDir::toNativeSeparators(path)}}));
        return;
    }
    showResult(parent, path, int(chosen.size()));
}

// Blocks until the dialog is closed. Opening, showing the folder and saving a copy leave it open,
// so the user can do several of these in turn.
void showResult(QWidget* parent, const QString& path, int n)
{
    Dlg d(parent, T(QStringLiteral("시험지 PDF 완성")), QStringLiteral("checkcircle"), 460);
    d.body->addWidget(mkLabel(T(QStringLiteral("{n}문항"), {{QStringLiteral("n"), n}}) + QStringLiteral(" · ") +
                              QFileInfo(path).fileName()));
    d.body->addWidget(mkLabel(T(QStringLiteral("다운로드 폴더에 저장했어요.")), QStringLiteral("hint")));

    QPushButton* open = mkBtn(T(QStringLiteral("열어보기")), QStringLiteral("file"), QStringLiteral("pri"));
    QPushButton* folder = mkBtn(T(QStringLiteral("폴더 열기")), QStringLiteral("folderopen"));
    QPushButton* saveAs = mkBtn(T(QStringLiteral("다른 이름으로 저장")), QStringLiteral("download"));
    QPushButton* close = mkBtn(T(QStringLiteral("닫기")));
    for (QPushButton* b : {open, folder, saveAs, close})
        d.buttons()->addWidget(b);

    // path is captured by value; d by reference, which holds because the buttons can be clicked
    // only while exec below is running.
    QObject::connect(open, &QPushButton::clicked, &d, [&d, path] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            alertBox(&d, T(QStringLiteral("PDF를 열 프로그램을 찾지 못했어요")));
    });
    QObject::connect(folder, &QPushButton::clicked, &d, [&d, path] {
        if (!showInFolder(path))
            alertBox(&d, T(QStringLiteral("폴더를 열지 못했어요")));
    });
    QObject::connect(saveAs, &QPushButton::clicked, &d, [&d, path] {
        // The file dialog runs its own event loop, in which this dialog or the session may go, so
        // a separate guard watches d.
        SessionGuard guard(&d);
        // Starts from the sheet's own path, so the user sees its folder and name as the
        // suggestion.
        const QString target = QFileDialog::getSaveFileName(&d, T(QStringLiteral("다른 이름으로 저장")), path,
                                                            QStringLiteral("PDF (*.pdf)"));
        // Accepting the suggested name unchanged means the file is already where it should be:
        // there is nothing to copy and no message. A cancelled dialog gives an empty target.
        if (!guard.ok() || target.isEmpty() || samePath(path, target))
            return;
        if (saveCopy(path, target))
            toast(T(QStringLiteral("저장했어요")), &d);
        else
            alertBox(&d, T(QStringLiteral("저장하지 못했어요")));
    });
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::accept);
    d.exec();
}

} // namespace Sheet
