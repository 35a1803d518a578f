// The account dialog: the account's data and storage, e-mail and password changes,
// logging out on this device and deleting the account.

#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "account/dialogs.h"
#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/msgbox.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/api.h"
#include "data/store.h"
#include "views/mainwindow.h"

namespace {

// Adds one line to the dialog body, with the title at one end and the value pushed to the other by
// the stretch between them. The caller keeps its pointer to value, which is how the counts and the
// storage figure can be filled in once the server has answered.
void accountRow(Dlg& d, const QString& title, QLabel* value)
{
    auto* w = new QWidget;
    QHBoxLayout* r = row(8);
    w->setLayout(r);
    r->addWidget(mkLabel(title, QStringLiteral("sub")));
    r->addStretch(1);
    r->addWidget(value);
    d.body->addWidget(w);
}

void section(Dlg& d, const QString& text)
{
    QLabel* l = mkLabel(text, QStringLiteral("sec"));
    // The colour is written into the style sheet as text, so a heading that is already built keeps
    // it even if the palette changes while the dialog is open.
    l->setStyleSheet(QStringLiteral("font-size:15px;color:") + Theme::P().tx.name() + QStringLiteral(";"));
    d.body->addWidget(l);
}

QLineEdit* edit(const char* name, bool password)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* bodyButton(Dlg& d, const QString& text, const QString& kind, const char* name)
{
    QPushButton* b = mkBtn(text, {}, kind);
    b->setObjectName(QLatin1String(name));
    // The alignment keeps the button at its natural width; without one the layout would be free to
    // stretch it over the whole body.
    d.body->addWidget(b, 0, Qt::AlignLeft);
    return b;
}

// The message line: success or failure style, shown only with a text.
void say(QLabel* msg, bool ok, const QString& text)
{
    msg->setProperty("cls", ok ? QStringLiteral("msgok") : QStringLiteral("msgerr"));
    msg->setText(text);
    msg->setVisible(!text.isEmpty());
    // Style sheet rules that select on a dynamic property are not evaluated again when it changes,
    // so the label has to be repolished after cls is set, or it could keep the look of the
    // previous outcome.
    repolish(msg);
}

// Used for the local numbers and for the server's, so both read alike: 12 items and 3 folders give
// "12개 / 3개" in Korean.
QString counts(qint64 items, qint64 folders)
{
    return T(QStringLiteral("{n}개 / {f}개"), {{QStringLiteral("n"), items}, {QStringLiteral("f"), folders}});
}

// After the dialog has returned: the shell may delete the main window, which must not
// happen while a dialog of it is still on the stack.
void emitLoggedOut()
{
    if (MainWindow* w = MainWindow::I()) {
        const QPointer<MainWindow> win(w);
        // A zero timer fires once control is back in the event loop, after the calling function
        // has unwound. With w as context the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [win] {
            if (win)
                emit win->loggedOut();
        });
    }
}

} // namespace

// Builds all sections, connects the buttons, then blocks in exec(). A reply can arrive after the
// dialog has closed, so the reply callbacks reach widgets through QPointers and test them first.
// The click handlers may use plain pointers, because their connections end with d.
void Dialogs::account(QWidget* parent)
{
    Store& st = Store::I();
    // A copy, so the name, the address and the choice of password fields stay those of the moment
    // of opening, whatever happens to st.user while the dialog is up.
    const User u = st.user;
    const QMap<QString, QVariant> nameMap{{QStringLiteral("name"), u.name}};

    Dlg d(parent, T(QStringLiteral("계정 설정")), QStringLiteral("user"), 480);
    d.body->addWidget(mkLabel(T(QStringLiteral("{name} 님의 계정"), nameMap), QStringLiteral("sub")));
    QLabel* msg = mkLabel(QString(), QStringLiteral("msgok"));
    msg->setObjectName(QStringLiteral("accountMsg"));
    msg->hide();
    d.body->addWidget(msg);

    accountRow(d, T(QStringLiteral("아이디")), mkLabel(u.name));
    accountRow(d, T(QStringLiteral("가입일")), mkLabel(u.created));
    // The counts come from the local store first, so there is something to show before the server
    // answers. If the refresh below fails they simply stay.
    QLabel* countLabel = mkLabel(counts(st.items.size(), st.folders.size()));
    countLabel->setObjectName(QStringLiteral("accountCounts"));
    accountRow(d, T(QStringLiteral("오답 / 폴더")), countLabel);
    QLabel* storage = mkLabel(QStringLiteral("…"));
    storage->setObjectName(QStringLiteral("accountStorage"));
    accountRow(d, T(QStringLiteral("사진 용량")), storage);

    const QPointer<QLabel> countsGuard(countLabel), storageGuard(storage), msgGuard(msg);
    // On success both labels take the server's figures. On failure just the storage placeholder
    // changes, to a dash, because there is no local value for it.
    st.refreshMe([countsGuard, storageGuard](const ApiResult& r) {
        if (r.ok && countsGuard) {
            const QJsonObject stats = r.json.value(QStringLiteral("stats")).toObject();
            countsGuard->setText(counts(stats.value(QStringLiteral("items")).toInteger(),
                                        stats.value(QStringLiteral("folders")).toInteger()));
            if (storageGuard) {
                // Bytes to MB with 1 MB = 1048576 bytes: 5767168 becomes 5.5. The quota already
                // arrives in MB, so a quota of 200 gives "5.5 MB / 200 MB".
                const double mb = stats.value(QStringLiteral("bytes")).toDouble() / 1048576.0;
                storageGuard->setText(QStringLiteral("%1 MB / %2 MB")
                                          .arg(QString::number(mb, 'f', 1))
                                          .arg(stats.value(QStringLiteral("quota_mb")).toInteger()));
            }
        } else if (storageGuard) {
            storageGuard->setText(QStringLiteral("—"));
        }
    });

    section(d, T(QStringLiteral("이메일")));
    // The address set apart, so a right-to-left reader meets it before its state.
    QString current = bidiIsolated(u.email);
    if (u.verified)
        current += QStringLiteral(" · ") + T(QStringLiteral("인증됨"));
    accountRow(d, T(QStringLiteral("현재 이메일")), mkLabel(current));
    QLineEdit* newEmail = edit("newEmail", false);
    d.body->addWidget(field(T(QStringLiteral("새 이메일 (새 주소로 인증 메일이 가요)")), newEmail));
    QLineEdit* emailPass = edit("emailPass", true);
    d.body->addWidget(field(T(QStringLiteral("현재 비밀번호")), emailPass));
    QPushButton* sendMail = bodyButton(d, T(QStringLiteral("인증 메일 보내기")), {}, "sendEmail");

    section(d, T(QStringLiteral("비밀번호 변경")));
    QLineEdit* oldPass = edit("oldPass", true);
    d.body->addWidget(field(T(QStringLiteral("현재 비밀번호")), oldPass));
    QLineEdit* newPass = edit("newPass", true);
    d.body->addWidget(field(T(QStringLiteral("새 비밀번호 (8자 이상)")), newPass));
    QLineEdit* newPass2 = edit("newPass2", true);
    d.body->addWidget(field(T(QStringLiteral("새 비밀번호 확인")), newPass2));
    QPushButton* changePass = bodyButton(d, T(QStringLiteral("비밀번호 변경")), {}, "changePass");

    section(d, T(QStringLiteral("로그아웃")));
    QPushButton* logout = bodyButton(d, T(QStringLiteral("이 기기에서 로그아웃")), {}, "logoutHere");

    section(d, T(QStringLiteral("계정 삭제")));
    d.body->addWidget(mkLabel(T(QStringLiteral("모든 오답, 사진, 폴더가 영구 삭제되고 되돌릴 수 없어요. 먼저 앱의 더보기 > \".err 파일로 내보내기\"로 백업하세요.")),
                              QStringLiteral("sub")));
    QLineEdit* confirmName = edit("deleteName", false);
    d.body->addWidget(field(T(QStringLiteral("확인을 위해 아이디({name})를 입력"), nameMap), confirmName));
    // Stays null for a Google account, which gets no password field here. The delete handler tests
    // the pointer and then sends an empty "current".
    QLineEdit* deletePass = nullptr;
    if (!u.google) {
        deletePass = edit("deletePass", true);
        d.body->addWidget(field(T(QStringLiteral("현재 비밀번호")), deletePass));
    }
    QPushButton* del = bodyButton(d, T(QStringLiteral("계정 영구 삭제")), QStringLiteral("bad"), "deleteAccount");

    QPushButton* back = mkBtn(T(QStringLiteral("Vemra로 돌아가기")), {}, QStringLiteral("pri"));
    QObject::connect(back, &QPushButton::clicked, &d, &QDialog::accept);
    d.buttons()->addWidget(back);

    const QPointer<QLineEdit> emailGuard(newEmail), emailPassGuard(emailPass);
    QObject::connect(sendMail, &QPushButton::clicked, &d, [=] {
        // The address is trimmed, but the password goes out exactly as typed, since a space can be
        // part of it.
        const QJsonObject body{{QStringLiteral("email"), newEmail->text().trimmed()},
                               {QStringLiteral("current"), emailPass->text()}};
        Api::I().post(QStringLiteral("account_email"), body, [msgGuard, emailGuard, emailPassGuard](const ApiResult& r) {
            if (!msgGuard)
                return;
            say(msgGuard, r.ok, r.ok ? r.json.value(QStringLiteral("message")).toString() : r.error);
            // The fields are cleared on success alone; after an error the input stays, so it can
            // be corrected and sent again.
            if (r.ok && emailGuard && emailPassGuard) {
                emailGuard->clear();
                emailPassGuard->clear();
            }
        });
    });

    const QPointer<QLineEdit> p1(oldPass), p2(newPass), p3(newPass2);
    QObject::connect(changePass, &QPushButton::clicked, &d, [=] {
        // The repeated password is sent along rather than compared here, so a mismatch can show up
        // only as the error in the reply.
        const QJsonObject body{{QStringLiteral("current"), oldPass->text()},
                               {QStringLiteral("new"), newPass->text()},
                               {QStringLiteral("new2"), newPass2->text()}};
        Api::I().post(QStringLiteral("account_password"), body, [msgGuard, p1, p2, p3](const ApiResult& r) {
            if (!msgGuard)
                return;
            say(msgGuard, r.ok, r.ok ? r.json.value(QStringLiteral("message")).toString() : r.error);
            if (r.ok && p1 && p2 && p3) {
                p1->clear();
                p2->clear();
                p3->clear();
            }
        });
    });

    // Captured by reference in the click handler, which is valid because exec() returns before
    // this variable goes out of scope. The handler just records the wish and closes the dialog;
    // the logout itself is announced after exec().
    bool logoutAsked = false;
    QObject::connect(logout, &QPushButton::clicked, &d, [&d, &logoutAsked] {
        logoutAsked = true;
        d.accept();
    });

    const QPointer<Dlg> dlgGuard(&d);
    QObject::connect(del, &QPushButton::clicked, &d, [=, &d] {
        // Taken before the question is shown, because the box runs its own event loop and other
        // work can happen meanwhile. g.ok() is asked after the answer and before anything is read
        // from the fields or sent.
        const SessionGuard g(&d);
        if (!confirmBox(&d, T(QStringLiteral("정말 계정과 모든 오답을 삭제할까요?")), BoxDefault::Cancel) || !g.ok())
            return;
        const QJsonObject body{{QStringLiteral("confirm"), confirmName->text()},
                               {QStringLiteral("current"), deletePass ? deletePass->text() : QString()}};
        // Remembered for the reply. If the request leaves in session 4 and the store is at session
        // 5 when the answer comes, the comparison fails and the newer session is left logged in.
        const quint64 session = Store::I().session();
        Api::I().post(QStringLiteral("account_delete"), body, [dlgGuard, msgGuard, session](const ApiResult& r) {
            if (!r.ok) {
                if (msgGuard)
                    say(msgGuard, false, r.error);
                return;
            }
            if (dlgGuard)
                dlgGuard->accept();
            // The account is gone on the server; only the session that asked ends here.
            if (Store::I().session() != session)
                return;
            Store::I().logout([] { emitLoggedOut(); });
        });
    });

    d.exec();
    // emitLoggedOut() merely schedules the signal, so this function returns and d is destroyed
    // before anyone hears it.
    if (logoutAsked)
        emitLoggedOut();
}
